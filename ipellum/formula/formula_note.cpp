/*
 * formula_note.cpp: what a formula sees when it has no note (every item unavailable), the session's
 * user and settings, and an open note of the storage layer behind a note handle, read and written
 * through the note and item calls.
 */
#include <cstring>
#include <vector>

#include "formula.h"
#include "item.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcmem.h"
#include "pcnet.h"
#include "pcnote.h"

namespace ipellum::formula {

bool FormulaNote::GetItem(std::string_view, std::string*) const
{
    return false;
}

bool FormulaNote::ReadItem(std::string_view name, std::string_view* value, std::string* buffer) const
{
    if (!GetItem(name, buffer))
        return false;
    *value = *buffer;
    return true;
}

STATUS FormulaNote::SetItem(std::string_view, std::string_view)
{
    return ERR_FORMULA_NO_NOTE;
}

STATUS FormulaNote::AssignItem(std::string_view name, std::string_view value, bool* changed)
{
    STATUS status = SetItem(name, value);
    *changed = status == NOERROR;
    return status;
}

STATUS FormulaNote::DeleteItem(std::string_view)
{
    return ERR_FORMULA_NO_NOTE;
}

bool FormulaNote::GetUnid(UNID*) const
{
    return false;
}

bool FormulaNote::GetCreated(TIMEDATE*) const
{
    return false;
}

bool FormulaNote::GetModified(TIMEDATE*) const
{
    return false;
}

bool FormulaNote::GetDbName(std::string*, std::string*) const
{
    return false;
}

std::string FormulaNote::UserName() const
{
    char name[MAXUSERNAME + 1] = {0};
    if (PcUserNameCurrent(name) != NOERROR)
        return std::string();
    return name;
}

bool FormulaNote::GetEnvironment(std::string_view name, std::string* value) const
{
    char buf[1024];
    if (!PcEnvGetText(std::string(name).c_str(), buf, sizeof buf - 1))
        return false;
    value->assign(buf);
    return true;
}

STATUS FormulaNote::SetEnvironment(std::string_view name, std::string_view value)
{
    return PcEnvSetText(std::string(name).c_str(), std::string(value).c_str());
}

namespace {

/* An open note: items by name through PcItemInfo and friends, header facts through PcNoteInfoGet. */
class StoredNote : public FormulaNote {
public:
    explicit StoredNote(NOTEHANDLE note) : note(note) {}

    bool IsNote() const override { return true; }

    bool GetItem(std::string_view name, std::string* value) const override
    {
        BLOCKID block{};
        DWORD length = 0;
        if (name.size() > MAXITEMNAME ||
            PcItemInfo(note, name.data(), (WORD)name.size(), nullptr, nullptr, &block, &length) != NOERROR)
            return false;
        const char* p = static_cast<const char*>(PcMemLock(block.pool));
        if (!p)
            return false;
        value->assign(p + block.offset, length);
        PcMemUnlock(block.pool);
        return true;
    }

    STATUS SetItem(std::string_view name, std::string_view value) override
    {
        bool changed = false;
        return AssignItem(name, value, &changed);
    }

    /* The new value keeps the flags of the item it replaces, and its place among the note's items
     * (so a save rewrites that item alone); a new item goes at the end, into the summary unless
     * the summary cannot keep it. An item that holds the value already is left as it is. */
    STATUS AssignItem(std::string_view name, std::string_view value, bool* changed) override
    {
        *changed = false;
        if (name.empty() || name.size() > MAXITEMNAME || value.size() < 2)
            return ERR_FORMULA_ARGUMENT;
        WORD type = (WORD)((unsigned char)value[0] | ((unsigned char)value[1] << 8));
        bool replaced = false;
        if (STATUS status = ReplaceItemValue(note, name.data(), (WORD)name.size(), type, value.data() + 2,
                                             (DWORD)value.size() - 2, &replaced, changed))
            return status;
        if (replaced)
            return NOERROR;
        *changed = true;  // whatever the append does, the items of the name are not those there were
        // No single plain item of the name: those there are go, and the new one is appended.
        BLOCKID item{};
        WORD flags = ITEM_SUMMARY;
        // The item was just found on the note: querying its flags cannot fail.
        if (PcItemInfo(note, name.data(), (WORD)name.size(), &item, nullptr, nullptr, nullptr) == NOERROR)
            (void)PcItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
        STATUS status = RemoveAll(name);
        if (status != NOERROR && ERR(status) != ERR_ITEM_NOT_FOUND)
            return status;
        status = PcItemAppend(note, flags, name.data(), (WORD)name.size(), type, value.data() + 2,
                              (DWORD)value.size() - 2);
        if (ERR(status) == ERR_NOT_SUMMARY && (flags & ITEM_SUMMARY))
            status = PcItemAppend(note, (WORD)(flags & ~ITEM_SUMMARY), name.data(), (WORD)name.size(), type,
                                  value.data() + 2, (DWORD)value.size() - 2);
        return status;
    }

    STATUS DeleteItem(std::string_view name) override
    {
        if (name.empty() || name.size() > MAXITEMNAME)
            return ERR_FORMULA_ARGUMENT;
        return RemoveAll(name);
    }

    NOTEID NoteId() const override
    {
        NOTEID id = 0;
        return PcNoteInfoGet(note, NOTE_ID, &id) == NOERROR ? id : 0;
    }

    bool GetUnid(UNID* unid) const override
    {
        ORIGINATORID oid{};
        if (PcNoteInfoGet(note, NOTE_OID, &oid) != NOERROR)
            return false;
        *unid = UNID{oid.file, oid.note};
        return true;
    }

    bool GetCreated(TIMEDATE* stamp) const override { return PcNoteInfoGet(note, NOTE_ADDED_TO_FILE, stamp) == NOERROR; }
    bool GetModified(TIMEDATE* stamp) const override { return PcNoteInfoGet(note, NOTE_MODIFIED, stamp) == NOERROR; }

    bool IsResponse() const override
    {
        NOTEID parent = 0;
        return PcNoteInfoGet(note, NOTE_PARENT_NOTEID, &parent) == NOERROR && parent != 0;
    }

    bool GetDbName(std::string* server, std::string* path) const override
    {
        DBHANDLE db = NULLHANDLE;
        char canonical[MAXPATH] = {0}, expanded[MAXPATH] = {0};
        if (PcNoteInfoGet(note, NOTE_DB, &db) != NOERROR || PcDbGetPath(db, canonical, expanded) != NOERROR)
            return false;
        char port[MAXPORTNAME] = {0}, host[MAXPATH] = {0}, file[MAXPATH] = {0};
        *server = PcNetPathParse(expanded, port, host, file) == NOERROR ? host : "";
        *path = canonical;
        return true;
    }

private:
    /* Every item of the name goes, or (one of them locked, say) none does: a refused write leaves
     * the note as it was, where a removal one by one would stop halfway. */
    STATUS RemoveAll(std::string_view name)
    {
        std::vector<BLOCKID> items;
        BLOCKID item{};
        STATUS status = PcItemInfo(note, name.data(), (WORD)name.size(), &item, nullptr, nullptr, nullptr);
        for (; status == NOERROR;
             status = PcItemInfoNext(note, item, name.data(), (WORD)name.size(), &item, nullptr, nullptr, nullptr))
            items.push_back(item);
        if (ERR(status) != ERR_ITEM_NOT_FOUND)
            return status;
        if (items.empty())
            return ERR_ITEM_NOT_FOUND;
        return PcItemDeleteBlocks(note, items.data(), (DWORD)items.size());
    }

    NOTEHANDLE note;
};

}  // namespace

/* An open note of the storage layer; null for a handle that is no open note. */
std::unique_ptr<FormulaNote> NoteForHandle(NOTEHANDLE note)
{
    WORD noteClass = 0;
    if (note == NULLHANDLE || PcNoteInfoGet(note, NOTE_CLASS, &noteClass) != NOERROR)
        return nullptr;
    return std::make_unique<StoredNote>(note);
}

}  // namespace ipellum::formula
