/*
 * damage_test.cpp: damaged database files against the real engine. Bytes flipped in a closed
 * file (in an item value, in an attachment, anywhere at random) must never read back as other
 * data: reads give ERR_DB_DAMAGED (or another status), PcDbCheck and pellum-check name the
 * damaged notes and objects, and files of the schemas before checksums are migrated to them.
 * Header and item rows changed through SQLite itself (indexes agreeing) must not pass either.
 */
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "attach_support.h"
#include "collection_support.h"
#include "pcdesign.h"
#include "sqlite.h"
#include "storage_fixture.h"

using namespace qdtest::attach;

namespace {

namespace fs = std::filesystem;

/* What a note reads back as: its header, its items (name, flags, value with type word) and the
 * bytes of its attachments, or the status that stopped the read. */
struct Reading {
    STATUS status = NOERROR;
    std::string header;
    std::vector<std::string> items;
    std::vector<std::vector<char>> files;
    bool operator==(const Reading&) const = default;
};

using Bytes8 = std::vector<char>;

class DamageTest : public qdtest::StorageTest {
protected:
    void TearDown() override
    {
        if (db)
            PcDbClose(db);
        StorageTest::TearDown();
    }

    /* A text no other value holds, long enough to be found in the file. */
    static std::string Marker(int note) { return "value-of-note-" + std::to_string(note) + std::string(200, 'a' + note % 26); }

    /* Fills a new database: six documents with a few items each, a form with a "$TITLE", and
     * one document with an attachment of several checksum pieces. Closes it; the note ids in
     * `notes`, the attachment's bytes in `attachment`. */
    void Build(const std::string& name)
    {
        db = Create(name);
        for (int i = 0; i < 6; ++i)
            notes.push_back(Saved([&](NOTEHANDLE note) {
                std::string marker = Marker(i);
                ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Subject", 7, TYPE_TEXT, marker.data(), (DWORD)marker.size()),
                          NOERROR);
                double number = i * 1.5;
                ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Amount", 6, TYPE_NUMBER, &number, sizeof number), NOERROR);
                ASSERT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_TEXT, "short", 5), NOERROR);
            }));
        form = Saved([&](NOTEHANDLE note) {
            WORD formclass = NOTE_CLASS_FORM;
            ASSERT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &formclass), NOERROR);
            ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "$TITLE", 6, TYPE_TEXT, "Memo", 4), NOERROR);
        });
        notes.push_back(form);
        attachment = Bytes(5 * 0x4000 + 1234, 42);
        attached = Saved([&](NOTEHANDLE note) {
            fs::path host = dir.path() / "host.bin";
            WriteHostFile(host, attachment);
            ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, host.c_str(), nullptr, 0), NOERROR);
        });
        notes.push_back(attached);
        Close();
    }

    template <class Fill>
    NOTEID Saved(Fill fill)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        fill(note);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }

    void Close()
    {
        if (db) {
            ASSERT_EQ(PcDbClose(db), NOERROR);
        }
        db = NULLHANDLE;
    }

    /* Opens the file; the status (the handle in db). */
    STATUS OpenFile(const std::string& name)
    {
        Close();
        return PcDbOpen(name.c_str(), &db);
    }

    Reading Read(NOTEID id)
    {
        Reading reading;
        NOTEHANDLE note = NULLHANDLE;
        if ((reading.status = PcNoteOpen(db, id, 0, &note)))
            return reading;
        // Every header member, byte for byte.
        for (WORD member : {NOTE_ID, NOTE_OID, NOTE_CLASS, NOTE_MODIFIED, NOTE_PRIVILEGES, NOTE_FLAGS, NOTE_ACCESSED,
                            NOTE_ADDED_TO_FILE, NOTE_PARENT_NOTEID}) {
            char bytes[64] = {};
            EXPECT_EQ(PcNoteInfoGet(note, member, bytes), NOERROR) << member;
            reading.header.append(bytes, sizeof bytes);
        }
        BLOCKID item{}, value{};
        DWORD length = 0;
        for (STATUS status = PcItemInfo(note, nullptr, 0, &item, nullptr, &value, &length); status == NOERROR;
             status = PcItemInfoNext(note, item, nullptr, 0, &item, nullptr, &value, &length)) {
            char name[256];
            WORD nameLength = 0, flags = 0;
            EXPECT_EQ(PcItemQuery(note, item, name, sizeof name, &nameLength, &flags, nullptr, nullptr, nullptr),
                      NOERROR);
            const char* bytes = (const char*)PcMemLock(value.pool) + value.offset;
            reading.items.push_back(std::string(name, nameLength) + "/" + std::to_string(flags) + "/" +
                                    std::string(bytes, length));
            PcMemUnlock(value.pool);
            if (std::string(name, nameLength) == "$FILE") {
                fs::path out = dir.path() / "extracted.bin";
                fs::remove(out);
                if (STATUS status = PcNoteExtractFile(note, item, out.c_str(), nullptr)) {
                    reading.status = status;
                    break;
                }
                reading.files.push_back(ReadHostFile(out));
            }
        }
        PcNoteClose(note);
        return reading;
    }

    std::map<NOTEID, Reading> ReadAll()
    {
        std::map<NOTEID, Reading> all;
        for (NOTEID id : notes)
            all[id] = Read(id);
        return all;
    }

    /* The kinds and ids PcDbCheck reports, and its status. */
    struct Findings {
        STATUS status = NOERROR;
        std::set<std::pair<WORD, DWORD>> found;
    };
    /* The status of a search over every note, selecting with `formula` (none: every note). */
    STATUS SearchAll(const char* formula, WORD flags)
    {
        MEMHANDLE code = NULLHANDLE;
        if (formula) {
            STATUS compileStatus = 0;
            WORD length = 0, line = 0, column = 0, offset = 0, size = 0;
            if (STATUS status = PcFormulaCompile(nullptr, 0, formula, (WORD)std::strlen(formula), &code, &length,
                                                 &compileStatus, &line, &column, &offset, &size))
                return status;
        }
        auto count = [](void* context, const SEARCH_MATCH*, const void*) -> STATUS {
            ++*(int*)context;
            return NOERROR;
        };
        int found = 0;
        STATUS status = PcDbSearch(db, code, nullptr, flags, NOTE_CLASS_ALL, nullptr, count, &found, nullptr);
        if (code)
            PcMemFree(code);
        return status;
    }

    Findings Check()
    {
        Findings findings;
        findings.status = PcDbCheck(
            db,
            [](void* context, WORD kind, DWORD id, const char*) -> STATUS {
                static_cast<Findings*>(context)->found.insert({kind, id});
                return NOERROR;
            },
            &findings, nullptr);
        return findings;
    }

    std::string Load(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Store(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc).write(bytes.data(), (std::streamsize)bytes.size());
    }
    /* Flips a byte in the middle of the one place the file holds `needle`. */
    void FlipIn(const std::string& name, const std::string& needle) const
    {
        std::string bytes = Load(name);
        size_t at = bytes.find(needle);
        ASSERT_NE(at, std::string::npos) << "not in the file";
        ASSERT_EQ(bytes.find(needle, at + 1), std::string::npos) << "twice in the file";
        bytes[at + needle.size() / 2] ^= 0x04;
        Store(name, bytes);
    }

    /* What a file held before it was rewritten in an older layout: every note read, its originator
     * id, what a look-up by its universal id gave (status, note id), and every change listed. */
    struct Taken {
        std::map<NOTEID, Reading> readings;
        std::map<NOTEID, ORIGINATORID> oids;
        std::map<NOTEID, std::pair<STATUS, NOTEID>> byUnid;
        std::set<NOTEID> changes;
    };
    /* Builds the file, lets `first` change it, takes what it holds, rewrites it closed by `script`
     * (the older layout) and opens it again. */
    void OpenInOlderLayout(const std::string& name, const char* script, Taken* taken,
                           const std::function<void()>& first = {});
    /* Whether the file reads as it did when taken: notes, look-ups by universal id, changes (the
     * stamp the changes are covered up to in `stamp`). */
    void ExpectAsTaken(const Taken& taken, TIMEDATE* stamp);
    /* A look-up by the universal id of the originator id: its status and the note it finds. */
    std::pair<STATUS, NOTEID> LookUpByUnid(const ORIGINATORID& oid) const
    {
        UNID unid{oid.file, oid.note};
        NOTEID found = 0;
        STATUS status = PcNoteLookupByUnid(db, &unid, &found, nullptr, nullptr, nullptr);
        return {status, found};
    }

    DBHANDLE db = NULLHANDLE;
    std::vector<NOTEID> notes;
    NOTEID form = 0, attached = 0;
    Bytes8 attachment;
};

// A byte flipped in one place: reading that note gives ERR_DB_DAMAGED, every other note reads
// back as it was, and the check names exactly the damaged note or object.
TEST_F(DamageTest, AFlippedValueOrObjectByteIsReportedNeverReadBack)
{
    Build("pristine.vdx");
    ASSERT_EQ(OpenFile("pristine.vdx"), NOERROR);
    std::map<NOTEID, Reading> before = ReadAll();
    for (const auto& [id, reading] : before)
        ASSERT_EQ(reading.status, NOERROR) << id;
    Findings sound = Check();
    EXPECT_EQ(sound.status, NOERROR);
    EXPECT_TRUE(sound.found.empty());
    Close();
    const std::string pristine = Load("pristine.vdx");

    struct Case {
        const char* what;
        std::string needle;
        NOTEID damaged;  // the note whose read fails
        WORD kind;       // what the check names
    };
    // The attachment is checked in pieces of 16 KB: damage in the second piece and in the
    // shorter last one.
    auto piece = [&](size_t offset) { return std::string(attachment.data() + offset, 48); };
    const Case cases[] = {
        {"a text value", Marker(2).substr(0, 40), notes[2], DBCHECK_NOTE},
        {"an item name", "Subject", 0, DBCHECK_NOTE},  // the first note's: the first in the file
        {"a design title", "Memo", form, DBCHECK_NOTE},
        {"an object's second piece", piece(0x4000 + 100), attached, DBCHECK_OBJECT},
        {"an object's last piece", piece(5 * 0x4000 + 600), attached, DBCHECK_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store("trial.vdx", pristine);
        std::string bytes = Load("trial.vdx");
        if (std::string(c.what) == "an item name") {
            // "Subject" is in every document: flip the copy that lies nearest the first marker.
            size_t marker = bytes.find(Marker(0).substr(0, 40));
            ASSERT_NE(marker, std::string::npos);
            size_t at = bytes.rfind("Subject", marker);
            ASSERT_NE(at, std::string::npos);
            bytes[at + 3] ^= 0x20;
            Store("trial.vdx", bytes);
        } else {
            FlipIn("trial.vdx", c.needle);
        }
        NOTEID damaged = c.damaged ? c.damaged : notes[0];
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        for (NOTEID id : notes) {
            Reading after = Read(id);
            if (id == damaged)
                EXPECT_EQ(after.status, ERR_DB_DAMAGED) << "note " << id;
            else
                EXPECT_TRUE(after == before[id]) << "note " << id << " status " << after.status;
        }
        if (c.kind == DBCHECK_NOTE) {
            // A search reads the damaged rows too: it reports them, never passes the note over.
            EXPECT_EQ(SearchAll("SELECT @All", SEARCH_ALL), ERR_DB_DAMAGED);
            EXPECT_EQ(SearchAll(nullptr, SEARCH_ALL | SEARCH_SUMMARY), ERR_DB_DAMAGED);
        } else {
            EXPECT_EQ(SearchAll("SELECT @All", SEARCH_ALL | SEARCH_SUMMARY), NOERROR);
        }
        Findings findings = Check();
        EXPECT_EQ(findings.status, ERR_DB_DAMAGED);
        DWORD id = damaged;
        if (c.kind == DBCHECK_OBJECT) {
            NOTEHANDLE note = NULLHANDLE;
            ASSERT_EQ(PcNoteOpen(db, attached, 0, &note), NOERROR);
            id = LastFile(note).header.Header.RRV;
            PcNoteClose(note);
        }
        EXPECT_EQ(findings.found, (std::set<std::pair<WORD, DWORD>>{{c.kind, id}}));
        if (c.damaged == form) {
            NOTEID found = 0;
            EXPECT_EQ(PcDesignFind(db, "Memo", NOTE_CLASS_FORM, &found), ERR_DB_DAMAGED);
        }
        Close();
    }
}

/* Runs `sql` with `?1` bound to `id` on the closed file, bypassing the engine, as damage the
 * indexes agree with would leave it. */
void Damage(const fs::path& file, const char* sql, long long id)
{
    ipellum::Connection raw;
    ASSERT_EQ(raw.Open(file.string(), false), NOERROR);
    ipellum::Statement change(raw, sql);
    ASSERT_EQ(change.Bind(1, id).Run(), NOERROR) << sql;
    ASSERT_EQ(raw.Changes(), 1) << sql;
}

/* Runs a script on the closed file, bypassing the engine: what an earlier engine left on disk. */
void Rewrite(const fs::path& file, const char* script)
{
    ipellum::Connection sql;
    ASSERT_EQ(sql.Open(file.string(), false), NOERROR);
    ASSERT_EQ(sql.Exec(script), NOERROR) << script;
}

/* The schema version the engine brings every file to. */
constexpr long long kLayout = 16;

/* The schema version the closed file records (-1 when it cannot be read). */
long long UserVersion(const fs::path& file)
{
    ipellum::Connection sql;
    if (sql.Open(file.string(), false))
        return -1;
    ipellum::Statement version(sql, "PRAGMA user_version");
    return version.Step() ? version.Int(0) : -1;
}

// Every column of a note header row and of an item row, changed in the file, and an item row
// gone: opening that note, reading it in a search and listing the file's changes give
// ERR_DB_DAMAGED (never other data, a note with an item fewer, or a note left out), every other
// note reads as before, and the check names the damaged note.
TEST_F(DamageTest, DamagedHeaderAndItemRowsAreRefusedAndReported)
{
    Build("pristine.vdx");
    ASSERT_EQ(OpenFile("pristine.vdx"), NOERROR);
    std::map<NOTEID, Reading> before = ReadAll();
    Close();
    const std::string pristine = Load("pristine.vdx");

    struct Case {
        const char* sql;  // ?1: the note
        bool header;      // the header row is damaged (not only its items)
    };
    // Notes of the test are documents with three items: positions 0-2.
    const Case cases[] = {
        {"UPDATE notes SET unid_file = unid_file + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET unid_note = unid_note + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET sequence = sequence + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET sequence_time = sequence_time + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET class = 8 WHERE note_id = ?1", true},  // a form: out of a document search
        {"UPDATE notes SET privileges = privileges + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET flags = flags + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET added = added + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET modified = modified + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET accessed = accessed + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET changed = changed - 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET parent_id = 4 WHERE note_id = ?1", true},
        {"UPDATE notes SET deleted = 1 WHERE note_id = ?1", true},  // a stub: out of every list
        {"UPDATE notes SET items_sum = items_sum + 1 WHERE note_id = ?1", true},
        {"UPDATE notes SET checksum = checksum + 1 WHERE note_id = ?1", true},
        {"UPDATE items SET item_id = item_id + 3 WHERE note_id = ?1 AND position = 2", false},  // to position 5
        {"UPDATE items SET name = 'Bodz' WHERE note_id = ?1 AND position = 2", false},
        {"UPDATE items SET flags = flags + 1 WHERE note_id = ?1 AND position = 2", false},
        {"UPDATE items SET modified = modified + 1 WHERE note_id = ?1 AND position = 2", false},
        {"UPDATE items SET checksum = checksum + 1 WHERE note_id = ?1 AND position = 2", false},
        {"UPDATE items SET value = substr(value, 1, length(value) - 1) WHERE note_id = ?1 AND position = 2", false},
        {"DELETE FROM items WHERE note_id = ?1 AND position = 2", false},  // the last: leaves no gap
        {"DELETE FROM items WHERE note_id = ?1 AND position = 1", false},
    };
    const NOTEID damaged = notes[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Store("trial.vdx", pristine);
        Damage(File("trial.vdx"), c.sql, damaged);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        for (NOTEID id : notes) {
            Reading after = Read(id);
            if (id == damaged)
                EXPECT_EQ(after.status, ERR_DB_DAMAGED);
            else
                EXPECT_TRUE(after == before[id]) << "note " << id << " status " << after.status;
        }
        EXPECT_EQ(SearchAll("SELECT @All", SEARCH_ALL), ERR_DB_DAMAGED);
        EXPECT_EQ(SearchAll(nullptr, SEARCH_ALL | SEARCH_SUMMARY), ERR_DB_DAMAGED);
        // Without items only the headers are read.
        EXPECT_EQ(SearchAll(nullptr, SEARCH_ALL), c.header ? ERR_DB_DAMAGED : NOERROR);
        IDTABLEHANDLE changed = NULLHANDLE;
        EXPECT_EQ(PcDbChangedNoteTable(db, NOTE_CLASS_DOCUMENT, TIMEDATE{ANYDAY, ALLDAY}, nullptr, &changed),
                  c.header ? ERR_DB_DAMAGED : NOERROR);
        if (changed)
            PcIdTableDestroy(changed);
        EXPECT_EQ(PcNoteLookupById(db, damaged, nullptr, nullptr, nullptr), c.header ? ERR_DB_DAMAGED : NOERROR);
        Findings findings = Check();
        EXPECT_EQ(findings.status, ERR_DB_DAMAGED);
        EXPECT_EQ(findings.found, (std::set<std::pair<WORD, DWORD>>{{DBCHECK_NOTE, damaged}}));
        Close();
    }
}

// A form's header damaged so that it no longer reads as a form fails the design look-up rather
// than leave the form out of it.
TEST_F(DamageTest, ADamagedDesignHeaderFailsTheLookUp)
{
    Build("design.vdx");
    Damage(File("design.vdx"), "UPDATE notes SET class = 1 WHERE note_id = ?1", form);
    ASSERT_EQ(OpenFile("design.vdx"), NOERROR);
    NOTEID found = 0;
    EXPECT_EQ(PcDesignFind(db, "Memo", NOTE_CLASS_FORM, &found), ERR_DB_DAMAGED);
    EXPECT_EQ(found, 0u);
}

// A view built from documents reads every header too: a document whose header is damaged, or
// whose item row is gone, fails the build (or the update) rather than being left out of the view.
TEST_F(DamageTest, AViewBuildRefusesADamagedDocument)
{
    Build("view.vdx");
    ASSERT_EQ(OpenFile("view.vdx"), NOERROR);
    NOTEID view = qdtest::coll::SaveView(db, qdtest::coll::ViewPlan("All", {qdtest::coll::ColumnPlan("Subject", 1)}));
    Close();
    const std::string pristine = Load("view.vdx");
    for (const char* damage : {"UPDATE notes SET class = 8 WHERE note_id = ?1",
                               "UPDATE notes SET deleted = 1 WHERE note_id = ?1",
                               "DELETE FROM items WHERE note_id = ?1 AND position = 2"}) {
        SCOPED_TRACE(damage);
        Store("trial.vdx", pristine);
        Damage(File("trial.vdx"), damage, notes[2]);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        HCOLLECTION collection = NULLHANDLE;
        EXPECT_EQ(PcCollectionOpen(db, db, view, 0, NULLHANDLE, &collection, nullptr, nullptr, nullptr, nullptr),
                  ERR_DB_DAMAGED);
        if (collection)
            PcCollectionClose(collection);
        Close();
    }

    // An index brought up to date reads the headers changed since: one damaged there fails too.
    Store("trial.vdx", pristine);
    ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
    HCOLLECTION collection = NULLHANDLE;
    ASSERT_EQ(PcCollectionOpen(db, db, view, 0, NULLHANDLE, &collection, nullptr, nullptr, nullptr, nullptr), NOERROR);
    PcCollectionClose(collection);
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, notes[2], 0, &note), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, UPDATE_FORCE), NOERROR);
    PcNoteClose(note);
    Close();
    Damage(File("trial.vdx"), "UPDATE notes SET class = 8 WHERE note_id = ?1", notes[2]);
    ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
    collection = NULLHANDLE;
    EXPECT_EQ(PcCollectionOpen(db, db, view, 0, NULLHANDLE, &collection, nullptr, nullptr, nullptr, nullptr),
              ERR_DB_DAMAGED);
    if (collection)
        PcCollectionClose(collection);
}

// The full-text index reads every document's items, in one pass when it is built and note by
// note when it is brought up to date: a damaged header or item row, or an item row gone, fails
// the build, the rebuild and the update alike (and leaves the index as it was) rather than index
// a document with a text fewer.
TEST_F(DamageTest, AFullTextBuildRefusesADamagedDocument)
{
    Build("ft.vdx");
    ASSERT_EQ(OpenFile("ft.vdx"), NOERROR);
    ASSERT_EQ(PcFtIndexUpdate(db, 0, nullptr, nullptr), NOERROR);
    Close();
    const std::string indexed = Load("ft.vdx");
    const NOTEID damaged = notes[2];
    auto hits = [&](const char* query) {
        FTSEARCHHANDLE search = 0;
        EXPECT_EQ(PcFtSearchOpen(&search), NOERROR);
        MEMHANDLE block = NULLHANDLE;
        DWORD found = 0;
        STATUS status = PcFtSearchRun(db, &search, 0, query, 0, 0, NULLHANDLE, &found, nullptr, &block);
        PcFtSearchClose(search);
        if (block)
            PcMemFree(block);
        return status ? -(int)status : (int)found;
    };
    int trial = 0;
    for (const char* damage : {"UPDATE notes SET class = 8 WHERE note_id = ?1",
                               "UPDATE items SET checksum = checksum + 1 WHERE note_id = ?1 AND position = 2",
                               "DELETE FROM items WHERE note_id = ?1 AND position = 2",
                               "DELETE FROM items WHERE note_id = ?1 AND position = 0"}) {
        SCOPED_TRACE(damage);
        // A copy of its own for each run: the engine takes an older copy under a name that saw
        // later commits for a lost write.
        auto copy = [&] { return "trial" + std::to_string(++trial) + ".vdx"; };
        // A first build and a rebuild of the damaged file.
        std::string name = copy();
        Store(name, indexed);
        ASSERT_EQ(OpenFile(name), NOERROR);
        ASSERT_EQ(PcFtIndexDelete(db), NOERROR);
        Close();
        Damage(File(name), damage, damaged);
        ASSERT_EQ(OpenFile(name), NOERROR);
        EXPECT_EQ(PcFtIndexUpdate(db, 0, nullptr, nullptr), ERR_DB_DAMAGED);
        TIMEDATE when{};
        EXPECT_EQ(PcFtIndexTime(db, &when), ERR_FT_NOT_INDEXED);
        Close();

        name = copy();
        Store(name, indexed);
        Damage(File(name), damage, damaged);
        ASSERT_EQ(OpenFile(name), NOERROR);
        EXPECT_EQ(PcFtIndexUpdate(db, FT_INDEX_REINDEX, nullptr, nullptr), ERR_DB_DAMAGED);
        EXPECT_EQ(hits("short"), 6);  // the index as it was
        Close();

        // An update of the index after the note changed.
        name = copy();
        Store(name, indexed);
        ASSERT_EQ(OpenFile(name), NOERROR);
        NOTEHANDLE note = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, damaged, 0, &note), NOERROR);
        ASSERT_EQ(PcNoteUpdate(note, UPDATE_FORCE), NOERROR);
        PcNoteClose(note);
        Close();
        Damage(File(name), damage, damaged);
        ASSERT_EQ(OpenFile(name), NOERROR);
        EXPECT_EQ(PcFtIndexUpdate(db, FT_INDEX_AUTOOPTIONS, nullptr, nullptr), ERR_DB_DAMAGED);
        Close();
    }
}

// Bytes flipped anywhere past the file's first header: whatever each read gives, it is the data
// that was stored or a status, never other items or other attachment bytes.
TEST_F(DamageTest, RandomFlipsNeverReadBackAsOtherData)
{
    Build("pristine.vdx");
    ASSERT_EQ(OpenFile("pristine.vdx"), NOERROR);
    std::map<NOTEID, Reading> before = ReadAll();
    Close();
    const std::string pristine = Load("pristine.vdx");
    std::mt19937 random(20261227);
    std::uniform_int_distribution<size_t> offset(100, pristine.size() - 1);
    int damagedReads = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::string bytes = pristine;
        size_t at = offset(random);
        bytes[at] ^= (char)(1 << (trial % 8));
        Store("trial.vdx", bytes);
        SCOPED_TRACE("byte " + std::to_string(at));
        if (OpenFile("trial.vdx"))
            continue;  // refused whole: nothing read back
        for (NOTEID id : notes) {
            Reading after = Read(id);
            if (after.status) {
                damagedReads += after.status == ERR_DB_DAMAGED;
                continue;
            }
            EXPECT_TRUE(after == before[id]) << "note " << id << " reads back other data";
        }
        Close();
    }
    EXPECT_GT(damagedReads, 0) << "no flip reached a value";
}

// Object ranges across piece boundaries: partial writes keep the checksums true, and damage in
// one piece fails exactly the reads and partial writes that touch it; a write of the whole
// piece replaces the damaged bytes.
TEST_F(DamageTest, ObjectRangesCheckOnlyThePiecesTheyTouch)
{
    db = Create("objects.vdx");
    const DWORD size = 3 * 0x4000 + 10;
    DWORD id = 0;
    ASSERT_EQ(PcDbObjectAlloc(db, size, 0, 0, &id), NOERROR);
    std::vector<char> model(size, 0);
    auto write = [&](DWORD offset, const std::vector<char>& bytes) {
        MEMHANDLE block = NULLHANDLE;
        EXPECT_EQ(PcMemAlloc(0, (DWORD)bytes.size(), &block), NOERROR);
        void* into = PcMemLock(block);
        if (!bytes.empty())
            std::memcpy(into, bytes.data(), bytes.size());
        PcMemUnlock(block);
        STATUS status = PcDbObjectWrite(db, id, block, offset, (DWORD)bytes.size());
        PcMemFree(block);
        return status;
    };
    auto read = [&](DWORD offset, DWORD length, std::vector<char>* out) {
        MEMHANDLE block = NULLHANDLE;
        STATUS status = PcDbObjectRead(db, id, offset, length, &block);
        if (!status) {
            const char* p = (const char*)PcMemLock(block);
            out->assign(p, p + length);
            PcMemUnlock(block);
            PcMemFree(block);
        }
        return status;
    };
    struct Range {
        DWORD offset, length;
    };
    const Range writes[] = {{0, 5}, {0x3FF0, 0x20}, {0x4000, 0x4000}, {100, 0x8000}, {size - 3, 3}, {0, 0}};
    for (size_t i = 0; i < std::size(writes); ++i) {
        std::vector<char> bytes = Bytes(writes[i].length, (unsigned)i + 1);
        ASSERT_EQ(write(writes[i].offset, bytes), NOERROR) << i;
        std::copy(bytes.begin(), bytes.end(), model.begin() + writes[i].offset);
    }
    std::vector<char> all;
    ASSERT_EQ(read(0, size, &all), NOERROR);
    EXPECT_TRUE(all == model);
    // Reads that start or end inside a piece, or cover pieces whole, on either side of a boundary.
    const Range ranges[] = {{1, 0x7FFE}, {0x3FFF, 0x4002}, {0x4000, 0x4000}, {10, 0x8005},
                            {0x8000, size - 0x8000}, {size - 1, 1}, {0xC000, 10}, {0x4001, 3}};
    for (const Range& r : ranges) {
        std::vector<char> got;
        ASSERT_EQ(read(r.offset, r.length, &got), NOERROR) << r.offset << "+" << r.length;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin() + r.offset)) << r.offset << "+" << r.length;
    }
    EXPECT_EQ(write(size - 2, {1, 2, 3}), ERR_OBJECT_RANGE);
    ASSERT_EQ(PcDbClose(db), NOERROR);
    db = NULLHANDLE;

    // Damage in the second piece (0x4000-0x7FFF).
    FlipIn("objects.vdx", std::string(model.data() + 0x5000, 48));
    ASSERT_EQ(OpenFile("objects.vdx"), NOERROR);
    const struct {
        Range range;
        STATUS read;
    } reads[] = {
        {{0, 0x4000}, NOERROR},          {{0x8000, 0x4000 + 10}, NOERROR}, {{0x3FFF, 2}, ERR_DB_DAMAGED},
        {{0x5000, 48}, ERR_DB_DAMAGED}, {{0, size}, ERR_DB_DAMAGED},      {{0x7FFF, 1}, ERR_DB_DAMAGED},
    };
    for (const auto& r : reads) {
        std::vector<char> got;
        STATUS status = read(r.range.offset, r.range.length, &got);
        EXPECT_EQ(status, r.read) << r.range.offset << "+" << r.range.length;
        if (!status) {
            EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin() + r.range.offset));
        }
    }
    EXPECT_EQ(write(0x6000, {9}), ERR_DB_DAMAGED) << "a partial write must not vouch for damaged bytes";
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{{DBCHECK_OBJECT, id}}));
    std::vector<char> fresh = Bytes(0x4000, 99);
    ASSERT_EQ(write(0x4000, fresh), NOERROR);
    std::copy(fresh.begin(), fresh.end(), model.begin() + 0x4000);
    ASSERT_EQ(read(0, size, &all), NOERROR);
    EXPECT_TRUE(all == model);
    EXPECT_EQ(Check().status, NOERROR);
}

// The tool lists the damaged notes and objects of a file and exits 1; a sound file exits 0.
TEST_F(DamageTest, PellumCheckListsTheDamage)
{
    Build("sound.vdx");
    const std::string pristine = Load("sound.vdx");
    Store("damaged.vdx", pristine);
    FlipIn("damaged.vdx", Marker(1).substr(0, 40));
    FlipIn("damaged.vdx", std::string(attachment.data() + 0x9000, 48));
    Damage(File("damaged.vdx"), "UPDATE notes SET class = 8 WHERE note_id = ?1", notes[3]);
    Damage(File("damaged.vdx"), "DELETE FROM items WHERE note_id = ?1 AND position = 2", notes[4]);
    auto run = [&](const std::string& file, std::string* out) {
        std::string command = std::string(QD_PELLUM_CHECK) + " =" + dir.settingsFile() + " " + file;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe))
            *out += buffer;
        int status = pipe ? pclose(pipe) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string sound, damaged;
    EXPECT_EQ(run("sound.vdx", &sound), 0) << sound;
    EXPECT_NE(sound.find("sound.vdx: sound"), std::string::npos) << sound;
    EXPECT_EQ(run("damaged.vdx", &damaged), 1) << damaged;
    for (NOTEID id : {notes[1], notes[3], notes[4]}) {
        char note[64];
        std::snprintf(note, sizeof note, "note %#x is damaged", (unsigned)id);
        EXPECT_NE(damaged.find(note), std::string::npos) << damaged;
    }
    EXPECT_NE(damaged.find("object 1 is damaged"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("4 damaged"), std::string::npos) << damaged;
}

/* The layout of items and objects before checksums (schema version 4), rebuilt from a current
 * file: what an older engine left on disk. */
const char* const kVersion4Layout =
    "CREATE TABLE items_v4 (note_id INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL,"
    " flags INTEGER NOT NULL, modified INTEGER NOT NULL, value BLOB NOT NULL, PRIMARY KEY (note_id, position));"
    "INSERT INTO items_v4 SELECT note_id, position, name, flags, modified, value FROM items;"
    "DROP TABLE items; ALTER TABLE items_v4 RENAME TO items;"
    "CREATE INDEX items_by_name ON items (name COLLATE NOCASE, note_id);"
    "CREATE TABLE objects_v4 (object_id INTEGER PRIMARY KEY AUTOINCREMENT, class INTEGER NOT NULL,"
    " privileges INTEGER NOT NULL, data BLOB NOT NULL);"
    "INSERT INTO objects_v4 SELECT object_id, class, privileges, data FROM objects;"
    "UPDATE sqlite_sequence SET seq = (SELECT seq FROM sqlite_sequence WHERE name = 'objects') WHERE name = 'objects_v4';"
    "DROP TABLE objects; ALTER TABLE objects_v4 RENAME TO objects;"
    "PRAGMA user_version = 4";

// A version-4 file is migrated in place when opened: every note and attachment reads back as
// before, the checksums it gains catch damage, and object ids freed before stay unused.
TEST_F(DamageTest, VersionFourFilesAreMigratedToChecksums)
{
    Build("old.vdx");
    ASSERT_EQ(OpenFile("old.vdx"), NOERROR);
    DWORD freed = 0;
    ASSERT_EQ(PcDbObjectAlloc(db, 10, 0, 0, &freed), NOERROR);  // the highest id, then freed
    ASSERT_EQ(PcDbObjectFree(db, freed), NOERROR);
    std::map<NOTEID, Reading> before = ReadAll();
    Close();
    {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File("old.vdx").string(), false), NOERROR);
        ASSERT_EQ(sql.Exec(qdtest::kHeadersWithoutChecksums), NOERROR);
        ASSERT_EQ(sql.Exec(kVersion4Layout), NOERROR);
        ipellum::Statement columns(sql, "SELECT count(*) FROM pragma_table_info('items') WHERE name = 'checksum'");
        ASSERT_TRUE(columns.Step());
        ASSERT_EQ(columns.Int(0), 0) << "the old layout has no checksums";
    }

    ASSERT_EQ(OpenFile("old.vdx"), NOERROR);
    EXPECT_TRUE(ReadAll() == before);
    Findings findings = Check();
    EXPECT_EQ(findings.status, NOERROR);
    EXPECT_TRUE(findings.found.empty());
    NOTEID found = 0;
    EXPECT_EQ(PcDesignFind(db, "Memo", NOTE_CLASS_FORM, &found), NOERROR);
    EXPECT_EQ(found, form);
    DWORD next = 0;
    ASSERT_EQ(PcDbObjectAlloc(db, 10, 0, 0, &next), NOERROR);
    EXPECT_GT(next, freed) << "an object id was used again";
    Close();
    EXPECT_EQ(UserVersion(File("old.vdx")), kLayout);

    FlipIn("old.vdx", Marker(3).substr(0, 40));
    FlipIn("old.vdx", std::string(attachment.data() + 0x4800, 48));
    ASSERT_EQ(OpenFile("old.vdx"), NOERROR);
    EXPECT_EQ(Read(notes[3]).status, ERR_DB_DAMAGED);
    EXPECT_EQ(Read(attached).status, ERR_DB_DAMAGED);
    EXPECT_TRUE(Read(notes[4]) == before[notes[4]]);
}

// A file of schema version 6 (headers without checksums) is migrated when opened: every note
// reads back as before, stubs and all, the check finds it sound, and from then on a damaged header
// or a missing item row is found.
TEST_F(DamageTest, VersionSixFilesGainHeaderChecksums)
{
    Build("six.vdx");
    ASSERT_EQ(OpenFile("six.vdx"), NOERROR);
    ASSERT_EQ(PcNoteDelete(db, notes[5], 0), NOERROR);
    notes.erase(notes.begin() + 5);
    std::map<NOTEID, Reading> before = ReadAll();
    Close();
    {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File("six.vdx").string(), false), NOERROR);
        ASSERT_EQ(sql.Exec(qdtest::kHeadersWithoutChecksums), NOERROR);
        ASSERT_EQ(sql.Exec("PRAGMA user_version = 6"), NOERROR);
    }
    ASSERT_EQ(OpenFile("six.vdx"), NOERROR);
    EXPECT_TRUE(ReadAll() == before);
    EXPECT_EQ(SearchAll("SELECT @All", SEARCH_ALL | SEARCH_SUMMARY), NOERROR);
    Findings findings = Check();
    EXPECT_EQ(findings.status, NOERROR);
    EXPECT_TRUE(findings.found.empty());
    Close();
    EXPECT_EQ(UserVersion(File("six.vdx")), kLayout);

    Damage(File("six.vdx"), "UPDATE notes SET modified = modified + 1 WHERE note_id = ?1", notes[1]);
    Damage(File("six.vdx"), "DELETE FROM items WHERE note_id = ?1 AND position = 2", notes[3]);
    ASSERT_EQ(OpenFile("six.vdx"), NOERROR);
    EXPECT_EQ(Read(notes[1]).status, ERR_DB_DAMAGED);
    EXPECT_EQ(Read(notes[3]).status, ERR_DB_DAMAGED);
    EXPECT_TRUE(Read(notes[4]) == before[notes[4]]);
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{{DBCHECK_NOTE, notes[1]}, {DBCHECK_NOTE, notes[3]}}));
}

/* The layout of items before they were keyed by one integer (schema version 9): clustered by
 * (note, position) in a table without rowids, rebuilt from a current file. */
const char* const kVersion9Items =
    "CREATE TABLE items_v9 (note_id INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL,"
    " flags INTEGER NOT NULL, modified INTEGER NOT NULL, checksum INTEGER NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY (note_id, position)) WITHOUT ROWID;"
    "INSERT INTO items_v9 SELECT note_id, position, name, flags, modified, checksum, value FROM items;"
    "DROP TABLE items; ALTER TABLE items_v9 RENAME TO items;"
    "CREATE INDEX items_titles ON items (note_id) WHERE name = '$TITLE' COLLATE NOCASE;"
    "CREATE INDEX items_readers ON items (note_id) WHERE (flags & 1024) != 0;"
    "PRAGMA user_version = 9";

// A file of schema version 9 is migrated to items keyed by one integer when opened: every note,
// stub and design look-up reads as before and the check finds it sound; an item row whose key was
// already damaged (no integer position) leaves its note damaged, not silently shorter.
TEST_F(DamageTest, VersionNineFilesKeyItemsByOneInteger)
{
    Build("nine.vdx");
    ASSERT_EQ(OpenFile("nine.vdx"), NOERROR);
    ASSERT_EQ(PcNoteDelete(db, notes[5], 0), NOERROR);
    notes.erase(notes.begin() + 5);
    std::map<NOTEID, Reading> before = ReadAll();
    Close();
    Rewrite(File("nine.vdx"), kVersion9Items);
    Damage(File("nine.vdx"), "UPDATE items SET position = 'x' WHERE note_id = ?1 AND position = 1", notes[3]);
    ASSERT_EQ(OpenFile("nine.vdx"), NOERROR);
    for (const auto& [id, reading] : before) {
        SCOPED_TRACE(id);
        if (id == notes[3])
            EXPECT_EQ(Read(id).status, ERR_DB_DAMAGED);
        else
            EXPECT_TRUE(Read(id) == reading);
    }
    NOTEID found = 0;
    EXPECT_EQ(PcDesignFind(db, "Memo", NOTE_CLASS_FORM, &found), NOERROR);
    EXPECT_EQ(found, form);
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{{DBCHECK_NOTE, notes[3]}}));
    // Saves go on in the new layout, and the other notes are left as they were.
    NOTEID added = Saved([&](NOTEHANDLE note) { ASSERT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_TEXT, "later", 5), NOERROR); });
    Close();
    {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File("nine.vdx").string(), false), NOERROR);
        ipellum::Statement version(sql, "PRAGMA user_version");
        ASSERT_TRUE(version.Step());
        EXPECT_EQ(version.Int(0), kLayout);
        ipellum::Statement key(sql, "SELECT count(*) FROM pragma_table_info('items') WHERE name = 'item_id' AND pk = 1");
        ASSERT_TRUE(key.Step());
        EXPECT_EQ(key.Int(0), 1);
    }
    ASSERT_EQ(OpenFile("nine.vdx"), NOERROR);
    for (const auto& [id, reading] : before)
        if (id != notes[3]) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(Read(id) == reading);
        }
    Reading later = Read(added);
    EXPECT_EQ(later.status, NOERROR);
    ASSERT_EQ(later.items.size(), 1u);
    EXPECT_EQ(later.items[0].substr(later.items[0].size() - 5), "later");
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{{DBCHECK_NOTE, notes[3]}}));
}

/* What an engine of schema version 12 left on disk, rebuilt from a current file: the universal
 * id and the changed stamp kept by indexes of the notes table, no key table. */
const char* const kVersion12Keys =
    "DROP TRIGGER note_keys_added; DROP TRIGGER note_keys_unid; DROP TRIGGER IF EXISTS note_keys_changed;"
    "DROP TRIGGER note_keys_removed; DROP TABLE note_keys;"
    "CREATE UNIQUE INDEX notes_unid ON notes (unid_note, unid_file);"
    "CREATE INDEX notes_by_changed ON notes (changed);"
    "PRAGMA user_version = 12";

/* The ids of the notes changed since `since` (every note for the wildcard), stubs marked; the
 * stamp the changes are covered up to in `until`, when given. */
std::set<NOTEID> ChangedSince(DBHANDLE db, TIMEDATE since, STATUS* status, TIMEDATE* until = nullptr)
{
    IDTABLEHANDLE table = NULLHANDLE;
    TIMEDATE covered{};
    std::set<NOTEID> ids;
    if ((*status = PcDbChangedNoteTable(db, NOTE_CLASS_ALL, since, until ? until : &covered, &table)))
        return ids;
    NOTEID id = 0;
    for (BOOL more = PcIdTableScan(table, TRUE, &id); more; more = PcIdTableScan(table, FALSE, &id))
        ids.insert(id);
    PcIdTableDestroy(table);
    return ids;
}

constexpr TIMEDATE kAnyTime{0xFFFFFFFF, 0xFFFFFFFF};

void DamageTest::OpenInOlderLayout(const std::string& name, const char* script, Taken* taken,
                                   const std::function<void()>& first)
{
    Build(name);
    ASSERT_EQ(OpenFile(name), NOERROR);
    for (NOTEID id : notes)
        ASSERT_EQ(PcNoteLookupById(db, id, &taken->oids[id], nullptr, nullptr), NOERROR);
    if (first) {
        ASSERT_NO_FATAL_FAILURE(first());
    }
    taken->readings = ReadAll();
    for (NOTEID id : notes)
        taken->byUnid[id] = LookUpByUnid(taken->oids[id]);
    STATUS status = NOERROR;
    taken->changes = ChangedSince(db, kAnyTime, &status);
    ASSERT_EQ(status, NOERROR);
    ASSERT_EQ(taken->changes.size(), notes.size());
    Close();
    Rewrite(File(name), script);
    ASSERT_EQ(OpenFile(name), NOERROR);
}

void DamageTest::ExpectAsTaken(const Taken& taken, TIMEDATE* stamp)
{
    EXPECT_TRUE(ReadAll() == taken.readings);
    for (NOTEID id : notes)
        EXPECT_EQ(LookUpByUnid(taken.oids.at(id)), taken.byUnid.at(id)) << id;
    STATUS status = NOERROR;
    EXPECT_EQ(ChangedSince(db, kAnyTime, &status, stamp), taken.changes);
    EXPECT_EQ(status, NOERROR);
}

// A file of schema version 12 gains the key table when opened: every note is found by its
// universal id and among the changes as before, a later change and a note saved under a universal
// id the file holds are found the same way, and the check finds the file sound; a key gone from
// the table afterwards is reported as its note's damage.
TEST_F(DamageTest, VersionTwelveFilesKeepUniversalIdsAndChangesInOneTable)
{
    constexpr TIMEDATE kAny = kAnyTime;
    Taken taken;
    // The stub of a deleted note is looked up by its universal id too.
    ASSERT_NO_FATAL_FAILURE(OpenInOlderLayout("twelve.vdx", kVersion12Keys, &taken,
                                              [&] { ASSERT_EQ(PcNoteDelete(db, notes[5], 0), NOERROR); }));
    EXPECT_EQ(taken.byUnid[notes[1]], std::make_pair(STATUS(NOERROR), notes[1]));
    std::map<NOTEID, ORIGINATORID>& oids = taken.oids;
    const std::set<NOTEID>& all = taken.changes;
    TIMEDATE stamp{};
    ExpectAsTaken(taken, &stamp);
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{}));
    STATUS status = NOERROR;

    // A change is found after the stamp before it, and only it; a new note that carries the
    // universal id of one in the file replaces that one.
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, notes[2], 0, &note), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Later", 5, TYPE_TEXT, "x", 1), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    EXPECT_EQ(ChangedSince(db, stamp, &status), (std::set<NOTEID>{notes[2]}));
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(note, NOTE_OID, &oids[notes[1]]), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_TEXT, "again", 5), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID replaced = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &replaced), NOERROR);
    PcNoteClose(note);
    EXPECT_EQ(replaced, notes[1]);
    EXPECT_EQ(ChangedSince(db, kAny, &status), all) << "no note more";
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{}));
    Close();
    EXPECT_EQ(UserVersion(File("twelve.vdx")), kLayout);

    Damage(File("twelve.vdx"), "DELETE FROM note_keys WHERE kind = 1 AND note_id = ?1", notes[3]);
    Damage(File("twelve.vdx"), "DELETE FROM note_keys WHERE kind = 0 AND note_id = ?1", notes[4]);
    ASSERT_EQ(OpenFile("twelve.vdx"), NOERROR);
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{{DBCHECK_NOTE, notes[3]}, {DBCHECK_NOTE, notes[4]}}));
}

/* What an engine of schema version 13 left on disk, rebuilt from a current file: the changed
 * key moved by a trigger on every update of the stamp. */
const char* const kVersion13Keys =
    "CREATE TRIGGER note_keys_changed AFTER UPDATE OF note_id, changed ON notes"
    " WHEN old.note_id IS NOT new.note_id OR old.changed IS NOT new.changed"
    " BEGIN DELETE FROM note_keys WHERE at = old.changed AND kind = 1 AND part = old.note_id AND rest = 0;"
    " INSERT INTO note_keys (at, kind, part, rest, note_id) VALUES (new.changed, 1, new.note_id, 0, new.note_id); END;"
    "PRAGMA user_version = 13";

/* The changed keys of the closed file, as (note id, stamp), with the rows' own stamps beside. */
std::multimap<long long, std::pair<long long, long long>> ChangedKeys(const fs::path& file)
{
    ipellum::Connection sql;
    std::multimap<long long, std::pair<long long, long long>> keys;
    if (sql.Open(file.string(), false))
        return keys;
    ipellum::Statement get(sql, "SELECT k.note_id, k.at, n.changed FROM note_keys k LEFT JOIN notes n "
                                "ON n.note_id = k.note_id WHERE k.kind = 1");
    while (get.Step())
        keys.emplace(get.Int(0), std::make_pair(get.Int(1), get.Int(2)));
    return keys;
}

// A file of schema version 13 (its changed keys moved by a trigger) opens, loses the trigger and
// reads the same: every note, its universal id and the changes. Later saves, deletes and a
// replaced note each leave one changed key per note at the row's stamp, found after the stamp
// before them, and the check finds the file sound; a stamp changed behind the engine's back then
// is damage to the changes read and to the check.
TEST_F(DamageTest, VersionThirteenFilesMoveTheChangedKeyWithTheHeader)
{
    constexpr TIMEDATE kAny = kAnyTime;
    Taken taken;
    ASSERT_NO_FATAL_FAILURE(OpenInOlderLayout("thirteen.vdx", kVersion13Keys, &taken));
    for (NOTEID id : notes)
        EXPECT_EQ(taken.byUnid[id], std::make_pair(STATUS(NOERROR), id)) << id;
    std::map<NOTEID, ORIGINATORID>& oids = taken.oids;
    std::set<NOTEID>& all = taken.changes;
    TIMEDATE stamp{};
    ASSERT_NO_FATAL_FAILURE(ExpectAsTaken(taken, &stamp));
    STATUS status = NOERROR;

    // An update of a stored note, a note made anew under a universal id the file holds, a delete.
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, notes[2], 0, &note), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Later", 5, TYPE_TEXT, "x", 1), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    EXPECT_EQ(ChangedSince(db, stamp, &status), (std::set<NOTEID>{notes[2]}));
    TIMEDATE second{};
    ChangedSince(db, kAny, &status, &second);
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(note, NOTE_OID, &oids[notes[1]]), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_TEXT, "again", 5), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    ASSERT_EQ(PcNoteDelete(db, notes[4], 0), NOERROR);
    EXPECT_EQ(ChangedSince(db, second, &status), (std::set<NOTEID>{notes[1], notes[4] | NOTEID_DELETED}));
    all.erase(notes[4]);
    all.insert(notes[4] | NOTEID_DELETED);
    EXPECT_EQ(ChangedSince(db, kAny, &status), all) << "no note more";
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{}));
    Close();
    {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File("thirteen.vdx").string(), false), NOERROR);
        ipellum::Statement version(sql, "PRAGMA user_version");
        ASSERT_TRUE(version.Step());
        EXPECT_EQ(version.Int(0), kLayout);
        ipellum::Statement trigger(sql, "SELECT count(*) FROM sqlite_master WHERE name = 'note_keys_changed'");
        ASSERT_TRUE(trigger.Step());
        EXPECT_EQ(trigger.Int(0), 0);
    }
    auto keys = ChangedKeys(File("thirteen.vdx"));
    for (NOTEID id : notes) {
        SCOPED_TRACE(id);
        ASSERT_EQ(keys.count(id), 1u);
        auto key = keys.find(id)->second;
        EXPECT_EQ(key.first, key.second) << "the key is at the row's stamp";
    }

    Damage(File("thirteen.vdx"), "UPDATE notes SET changed = changed + 1 WHERE note_id = ?1", notes[3]);
    ASSERT_EQ(OpenFile("thirteen.vdx"), NOERROR);
    EXPECT_EQ(ChangedSince(db, kAny, &status), std::set<NOTEID>{});
    EXPECT_EQ(status, ERR_DB_DAMAGED);
    EXPECT_EQ(Check().found, (std::set<std::pair<WORD, DWORD>>{{DBCHECK_NOTE, notes[3]}}));
}

/* ---- The look-ups of the collection engine ---- */

namespace coll = qdtest::coll;

/* Puts the file back as `bytes` held it, with no commit record beside it: a trial that wrote
 * counted commits its next one's copy of the file has not made. */
void StoreAnew(const fs::path& file, const std::string& bytes)
{
    fs::remove(file.string() + "-commits");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), (std::streamsize)bytes.size());
}

/* The status of opening the view's collection (closed again at once). */
STATUS OpenView(DBHANDLE db, NOTEID view, WORD flags = 0)
{
    HCOLLECTION collection = NULLHANDLE;
    STATUS status = PcCollectionOpen(db, db, view, flags, NULLHANDLE, &collection, nullptr, nullptr, nullptr, nullptr);
    if (collection)
        PcCollectionClose(collection);
    return status;
}

/* The status of PcFolderDocs; the members it gives in `ids`. */
STATUS FolderDocs(DBHANDLE db, NOTEID folder, std::set<NOTEID>* ids)
{
    ids->clear();
    IDTABLEHANDLE table = NULLHANDLE;
    STATUS status = PcFolderDocs(db, folder, &table);
    if (table) {
        NOTEID id = 0;
        for (BOOL more = PcIdTableScan(table, TRUE, &id); more; more = PcIdTableScan(table, FALSE, &id))
            ids->insert(id);
        PcIdTableDestroy(table);
    }
    return status;
}

/* The status of PcFolderAddDocs of `ids`. */
STATUS FolderAdd(DBHANDLE db, NOTEID folder, const std::vector<NOTEID>& ids)
{
    IDTABLEHANDLE table = NULLHANDLE;
    EXPECT_EQ(PcIdTableCreate(4, &table), NOERROR);
    for (NOTEID id : ids)
        EXPECT_EQ(PcIdTableInsert(table, id, nullptr), NOERROR);
    STATUS status = PcFolderAddDocs(db, 0, folder, table, 0);
    PcIdTableDestroy(table);
    return status;
}

/* Spoils the page at the root of the table or index `name` in the closed file (its page type
 * byte), so that every read of it fails as SQLite's own corruption; the byte it had. */
char SpoilRoot(const fs::path& file, const char* name)
{
    long long root = 0, size = 0;
    {
        ipellum::Connection raw;
        EXPECT_EQ(raw.Open(file.string(), false), NOERROR);
        ipellum::Statement get(raw, "SELECT rootpage FROM sqlite_schema WHERE name = ?1");
        EXPECT_TRUE(get.Bind(1, std::string_view(name)).Step()) << name;
        root = get.Int(0);
        ipellum::Statement page(raw, "PRAGMA page_size");
        EXPECT_TRUE(page.Step());
        size = page.Int(0);
    }
    EXPECT_FALSE(fs::exists(file.string() + "-wal")) << "the pages are not all in the file";
    EXPECT_GT(root, 1);
    std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
    bytes.seekg((root - 1) * size);
    char type = 0;
    bytes.read(&type, 1);
    bytes.seekp((root - 1) * size);
    const char spoiled = 0x07;  // no kind of b-tree page
    bytes.write(&spoiled, 1);
    return type;
}

void PutByteOfRoot(const fs::path& file, const char* name, char type)
{
    long long root = 0, size = 0;
    {
        ipellum::Connection raw;
        ASSERT_EQ(raw.Open(file.string(), false), NOERROR);
        ipellum::Statement get(raw, "SELECT rootpage FROM sqlite_schema WHERE name = ?1");
        ASSERT_TRUE(get.Bind(1, std::string_view(name)).Step());
        root = get.Int(0);
        ipellum::Statement page(raw, "PRAGMA page_size");
        ASSERT_TRUE(page.Step());
        size = page.Int(0);
    }
    std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
    bytes.seekp((root - 1) * size);
    bytes.write(&type, 1);
}

// The damage a design look-up can meet in a view's or a folder's own note: a header that no
// longer reads as a view (another class, a deletion stub), any other column changed, its last
// design item gone. Opening the view, or the folder, and the folder's calls fail with
// ERR_DB_DAMAGED rather than call it no view or build it from another design.
TEST_F(DamageTest, ADamagedViewOrFolderNoteFailsItsDesignLookUp)
{
    Build("design.vdx");
    ASSERT_EQ(OpenFile("design.vdx"), NOERROR);
    NOTEID view = coll::SaveView(db, coll::ViewPlan("All", {coll::ColumnPlan("Subject", coll::kSorted)}));
    NOTEID folder = coll::SaveView(db, coll::ViewPlan("Box", {coll::ColumnPlan("Subject", coll::kSorted)}, "", false, true));
    ASSERT_EQ(FolderAdd(db, folder, {notes[0], notes[1]}), NOERROR);
    Close();
    const std::string pristine = Load("design.vdx");

    for (const char* damage : {"UPDATE notes SET class = 1 WHERE note_id = ?1",
                               "UPDATE notes SET deleted = 1 WHERE note_id = ?1",
                               "UPDATE notes SET modified = modified + 1 WHERE note_id = ?1",
                               "DELETE FROM items WHERE note_id = ?1 AND position = "
                               "(SELECT max(position) FROM items WHERE note_id = ?1)"}) {
        SCOPED_TRACE(damage);
        StoreAnew(File("trial.vdx"), pristine);
        Damage(File("trial.vdx"), damage, view);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        EXPECT_EQ(OpenView(db, view), ERR_DB_DAMAGED);
        Close();

        StoreAnew(File("trial.vdx"), pristine);
        Damage(File("trial.vdx"), damage, folder);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        EXPECT_EQ(OpenView(db, folder), ERR_DB_DAMAGED);
        std::set<NOTEID> members;
        EXPECT_EQ(FolderDocs(db, folder, &members), ERR_DB_DAMAGED);
        EXPECT_EQ(FolderAdd(db, folder, {notes[2]}), ERR_DB_DAMAGED);
        Close();
    }
}

// A folder's calls read the headers of the documents they take: a member whose header is
// damaged fails the list of members rather than drop out of it (a deletion stub) or stay in it
// unseen, and a damaged document fails its add rather than being passed over.
TEST_F(DamageTest, AFolderRefusesADamagedDocumentHeader)
{
    Build("folder.vdx");
    ASSERT_EQ(OpenFile("folder.vdx"), NOERROR);
    NOTEID folder = coll::SaveView(db, coll::ViewPlan("Box", {coll::ColumnPlan("Subject", coll::kSorted)}, "", false, true));
    ASSERT_EQ(FolderAdd(db, folder, {notes[0], notes[1], notes[2]}), NOERROR);
    ASSERT_EQ(OpenView(db, folder), NOERROR);
    Close();
    const std::string pristine = Load("folder.vdx");
    const std::set<NOTEID> held{notes[0], notes[1], notes[2]};

    for (const char* damage : {"UPDATE notes SET class = 8 WHERE note_id = ?1",
                               "UPDATE notes SET deleted = 1 WHERE note_id = ?1",
                               "UPDATE notes SET modified = modified + 1 WHERE note_id = ?1"}) {
        SCOPED_TRACE(damage);
        StoreAnew(File("trial.vdx"), pristine);
        Damage(File("trial.vdx"), damage, notes[1]);  // a member
        Damage(File("trial.vdx"), damage, notes[4]);  // not one
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        std::set<NOTEID> members;
        EXPECT_EQ(FolderDocs(db, folder, &members), ERR_DB_DAMAGED);
        EXPECT_EQ(FolderAdd(db, folder, {notes[4]}), ERR_DB_DAMAGED);
        EXPECT_EQ(FolderAdd(db, folder, {notes[1]}), ERR_DB_DAMAGED);
        EXPECT_EQ(FolderAdd(db, folder, {notes[3]}), NOERROR);
        Close();

        // Only a member's damage fails the list.
        StoreAnew(File("trial.vdx"), pristine);
        Damage(File("trial.vdx"), damage, notes[4]);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        EXPECT_EQ(FolderDocs(db, folder, &members), NOERROR);
        EXPECT_EQ(members, held);
        Close();
    }
}

// A full build forgets the indexes and memberships of the views and folders deleted since, as
// their checked headers say: a live folder's header damaged to read as deleted fails the build
// rather than take the folder's members with it (once the header reads true again they are all
// there), and a folder really deleted goes with its members and index.
TEST_F(DamageTest, ABuildForgetsOnlyTheFoldersReallyDeleted)
{
    Build("forget.vdx");
    ASSERT_EQ(OpenFile("forget.vdx"), NOERROR);
    NOTEID view = coll::SaveView(db, coll::ViewPlan("All", {coll::ColumnPlan("Subject", coll::kSorted)}));
    NOTEID folder = coll::SaveView(db, coll::ViewPlan("Box", {coll::ColumnPlan("Subject", coll::kSorted)}, "", false, true));
    ASSERT_EQ(FolderAdd(db, folder, {notes[0], notes[1]}), NOERROR);
    ASSERT_EQ(OpenView(db, folder), NOERROR);
    ASSERT_EQ(OpenView(db, view), NOERROR);
    Close();

    Damage(File("forget.vdx"), "UPDATE notes SET deleted = 1 WHERE note_id = ?1", folder);
    ASSERT_EQ(OpenFile("forget.vdx"), NOERROR);
    EXPECT_EQ(OpenView(db, view, OPEN_REBUILD_INDEX), ERR_DB_DAMAGED);
    Close();
    Damage(File("forget.vdx"), "UPDATE notes SET deleted = 0 WHERE note_id = ?1", folder);
    ASSERT_EQ(OpenFile("forget.vdx"), NOERROR);
    std::set<NOTEID> members;
    EXPECT_EQ(FolderDocs(db, folder, &members), NOERROR);
    EXPECT_EQ(members, (std::set<NOTEID>{notes[0], notes[1]}));
    EXPECT_EQ(OpenView(db, view, OPEN_REBUILD_INDEX), NOERROR);
    EXPECT_EQ(OpenView(db, folder, OPEN_NOCREATE), NOERROR);

    // A folder really deleted goes, with its members.
    ASSERT_EQ(PcNoteDelete(db, folder, 0), NOERROR);
    EXPECT_EQ(OpenView(db, view, OPEN_REBUILD_INDEX), NOERROR);
    Close();
    ipellum::Connection raw;
    ASSERT_EQ(raw.Open(File("forget.vdx").string(), false), NOERROR);
    ipellum::Statement left(raw, "SELECT (SELECT count(*) FROM folder_docs WHERE folder_id = ?1) + "
                                 "(SELECT count(*) FROM coll_views WHERE view_id = ?1)");
    ASSERT_TRUE(left.Bind(1, folder).Step());
    EXPECT_EQ(left.Int(0), 0);
}

// A view that shows responses under their documents, brought up to date, reads the headers of
// the responses of its changed documents and of the parents above a changed response: a damaged
// one fails the update rather than drop a response from its thread (a class or deletion mark
// that no longer holds) or place a thread by fields it cannot trust.
TEST_F(DamageTest, AThreadedUpdateRefusesADamagedResponseOrParent)
{
    db = Create("threads.vdx");
    coll::Doc main{0, 0, {"c"}, "s", "main", 1}, first{0, 0, {"c"}, "s", "first", 2}, second{0, 0, {"c"}, "s", "second", 3};
    coll::SaveDoc(db, main);
    first.parent = main.id;
    coll::SaveDoc(db, first);
    second.parent = first.id;
    coll::SaveDoc(db, second);
    NOTEID view = coll::SaveView(db, coll::ViewPlan("Threads", {coll::ColumnPlan("Name", coll::kSorted)}));
    ASSERT_EQ(OpenView(db, view), NOERROR);
    Close();
    const std::string pristine = Load("threads.vdx");

    struct Case {
        const char* damage;  // of the first response; none: the update goes through
        coll::Doc* changed;  // saved again after the index was built
    };
    const Case cases[] = {
        {nullptr, &main},
        {nullptr, &second},
        {"UPDATE notes SET deleted = 1 WHERE note_id = ?1", &main},  // read as a response of main
        {"UPDATE notes SET class = 8 WHERE note_id = ?1", &main},
        {"UPDATE notes SET modified = modified + 1 WHERE note_id = ?1", &second},  // the parent of second
        {"UPDATE notes SET parent_id = 0 WHERE note_id = ?1", &second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage ? c.damage : "no damage");
        StoreAnew(File("trial.vdx"), pristine);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        c.changed->name += "!";
        coll::ChangeDoc(db, *c.changed);
        Close();
        if (c.damage)
            Damage(File("trial.vdx"), c.damage, first.id);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        EXPECT_EQ(OpenView(db, view), c.damage ? ERR_DB_DAMAGED : NOERROR);
        Close();
    }
}

// A folder whose members (or their latest change) cannot be read is not built: the open fails
// with ERR_DB_DAMAGED and stores nothing, rather than build the index from part of the members
// (or store 0 as the change it took in) and keep that as up to date. A member row the engine
// could not have written (a note id that is no number, a member mark other than 0 or 1) fails
// the read, and the list of members, as surely as a page SQLite cannot read.
TEST_F(DamageTest, AFolderWhoseMembersCannotBeReadIsNotBuilt)
{
    Build("members.vdx");
    ASSERT_EQ(OpenFile("members.vdx"), NOERROR);
    NOTEID folder = coll::SaveView(db, coll::ViewPlan("Box", {coll::ColumnPlan("Subject", coll::kSorted)}, "", false, true));
    ASSERT_EQ(FolderAdd(db, folder, {notes[0], notes[1], notes[2]}), NOERROR);
    Close();
    const std::string pristine = Load("members.vdx");
    const std::set<NOTEID> held{notes[0], notes[1], notes[2]};

    struct Case {
        const char* what;
        const char* spoiled;  // the table or index whose root page is spoiled; else the row damaged
        const char* damage;   // ?1: the member
        const char* repair;
    };
    // The members are read from the table, their latest change from its index by change.
    const Case cases[] = {
        {"the members' page", "folder_docs", nullptr, nullptr},
        {"the changes' page", "folder_docs_by_changed", nullptr, nullptr},
        {"a note id that is no number", nullptr, "UPDATE folder_docs SET note_id = 'x' || note_id WHERE note_id = ?1",
         "UPDATE folder_docs SET note_id = CAST(substr(note_id, 2) AS INTEGER) WHERE note_id = 'x' || ?1"},
        {"a member mark of 2", nullptr, "UPDATE folder_docs SET member = 2 WHERE note_id = ?1",
         "UPDATE folder_docs SET member = 1 WHERE note_id = ?1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreAnew(File("trial.vdx"), pristine);
        char type = 0;
        if (c.spoiled)
            type = SpoilRoot(File("trial.vdx"), c.spoiled);
        else
            Damage(File("trial.vdx"), c.damage, notes[1]);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        EXPECT_EQ(OpenView(db, folder), ERR_DB_DAMAGED);
        std::set<NOTEID> members;
        if (!c.spoiled) {
            EXPECT_EQ(FolderDocs(db, folder, &members), ERR_DB_DAMAGED);
        }
        Close();
        if (c.spoiled)
            PutByteOfRoot(File("trial.vdx"), c.spoiled, type);
        else
            Damage(File("trial.vdx"), c.repair, notes[1]);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        EXPECT_EQ(OpenView(db, folder, OPEN_NOCREATE), ERR_COLL_NO_INDEX) << "an index was stored";
        EXPECT_EQ(OpenView(db, folder), NOERROR);
        EXPECT_EQ(FolderDocs(db, folder, &members), NOERROR);
        EXPECT_EQ(members, held);
        Close();
    }

    // An update reads the member rows too (of every member, or, with responses under their
    // documents, of each changed document): a damaged one fails it rather than take the
    // document out of the folder.
    StoreAnew(File("trial.vdx"), pristine);
    ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
    NOTEID flat = coll::SaveView(db, coll::ViewPlan("Flat", {coll::ColumnPlan("Subject", coll::kSorted)}, "", true, true));
    ASSERT_EQ(FolderAdd(db, flat, {notes[0], notes[1], notes[2]}), NOERROR);
    for (NOTEID view : {folder, flat})
        ASSERT_EQ(OpenView(db, view), NOERROR);
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, notes[1], 0, &note), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, UPDATE_FORCE), NOERROR);
    PcNoteClose(note);
    Close();
    const std::string updated = Load("trial.vdx");
    for (NOTEID view : {folder, flat}) {
        SCOPED_TRACE(view == flat ? "flat" : "responses under their documents");
        StoreAnew(File("trial.vdx"), updated);
        std::string damage = "UPDATE folder_docs SET member = 2 WHERE folder_id = ?1 AND note_id = " + std::to_string(notes[1]);
        Damage(File("trial.vdx"), damage.c_str(), view);
        ASSERT_EQ(OpenFile("trial.vdx"), NOERROR);
        EXPECT_EQ(OpenView(db, view), ERR_DB_DAMAGED);
        Close();
    }
}

}  // namespace
