/*
 * fixture.cpp: the data directory a conduit run works in, made with the engine's own calls, and
 * the count of documents a database holds afterwards.
 *   conduit_fixture make DIR    settings (found on PATH), address book with the user, journal,
 *                               mail file, mail.box (the router left off: what is sent waits
 *                               there) and the map template PILOTMAP.VTX
 *   conduit_fixture count DIR FILE    prints the number of documents of DIR/FILE
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pellum.h"

namespace {

std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    auto put = [&](WORD word) { value.append((const char*)&word, 2); };
    put((WORD)entries.size());
    for (const std::string& entry : entries)
        put((WORD)entry.size());
    for (const std::string& entry : entries)
        value.append(entry);
    return value;
}

STATUS PutList(NOTEHANDLE note, const char* name, const std::vector<std::string>& entries)
{
    std::string value = TextList(entries);
    return PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TEXT_LIST, value.data(),
                        (DWORD)value.size());
}

/* The conduit's user in the address book, so that the router delivers mail sent to it. */
STATUS AddUser(const char* book)
{
    DBHANDLE db;
    if (STATUS status = PcDbOpen(book, &db))
        return status;
    NOTEHANDLE note;
    STATUS status = PcNoteCreate(db, &note);
    if (status == NOERROR) {
        if (!status) status = PutList(note, "Form", {"Person"});
        if (!status) status = PutList(note, "Type", {"Person"});
        if (!status) status = PutList(note, "FullName", {"CN=Conduit User/O=Example", "Conduit User/Example"});
        if (!status) status = PcItemSetText(note, "MailFile", "mail/conduit.vdx", 0xFFFF);
        if (!status) status = PcItemSetText(note, "MailServer", "", 0xFFFF);
        if (!status) status = PcNoteUpdate(note, 0);
        PcNoteClose(note);
    }
    PcDbClose(db);
    return status;
}

STATUS Count(void* context, const SEARCH_MATCH*, const void*)
{
    ++*static_cast<int*>(context);
    return NOERROR;
}

int Fail(const char* what, STATUS status)
{
    std::fprintf(stderr, "conduit_fixture: %s: status %u\n", what, (unsigned)status);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Fail("usage: make DIR | count DIR FILE", 0);
    std::string mode = argv[1];
    std::filesystem::path dir = argv[2];
    std::string settings = (dir / "PELLUM.INI").string();
    if (mode == "make") {
        std::filesystem::create_directories(dir / "mail");
        std::ofstream out(settings, std::ios::trunc);
        out << "[Pellum]\nDirectory=" << dir.string() << "\nUserName=CN=Conduit User/O=Example\n"
            << "MailFile=mail/conduit.vdx\nMailServer=\nMailRouter=0\n";
        out.close();
    }
    if (STATUS status = PcInitWithSettings(settings.c_str()))
        return Fail("start", status);
    int result = 0;
    if (mode == "make") {
        for (const char* file : {"NAMES.VDX", "JOURNAL.VDX", "mail/conduit.vdx", "mail.box", "PILOTMAP.VTX"})
            if (STATUS status = PcDbCreate(file, 0, FALSE, 0, 0, 0)) {
                result = Fail(file, status);
                break;
            }
        if (result == 0)
            if (STATUS status = AddUser("NAMES.VDX"))
                result = Fail("the user's person document", status);
        /* The map template carries a template name, which makes it one to copy a map from. */
        DBHANDLE map;
        if (result == 0 && PcDbOpen("PILOTMAP.VTX", &map) == NOERROR) {
            char info[DB_INFO_SIZE] = "";
            PcDbInfoGet(map, info);
            PcDbInfoFieldSet(info, INFOPARSE_TITLE, "Pilot map template");
            PcDbInfoFieldSet(info, INFOPARSE_CLASS, "PilotMap");
            if (STATUS status = PcDbInfoSet(map, info))
                result = Fail("PILOTMAP.VTX template name", status);
            PcDbClose(map);
        }
    } else if (mode == "count" && argc > 3) {
        DBHANDLE db;
        if (STATUS status = PcDbOpen(argv[3], &db)) {
            result = Fail(argv[3], status);
        } else {
            int count = 0;
            PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, Count, &count, nullptr);
            PcDbClose(db);
            std::printf("%d\n", count);
        }
    } else {
        result = Fail("unknown mode", 0);
    }
    PcTerm();
    return result;
}
