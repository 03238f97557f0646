/*
 * viewrows_fuzz.cpp: libFuzzer target for damaged rows of a view's stored index. Three views of
 * one database (sorted without categories, categorized with totals, responses under their
 * documents) have their indexes built once; each input damages one row of one of them in the
 * file (a column replaced, a byte changed, cut short, set to a number; the row deleted or copied
 * under another order key), then opens the view, reads it through and looks keys up, twice (the
 * second open builds again what the first found damaged). Damage must give a status, never a
 * crash, a hang or a read past a row's bytes. The indexes are put back as built after each input.
 *
 * Input: view, column, two bytes of the row's rank, how (low nibble) and open flags (0x10: no
 * update), then the payload.
 *   column 0 ord, 1 note_id, 2 seq, 3 parent, 4 ends, 5 vals, 6 summary, 7 row deleted, 8 row copied
 *   how    0 replaced by the payload, 1 one byte changed, 2 cut to the payload's first byte,
 *          3 the payload's first 8 bytes as an integer
 */
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "viewfuzz.h"

namespace {

/* One statement on the fuzzer's own connection, every value bound. */
class Statement {
public:
    Statement(sqlite3* file, const std::string& sql)
    {
        if (sqlite3_prepare_v2(file, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~Statement() { sqlite3_finalize(statement); }
    sqlite3_stmt* operator*() const { return statement; }

private:
    sqlite3_stmt* statement = nullptr;
};

const char* const kTables[] = {"coll_views", "coll_rows", "coll_counts", "coll_segments", "coll_categories"};

class Views {
public:
    Views() : platform(300)
    {
        using viewfuzz::Column;
        const std::vector<std::vector<Column>> designs = {
            {{"Num", viewfuzz::kSorted, 0, ""}, {"Name", viewfuzz::kSorted, 0, ""}},
            {{"Cat", viewfuzz::kCategory, 0x0100, ""}, {"Name", viewfuzz::kSorted, 0, ""}, {"Num", 0, 0x0004, ""}},
            {{"Name", viewfuzz::kSorted, 0, ""}, {"Num", 0, 0, ""}},
        };
        for (size_t i = 0; i < designs.size(); ++i) {
            NOTEID view = viewfuzz::SaveView(platform.Db(), viewfuzz::ViewFormat(designs[i], i == 0),
                                             viewfuzz::Collation(designs[i]), std::string());
            HCOLLECTION c = NULLHANDLE;
            if (!view || PcCollectionOpen(platform.Db(), platform.Db(), view, 0, NULLHANDLE, &c, nullptr, nullptr,
                                          nullptr, nullptr))
                std::abort();
            PcCollectionClose(c);
            views.push_back(view);
        }
        // The indexes as built, kept in a file of their own to be put back after each input.
        std::string keep = (platform.File().parent_path() / "kept.db").string();
        if (sqlite3_open(platform.File().c_str(), &file) != SQLITE_OK)
            std::abort();
        sqlite3_busy_timeout(file, 10000);
        Statement attach(file, "ATTACH DATABASE ?1 AS kept");
        sqlite3_bind_text(*attach, 1, keep.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(*attach) != SQLITE_DONE)
            std::abort();
        for (const char* table : kTables)
            Exec((std::string("CREATE TABLE kept.") + table + " AS SELECT * FROM main." + table).c_str());
    }
    ~Views() { sqlite3_close(file); }

    DBHANDLE Db() const { return platform.Db(); }
    NOTEID View(size_t i) const { return views[i % views.size()]; }
    sqlite3* File() const { return file; }

    void PutBack()
    {
        Exec("BEGIN IMMEDIATE");
        for (const char* table : kTables) {
            Exec((std::string("DELETE FROM main.") + table).c_str());
            Exec((std::string("INSERT INTO main.") + table + " SELECT * FROM kept." + table).c_str());
        }
        Exec("COMMIT");
    }

private:
    void Exec(const char* sql)
    {
        if (sqlite3_exec(file, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    viewfuzz::Platform platform;
    std::vector<NOTEID> views;
    sqlite3* file = nullptr;
};

Views& Started()
{
    static Views views;
    return views;
}

const char* const kColumns[] = {"ord", "note_id", "seq", "parent", "ends", "vals", "summary"};

void Damage(sqlite3* file, NOTEID view, uint8_t column, size_t rank, uint8_t how, const std::string& payload)
{
    column %= 9;
    const char* name = kColumns[column < 7 ? column : 0];
    Statement count(file, "SELECT count(*) FROM coll_rows WHERE view_id = ?1");
    sqlite3_bind_int64(*count, 1, view);
    if (sqlite3_step(*count) != SQLITE_ROW || sqlite3_column_int64(*count, 0) == 0)
        return;
    rank %= (size_t)sqlite3_column_int64(*count, 0);
    Statement row(file, std::string("SELECT ord, ") + name + " FROM coll_rows WHERE view_id = ?1 ORDER BY ord LIMIT 1 OFFSET ?2");
    sqlite3_bind_int64(*row, 1, view);
    sqlite3_bind_int64(*row, 2, (sqlite3_int64)rank);
    if (sqlite3_step(*row) != SQLITE_ROW)
        return;
    std::string ord((const char*)sqlite3_column_blob(*row, 0), (size_t)sqlite3_column_bytes(*row, 0));
    std::string value((const char*)sqlite3_column_blob(*row, 1), (size_t)sqlite3_column_bytes(*row, 1));
    if (column == 7) {
        Statement drop(file, "DELETE FROM coll_rows WHERE view_id = ?1 AND ord = ?2");
        sqlite3_bind_int64(*drop, 1, view);
        sqlite3_bind_blob(*drop, 2, ord.data(), (int)ord.size(), SQLITE_TRANSIENT);
        sqlite3_step(*drop);
        return;
    }
    if (column == 8) {
        // The same row again under an order key of its own.
        std::string other = ord + payload;
        Statement copy(file, "INSERT OR IGNORE INTO coll_rows SELECT view_id, ?3, note_id, seq, parent, ends, vals, "
                             "summary FROM coll_rows WHERE view_id = ?1 AND ord = ?2");
        sqlite3_bind_int64(*copy, 1, view);
        sqlite3_bind_blob(*copy, 2, ord.data(), (int)ord.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(*copy, 3, other.data(), (int)other.size(), SQLITE_TRANSIENT);
        sqlite3_step(*copy);
        return;
    }
    Statement put(file, std::string("UPDATE OR IGNORE coll_rows SET ") + name + " = ?3 WHERE view_id = ?1 AND ord = ?2");
    sqlite3_bind_int64(*put, 1, view);
    sqlite3_bind_blob(*put, 2, ord.data(), (int)ord.size(), SQLITE_TRANSIENT);
    switch (how & 0x0F) {
    case 1:
        if (!value.empty() && !payload.empty())
            value[(size_t)(uint8_t)payload[0] % value.size()] ^= (char)(payload.size() > 1 && payload[1] ? payload[1] : 0x80);
        sqlite3_bind_blob(*put, 3, value.data(), (int)value.size(), SQLITE_TRANSIENT);
        break;
    case 2:
        value.resize(std::min(value.size(), payload.empty() ? (size_t)0 : (size_t)(uint8_t)payload[0]));
        sqlite3_bind_blob(*put, 3, value.data(), (int)value.size(), SQLITE_TRANSIENT);
        break;
    case 3: {
        int64_t number = 0;
        std::memcpy(&number, payload.data(), std::min<size_t>(payload.size(), 8));
        sqlite3_bind_int64(*put, 3, number);
        break;
    }
    default:
        sqlite3_bind_blob(*put, 3, payload.data(), (int)payload.size(), SQLITE_TRANSIENT);
        break;
    }
    sqlite3_step(*put);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > 4096)
        return 0;
    Views& views = Started();
    NOTEID view = views.View(data[0]);
    std::string payload((const char*)data + 5, size - 5);
    Damage(views.File(), view, data[1], (size_t)(data[2] | data[3] << 8), data[4], payload);
    for (WORD flags : {(WORD)(data[4] & 0x10 ? OPEN_NOUPDATE : 0), (WORD)0}) {
        HCOLLECTION c = NULLHANDLE;
        if (PcCollectionOpen(views.Db(), views.Db(), view, flags, NULLHANDLE, &c, nullptr, nullptr, nullptr,
                             nullptr) == NOERROR) {
            viewfuzz::Walk(c, payload);
            PcCollectionClose(c);
        }
    }
    views.PutBack();
    return 0;
}
