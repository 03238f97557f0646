/*
 * formula_note.cpp: what a formula sees when it has no note (every item unavailable), the session's
 * user and settings, and an open note of the storage layer behind a note handle, read and written
 * through the note and item calls.
 */
#include <cstring>
#include <strings.h>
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
        Written* written = keep ? &Journal(name) : nullptr;
        bool replaced = false;
        // The items as they were are kept the first time a write changes them, and only then.
        if (STATUS status = ReplaceItemValue(note, name.data(), (WORD)name.size(), type, value.data() + 2,
                                             (DWORD)value.size() - 2, &replaced, changed,
                                             written && !written->kept ? &written->before : nullptr))
            return status;
        if (!replaced) {
            // No single plain item of the name: one new item takes the place of those there are,
            // or (out of memory, one of them locked) the note stays as it was.
            if (written && !written->kept)
                if (STATUS status = ReadNamedItems(note, name.data(), (WORD)name.size(), &written->before))
                    return status;
            if (STATUS status = ReplaceAllItems(note, name.data(), (WORD)name.size(), type, value.data() + 2,
                                                (DWORD)value.size() - 2))
                return status;
            *changed = true;
        }
        if (written)
            Wrote(*written, *changed);
        return NOERROR;
    }

    STATUS DeleteItem(std::string_view name) override
    {
        if (name.empty() || name.size() > MAXITEMNAME)
            return ERR_FORMULA_ARGUMENT;
        Written* written = keep ? &Journal(name) : nullptr;
        if (written && !written->kept)
            if (STATUS status = ReadNamedItems(note, name.data(), (WORD)name.size(), &written->before))
                return status;
        STATUS status = RemoveAll(name);
        if (written && (status == NOERROR || ERR(status) == ERR_ITEM_NOT_FOUND))
            Wrote(*written, status == NOERROR);
        return status;
    }

    /* Only an evaluation that may write a field twice keeps what the fields held. */
    void BeginWrites(bool once) override
    {
        keep = !once;
        journal.clear();
    }

    /* A name written more than once may have come back to what it held: its items are compared
     * with those kept, and get their times back when they are the same. A name written once is
     * changed or not as that write said. */
    bool FinishWrites(bool changed) override
    {
        if (!keep)
            return changed;
        bool modified = false;
        for (Written& written : journal) {
            bool differs = written.changed;
            if (written.kept && written.writes > 1) {
                bool same = false;
                differs = RestoreIfAsBefore(note, written.name.data(), (WORD)written.name.size(), written.before,
                                            &same) != NOERROR ||
                          !same;
            }
            modified = modified || differs;
        }
        journal.clear();
        keep = false;
        return modified;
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
    /* What this evaluation wrote to a name: the items it held before the first write that changed
     * them (kept), how many writes took, and whether any of them changed the note. */
    struct Written {
        std::string name;
        NamedItems before;
        bool kept = false;
        int writes = 0;
        bool changed = false;
    };

    Written& Journal(std::string_view name)
    {
        for (Written& written : journal)
            if (written.name.size() == name.size() && strncasecmp(written.name.data(), name.data(), name.size()) == 0)
                return written;
        journal.emplace_back();
        journal.back().name.assign(name);
        return journal.back();
    }

    static void Wrote(Written& written, bool changed)
    {
        ++written.writes;
        if (changed) {
            written.changed = true;
            written.kept = true;  // `before` holds the items the first change found
        }
    }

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
    bool keep = false;             // this evaluation keeps what the fields held (BeginWrites)
    std::vector<Written> journal;  // and what it wrote, by name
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
