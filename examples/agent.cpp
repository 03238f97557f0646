// An agent made, saved and run over a search: a formula that marks every document whose subject
// holds "urgent", the run's information, and the marks it left. Run it with an empty directory.
#include <cstdio>
#include <fstream>
#include <string>

#include "check.h"
#include "qdagent.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdformula.h"
#include "qdsearch.h"
#include "qdsession.h"
#include "qdtext.h"

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".", ini = dir + "/PELLUM.INI";
    std::ofstream(ini) << "[Pellum]\nDirectory=" << dir << "\nUserName=Agent Runner/Example\n";
    QDSetThrowAllErrors(1);
    QDPellumSession session;
    CHECK(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, ini.c_str()));
    {
        QDDatabase db;
        CHECK(session.CreateDatabase(QDString("agents.vdx"), QDString(), QDCreateDatabaseOptions(), &db));
        for (const char* words : {"urgent: pumps", "pipes", "urgent: valves"}) {
            QDDocument doc;
            CHECK(db.CreateDocument(&doc));
            QDText subject;
            subject << QDString(words);
            CHECK(doc.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
            CHECK(doc.Save());
        }
        // begin agent
        QDAgent agent;
        CHECK(db.CreateAgent(QDString("Mark urgent"), TRUE, &agent));  // TRUE: shared
        CHECK(agent.SetFormula(QDFormula(QDString("FIELD Status := \"urgent\"")), QDAGENTFORMULATYPE_1));
        CHECK(agent.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_1));  // all documents of the database
        QDSearches searches;                                             // ... that the search criteria select
        CHECK(searches.Append(QDSearchByTextInField(1, QDString("Subject"), QDString("urgent"))));
        CHECK(agent.SetSearches(searches));
        CHECK(agent.Save());
        CHECK(agent.Execute(0, QDAGENTOUTPUTOPTION_NONE));
        QDAgentRunData run = agent.GetAgentRunData();
        std::printf("processed %lu documents, exit status %lu\n", (unsigned long)run.GetDocumentCount(),
                    (unsigned long)run.GetExitStatus());
        // end agent
        agent.Close();
        QDDocumentArray marked;
        CHECK(db.Search(QDFormula(QDString("SELECT Status = \"urgent\"")), &marked));
        for (DWORD i = 0; i < marked.GetCount(); ++i) {
            QDDocument doc = marked[i];
            CHECK(doc.Open());
            QDText subject;
            CHECK(doc.GetItem(QDString("Subject"), &subject));
            std::printf("marked: %s\n", QDString(subject[0]).GetPlatformTextPtr());
        }
    }
    CHECK(session.Term(1));
}
