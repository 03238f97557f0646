// Makes a data directory the conduit bridge can serve (examples/java/BridgeExample.java): its
// settings file, a database "notes.vdx" with two documents and a view "Subjects", and the map
// template "PILOTMAP.VTX" (a design template holding the view "($PilotPellumMap)") that the bridge
// makes each map database from. Run it with an empty directory as argument.
#include <cstdio>
#include <fstream>
#include <string>

#include "check.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdsession.h"
#include "qdtext.h"
#include "qdview.h"

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".", ini = dir + "/PELLUM.INI";
    std::ofstream(ini) << "[Pellum]\nDirectory=" << dir << "\nUserName=Handheld Owner/Example\n";
    QDSetThrowAllErrors(1);
    QDPellumSession session;
    CHECK(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str()));
    {
        QDDatabase notes;
        CHECK(session.CreateDatabase(QDString("notes.vdx"), QDString(), QDCreateDatabaseOptions(), &notes));
        for (const char* words : {"Buy seeds", "Call the plumber"}) {
            QDDocument doc;
            CHECK(notes.CreateDocument(&doc, QDString("Note")));
            QDText subject;
            subject << QDString(words);
            CHECK(doc.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
            CHECK(doc.Save());
        }
        QDViewFolder view;
        CHECK(notes.CreateView(QDString("Subjects"), &view));  // its one column shows nothing we need
        CHECK(view.Save());
        view.Close();

        // begin template
        QDDatabase map;
        CHECK(session.CreateDatabase(QDString("PILOTMAP.VTX"), QDString(), QDCreateDatabaseOptions(), &map));
        CHECK(map.SetTemplateName(QDString("PilotMap")));  // a design template: maps are made from it
        QDViewFolder mapView;
        CHECK(map.CreateView(QDString("($PilotPellumMap)"), &mapView));
        CHECK(mapView.Save());
        mapView.Close();
        // end template
    }
    CHECK(session.Term(1));
    std::printf("a data directory for the bridge\n");
}
