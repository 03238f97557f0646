// An access control list enforced: the program's own user is made a reader, the list is stored
// with uniform access (which holds a local database to it), and a change is then refused.
// Run it with an empty directory as argument.
#include <cstdio>
#include <fstream>
#include <string>

#include "check.h"
#include "qdacl.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdsession.h"
#include "qdtext.h"

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".", ini = dir + "/PELLUM.INI";
    std::ofstream(ini) << "[Pellum]\nDirectory=" << dir << "\nUserName=Careful Reader/Example\n";
    QDSetThrowAllErrors(1);
    QDPellumSession session;
    CHECK(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str()));
    {
        QDDatabase db;
        CHECK(session.CreateDatabase(QDString("acl.vdx"), QDString(), QDCreateDatabaseOptions(), &db));
        QDDocument memo;
        CHECK(db.CreateDocument(&memo));
        QDText subject;
        subject << QDString("Hello");
        CHECK(memo.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(memo.Save());
        DWORD id = memo.GetNoteID();
        memo = QDDocument();
        // begin acl
        QDString user = session.GetUserNameText();
        {
            QDACL acl;
            CHECK(db.GetACL(&acl));
            QDACLEntry reader;
            CHECK(acl.CreateEntry(user, QDACLLEVEL_READER, &reader));
            CHECK(acl.SetDefaultAccessLevel(QDACLLEVEL_NOACCESS));
            CHECK(acl.SetUniformAccess(TRUE));  // a local database is held to its list only with this
            CHECK(acl.Save());
        }
        db.Close();
        CHECK(db.Open());  // a handle keeps the access it was opened with: the list counts from here
        QDDocument read;
        CHECK(db.GetDocument(id, &read));
        CHECK(read.Open());
        CHECK(read.GetItem(QDString("Subject"), &subject));
        std::printf("read: %s\n", QDString(subject[0]).GetPlatformTextPtr());
        subject = QDText();
        subject << QDString("Changed");
        CHECK(read.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        try {
            CHECK(read.Save());
            std::printf("saved a change\n");
        } catch (QDRESULT status) {  // what a library call throws is the bare status
            char text[256];
            QDGetErrorMessageText(status, text, sizeof text);
            std::printf("save refused: 0x%08X %s\n", (unsigned)status, text);
        }
        // end acl
    }
    CHECK(session.Term(1));
}
