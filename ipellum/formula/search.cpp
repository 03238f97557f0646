/*
 * search.cpp: PcDbSearch over the notes of a database (every note, or those a compiled formula
 * selects) and over the database files of a directory, with the summary buffers it hands out.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <strings.h>

#include "checksum.h"
#include "formula.h"
#include "formula_code.h"
#include "formula_machine.h"
#include "item.h"
#include "note.h"
#include "noteread.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcformula.h"
#include "pcnet.h"
#include "pcmem.h"
#include "pcsearch.h"

namespace ipellum {

namespace {

/* A compiled selection formula, started once for a whole search. */
class Selection {
public:
    explicit Selection(MEMHANDLE formula) : formula(formula) {}
    ~Selection()
    {
        if (compute)
            PcComputeStop(compute);
        if (code)
            PcMemUnlock(formula);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    STATUS Start()
    {
        code = PcMemLock(formula);
        if (!code)
            return ERR_MEM_INVALID_HANDLE;
        // A search reads: a formula that would write the settings is refused.
        if (STATUS status = formula::ComputeStartContained(code, PcMemSize(formula), &compute))
            return status;
        program = formula::ComputeProgram(compute);
        return program ? NOERROR : ERR_FORMULA_BAD_HANDLE;
    }
    /* Whether the note is selected; a write the formula made and the engine refused is the status. */
    STATUS Selects(formula::FormulaNote& note, bool* selected)
    {
        formula::Outcome outcome = formula::Evaluate(*program, note);
        *selected = outcome.match;
        return outcome.refused;
    }

private:
    MEMHANDLE formula;
    const void* code = nullptr;
    HCOMPUTE compute = 0;
    std::shared_ptr<const formula::Program> program;  // held for the whole search
};

/* Builds a summary buffer item by item. */
class Summary {
public:
    Summary() : bytes(4, 0) {}
    void Add(const std::string& name, const void* value, size_t length)
    {
        if (bytes.size() + 4 + name.size() + length > MAXVALUELENGTH) {
            full = true;
            return;
        }
        WORD header[2] = {(WORD)name.size(), (WORD)length};
        size_t at = bytes.size();
        bytes.resize(at + 4 + name.size() + length);
        void* cursor = bytes.data() + at;
        PcOdsWrite(&cursor, ODS_WORD, header, 2);
        std::memcpy(bytes.data() + at + 4, name.data(), name.size());
        if (length)
            std::memcpy(bytes.data() + at + 4 + name.size(), value, length);
        ++count;
    }
    void AddText(const std::string& name, const std::string& text)
    {
        std::vector<unsigned char> value(2 + text.size());
        WORD type = TYPE_TEXT;
        void* cursor = value.data();
        PcOdsWrite(&cursor, ODS_WORD, &type, 1);
        std::memcpy(value.data() + 2, text.data(), text.size());
        Add(name, value.data(), value.size());
    }
    const void* Finish()
    {
        WORD header[2] = {(WORD)bytes.size(), count};
        void* cursor = bytes.data();
        PcOdsWrite(&cursor, ODS_WORD, header, 2);
        return bytes.data();
    }
    WORD size() const { return (WORD)bytes.size(); }

private:
    std::vector<unsigned char> bytes;
    WORD count = 0;
    bool full = false;  // items beyond 64 KB are left out
};

/* Notes are read in batches of this many candidates by note id, each batch in one read snapshot:
 * a search over any number of notes holds one batch at a time. */
constexpr int kBatch = 256;

/* A candidate of a batch, read in the batch's snapshot: its match, its header and, when they are
 * needed, its item rows (all of them for a formula, the summary ones otherwise). */
struct Candidate {
    SEARCH_MATCH match{};
    std::unique_ptr<Note> header;
    size_t firstItem = 0, itemCount = 0;
    // The sum of its item rows its header keeps, and that of the rows read (checksum.h).
    uint32_t storedItemsSum = 0, itemsSum = 0;
    NoteRow stored;  // its header row as read, for the image a save of the opened note compares with
};

struct Batch {
    std::vector<Candidate> candidates;
    // The item rows: the first `used` are this batch's; the rest keep their buffers for the next.
    std::vector<StoredItemRow> items;
    size_t used = 0;
    NOTEID last = 0;  // the highest note id the batch looked at
    bool more = false;
};

/* A candidate as a selection formula sees it: read straight from the batch's rows, so that most
 * notes are never made; a formula that writes to the note gets it opened from the same rows first,
 * and reads and writes it as any open note from then on (it is closed unsaved with the search). */
class CandidateNote : public formula::FormulaNote {
public:
    CandidateNote(Database& db, Candidate& c, const StoredItemRow* items)
        : db(db), candidate(c), items(items), id(c.header->id), oid(c.header->oid), added(c.header->added),
          modified(c.header->modified), parent(c.header->parent), dbhandle(c.header->db)
    {
    }
    ~CandidateNote() override
    {
        if (handle)
            PcNoteClose(handle);
    }
    CandidateNote(const CandidateNote&) = delete;
    CandidateNote& operator=(const CandidateNote&) = delete;

    STATUS status() const { return failure; }

    bool IsNote() const override { return true; }
    bool GetItem(std::string_view name, std::string* value) const override
    {
        if (opened)
            return opened->GetItem(name, value);
        const StoredItemRow* item = Find(name);
        if (item)
            value->assign((const char*)item->value.data(), item->value.size());
        return item != nullptr;
    }
    /* Straight from the batch's row while the note is not opened (the rows outlive the formula). */
    bool ReadItem(std::string_view name, std::string_view* value, std::string* buffer) const override
    {
        if (opened)
            return opened->ReadItem(name, value, buffer);
        const StoredItemRow* item = Find(name);
        if (item)
            *value = std::string_view((const char*)item->value.data(), item->value.size());
        return item != nullptr;
    }
    STATUS SetItem(std::string_view name, std::string_view value) override
    {
        if (STATUS status = Open())
            return status;
        return opened->SetItem(name, value);
    }
    STATUS AssignItem(std::string_view name, std::string_view value, bool* changed) override
    {
        *changed = false;
        if (STATUS status = Open())
            return status;
        return opened->AssignItem(name, value, changed);
    }
    STATUS DeleteItem(std::string_view name) override
    {
        if (STATUS status = Open())
            return status;
        return opened->DeleteItem(name);
    }
    void BeginWrites(bool once) override
    {
        writesOnce = once;
        if (opened)
            opened->BeginWrites(once);
    }
    bool FinishWrites(bool changed) override { return opened ? opened->FinishWrites(changed) : changed; }
    STATUS SetEnvironment(std::string_view, std::string_view) override { return ERR_FORMULA_SIDE_EFFECT; }
    NOTEID NoteId() const override { return id; }
    bool GetUnid(UNID* unid) const override
    {
        *unid = UNID{oid.file, oid.note};
        return true;
    }
    bool GetCreated(TIMEDATE* stamp) const override
    {
        *stamp = TicksToTimedate(added);
        return true;
    }
    bool GetModified(TIMEDATE* stamp) const override
    {
        *stamp = TicksToTimedate(modified);
        return true;
    }
    bool IsResponse() const override { return parent != 0; }
    bool GetDbName(std::string* server, std::string* path) const override
    {
        char canonical[MAXPATH] = {0}, expanded[MAXPATH] = {0};
        if (PcDbGetPath(dbhandle, canonical, expanded) != NOERROR)
            return false;
        char port[MAXPORTNAME] = {0}, host[MAXPATH] = {0}, file[MAXPATH] = {0};
        *server = PcNetPathParse(expanded, port, host, file) == NOERROR ? host : "";
        *path = canonical;
        return true;
    }

private:
    const StoredItemRow* Find(std::string_view name) const
    {
        for (size_t i = 0; i < candidate.itemCount; ++i) {
            const StoredItemRow& item = items[i];
            if (item.name.size() == name.size() && strncasecmp(item.name.data(), name.data(), name.size()) == 0)
                return &item;
        }
        return nullptr;
    }

    STATUS Open()
    {
        if (opened || failure)
            return failure;
        failure = OpenStoredNote(db, std::move(candidate.header), items, candidate.itemCount, &handle);
        if (!failure)
            opened = formula::NoteForHandle(handle);
        if (!failure && !opened)
            failure = ERR_NOTE_INVALID_HANDLE;
        if (!failure)
            opened->BeginWrites(writesOnce);
        return failure;
    }

    Database& db;
    Candidate& candidate;
    const StoredItemRow* items;
    NOTEID id;
    ORIGINATORID oid;
    long long added, modified;
    NOTEID parent;
    DBHANDLE dbhandle;
    NOTEHANDLE handle = NULLHANDLE;
    std::unique_ptr<formula::FormulaNote> opened;
    STATUS failure = NOERROR;
    bool writesOnce = false;  // the evaluation's, for the note opened in its course
};

/* The highest note id the file holds when a walk starts: notes saved after it (by the walk itself,
 * among others) are not met again. */
[[nodiscard]] STATUS LastNoteId(Database& db, NOTEID* through)
{
    Statement last(db.sql, "SELECT max(note_id) FROM notes");
    if (last.Step())
        *through = (NOTEID)last.Int(0);
    return last.status();
}

/* Reads the candidates of the next batch after note id `after` (up to `through`, the highest note
 * id when the search started, so that notes the caller makes meanwhile are not found), with their
 * items in one ordered query, all in one snapshot. */
STATUS ReadBatch(DBHANDLE handle, Database& db, NOTEID after, NOTEID through, long long since, WORD mask,
                 bool allItems, bool summaryItems, Batch* batch)
{
    batch->candidates.clear();
    batch->used = 0;
    batch->more = false;
    ReadTransaction snapshot(db.sql);
    if (snapshot.status())
        return snapshot.status();
    // Every header of the range is read and checked before it is passed over (a stub, another
    // class, unchanged since): a damaged column must not drop a note from the search unseen.
    // The special notes (one a class, a handful in all) are read once for the batch, in its
    // snapshot, rather than joined to every header row: the join cost a seek per row.
    std::vector<std::pair<long long, long long>> specials;  // class, note
    {
        Statement special(db.sql, "SELECT class, note_id FROM special_notes");
        while (special.Step())
            specials.emplace_back(special.Int(0), special.Int(1));
        if (special.status())
            return special.status();
    }
    // NOTE_HEADER_COLUMNS without the join: its last column, the special mark, set from `specials`.
    Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS ", 0 FROM notes n"
                          " WHERE n.note_id > ?1 AND n.note_id <= ?2 ORDER BY n.note_id LIMIT ?3");
    get.Bind(1, after).Bind(2, through).Bind(3, kBatch);
    int rows = 0;
    while (get.Step()) {
        ++rows;
        batch->last = (NOTEID)get.Int(0);
        Candidate c;
        c.header = std::make_unique<Note>();
        NoteRow stored;
        if (STATUS status = ReadNoteHeader(handle, get, 0, *c.header, &stored))
            return status;
        for (const auto& [special, note] : specials)
            if (special == stored.noteClass && note == stored.id)
                c.header->noteClass |= NOTE_CLASS_DEFAULT;
        if (stored.deleted || stored.changed <= since || !ClassMatches((WORD)stored.noteClass, mask))
            continue;
        c.storedItemsSum = (uint32_t)stored.itemsSum;
        c.stored = stored;
        const Note& n = *c.header;
        c.match.NoteID = n.id;
        c.match.Reserved = n.oid.file;
        c.match.Modified = TicksToTimedate(n.modified);
        c.match.OriginatorID = n.oid;
        c.match.NoteClass = n.noteClass;
        c.match.SERetFlags = SE_FMATCH;
        batch->candidates.push_back(std::move(c));
    }
    if (get.status())
        return get.status();
    batch->more = rows == kBatch;
    // The documents the handle's user may not see are not found.
    if (db.access.enforced && !batch->candidates.empty()) {
        std::set<long long> hidden;
        bool none = false;
        if (STATUS status = HiddenDocuments(db, batch->candidates.front().match.NoteID,
                                            batch->candidates.back().match.NoteID, hidden, &none))
            return status;
        auto unseen = [&](const Candidate& c) {
            return (c.match.NoteClass & (WORD)~NOTE_CLASS_DEFAULT) == NOTE_CLASS_DOCUMENT &&
                   (none || hidden.count(c.match.NoteID));
        };
        batch->candidates.erase(std::remove_if(batch->candidates.begin(), batch->candidates.end(), unseen),
                                batch->candidates.end());
    }
    if (batch->candidates.empty() || (!allItems && !summaryItems))
        return NOERROR;
    // Every item of the batch's range in one pass over the clustered rows, dealt to the candidates
    // in note order (items of notes the class mask left out are passed over). The rows' keys tell
    // note and position: the columns computed from the key would cost SQLite two expressions a row.
    Statement items(db.sql, "SELECT " ITEM_KEY_COLUMNS " FROM items WHERE " ITEMS_OF_NOTES("?1", "?2")
                            " ORDER BY item_id");
    items.Bind(1, batch->candidates.front().match.NoteID).Bind(2, batch->candidates.back().match.NoteID);
    size_t next = 0;
    NOTEID current = 0;
    long long position = 0;
    while (items.Step()) {
        const long long key = items.Int(0);
        NOTEID id = (NOTEID)((unsigned long long)key >> 32);
        if (id != current) {
            current = id;
            position = 0;
            while (next < batch->candidates.size() && batch->candidates[next].match.NoteID < id)
                ++next;
            if (next == batch->candidates.size())
                break;
        }
        Candidate& c = batch->candidates[next];
        if (c.match.NoteID != id)
            continue;
        if (batch->used == batch->items.size())
            batch->items.emplace_back();
        StoredItemRow& row = batch->items[batch->used];
        if (STATUS status = ReadItemRow(id, position++, items, 0, &row, &c.itemsSum, ItemKey(id, 0)))
            return status;
        if (!allItems && !(row.flags & ITEM_SUMMARY))
            continue;
        if (!c.itemCount)
            c.firstItem = batch->used;
        ++batch->used;
        ++c.itemCount;
    }
    if (items.status())
        return items.status();
    // Every row of every candidate was read: its header's sum tells that none is missing.
    for (const Candidate& c : batch->candidates)
        if (c.itemsSum != c.storedItemsSum)
            return ERR_DB_DAMAGED;
    return NOERROR;
}

/* Called with the file's lock held, which it lets go around each callback: the callback may use
 * this database or any other, from this thread or by waiting for another. */
STATUS SearchNotes(DBHANDLE handle, StorageLock& lock, MEMHANDLE formula, WORD flags, WORD mask,
                   const TIMEDATE* since, SEARCHPROC callback, void* context)
{
    Database* current = FindDatabase(handle);
    if (!current)
        return ERR_DB_BAD_HANDLE;
    std::unique_ptr<Selection> selection;
    if (formula) {
        selection = std::make_unique<Selection>(formula);
        if (STATUS status = selection->Start())
            return status;
    }
    long long after = !since || IsWildcard(*since) ? -1 : TimedateToTicks(*since);
    NOTEID through = 0;
    if (STATUS status = LastNoteId(*current, &through))
        return status;
    bool summary = (flags & SEARCH_SUMMARY) != 0;
    Batch batch;
    NOTEID from = 0;
    do {
        // The snapshot ends with the read: the formula and the callback run outside it, so the
        // callback may write to this database.
        if (STATUS status = ReadBatch(handle, *current, from, through, after, mask, formula != 0, summary, &batch))
            return status;
        from = batch.last;
        for (Candidate& c : batch.candidates) {
            Database& db = *current;
            const StoredItemRow* items = batch.items.data() + c.firstItem;
            if (formula) {
                bool selected = false;
                STATUS status;
                {
                    CandidateNote note(db, c, items);
                    STATUS refused = selection->Selects(note, &selected);
                    status = note.status() ? note.status() : refused;  // the note's own failure first
                }
                if (status)
                    return status;
                if (!selected)
                    continue;
            }
            Summary built;
            if (summary)
                for (size_t i = 0; i < c.itemCount; ++i)
                    if (items[i].flags & ITEM_SUMMARY)
                        built.Add(items[i].name, items[i].value.data(), items[i].value.size());
            const void* buffer = summary ? built.Finish() : nullptr;
            c.match.SummaryLength = buffer ? built.size() : 0;
            lock.Unlock();
            if (STATUS result = callback(context, &c.match, buffer))
                return result;
            lock = LockDatabase(handle);
            if (!(current = FindDatabase(handle)))
                return ERR_DB_BAD_HANDLE;  // the callback closed the database
        }
    } while (batch.more);
    return NOERROR;
}

}  // namespace

STATUS formula::OpenEachNote(DBHANDLE handle, WORD mask, const TIMEDATE* since, OpenedNoteProc visit, void* context)
{
    StorageLock lock = LockDatabase(handle);
    Database* current = FindDatabase(handle);
    if (!current)
        return ERR_DB_BAD_HANDLE;
    if (current->mode == DB_MODE_DIRECTORY)
        return ERR_DB_BAD_HANDLE;  // a directory's listing holds files, not notes
    long long after = !since || IsWildcard(*since) ? -1 : TimedateToTicks(*since);
    NOTEID through = 0;
    if (STATUS status = LastNoteId(*current, &through))
        return status;
    Batch batch;
    NOTEID from = 0;
    do {
        // A batch whose item rows do not all read (a damaged one) is read again by its headers
        // alone, and each of its notes opened on its own: the damaged note fails its own open,
        // the others open as they are. A damaged header fails the batch either way.
        NOTEID start = from;
        bool apart = false;
        STATUS read = ReadBatch(handle, *current, start, through, after, mask, true, false, &batch);
        if (read == ERR_DB_DAMAGED) {
            apart = true;
            read = ReadBatch(handle, *current, start, through, after, mask, false, false, &batch);
        }
        if (read)
            return read;
        from = batch.last;
        for (Candidate& c : batch.candidates) {
            NOTEHANDLE note = NULLHANDLE;
            NOTEID id = c.match.NoteID;
            STATUS opened = apart ? LoadNote(handle, *current, id, &note)
                                  : OpenStoredNote(*current, std::move(c.header), batch.items.data() + c.firstItem,
                                                   c.itemCount, &note, &c.stored);
            lock.Unlock();
            STATUS result = visit(context, id, opened, note);
            lock = LockDatabase(handle);
            if (result)
                return result;
            if (!(current = FindDatabase(handle)))
                return ERR_DB_BAD_HANDLE;  // the visit closed the database
        }
    } while (batch.more);
    return NOERROR;
}

namespace {

bool WantedFile(const std::filesystem::path& file, WORD fileclass)
{
    std::string name = file.filename().string();
    if (name.empty() || name[0] == '.')
        return false;  // a database being made under a temporary name
    std::string ext = file.extension().string();
    bool database = strcasecmp(ext.c_str(), ".vdx") == 0, templ = strcasecmp(ext.c_str(), ".vtx") == 0;
    switch (fileclass & ~FILE_RECURSE) {
    case FILE_CLASS_DATABASE:
        return database;
    case FILE_CLASS_TEMPLATE:
        return templ;
    default:
        return database || templ;
    }
}

STATUS SearchDirectory(Database& dir, WORD flags, WORD fileclass, SEARCHPROC callback, void* context)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    auto add = [&](const std::filesystem::directory_entry& entry) {
        if (entry.is_regular_file(error) && WantedFile(entry.path(), fileclass))
            files.push_back(entry.path());
    };
    if (fileclass & FILE_RECURSE) {
        for (auto it = std::filesystem::recursive_directory_iterator(dir.file, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            add(*it);
    } else {
        for (auto it = std::filesystem::directory_iterator(dir.file, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
            add(*it);
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        Database db;
        db.file = file;
        if (OpenFile(db))
            continue;  // not one of ours, or damaged: not listed
        std::string info;
        SEARCH_MATCH match{};
        {
            Statement get(db.sql, "SELECT info, data_modified FROM database_info");
            if (!get.Step())
                continue;
            info.assign((const char*)get.Blob(0), get.Size(0));
            match.Modified = TicksToTimedate(get.Int(1));
        }
        db.sql.Close();
        // The path as PcDbOpen takes it: the directory's own path, then the file's below it.
        std::string relative = file.lexically_relative(dir.file).generic_string();
        Summary summary;
        summary.AddText("$Path", dir.canonical.empty() ? relative : dir.canonical + "/" + relative);
        summary.AddText("$Info", info);
        const void* buffer = summary.Finish();
        match.SERetFlags = SE_FMATCH;
        match.SummaryLength = (flags & SEARCH_SUMMARY) ? summary.size() : 0;
        if (STATUS result = callback(context, &match, buffer))
            return result;
    }
    return NOERROR;
}

/* The value of a summary item, or false. */
bool FindInSummary(const void* summary, const char* name, const unsigned char** value, WORD* length)
{
    if (!summary || !name)
        return false;
    const unsigned char* base = (const unsigned char*)summary;
    WORD header[2];
    const void* cursor = base;
    PcOdsRead(&cursor, ODS_WORD, header, 2);
    size_t at = 4, size = header[0];
    size_t wanted = std::strlen(name);
    for (WORD i = 0; i < header[1] && at + 4 <= size; ++i) {
        WORD lengths[2];
        cursor = base + at;
        PcOdsRead(&cursor, ODS_WORD, lengths, 2);
        if (at + 4 + lengths[0] + lengths[1] > size)
            break;
        if (lengths[0] == wanted && strncasecmp((const char*)base + at + 4, name, wanted) == 0) {
            *value = base + at + 4 + lengths[0];
            *length = lengths[1];
            return true;
        }
        at += 4 + lengths[0] + lengths[1];
    }
    return false;
}

}  // namespace


}  // namespace ipellum

using namespace ipellum;

STATUS PcDbSearch(DBHANDLE handle, MEMHANDLE formula, const char*, WORD flags, WORD noteclass, const TIMEDATE* since,
                  SEARCHPROC callback, void* context, TIMEDATE* retuntil)
{
    StorageLock lock = LockDatabase(handle);
    // The caller may pass one stamp as both since and until.
    TIMEDATE sinceCopy = since ? *since : TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF};
    Database* db = FindHandle(handle);
    if (retuntil) {
        long long until = 0;
        if (db && db->mode == DB_MODE_DATABASE) {
            // Taken before the candidates: what commits after it is stamped later (and may be
            // found by this search as well).
            CoveredSnapshot snapshot(*db);
            if (snapshot.status())
                return snapshot.status();
            until = snapshot.until();
        } else {
            until = NowTicks();
        }
        *retuntil = TicksToTimedate(until);
    }
    if (!db)
        return ERR_DB_BAD_HANDLE;
    if (!callback)
        return ERR_DB_NULL_ARGUMENT;
    if (db->mode == DB_MODE_DIRECTORY) {
        // A directory's listing opens its files on its own: no lock needed once its path is read.
        Database dir;
        dir.file = db->file;
        dir.canonical = db->canonical;
        lock.Unlock();
        return SearchDirectory(dir, flags, noteclass, callback, context);
    }
    return SearchNotes(handle, lock, formula, flags, noteclass, &sinceCopy, callback, context);
}

BOOL PcSummaryFind(const void* summary, const char* name, const void** retvalue, WORD* retlength, WORD* rettype)
{
    const unsigned char* value;
    WORD length;
    if (!FindInSummary(summary, name, &value, &length) || length < 2)
        return FALSE;
    WORD type;
    const void* cursor = value;
    PcOdsRead(&cursor, ODS_WORD, &type, 1);
    if (retvalue)
        *retvalue = value + 2;
    if (retlength)
        *retlength = (WORD)(length - 2);
    if (rettype)
        *rettype = type;
    return TRUE;
}

BOOL PcSummaryGetText(const void* summary, const char* name, char* buf, WORD size)
{
    if (buf && size)
        buf[0] = 0;
    const unsigned char* value;
    WORD length;
    if (!FindInSummary(summary, name, &value, &length))
        return FALSE;
    auto entries = TextEntries(value, length);
    if (buf && size) {
        WORD n = entries.empty() ? 0 : std::min<WORD>(entries[0].second, (WORD)(size - 1));
        if (n)
            std::memcpy(buf, entries[0].first, n);
        buf[n] = 0;
    }
    return TRUE;
}
