// A categorized view made, saved and opened again by name, then walked entry by entry: category
// rows with their document counts, and the documents under them. Run it with an empty directory.
#include <cstdio>
#include <fstream>
#include <string>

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
    db.CreateDocument(&book, QDString("Book"));
    QDText shelfText, titleText;
    shelfText << QDString(shelf);
    titleText << QDString(title);
    book.CreateItem(QDString("Shelf"), shelfText, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
    book.CreateItem(QDString("Title"), titleText, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr);
    book.Save();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".", ini = dir + "/PELLUM.INI";
    std::ofstream(ini) << "[Pellum]\nDirectory=" << dir << "\nUserName=View Walker/Example\n";
    QDSetThrowAllErrors(1);
    QDPellumSession session;
    session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str());
    {
        QDDatabase db;
        session.CreateDatabase(QDString("shelf.vdx"), QDString(), QDCreateDatabaseOptions(), &db);
        AddBook(db, "Garden", "Roses in spring");
        AddBook(db, "Kitchen", "Bread at home");
        AddBook(db, "Garden", "Hedges and trees");
        // begin make-view
        QDViewFolder design;
        db.CreateView(QDString("By shelf"), &design);    // a new view already has one column:
        design.DeleteColumns(0, design.GetColumnCount());  // take it out to lay out columns of our own
        QDVFColumn shelf, title;
        design.AppendColumn(&shelf);
        shelf.SetFieldName(QDString("Shelf"));
        shelf.SetSortOption(QDVFSORTOPTION_ASCENDING);
        shelf.SetIsCategorized(1);                         // one category row per shelf
        design.AppendColumn(&title);
        title.SetFieldName(QDString("Title"));
        title.SetSortOption(QDVFSORTOPTION_ASCENDING);
        design.Save();
        design.Close();

        QDViewFolder view;
        db.GetViewFolder(QDString("By shelf"), &view);
        view.Open();                                       // builds the view's index on first open
        QDVFEntry entry;
        QDThrowAllErrorsScope quiet(0);                    // the walk ends on a status, not a throw
        for (QDRESULT s = view.Goto(QDNAVIGATION_FIRST, &entry); s == 0; s = view.Goto(QDNAVIGATION_NEXT, &entry)) {
            QDText value;
            value = entry.GetColumnItem(entry.IsCategory() ? 0 : 1);
            if (entry.IsCategory())
                std::printf("%s (%u)\n", QDString(value[0]).GetPlatformTextPtr(), (unsigned)entry.GetChildCount());
            else
                std::printf("    %s\n", QDString(value[0]).GetPlatformTextPtr());
        }
        // end make-view
        view.Close();
    }
    session.Term(1);
}
