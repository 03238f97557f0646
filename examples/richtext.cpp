// Rich text built with a bold run, saved, read back and walked with a cursor: each text run with
// its font attributes, then a search by text. Run it with an empty directory as argument.
#include <cstdio>
#include <fstream>
#include <string>

#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdsession.h"

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".", ini = dir + "/PELLUM.INI";
    std::ofstream(ini) << "[Pellum]\nDirectory=" << dir << "\nUserName=Rich Text/Example\n";
    QDSetThrowAllErrors(1);
    QDPellumSession session;
    session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str());
    {
        QDDatabase db;
        session.CreateDatabase(QDString("notebook.vdx"), QDString(), QDCreateDatabaseOptions(), &db);
        DWORD id = 0;
        {
            // begin build
            QDDocument page;
            db.CreateDocument(&page);
            QDRichText text;
            text.Append(QDString("A plain start, a bold middle and a plain end."), 0, page.GetNoteBody());
            QDRichText body;
            page.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body);
            QDRTCursor from;
            body.GetCursor(&from);
            from.GotoFirst(QDString("a bold middle"));         // before its first character
            QDFontStyle bold(QDFONTID_DEFAULT, (const QDFontTable*)nullptr);
            bold.SetAttributes(QDFONTATTRIB_BOLD);
            body.SetFontStyle(from, from + 13, bold, QDFONTSTYLEMASK_ATTRIBUTES);  // 13 characters
            page.Save();
            id = page.GetNoteID();
            // end build
        }
        // begin walk
        QDDocument page;
        db.GetDocument(id, &page);
        page.Open();
        QDRichText body;
        page.GetItem(QDString("Body"), &body);
        QDRTCursor cursor;
        body.GetCursor(&cursor);
        QDRTObject run;
        QDThrowAllErrorsScope quiet(0);  // the walk ends on "not found", a status
        for (QDRESULT at = cursor.GotoFirst(QDRTTYPE_STYLIZED_TEXT, &run); at == 0;
             at = cursor.GotoNext(QDRTTYPE_STYLIZED_TEXT, &run)) {
            QDString words;
            run.GetText(&words);
            QDFontStyle style;
            cursor.GetFontStyle(&style);
            bool isBold = (style.GetAttributes() & QDFONTATTRIB_BOLD) != 0;
            std::printf("%-6s \"%s\"\n", isBold ? "bold" : "plain", words.GetPlatformTextPtr());
        }
        if (cursor.GotoFirst(QDString("MIDDLE")) == 0)     // case folded unless asked otherwise
            std::printf("\"middle\" found at character %u of its run\n", (unsigned)cursor.GetOffset());
        // end walk
    }
    session.Term(1);
}
