/*
 * design.cpp: design notes by name and class, and folders: view notes with "F" in "$Flags",
 * named by "$TITLE" (nested ones "Parent\Child"), made, copied, moved, renamed and deleted here.
 * Folder membership is the collection area's; its rule: a name lookup compares each part of a
 * title and the lowest note id wins.
 */
#include <cstring>
#include <functional>
#include <string>

#include "checksum.h"
#include "database.h"
#include "item.h"
#include "pcdesign.h"
#include "settings.h"

namespace ipellum {

namespace {

std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

/* Whether a "$TITLE" value names the design: the whole text, or any of its "|" / ";" parts. */
bool TitleNames(const unsigned char* value, size_t length, const std::string& name)
{
    std::string wanted = Trim(name);
    for (const auto& [text, size] : TextEntries(value, (DWORD)length)) {
        std::string entry(text, size);
        if (SameName(Trim(entry), wanted))
            return true;
        size_t start = 0;
        while (start <= entry.size()) {
            size_t end = entry.find_first_of("|;", start);
            std::string part = Trim(entry.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (!part.empty() && SameName(part, wanted))
                return true;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return false;
}

/* Visits the live design notes of the class (private or shared ones) with their "$TITLE" values,
 * in note-id order, until visit returns true; ERR_DB_DAMAGED for a title that fails its check. */
STATUS ForEachTitle(Database& db, WORD noteclass, bool privateNotes,
                  const std::function<bool(NOTEID, const unsigned char*, size_t)>& visit)
{
    // The items' name term is the one the partial index items_titles holds. The header of each
    // titled note is checked before its class and deleted mark pass it over, so that damage there
    // cannot take a design note out of the look-up unseen.
    Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS ", i.position, i.name, i.flags, i.modified, "
                          "i.checksum, i.value FROM notes n JOIN items i ON i.note_id = n.note_id "
                          "WHERE i.name = '$TITLE' COLLATE NOCASE ORDER BY i.note_id, i.item_id");
    WORD wanted = noteclass & 0x0FFF & ~NOTE_CLASS_DEFAULT;
    NOTEID last = 0;
    while (get.Step()) {
        NoteRow row;
        if (STATUS status = CheckNoteRow(get, 0, &row))
            return status;
        NOTEID id = (NOTEID)row.id;
        if (id == last)
            continue;  // the first "$TITLE" of a note names it
        last = id;
        if (row.deleted || !(row.noteClass & wanted) || ((row.noteClass & NOTE_CLASS_PRIVATE) != 0) != privateNotes)
            continue;
        if (STATUS status = CheckItemRow(id, get, kNoteRowColumns))
            return status;
        if (visit(id, (const unsigned char*)get.Blob(kNoteRowColumns + 5), get.Size(kNoteRowColumns + 5)))
            return NOERROR;
    }
    return get.status();
}

STATUS Find(DBHANDLE handle, const char* name, WORD noteclass, bool privateNotes, NOTEID* retid)
{
    if (!retid || !name)
        return ERR_NOTE_NULL_ARGUMENT;
    *retid = 0;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        STATUS status =
            ForEachTitle(db, noteclass, privateNotes, [&](NOTEID id, const unsigned char* value, size_t length) {
                if (!TitleNames(value, length, name))
                    return false;
                *retid = id;
                return true;
            });
        if (status)
            *retid = 0;
        return status ? status : *retid ? NOERROR : ERR_DESIGN_NOT_FOUND;
    });
}

std::string TextOf(NOTEHANDLE note, const char* item)
{
    std::string text(MAXVALUELENGTH, '\0');
    text.resize(PcItemGetText(note, item, text.data(), (WORD)text.size()));
    return text;
}

bool IsFolder(NOTEHANDLE note)
{
    // A handle that reads no class is no folder.
    WORD noteclass = 0;
    (void)PcNoteInfoGet(note, NOTE_CLASS, &noteclass);
    return (noteclass & NOTE_CLASS_VIEW) && TextOf(note, "$Flags").find('F') != std::string::npos;
}

STATUS CheckName(const char* name, WORD length)
{
    if (!name || length == 0 || length > MAXITEMNAME || std::memchr(name, '\n', length) || std::memchr(name, 0, length))
        return ERR_FOLDER_NAME;
    return NOERROR;
}

/* Names the folder and makes sure its flags mark it as one; then saves it. */
STATUS NameAndSave(NOTEHANDLE note, const std::string& title, NOTEID* retid)
{
    std::string flags = TextOf(note, "$Flags");
    for (char flag : {'F', '3'})
        if (flags.find(flag) == std::string::npos)
            flags += flag;
    STATUS status = PcItemSetText(note, "$TITLE", title.c_str(), (WORD)title.size());
    if (!status)
        status = PcItemSetText(note, "$Name", title.c_str(), (WORD)title.size());
    if (!status)
        status = PcItemSetText(note, "$Flags", flags.c_str(), (WORD)flags.size());
    if (!status)
        status = PcNoteUpdate(note, 0);
    if (!status && retid)
        status = PcNoteInfoGet(note, NOTE_ID, retid);
    return status;
}

/* Opens a folder of the database. */
STATUS OpenFolder(DBHANDLE db, NOTEID id, NOTEHANDLE* retnote)
{
    if (STATUS status = PcNoteOpen(db, id, 0, retnote))
        return status;
    if (!IsFolder(*retnote)) {
        PcNoteClose(*retnote);
        *retnote = NULLHANDLE;
        return ERR_FOLDER_NOT_FOLDER;
    }
    return NOERROR;
}

/* A copy of a note as a new note of db (new identity, no id). */
STATUS NewCopy(NOTEHANDLE source, DBHANDLE db, NOTEHANDLE* retcopy)
{
    if (STATUS status = PcNoteDuplicate(source, retcopy))
        return status;
    ORIGINATORID oid;
    STATUS status = PcDbNewOid(db, &oid);
    if (!status)
        status = PcNoteInfoSet(*retcopy, NOTE_OID, &oid);
    if (!status)
        status = PcNoteInfoSet(*retcopy, NOTE_ID, nullptr);
    if (!status)
        status = PcNoteInfoSet(*retcopy, NOTE_DB, &db);
    if (status)
        PcNoteClose(*retcopy);
    return status;
}

/* The folders below `title` (their ids and titles), shared and private alike; a damaged title
 * fails the whole list, so that no move or deletion leaves a subfolder behind. */
STATUS Subfolders(Database& db, const std::string& title, std::vector<std::pair<NOTEID, std::string>>& found)
{
    std::string prefix = title + "\\";
    for (bool privateNotes : {false, true}) {
        STATUS status = ForEachTitle(db, NOTE_CLASS_VIEW, privateNotes, [&](NOTEID id, const unsigned char* value, size_t length) {
            auto entries = TextEntries(value, (DWORD)length);
            if (!entries.empty()) {
                std::string name(entries[0].first, entries[0].second);
                if (name.size() > prefix.size() && SameName(name.substr(0, prefix.size()), prefix))
                    found.push_back({id, name});
            }
            return false;
        });
        if (status)
            return status;
    }
    return NOERROR;
}

/* Gives a folder the title `title` and its subfolders the same new beginning. */
STATUS Retitle(DBHANDLE handle, Database& db, NOTEHANDLE folder, const std::string& title)
{
    std::string old = TextOf(folder, "$TITLE");
    std::vector<std::pair<NOTEID, std::string>> below;
    if (STATUS status = Subfolders(db, old, below))
        return status;
    Transaction transaction(db.sql);
    if (transaction.status())
        return transaction.status();
    if (STATUS status = NameAndSave(folder, title, nullptr))
        return status;
    for (const auto& [id, name] : below) {
        NOTEHANDLE sub;
        if (STATUS status = PcNoteOpen(handle, id, 0, &sub))
            return status;
        STATUS status = NameAndSave(sub, title + name.substr(old.size()), nullptr);
        PcNoteClose(sub);
        if (status)
            return status;
    }
    return transaction.Commit();
}

std::string Leaf(const std::string& title)
{
    size_t slash = title.rfind('\\');
    return slash == std::string::npos ? title : title.substr(slash + 1);
}

}  // namespace

}  // namespace ipellum

using namespace ipellum;

STATUS PcDesignFind(DBHANDLE db, const char* name, WORD noteclass, NOTEID* retid)
{
    return Find(db, name, noteclass, false, retid);
}

STATUS PcDesignFindPrivate(DBHANDLE db, const char* name, WORD noteclass, NOTEID* retid)
{
    return Find(db, name, noteclass, true, retid);
}

STATUS PcFolderCreate(DBHANDLE db, DWORD, NOTEID templateid, DBHANDLE templatedb, const char* name, WORD namelength,
                      BYTE sharing, DWORD, NOTEID* retid)
{
    if (retid)
        *retid = 0;
    if (STATUS status = CheckName(name, namelength))
        return status;
    // The template may be a note of another file.
    StorageLock lock = LockDatabases(db, templatedb);
    return WithDatabase(db, [&](Database&) -> STATUS {
        NOTEHANDLE note;
        if (templateid) {
            NOTEHANDLE source;
            if (STATUS status = PcNoteOpen(templatedb ? templatedb : db, templateid, 0, &source))
                return status;
            STATUS status = NewCopy(source, db, &note);
            PcNoteClose(source);
            if (status)
                return status;
        } else if (STATUS status = PcNoteCreate(db, &note)) {
            return status;
        }
        // The sharing option is the new folder's own, whatever the template was: the private
        // class bit and the design flag "V" that the view design reads.
        bool isPrivate = sharing == DESIGN_PRIVATE;
        WORD noteclass = NOTE_CLASS_VIEW | (isPrivate ? NOTE_CLASS_PRIVATE : 0);
        std::string flags = TextOf(note, "$Flags");
        std::erase(flags, 'V');
        if (isPrivate)
            flags += 'V';
        STATUS status = PcNoteInfoSet(note, NOTE_CLASS, &noteclass);
        if (!status)
            status = PcItemSetText(note, "$Flags", flags.c_str(), (WORD)flags.size());
        if (!status)
            status = NameAndSave(note, std::string(name, namelength), retid);
        PcNoteClose(note);
        return status;
    });
}

STATUS PcFolderCopy(DBHANDLE db, DWORD, NOTEID sourceid, const char* name, WORD namelength, DWORD, NOTEID* retid)
{
    if (retid)
        *retid = 0;
    if (STATUS status = CheckName(name, namelength))
        return status;
    return WithDatabase(db, [&](Database&) -> STATUS {
        NOTEHANDLE source, copy;
        if (STATUS status = OpenFolder(db, sourceid, &source))
            return status;
        STATUS status = NewCopy(source, db, &copy);
        PcNoteClose(source);
        if (status)
            return status;
        status = NameAndSave(copy, std::string(name, namelength), retid);
        PcNoteClose(copy);
        return status;
    });
}

STATUS PcFolderMove(DBHANDLE db, DWORD, NOTEID folderid, DWORD, NOTEID parentid, DWORD)
{
    return WithDatabase(db, [&](Database& database) -> STATUS {
        NOTEHANDLE folder;
        if (STATUS status = OpenFolder(db, folderid, &folder))
            return status;
        std::string title = TextOf(folder, "$TITLE");
        std::string parentTitle;
        STATUS status = NOERROR;
        if (parentid) {
            NOTEHANDLE parent;
            status = parentid == folderid ? ERR_FOLDER_INTO_ITSELF : OpenFolder(db, parentid, &parent);
            if (!status) {
                parentTitle = TextOf(parent, "$TITLE");
                PcNoteClose(parent);
                std::string prefix = title + "\\";
                if (parentTitle.size() >= prefix.size() && SameName(parentTitle.substr(0, prefix.size()), prefix))
                    status = ERR_FOLDER_INTO_ITSELF;
            }
        }
        if (!status)
            status = Retitle(db, database, folder, (parentid ? parentTitle + "\\" : "") + Leaf(title));
        PcNoteClose(folder);
        return status;
    });
}

STATUS PcFolderRename(DBHANDLE db, DWORD, NOTEID folderid, const char* name, WORD namelength, DWORD)
{
    if (STATUS status = CheckName(name, namelength))
        return status;
    return WithDatabase(db, [&](Database& database) -> STATUS {
        NOTEHANDLE folder;
        if (STATUS status = OpenFolder(db, folderid, &folder))
            return status;
        std::string title = TextOf(folder, "$TITLE");
        size_t slash = title.rfind('\\');
        std::string place = slash == std::string::npos ? std::string() : title.substr(0, slash + 1);
        STATUS status = Retitle(db, database, folder, place + std::string(name, namelength));
        PcNoteClose(folder);
        return status;
    });
}

STATUS PcFolderDelete(DBHANDLE db, DWORD, NOTEID folderid, DWORD)
{
    return WithDatabase(db, [&](Database& database) -> STATUS {
        NOTEHANDLE folder;
        if (STATUS status = OpenFolder(db, folderid, &folder))
            return status;
        std::vector<std::pair<NOTEID, std::string>> below;
        STATUS listed = Subfolders(database, TextOf(folder, "$TITLE"), below);
        PcNoteClose(folder);
        if (listed)
            return listed;
        Transaction transaction(database.sql);
        if (transaction.status())
            return transaction.status();
        for (const auto& [id, name] : below)
            if (STATUS status = PcNoteDelete(db, id, 0))
                return status;
        if (STATUS status = PcNoteDelete(db, folderid, 0))
            return status;
        return transaction.Commit();
    });
}
