// A categorized view made, saved and opened again by name, then walked entry by entry: category
// rows with their document counts, and the documents under them. Run it with an empty directory.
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

namespace {

void AddBook(QDDatabase& db, const char* shelf, const char* title)
{
    QDDocument book;
    CHECK(db.CreateDocument(&book, QDString("Book")));
    QDText shelfText, titleText;
    shelfText << QDString(shelf);
    titleText << QDString(title);
    CHECK(book.CreateItem(QDString("Shelf"), shelfText, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    CHECK(book.CreateItem(QDString("Title"), titleText, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    CHECK(book.Save());
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".", ini = dir + "/PELLUM.INI";
    std::ofstream(ini) << "[Pellum]\nDirectory=" << dir << "\nUserName=View Walker/Example\n";
    QDSetThrowAllErrors(1);
    QDPellumSession session;
    CHECK(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str()));
    {
        QDDatabase db;
        CHECK(session.CreateDatabase(QDString("shelf.vdx"), QDString(), QDCreateDatabaseOptions(), &db));
        AddBook(db, "Garden", "Roses in spring");
        AddBook(db, "Kitchen", "Bread at home");
        AddBook(db, "Garden", "Hedges and trees");
        // begin make-view
        QDViewFolder design;
        CHECK(db.CreateView(QDString("By shelf"), &design));      // a new view already has one column:
        CHECK(design.DeleteColumns(0, design.GetColumnCount()));  // take it out to lay out columns of our own
        QDVFColumn shelf, title;
        CHECK(design.AppendColumn(&shelf));
        CHECK(shelf.SetFieldName(QDString("Shelf")));
        CHECK(shelf.SetSortOption(QDVFSORTOPTION_ASCENDING));
        shelf.SetIsCategorized(1);                                // one category row per shelf
        CHECK(design.AppendColumn(&title));
        CHECK(title.SetFieldName(QDString("Title")));
        CHECK(title.SetSortOption(QDVFSORTOPTION_ASCENDING));
        CHECK(design.Save());
        design.Close();

        QDViewFolder view;
        CHECK(db.GetViewFolder(QDString("By shelf"), &view));
        CHECK(view.Open());                                       // builds the view's index on first open
        QDVFEntry entry;
        QDThrowAllErrorsScope quiet(0);                           // the walk ends on a status, not a throw
        QDRESULT s = view.Goto(QDNAVIGATION_FIRST, &entry);
        for (; s == 0; s = view.Goto(QDNAVIGATION_NEXT, &entry)) {
            QDText value;
            value = entry.GetColumnItem(entry.IsCategory() ? 0 : 1);
            if (entry.IsCategory())
                std::printf("%s (%u)\n", QDString(value[0]).GetPlatformTextPtr(), (unsigned)entry.GetChildCount());
            else
                std::printf("    %s\n", QDString(value[0]).GetPlatformTextPtr());
        }
        if (s != QDWARN_NOT_FOUND)                                // "not found": past the last entry
            CHECK(s);
        // end make-view
        view.Close();
    }
    CHECK(session.Term(1));
}
