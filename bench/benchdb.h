/*
 * benchdb.h: the setup the database benchmarks share: a fresh data directory with its settings
 * file, and a started session over one holding one new database of documents, each filled by the
 * benchmark's own function.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "pellum.h"
#include "qddb.h"
#include "qdsession.h"

namespace qdbench {

/* A set-up step that failed leaves nothing worth timing: the benchmark stops there, saying which
 * step it was, rather than measure an empty database. */
inline void SetUp(QDRESULT status, const char* step)
{
    if (!QDIsError(status))  // a platform status, or a library error; a library warning is no failure
        return;
    std::fprintf(stderr, "benchmark set-up failed: %s: status %#lx\n", step, (unsigned long)status);
    std::abort();
}

/* A step inside the timed loop: a failure stops the benchmark with the step's name rather than time
 * an error path. True when the step failed; a test of one word, so that nothing measured changes. */
inline bool Failed(benchmark::State& state, QDRESULT status, const char* step)
{
    if (!QDIsError(status)) [[likely]]
        return false;
    char message[160];
    std::snprintf(message, sizeof message, "%s: status %#lx", step, (unsigned long)status);
    state.SkipWithError(message);
    return true;
}

/* A fresh folder under the temporary folder with a settings file PELLUM.INI that names it as the data
 * directory (followed by the given settings lines), removed with all it holds when done. An owner
 * that starts the platform over it stops the platform in its own destructor, which runs first. */
struct DataDirectory {
    explicit DataDirectory(const std::string& settings = "")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qdbench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        std::ofstream(root / "PELLUM.INI") << "Directory=" << root.string() << "\n" << settings;
    }
    ~DataDirectory() { std::filesystem::remove_all(root); }
    DataDirectory(const DataDirectory&) = delete;
    DataDirectory& operator=(const DataDirectory&) = delete;

    std::string Settings() const { return (root / "PELLUM.INI").string(); }

    std::filesystem::path root;
};

/* Appends a text-list item in the summary, as the engine stores one: the entry count, the lengths,
 * then the texts. */
inline void PutList(NOTEHANDLE note, const char* name, const std::vector<std::string>& entries)
{
    std::string value;
    auto put = [&](WORD w) { value.append((const char*)&w, 2); };
    put((WORD)entries.size());
    for (const auto& e : entries)
        put((WORD)e.size());
    for (const auto& e : entries)
        value += e;
    SetUp(PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TEXT_LIST, value.data(),
                       (DWORD)value.size()),
          name);
}

struct DocumentDatabase : DataDirectory {
    /* `fill(note, i)` writes the items of the i-th of `notes` documents. */
    template <typename Fill>
    DocumentDatabase(const char* file, int notes, Fill fill)
    {
        SetUp(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, Settings().c_str()), "session");
        SetUp(PcDbCreate(file, 0, TRUE, 0, 0, 0), file);
        SetUp(db.CreateDatabaseBody(&session, QDString(file), QDString("")), file);
        SetUp(db.Open(0), file);
        DBHANDLE handle = db.GetDatabaseBody()->GetDbHandle();
        for (int i = 0; i < notes; ++i) {
            NOTEHANDLE note;
            SetUp(PcNoteCreate(handle, &note), "document");
            fill(note, i);
            SetUp(PcNoteUpdate(note, i + 1 == notes ? 0 : UPDATE_NOCOMMIT), "document");
            PcNoteClose(note);
        }
    }
    ~DocumentDatabase()
    {
        db.Close();
        // Every figure is taken: a session that fails to stop changes none of them.
        (void)session.Term();
    }
    DocumentDatabase(const DocumentDatabase&) = delete;
    DocumentDatabase& operator=(const DocumentDatabase&) = delete;

    QDPellumSession session;
    QDDatabase db;
};

/* Two bytes, low first: the stored form of a word in the records benchmarks build. */
inline std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

/* Reads every record header of the note's "Body" field and skips its length, as the bare walk the
 * rich-text benchmarks set beside the library's steps; the count of records keeps it honest. */
inline size_t WalkRecords(NOTEHANDLE note)
{
    size_t records = 0;
    BLOCKID item{}, value{};
    DWORD length = 0;
    STATUS status = PcItemInfo(note, "Body", 4, &item, nullptr, &value, &length);
    while (status == NOERROR) {
        const BYTE* base = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
        for (DWORD at = 2; at + 2 <= length;) {
            DWORD size = 0;
            QDGetCDSignatureAndLength(base + at, &size);
            if (size == 0)
                break;
            at += size + (size & 1);
            ++records;
        }
        PcMemUnlock(value.pool);
        status = PcItemInfoNext(note, item, "Body", 4, &item, nullptr, &value, &length);
    }
    return records;
}

/* One note of a new database whose "Body" is a rich-text field of at least `bytes` bytes, stored
 * in the items `piece(i)` gives (each a value with its type word first), in a started session. */
struct RichTextField : DataDirectory {
    template <typename Piece>
    RichTextField(const char* file, size_t bytes, Piece piece)
    {
        SetUp(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, Settings().c_str()), "session");
        SetUp(PcDbCreate(file, 0, TRUE, 0, 0, 0), file);
        SetUp(db.CreateDatabaseBody(&session, QDString(file), QDString("")), file);
        SetUp(db.Open(0), file);
        NOTEHANDLE note = 0;
        SetUp(PcNoteCreate(db.GetDatabaseBody()->GetDbHandle(), &note), "document");
        // Link records name entry 0 of the note's link table: the note has one, as a real document
        // with links does, so that links copied and inserted convert through it.
        NOTELINK link{};
        link.file = {1, 2};
        link.note = {{1, 8}, {9, 10}};
        std::string links = std::string{char(1), char(0)} + std::string(reinterpret_cast<const char*>(&link), sizeof link);
        SetUp(PcItemAppend(note, 0, "$Links", 6, TYPE_NOTELINK_LIST, links.data(), (DWORD)links.size()), "$Links");
        for (int i = 0; stored < bytes; ++i) {
            std::string value = piece(i);
            SetUp(PcItemAppend(note, 0, "Body", 4, TYPE_COMPOSITE, value.data() + 2, (DWORD)value.size() - 2), "Body");
            stored += value.size() - 2;
        }
        SetUp(PcNoteUpdate(note, 0), "document");
        SetUp(PcNoteInfoGet(note, NOTE_ID, &id), "document");
        PcNoteClose(note);
    }
    ~RichTextField()
    {
        db.Close();
        // Every figure is taken: a session that fails to stop changes none of them.
        (void)session.Term();
    }
    RichTextField(const RichTextField&) = delete;
    RichTextField& operator=(const RichTextField&) = delete;

    QDPellumSession session;
    QDDatabase db;
    NOTEID id = 0;
    size_t stored = 0;
};

}  // namespace qdbench
