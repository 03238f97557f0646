/*
 * check.cpp: PcDbCheck, the check of a whole database file: SQLite's own structure check, then
 * every note's header and stored items and every storage object against their checksums (and a
 * note's items against the sum its header keeps of them), each damaged one reported by id. Each
 * note and object is read on its own, so one damaged page costs the notes on it, not the rest of
 * the check.
 */
#include <algorithm>
#include <vector>

#include "checksum.h"
#include "objects.h"

namespace ipellum {

namespace {

/* The ids a statement gives in its first column; NOERROR, or the failure that cut the list short. */
STATUS Ids(Connection& sql, const char* query, std::vector<long long>& ids)
{
    Statement get(sql, query);
    while (get.Step())
        ids.push_back(get.Int(0));
    return get.status();
}

/* NOERROR when the note reads back sound: its header matching its checksum, and its stored items
 * at positions 0, 1, 2, ..., every row matching its checksum and all of them matching the sum
 * the header keeps (so that none is missing). */
STATUS CheckNote(Connection& sql, long long id)
{
    NoteRow header;
    {
        Statement get(sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
        if (!get.Bind(1, id).Step())
            return get.status() ? get.status() : ERR_DB_DAMAGED;
        if (CheckNoteRow(get, 0, &header))
            return ERR_DB_DAMAGED;
    }
    Statement items(sql, "SELECT " ITEM_ROW_COLUMNS " FROM items WHERE " ITEMS_OF_NOTE("?1") " ORDER BY item_id");
    items.Bind(1, id);
    uint32_t sum = 0;
    for (long long position = 0; items.Step(); ++position) {
        if (items.Int(0) != position || CheckItemRow(id, items, 0))
            return ERR_DB_DAMAGED;
        sum = ItemsSumAdd(sum, (uint32_t)items.Int(4));
    }
    if (items.status())
        return items.status();
    return (long long)sum == header.itemsSum ? NOERROR : ERR_DB_DAMAGED;
}

}  // namespace

}  // namespace ipellum

using namespace ipellum;

STATUS PcDbCheck(DBHANDLE handle, DBCHECKPROC callback, void* context, DWORD* retcount)
{
    if (retcount)
        *retcount = 0;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        ReadTransaction snapshot(db.sql);
        if (snapshot.status())
            return snapshot.status();
        DWORD found = 0;
        auto report = [&](WORD kind, DWORD id, const char* detail) -> STATUS {
            ++found;
            if (retcount)
                *retcount = found;
            return callback ? callback(context, kind, id, detail) : NOERROR;
        };

        {
            Statement structure(db.sql, "PRAGMA integrity_check");
            while (structure.Step()) {
                std::string line = structure.Text(0);
                if (line != "ok")
                    if (STATUS status = report(DBCHECK_FILE, 0, line.c_str()))
                        return status;
            }
            if (structure.status())
                if (STATUS status = report(DBCHECK_FILE, 0, "the structure check could not read the file"))
                    return status;
        }

        // Items whose note is unknown are a note's items under a damaged key.
        std::vector<long long> notes, strays, objects;
        STATUS listed = Ids(db.sql, "SELECT note_id FROM notes ORDER BY note_id", notes);
        if (!listed)
            listed = Ids(db.sql, "SELECT DISTINCT note_id FROM items WHERE note_id NOT IN (SELECT note_id FROM notes)",
                         strays);
        if (!listed)
            listed = Ids(db.sql, "SELECT object_id FROM objects ORDER BY object_id", objects);
        // The keys a note's row should have against those the key table holds: a note with a key
        // missing or wrong could not be found by its universal id or its change, and a key of no
        // such row names the note it points to.
        std::vector<long long> unkeyed;
        if (!listed)
            listed = Ids(db.sql,
                         "SELECT note_id FROM (SELECT " UNID_TIME("unid_note") ", 0, unid_file, unid_note, note_id FROM "
                         "notes UNION ALL SELECT changed, 1, note_id, 0, note_id FROM notes EXCEPT SELECT at, kind, part, "
                         "rest, note_id FROM note_keys UNION SELECT * FROM (SELECT at, kind, part, rest, note_id FROM "
                         "note_keys EXCEPT SELECT " UNID_TIME("unid_note") ", 0, unid_file, unid_note, note_id FROM notes "
                         "EXCEPT SELECT changed, 1, note_id, 0, note_id FROM notes)) GROUP BY note_id ORDER BY note_id",
                         unkeyed);
        if (listed)
            if (STATUS status = report(DBCHECK_FILE, 0, "the lists of notes and objects could not be read"))
                return status;

        for (long long id : notes)
            if (CheckNote(db.sql, id) || std::binary_search(unkeyed.begin(), unkeyed.end(), id))
                if (STATUS status = report(DBCHECK_NOTE, (DWORD)id, nullptr))
                    return status;
        for (long long id : unkeyed)
            if (!std::binary_search(notes.begin(), notes.end(), id) && std::find(strays.begin(), strays.end(), id) == strays.end())
                strays.push_back(id);
        for (long long id : strays)
            if (STATUS status = report(DBCHECK_NOTE, (DWORD)id, nullptr))
                return status;
        for (long long id : objects)
            if (CheckObject(db, (DWORD)id))
                if (STATUS status = report(DBCHECK_OBJECT, (DWORD)id, nullptr))
                    return status;
        return found ? ERR_DB_DAMAGED : NOERROR;
    });
}
