/*
 * A program built against an installed copy of the library, outside its source tree: it starts a
 * session on a fresh data directory, saves a document in a new database and reads it back from the
 * reopened file. Exits 0 when every step did what it should, 1 with the failing step named otherwise.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "pcenv.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdsession.h"
#include "qdstring.h"
#include "qdtext.h"

namespace {

const char* const Subject = "Saved by a program of its own";

bool Check(bool ok, const char* step, QDRESULT status = 0)
{
    if (!ok) {
        char text[512] = "";
        QDGetErrorMessageText(status, text, sizeof text);
        std::fprintf(stderr, "install check: %s failed (status 0x%08X %s)\n", step, (unsigned)status, text);
    }
    return ok;
}

/* Everything between session start and stop, so that every handle is gone before Term. */
bool SaveAndRead(QDPellumSession& session, const std::filesystem::path& data)
{
    // A platform call straight into the engine: the package links it, not only the class library.
    char directory[MAXPATH] = "";
    if (!Check(PcDataDirectory(directory) != 0 && std::filesystem::equivalent(directory, data),
               "the engine's data directory"))
        return false;

    DWORD noteid = 0;
    {
        QDDatabase db;
        QDRESULT status = session.CreateDatabase(QDString("install.vdx"), QDString(), QDCreateDatabaseOptions(), &db);
        if (!Check(status == 0, "CreateDatabase", status))
            return false;
        QDDocument document;
        status = db.CreateDocument(&document, QDString("Memo"));
        if (!Check(status == 0, "CreateDocument", status))
            return false;
        QDText subject;
        subject << QDString(Subject);
        status = document.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr);
        if (!Check(status == 0, "CreateItem", status))
            return false;
        status = document.Save(0);
        if (!Check(status == 0 && document.GetNoteID() != 0, "Save", status))
            return false;
        noteid = document.GetNoteID();
        document.Close();
        db.Close();
    }

    QDDatabase db;
    QDRESULT status = session.GetDatabase(QDString("install.vdx"), &db, QDString());
    if (!Check(status == 0, "GetDatabase", status))
        return false;
    status = db.Open();
    if (!Check(status == 0, "Open the database", status))
        return false;
    QDDocument document;
    status = db.GetDocument(noteid, &document);
    if (!Check(status == 0, "GetDocument", status))
        return false;
    status = document.Open();
    if (!Check(status == 0, "Open the document", status))
        return false;
    QDText subject;
    status = document.GetItem(QDString("Subject"), &subject);
    if (!Check(status == 0 && subject.GetCount() == 1, "GetItem", status))
        return false;
    std::string read = QDString(subject[0]).GetPlatformTextPtr();
    if (!Check(read == Subject, "reading the subject back"))
        return false;
    document.Close();
    db.Close();
    std::printf("install check: saved and read back note 0x%X \"%s\" with %s\n", (unsigned)noteid, read.c_str(),
                QDGetAPILibraryVersionText());
    return true;
}

}  // namespace

int main()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qdapi-consumer-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        Check(false, "making a data directory");
        return 1;
    }
    std::filesystem::path data = std::filesystem::canonical(pattern);
    std::filesystem::path settings = data / "PELLUM.INI";
    std::ofstream(settings) << "[Pellum]\nDirectory=" << data.string() << "\nUserName=Install Check/Example\n";

    bool ok = false;
    QDPellumSession session;
    QDRESULT status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, settings.c_str());
    if (Check(status == 0, "Initialize", status)) {
        ok = SaveAndRead(session, data);
        status = session.Term(1);
        ok = Check(status == 0, "Term", status) && ok;
    }
    std::filesystem::remove_all(data);
    return ok ? 0 : 1;
}
