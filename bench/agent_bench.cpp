/*
 * agent_bench.cpp: a formula agent that changes one field of 100,000 documents, beside the same
 * change made by the class library's own loop (open, set, save each document, delayed commits),
 * by one raw SQLite update of the same item rows in a third file of the same documents, and by a
 * raw update that also stamps each document as changed, as a save does (in a fourth file: the
 * item row, the note row's sequence, times and sums, its changed key, the database row, all in
 * one transaction as the agent's run). The counters give each time and the ratios with their
 * targets: the agent at most 0.7 times the loop, at most 3 times the raw update and at most 2
 * times the stamped one. QDBENCH_NOTES in the environment sets a smaller count.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchdb.h"
#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "qdsession.h"
#include "qdtext.h"

namespace {

using Clock = std::chrono::steady_clock;

int NoteCount()
{
    const char* text = std::getenv("QDBENCH_NOTES");
    int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 100000;
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Word(std::string& out, WORD w) { out.push_back((char)(w & 0xFF)), out.push_back((char)(w >> 8)); }
void Dword(std::string& out, DWORD d)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((char)(d >> (8 * i)));
}

/* A database of `count` documents of three items, "Status" "open" among them; their ids. */
std::vector<NOTEID> Fill(const char* file, int count)
{
    qdbench::SetUp(PcDbCreate(file, 0, TRUE, 0, 0, 0), file);
    DBHANDLE db;
    qdbench::SetUp(PcDbOpen(file, &db), file);
    std::vector<NOTEID> ids;
    for (int i = 0; i < count; ++i) {
        NOTEHANDLE note;
        qdbench::SetUp(PcNoteCreate(db, &note), "document");
        std::string subject = "Document " + std::to_string(i);
        double number = i;
        qdbench::SetUp(PcItemSetText(note, "Subject", subject.c_str(), 0xFFFF), "document");
        qdbench::SetUp(PcItemSetText(note, "Status", "open", 0xFFFF), "document");
        qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "Number", 6, TYPE_NUMBER, &number, sizeof number), "document");
        qdbench::SetUp(PcNoteUpdate(note, i + 1 == count ? 0 : UPDATE_NOCOMMIT), "document");
        NOTEID id;
        qdbench::SetUp(PcNoteInfoGet(note, NOTE_ID, &id), "document");
        ids.push_back(id);
        PcNoteClose(note);
    }
    PcDbClose(db);
    return ids;
}

/* A formula agent over all documents, written in the stored form of the library's save. */
NOTEID FormulaAgent(DBHANDLE db, const char* formula)
{
    MEMHANDLE code;
    WORD length = 0;
    STATUS compile = 0;
    qdbench::SetUp(PcFormulaCompile(nullptr, 0, formula, (WORD)std::strlen(formula), &code, &length, &compile, nullptr,
                                    nullptr, nullptr, nullptr),
                   "formula");
    std::string action = "\x81\x02";
    Word(action, 0xFF84), Word(action, (WORD)(10 + length)), Dword(action, 0), Word(action, length);
    action.append((const char*)PcMemLock(code), length);
    PcMemUnlock(code);
    PcMemFree(code);
    std::string info;
    Word(info, 1), Word(info, 4), Word(info, 1);
    info.resize(102, '\0');
    NOTEHANDLE note;
    qdbench::SetUp(PcNoteCreate(db, &note), "agent");
    WORD noteclass = NOTE_CLASS_FILTER;
    qdbench::SetUp(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), "agent");
    qdbench::SetUp(PcItemSetText(note, "$TITLE", "Close all", 0xFFFF), "agent");
    qdbench::SetUp(PcItemSetText(note, "$AssistFlags", "E", 0xFFFF), "agent");
    qdbench::SetUp(PcItemAppend(note, ITEM_SIGN, "$AssistInfo", 11, 0x0011, info.data(), (DWORD)info.size()), "agent");
    double type = 0xFF84;
    qdbench::SetUp(PcItemAppend(note, ITEM_SIGN | ITEM_SUMMARY, "$AssistType", 11, TYPE_NUMBER, &type, sizeof type),
                   "agent");
    qdbench::SetUp(PcItemAppend(note, ITEM_SIGN, "$AssistAction", 13, 16, action.data(), (DWORD)action.size()),
                   "agent");
    qdbench::SetUp(PcNoteUpdate(note, 0), "agent");
    NOTEID id;
    qdbench::SetUp(PcNoteInfoGet(note, NOTE_ID, &id), "agent");
    PcNoteClose(note);
    return id;
}

/* A quick stand-in for the engine's row checksums: the yardstick writes a number of the same size
 * computed from the same bytes. */
sqlite3_int64 Fnv(const std::string& bytes, sqlite3_int64 seed)
{
    uint64_t h = 1469598103934665603ull ^ (uint64_t)seed;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return (sqlite3_int64)(h & 0xFFFFFFFF);
}

/* The raw update that stamps: for each document, its "Status" row (position 1) rewritten in place
 * by its key with a new value, modified time and checksum, and its note row given the next
 * sequence, the new times and sums, and its changed key moved from the stamp it had to the new one
 * (deleted and inserted, each by its whole key, as the engine's header update does: the stamps it had are read before the
 * clock starts, as the engine knows them from the documents it opened), then the database row
 * once; one transaction. False on a failure. */
bool StampedUpdate(const std::string& path, const std::vector<NOTEID>& ids, double* ms)
{
    sqlite3* sql = nullptr;
    if (sqlite3_open(path.c_str(), &sql) != SQLITE_OK)
        return false;
    sqlite3_exec(sql, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA cache_size = -16384", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* last = nullptr;
    sqlite3_prepare_v2(sql, "SELECT max(changed) FROM notes", -1, &last, nullptr);
    sqlite3_int64 stamp = sqlite3_step(last) == SQLITE_ROW ? sqlite3_column_int64(last, 0) : 0;
    sqlite3_finalize(last);
    std::vector<sqlite3_int64> had(ids.size());
    sqlite3_prepare_v2(sql, "SELECT changed FROM notes WHERE note_id = ?1", -1, &last, nullptr);
    for (size_t i = 0; i < ids.size(); ++i) {
        sqlite3_bind_int64(last, 1, ids[i]);
        had[i] = sqlite3_step(last) == SQLITE_ROW ? sqlite3_column_int64(last, 0) : -1;
        sqlite3_reset(last);
    }
    sqlite3_finalize(last);
    std::string value;
    Word(value, TYPE_TEXT);
    value += "closed";
    sqlite3_stmt *item = nullptr, *note = nullptr, *key = nullptr, *info = nullptr;
    sqlite3_prepare_v2(sql, "UPDATE items SET value = ?2, modified = ?3, checksum = ?4 WHERE item_id = ?1", -1, &item,
                       nullptr);
    sqlite3_prepare_v2(sql, "UPDATE notes SET sequence = sequence + 1, sequence_time = ?2, modified = ?2, changed = ?2,"
                            " items_sum = ?3, checksum = ?4 WHERE note_id = ?1", -1, &note, nullptr);
    sqlite3_stmt* keyGone = nullptr;
    sqlite3_prepare_v2(sql, "DELETE FROM note_keys WHERE at = ?2 AND kind = 1 AND part = ?1 AND rest = 0", -1, &keyGone,
                       nullptr);
    sqlite3_prepare_v2(sql, "INSERT OR IGNORE INTO note_keys (at, kind, part, rest, note_id) VALUES (?2, 1, ?1, 0, ?1)",
                       -1, &key, nullptr);
    sqlite3_prepare_v2(sql, "UPDATE database_info SET data_modified = ?1, commits = commits + 1", -1, &info, nullptr);
    bool ok = item && note && keyGone && key && info;
    Clock::time_point start = Clock::now();
    ok = ok && sqlite3_exec(sql, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < ids.size(); ++i) {
        sqlite3_int64 at = stamp + 1 + (sqlite3_int64)i;
        sqlite3_int64 sum = Fnv(value, at);
        sqlite3_bind_int64(item, 1, (sqlite3_int64)ids[i] << 32 | 1);
        sqlite3_bind_blob(item, 2, value.data(), (int)value.size(), SQLITE_STATIC);
        sqlite3_bind_int64(item, 3, at);
        sqlite3_bind_int64(item, 4, sum);
        ok = sqlite3_step(item) == SQLITE_DONE && sqlite3_changes(sql) == 1;
        sqlite3_reset(item);
        sqlite3_bind_int64(note, 1, ids[i]);
        sqlite3_bind_int64(note, 2, at);
        sqlite3_bind_int64(note, 3, sum ^ at);
        sqlite3_bind_int64(note, 4, sum + at);
        ok = ok && sqlite3_step(note) == SQLITE_DONE && sqlite3_changes(sql) == 1;
        sqlite3_reset(note);
        sqlite3_bind_int64(keyGone, 1, ids[i]);
        sqlite3_bind_int64(keyGone, 2, had[i]);
        ok = ok && sqlite3_step(keyGone) == SQLITE_DONE && sqlite3_changes(sql) == 1;
        sqlite3_reset(keyGone);
        sqlite3_bind_int64(key, 1, ids[i]);
        sqlite3_bind_int64(key, 2, at);
        ok = ok && sqlite3_step(key) == SQLITE_DONE && sqlite3_changes(sql) == 1;
        sqlite3_reset(key);
    }
    sqlite3_bind_int64(info, 1, stamp + (sqlite3_int64)ids.size());
    ok = ok && sqlite3_step(info) == SQLITE_DONE;
    ok = ok && sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    *ms = MsSince(start);
    sqlite3_finalize(item);
    sqlite3_finalize(note);
    sqlite3_finalize(keyGone);
    sqlite3_finalize(key);
    sqlite3_finalize(info);
    sqlite3_close(sql);
    return ok;
}

void BM_AgentAgainstLoopAndRawUpdate(benchmark::State& state)
{
    int count = NoteCount();
    for (auto _ : state) {
        qdbench::DataDirectory dir;
        QDPellumSession session;
        qdbench::SetUp(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, dir.Settings().c_str()), "session");
        Fill("agent.vdx", count);
        std::vector<NOTEID> ids = Fill("loop.vdx", count);
        Fill("raw.vdx", count);
        Fill("stamped.vdx", count);

        // The agent.
        DBHANDLE db;
        qdbench::SetUp(PcDbOpen("agent.vdx", &db), "agent.vdx");
        NOTEID agentid = FormulaAgent(db, "FIELD Status := \"closed\"");
        Clock::time_point start = Clock::now();
        HAGENT agent = 0;
        HAGENTCTX context = 0;
        STATUS status = PcAgentOpen(db, agentid, &agent);
        if (!status)
            status = PcAgentContextCreate(agent, 0, 0, &context);
        if (!status)
            status = PcAgentRun(agent, context, 0, 0);
        PcAgentContextDestroy(context);
        PcAgentClose(agent);
        double agentMs = MsSince(start);
        if (status) {
            state.SkipWithError(("agent run: status " + std::to_string(status)).c_str());
            break;
        }
        NOTEHANDLE last;
        char seen[16] = {0};
        // The files were filled alike: the same ids.
        if (qdbench::Failed(state, PcNoteOpen(db, ids.back(), 0, &last), "open the last document")) {
            PcDbClose(db);
            break;
        }
        PcItemGetText(last, "Status", seen, sizeof seen);
        PcNoteClose(last);
        PcDbClose(db);
        if (std::strcmp(seen, "closed") != 0) {
            state.SkipWithError("the agent did not change the last document");
            break;
        }

        // The library's own loop, on a database opened for delayed commits.
        QDDatabase loop;
        qdbench::SetUp(session.GetDatabase(QDString("loop.vdx"), &loop, QDString()), "loop.vdx");
        qdbench::SetUp(loop.Open(QDDBOPEN_DELAY_COMMIT), "loop.vdx");
        QDDatabaseBody* body = loop.GetDatabaseBody();
        QDString name("Status");
        QDText closed;
        closed << QDString("closed");
        start = Clock::now();
        QDRESULT result = 0;
        for (size_t i = 0; i < ids.size() && !result; ++i) {
            QDNote note(body, ids[i]);
            result = note.Open();
            if (!result)
                result = note.CreateItem(name, closed, 0, QDITEMOPTION_REPLACE, nullptr);
            if (!result)
                result = note.Save(0);
            note.Close();
        }
        double loopMs = MsSince(start);
        loop.Close();
        if (result) {
            state.SkipWithError("library loop");
            break;
        }
        qdbench::SetUp(session.Term(), "session");

        // The raw update of the same item rows (checksums left as they were: a yardstick only).
        sqlite3* sql = nullptr;
        sqlite3_open((dir.root / "raw.vdx").string().c_str(), &sql);
        sqlite3_exec(sql, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        std::string value;
        Word(value, TYPE_TEXT);
        value += "closed";
        start = Clock::now();
        sqlite3_exec(sql, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(sql, "UPDATE items SET value = ?1 WHERE name = 'Status'", -1, &update, nullptr);
        sqlite3_bind_blob(update, 1, value.data(), (int)value.size(), SQLITE_STATIC);
        int rc = sqlite3_step(update);
        sqlite3_finalize(update);
        sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr);
        double rawMs = MsSince(start);
        int changed = sqlite3_changes(sql);
        sqlite3_close(sql);
        if (rc != SQLITE_DONE) {
            state.SkipWithError("raw update");
            break;
        }
        benchmark::DoNotOptimize(changed);

        double stampedMs = 0;
        if (!StampedUpdate((dir.root / "stamped.vdx").string(), ids, &stampedMs)) {
            state.SkipWithError("stamped raw update");
            break;
        }

        double toLoop = agentMs / loopMs, toRaw = agentMs / rawMs, toStamped = agentMs / stampedMs;
        state.counters["documents"] = count;
        state.counters["agent_ms"] = agentMs;
        state.counters["loop_ms"] = loopMs;
        state.counters["raw_ms"] = rawMs;
        state.counters["agent_to_loop"] = toLoop;
        state.counters["agent_to_raw"] = toRaw;
        state.counters["stamped_ms"] = stampedMs;
        state.counters["agent_to_stamped"] = toStamped;
        std::printf("agent %.0f ms, library loop %.0f ms, raw update %.0f ms, stamped raw update %.0f ms (%d documents)\n",
                    agentMs, loopMs, rawMs, stampedMs, count);
        std::printf("agent / loop = %.2f (target <= 0.7: %s); agent / raw = %.2f (target <= 3: %s)\n", toLoop,
                    toLoop <= 0.7 ? "met" : "missed", toRaw, toRaw <= 3 ? "met" : "missed");
        std::printf("agent / stamped raw = %.2f (target <= 2: %s)\n", toStamped, toStamped <= 2 ? "met" : "missed");
    }
}
BENCHMARK(BM_AgentAgainstLoopAndRawUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
