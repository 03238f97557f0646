/*
 * global_session.cpp: a program whose session is a global object, as many programs keep it: it
 * starts, sends one mail (delivered by the router at once) and ends, with Term called by hand
 * ("term") or left to the session's destructor at exit ("exit"); with "open" it also leaves a
 * database and a document of it open for that Term to close. The library and the platform
 * must end soundly whatever order the program's and their own static objects go in; the test is
 * that the process exits 0 (under the sanitizers: with nothing read after it was freed).
 */
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pellum.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdmail.h"
#include "qdsession.h"

namespace {

/* Made before main, gone after it: the library's end runs from its destructor. */
QDPellumSession Session;
/* What "open" leaves to the session's end (the handles stay reachable, the bodies are the
 * session's to close). */
QDDatabase* LeftDatabase = nullptr;
QDDocument* LeftDocument = nullptr;

int Fail(const char* what, unsigned long status)
{
    std::fprintf(stderr, "global_session: %s: 0x%lX\n", what, status);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool byHand = argc > 1 && std::strcmp(argv[1], "term") == 0;
    const bool leaveOpen = argc > 1 && std::strcmp(argv[1], "open") == 0;
    const char* base = std::getenv("QD_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdexit-XXXXXX";
    if (base && *base)
        std::system(("mkdir -p '" + std::string(base) + "'").c_str());
    if (!mkdtemp(pattern.data()))
        return Fail("no temporary directory", 0);
    const std::string settings = pattern + "/PELLUM.INI";
    std::ofstream(settings) << "[Pellum]\nDirectory=" << pattern << "\nUserName=CN=Alice Able/O=Example\n";

    if (QDRESULT status = Session.Initialize(201, 0, nullptr, settings.c_str()))
        return Fail("Initialize", status);
    if (STATUS status = PcDbCreate("notes.vdx", 0, FALSE, 0, 0, 0))
        return Fail("notes.vdx", status);
    if (STATUS status = PcDbCreate("mail.box", 0, FALSE, 0, 0, 0))
        return Fail("mail.box", status);
    {
        QDDatabase db;
        if (QDRESULT status = db.CreateDatabaseBody(&Session, QDString("notes.vdx"), QDString("")))
            return Fail("database", status);
        if (QDRESULT status = db.Open(0))
            return Fail("open", status);
        QDDocument doc;
        if (QDRESULT status = db.CreateDocument(&doc))
            return Fail("document", status);
        QDMailMessage message(doc);
        if (QDRESULT status = message.SetRecipients(QDRECIPIENTTYPE_PRIMARY, QDString("Bob Baker/Example")))
            return Fail("recipients", status);
        if (QDRESULT status = doc.Send())
            return Fail("send", status);
    }
    if (leaveOpen) {
        LeftDatabase = new QDDatabase;
        if (QDRESULT status = LeftDatabase->CreateDatabaseBody(&Session, QDString("notes.vdx"), QDString("")))
            return Fail("database left open", status);
        if (QDRESULT status = LeftDatabase->Open(0))
            return Fail("open left open", status);
        LeftDocument = new QDDocument;
        if (QDRESULT status = LeftDatabase->CreateDocument(LeftDocument))
            return Fail("document left open", status);
        QDMailMessage message(*LeftDocument);
        if (QDRESULT status = message.SetRecipients(QDRECIPIENTTYPE_PRIMARY, QDString("Carol Cole/Example")))
            return Fail("recipients left open", status);
        if (QDRESULT status = LeftDocument->Save(0))
            return Fail("save left open", status);
    }
    if (byHand)
        if (QDRESULT status = Session.Term())
            return Fail("Term", status);
    return 0;
}
