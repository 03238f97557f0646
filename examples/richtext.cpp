// Rich text built with a bold run, saved, read back and walked with a cursor: each text run with
// its font attributes, then a search by text. Run it with an empty directory as argument.
#include <cstdio>
#include <fstream>
#include <string>

#include "check.h"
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
    CHECK(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str()));
    {
        QDDatabase db;
        CHECK(session.CreateDatabase(QDString("notebook.vdx"), QDString(), QDCreateDatabaseOptions(), &db));
        DWORD id = 0;
        {
            // begin build
            QDDocument page;
            CHECK(db.CreateDocument(&page));
            QDRichText text;
            CHECK(text.Append(QDString("A plain start, a bold middle and a plain end."), 0, page.GetNoteBody()));
            QDRichText body;
            CHECK(page.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body));
            QDRTCursor from;
            CHECK(body.GetCursor(&from));
            CHECK(from.GotoFirst(QDString("a bold middle")));  // before its first character
            QDFontStyle bold(QDFONTID_DEFAULT, (const QDFontTable*)nullptr);
            CHECK(bold.SetAttributes(QDFONTATTRIB_BOLD));
            CHECK(body.SetFontStyle(from, from + 13, bold, QDFONTSTYLEMASK_ATTRIBUTES));  // 13 characters
            CHECK(page.Save());
            id = page.GetNoteID();
            // end build
        }
        // begin walk
        QDDocument page;
        CHECK(db.GetDocument(id, &page));
        CHECK(page.Open());
        QDRichText body;
        CHECK(page.GetItem(QDString("Body"), &body));
        QDRTCursor cursor;
        CHECK(body.GetCursor(&cursor));
        QDRTObject run;
        QDThrowAllErrorsScope quiet(0);  // the walk ends on "not found", a status
        QDRESULT at = cursor.GotoFirst(QDRTTYPE_STYLIZED_TEXT, &run);
        for (; at == 0; at = cursor.GotoNext(QDRTTYPE_STYLIZED_TEXT, &run)) {
            QDString words;
            CHECK(run.GetText(&words));
            QDFontStyle style;
            CHECK(cursor.GetFontStyle(&style));
            bool isBold = (style.GetAttributes() & QDFONTATTRIB_BOLD) != 0;
            std::printf("%-6s \"%s\"\n", isBold ? "bold" : "plain", words.GetPlatformTextPtr());
        }
        if (at != QDWARN_NOT_FOUND)  // "not found": past the last run
            CHECK(at);
        if (cursor.GotoFirst(QDString("MIDDLE")) == 0)     // case folded unless asked otherwise
            std::printf("\"middle\" found at character %u of its run\n", (unsigned)cursor.GetOffset());
        // end walk
    }
    CHECK(session.Term(1));
}
