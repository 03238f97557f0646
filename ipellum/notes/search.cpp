/*
 * search.cpp: PcDbSearch over the notes of a database (every note, or those a compiled formula
 * selects) and over the database files of a directory, with the summary buffers it hands out.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

#include "checksum.h"
#include "note.h"
#include "pcformula.h"
#include "pcmem.h"
#include "pcsearch.h"

namespace ipellum {

namespace {

/* A compiled selection formula, started once for a whole search. */
class Selection {
public:
    // Only keeps the handle. Start does the locking and may fail, and the destructor undoes as
    // much as Start got done.
    explicit Selection(MEMHANDLE formula) : formula(formula) {}
    ~Selection()
    {
        // The computation was started on the locked formula bytes, so it is stopped before they
        // are unlocked. Either step is skipped when Start did not get that far.
        if (compute)
            PcComputeStop(compute);
        if (code)
            PcMemUnlock(formula);
    }
    // A copy would stop the same computation and unlock the same handle a second time.
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    STATUS Start()
    {
        code = PcMemLock(formula);
        if (!code)
            return ERR_MEM_INVALID_HANDLE;
        // The block's own size goes along as the length of the formula. If this fails, `code` is
        // already set, so the destructor still unlocks the block.
        return PcComputeStartLength(0, code, PcMemSize(formula), &compute);
    }
    STATUS Selects(NOTEHANDLE note, BOOL* selected)
    {
        return PcComputeEvaluate(compute, note, nullptr, nullptr, selected, nullptr, nullptr);
    }

private:
    MEMHANDLE formula;
    const void* code = nullptr;
    HCOMPUTE compute = 0;
};

/* Builds a summary buffer item by item. */
class Summary {
public:
    // The first four bytes are held back for the total length and the item count, which are known
    // only in Finish. A summary without items is therefore four bytes long with a count of 0.
    Summary() : bytes(4, 0) {}
    // Appends one item as two words (name length, value length), then the name, then the value
    // with its type word. A name of 4 bytes with a value of 6 takes 4 + 4 + 6 = 14 bytes, so the
    // first such item brings the buffer from 4 to 18.
    void Add(const std::string& name, const void* value, size_t length)
    {
        // An item that does not fit is dropped whole and not counted, so the count in the header
        // matches the items present.
        if (bytes.size() + 4 + name.size() + length > MAXVALUELENGTH) {
            full = true;
            return;
        }
        WORD header[2] = {(WORD)name.size(), (WORD)length};
        size_t at = bytes.size();
        bytes.resize(at + 4 + name.size() + length);
        // Taken after the resize, which may have moved the buffer.
        void* cursor = bytes.data() + at;
        PcOdsWrite(&cursor, ODS_WORD, header, 2);
        std::memcpy(bytes.data() + at + 4, name.data(), name.size());
        // An empty value may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (length)
            std::memcpy(bytes.data() + at + 4 + name.size(), value, length);
        ++count;
    }
    // Puts the type word in front, as stored item values have it, so that PcSummaryFind can split
    // it off again: a text of 5 bytes becomes a value of 7.
    void AddText(const std::string& name, const std::string& text)
    {
        std::vector<unsigned char> value(2 + text.size());
        WORD type = TYPE_TEXT;
        void* cursor = value.data();
        PcOdsWrite(&cursor, ODS_WORD, &type, 1);
        std::memcpy(value.data() + 2, text.data(), text.size());
        Add(name, value.data(), value.size());
    }
    // Fills in the header and returns the builder's own buffer. The pointer holds only while the
    // Summary lives and nothing more is added.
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

// A match prepared while the snapshot is open. Only its SummaryLength waits until the summary has
// been built, just before the callback.
struct Candidate {
    NOTEID id;
    SEARCH_MATCH match;
};

STATUS SearchNotes(DBHANDLE handle, Database& db, MEMHANDLE formula, WORD flags, WORD mask, const TIMEDATE* since,
                   SEARCHPROC callback, void* context)
{
    std::unique_ptr<Selection> selection;
    // Without a formula every candidate of the wanted classes and time is reported, and no note is
    // opened.
    if (formula) {
        selection = std::make_unique<Selection>(formula);
        if (STATUS status = selection->Start())
            return status;
    }
    // The query takes notes with `changed` strictly above this, so -1 also lets through those with
    // a stamp of 0. Being strict, it lets a caller pass the `until` of one search as the `since`
    // of the next without getting the same changes again.
    long long after = !since || IsWildcard(*since) ? -1 : TimedateToTicks(*since);
    // The candidates are gathered first: the callback may use this database meanwhile.
    std::vector<Candidate> candidates;
    {
        // The snapshot and its statement end with this block, before any formula is evaluated or
        // callback called.
        ReadTransaction snapshot(db.sql);
        Statement get(db.sql, "SELECT n.note_id, n.class, n.modified, n.unid_file, n.unid_note, n.sequence, "
                              "n.sequence_time, s.note_id IS NOT NULL FROM notes n LEFT JOIN special_notes s "
                              "ON s.note_id = n.note_id WHERE n.deleted = 0 AND n.changed > ?1 ORDER BY n.note_id");
        get.Bind(1, after);
        while (get.Step()) {
            WORD noteclass = (WORD)get.Int(1);
            if (!ClassMatches(noteclass, mask))
                continue;
            Candidate c{};
            c.id = (NOTEID)get.Int(0);
            c.match.Reserved = UnpackTimedate(get.Int(3));
            c.match.Modified = TicksToTimedate(get.Int(2));
            c.match.NoteID = c.id;
            c.match.OriginatorID.file = UnpackTimedate(get.Int(3));
            c.match.OriginatorID.note = UnpackTimedate(get.Int(4));
            c.match.OriginatorID.sequence = (DWORD)get.Int(5);
            c.match.OriginatorID.sequenceTime = TicksToTimedate(get.Int(6));
            // The default bit is not taken from the class column: it is added when the note has a
            // row in special_notes.
            c.match.NoteClass = noteclass | (get.Int(7) ? NOTE_CLASS_DEFAULT : 0);
            c.match.SERetFlags = SE_FMATCH;
            candidates.push_back(c);
        }
        if (get.status())
            return get.status();
    }
    for (Candidate& c : candidates) {
        if (formula) {
            NOTEHANDLE note;
            if (LoadNote(handle, db, c.id, &note))
                continue;  // deleted since the candidates were gathered
            BOOL selected = FALSE;
            STATUS status = selection->Selects(note, &selected);
            // Closed before the status is looked at, so a failed evaluation leaves no note open.
            PcNoteClose(note);
            if (status)
                return status;
            if (!selected)
                continue;
        }
        Summary summary;
        if (flags & SEARCH_SUMMARY) {
            Statement items(db.sql, "SELECT " ITEM_ROW_COLUMNS " FROM items WHERE note_id = ?1 AND (flags & ?2) <> 0 "
                                    "ORDER BY position");
            items.Bind(1, c.id).Bind(2, ITEM_SUMMARY);
            while (items.Step()) {
                // A row that fails its check ends the whole search with that status; the callback
                // is not called for this note, though it may have been for earlier ones.
                if (STATUS status = CheckItemRow(c.id, items, 0))
                    return status;
                summary.Add(items.Text(1), items.Blob(5), items.Size(5));
            }
            if (items.status())
                return items.status();
        }
        const void* buffer = (flags & SEARCH_SUMMARY) ? summary.Finish() : nullptr;
        c.match.SummaryLength = buffer ? summary.size() : 0;
        // A nonzero result from the callback stops the search and becomes its return value. The
        // buffer belongs to this pass of the loop, so a callback that wants to keep the summary
        // must copy it.
        if (STATUS result = callback(context, &c.match, buffer))
            return result;
    }
    return NOERROR;
}

bool WantedFile(const std::filesystem::path& file, WORD fileclass)
{
    std::string name = file.filename().string();
    if (name.empty() || name[0] == '.')
        return false;  // a database being made under a temporary name
    std::string ext = file.extension().string();
    bool database = strcasecmp(ext.c_str(), ".vdx") == 0, templ = strcasecmp(ext.c_str(), ".vtx") == 0;
    // The recurse bit only says how to walk the directory, so it is masked off before the class is
    // compared. Any other class takes both kinds of file.
    switch (fileclass & ~FILE_RECURSE) {
    case FILE_CLASS_DATABASE:
        return database;
    case FILE_CLASS_TEMPLATE:
        return templ;
    default:
        return database || templ;
    }
}

// Collects and sorts the paths first, then opens each file briefly to read its info. An error
// during the walk ends the collecting, and the files found up to then are still reported.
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
    // Directory iteration has no fixed order; sorting gives callbacks the same order each time.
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
            // Copied out, since the column's bytes do not outlast the statement, which must be
            // gone before the database is closed below.
            info.assign((const char*)get.Blob(0), get.Size(0));
            match.Modified = TicksToTimedate(get.Int(1));
        }
        // Closed before the callback, which may want to open the same file.
        db.sql.Close();
        // The path as PcDbOpen takes it: the directory's own path, then the file's below it.
        std::string relative = file.lexically_relative(dir.file).generic_string();
        Summary summary;
        // With a canonical path of "apps" and a file "old/x.vdx" below it, the item reads
        // "apps/old/x.vdx".
        summary.AddText("$Path", dir.canonical.empty() ? relative : dir.canonical + "/" + relative);
        summary.AddText("$Info", info);
        const void* buffer = summary.Finish();
        match.SERetFlags = SE_FMATCH;
        // The flag decides only the length here; the callback gets the buffer pointer in either
        // case.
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
    // Bounded both by the item count and by the total length in the header, so a count too high
    // for the bytes ends the walk instead of running on.
    for (WORD i = 0; i < header[1] && at + 4 <= size; ++i) {
        WORD lengths[2];
        cursor = base + at;
        PcOdsRead(&cursor, ODS_WORD, lengths, 2);
        if (at + 4 + lengths[0] + lengths[1] > size)
            break;
        // Lengths are compared first, so a name that merely starts with the wanted one does not
        // match. Case is ignored, and the first match wins.
        if (lengths[0] == wanted && strncasecmp((const char*)base + at + 4, name, wanted) == 0) {
            *value = base + at + 4 + lengths[0];
            *length = lengths[1];
            return true;
        }
        // Steps over the two length words, the name and the value: from 4, an item with a name of
        // 4 and a value of 6 leads to 18.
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
    // Held until the return, so the callbacks run under it too.
    StorageLock lock(StorageMutex());
    // The caller may pass one stamp as both since and until.
    TIMEDATE sinceCopy = since ? *since : TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF};
    // Checked for null only after `retuntil` is filled, so the caller gets a stamp even with a bad
    // handle.
    Database* db = FindHandle(handle);
    if (retuntil) {
        long long until = 0;
        if (db && db->mode == DB_MODE_DATABASE) {
            // Read before the search, from the same `changed` column that the search compares with
            // `since`. A note the callback changes later is thus not covered by the stamp
            // returned.
            Statement latest(db->sql, "SELECT coalesce(max(changed), 0) FROM notes");
            until = latest.Step() ? latest.Int(0) : 0;
        } else {
            until = NowTicks();
        }
        *retuntil = TicksToTimedate(until);
    }
    if (!db)
        return ERR_DB_BAD_HANDLE;
    if (!callback)
        return ERR_DB_NULL_ARGUMENT;
    // For a directory the class argument is read as a file class, and the formula and `since` play
    // no part.
    if (db->mode == DB_MODE_DIRECTORY)
        return SearchDirectory(*db, flags, noteclass, callback, context);
    return SearchNotes(handle, *db, formula, flags, noteclass, &sinceCopy, callback, context);
}

// Returns a pointer into the caller's summary, past the type word, so it lives as long as that
// buffer. A value too short for a type word counts as not found.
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
    // Emptied first, so the caller has a valid string even when the item is missing.
    if (buf && size)
        buf[0] = 0;
    const unsigned char* value;
    WORD length;
    if (!FindInSummary(summary, name, &value, &length))
        return FALSE;
    auto entries = TextEntries(value, length);
    if (buf && size) {
        // Leaves room for the closing zero: with a size of 8 and a text of 11 bytes, 7 are copied
        // and the zero goes to buf[7]. Only the first entry of a list is returned.
        WORD n = entries.empty() ? 0 : std::min<WORD>(entries[0].second, (WORD)(size - 1));
        if (n)
            std::memcpy(buf, entries[0].first, n);
        buf[n] = 0;
    }
    // The answer says that the item exists. A value without text entries also gives TRUE, with an
    // empty string.
    return TRUE;
}
