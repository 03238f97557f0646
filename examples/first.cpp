// A first program: a session on a settings file, a new database, one document with two items,
// a search by formula, and the document read back. Run it with an empty directory as argument.
#include <cstdio>
#include <fstream>
#include <string>

#include "check.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdformula.h"
#include "qdnum.h"
#include "qdsession.h"
#include "qdtext.h"

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".", ini = dir + "/PELLUM.INI";
    std::ofstream(ini) << "[Pellum]\nDirectory=" << dir << "\nUserName=First Program/Example\n";
    QDSetThrowAllErrors(1);  // a failure throws its status (a QDRESULT) instead of returning it
    QDPellumSession session;
    CHECK(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str()));
    {  // every handle ends before Term
        QDDatabase db;
        CHECK(session.CreateDatabase(QDString("first.vdx"), QDString(), QDCreateDatabaseOptions(), &db));
        QDDocument memo;
        CHECK(db.CreateDocument(&memo, QDString("Memo")));
        QDText subject;
        subject << QDString("Hello from a first program");
        QDNumbers amount;
        amount << 42.0;
        CHECK(memo.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(memo.CreateItem(QDString("Amount"), amount, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(memo.Save());
        QDDocumentArray found;
        CHECK(db.Search(QDFormula(QDString("SELECT Amount > 40")), &found));
        for (DWORD i = 0; i < found.GetCount(); ++i) {
            QDDocument doc = found[i];
            CHECK(doc.Open());
            CHECK(doc.GetItem(QDString("Subject"), &subject));
            CHECK(doc.GetItem(QDString("Amount"), &amount));
            std::printf("%s: %g\n", QDString(subject[0]).GetPlatformTextPtr(), (double)amount[0]);
        }
    }
    CHECK(session.Term(1));
}
