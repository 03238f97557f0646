/*
 * schema.cpp: the whole SQL schema of a database file, in one place. MigrateSchema creates it in
 * a new file and brings an older file up to date; the file's user_version is the schema version
 * and its application_id marks it as ours.
 */
#include "database.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "checksum.h"
#include "pcdb.h"
#include "pcident.h"
#include "pcnote.h"

namespace ipellum {

namespace {

/*
 * Times are INTEGER hundredths of a second since the start of the Julian day count (GMT); TIMEDATE
 * values that are only identities (replica id, universal ids) are INTEGER (date part << 32 | time
 * part). Large value columns come last in their rows.
 */
const char* const kSchemaVersion1[] = {
    // One row: the database's own header.
    "CREATE TABLE database_info ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " created INTEGER NOT NULL,"         // the database id (PcDbGetId)
    " replica_id INTEGER NOT NULL,"      // shared by all replicas
    " replica_flags INTEGER NOT NULL DEFAULT 0,"
    " cutoff_days INTEGER NOT NULL DEFAULT 0,"
    " cutoff INTEGER NOT NULL DEFAULT 0,"
    " data_modified INTEGER NOT NULL,"
    " design_modified INTEGER NOT NULL,"
    " next_note_id INTEGER NOT NULL,"    // note ids are never reused
    " engine_version INTEGER NOT NULL,"
    " info BLOB NOT NULL)",              // the information string (at most 127 bytes)

    // Every note ever saved; a deleted note stays as a stub (deleted = 1, no items).
    "CREATE TABLE notes ("
    " note_id INTEGER PRIMARY KEY,"
    " unid_file INTEGER NOT NULL,"
    " unid_note INTEGER NOT NULL,"       // the note's creation time
    " sequence INTEGER NOT NULL,"
    " sequence_time INTEGER NOT NULL,"
    " class INTEGER NOT NULL,"
    " privileges INTEGER NOT NULL DEFAULT 0,"
    " flags INTEGER NOT NULL DEFAULT 0,"
    " added INTEGER NOT NULL,"           // when the note came into this file
    " modified INTEGER NOT NULL,"
    " accessed INTEGER NOT NULL,"
    " changed INTEGER NOT NULL,"         // when this file last took a change of the note
    " parent_id INTEGER NOT NULL DEFAULT 0,"
    " deleted INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (unid_file, unid_note))",
    "CREATE INDEX notes_by_changed ON notes (changed)",
    "CREATE INDEX notes_by_parent ON notes (parent_id) WHERE parent_id <> 0",

    // The items of a note in order; value is the stored form, type word first, byte for byte.
    "CREATE TABLE items ("
    " note_id INTEGER NOT NULL,"
    " position INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " flags INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " value BLOB NOT NULL,"
    " PRIMARY KEY (note_id, position))",
    "CREATE INDEX items_by_name ON items (name COLLATE NOCASE, note_id)",

    // The default form, default view, icon, about and using notes.
    "CREATE TABLE special_notes ("
    " class INTEGER PRIMARY KEY,"
    " note_id INTEGER NOT NULL)",

    // Storage objects (attachments and the like): fixed-size byte arrays.
    "CREATE TABLE objects ("
    " object_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " class INTEGER NOT NULL,"
    " privileges INTEGER NOT NULL,"
    " data BLOB NOT NULL)",

    // Per user, the ids of the notes not yet read (packed little-endian 32-bit ids, ascending),
    // and the change stamp up to which new notes have been added to them.
    "CREATE TABLE unread ("
    " user TEXT PRIMARY KEY,"
    " synced INTEGER NOT NULL,"
    " ids BLOB NOT NULL)",
};

// Version 2: the access control list, one row per entry in list order.
const char* const kSchemaVersion2[] = {
    "CREATE TABLE acl ("
    " position INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " level INTEGER NOT NULL,"
    " privileges BLOB NOT NULL,"
    " flags INTEGER NOT NULL)",
};

// Version 3: the full-text index, one row per indexed document (rowid = note id) in the table its
// options chose (word stems or words as written). "body" holds the words of every text item,
// "fields" the same words tagged with their item's name, plus a marker word that every row has.
// ft_state holds one row while the database has an index.
const char* const kSchemaVersion3[] = {
    "CREATE VIRTUAL TABLE ft_words USING fts5(body, fields, tokenize = 'unicode61 remove_diacritics 2')",
    "CREATE VIRTUAL TABLE ft_stems USING fts5(body, fields, tokenize = 'porter unicode61 remove_diacritics 2')",
    "CREATE VIRTUAL TABLE ft_words_terms USING fts5vocab(ft_words, col)",
    "CREATE VIRTUAL TABLE ft_stems_terms USING fts5vocab(ft_stems, col)",
    "CREATE TABLE ft_state ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " options INTEGER NOT NULL,"
    " indexed INTEGER NOT NULL,"        // when the index was last updated
    " until INTEGER NOT NULL,"          // the latest change stamp it took in
    " stopwords TEXT NOT NULL)",        // folded stop words, one per line
};

// Version 4: which stored notes reference which storage objects, so that freeing an object and
// copying a note's objects never scan item values. named_id is the id the note's value names: the
// object's own id, except for a sealed value brought from another file under another id.
const char* const kSchemaVersion4[] = {
    "CREATE TABLE object_refs ("
    " note_id INTEGER NOT NULL,"
    " object_id INTEGER NOT NULL,"
    " named_id INTEGER NOT NULL,"
    " PRIMARY KEY (note_id, object_id)) WITHOUT ROWID",
    "CREATE INDEX object_refs_by_object ON object_refs (object_id)",
};

// Version 5: checksums, and items kept in note order. Every item row carries the checksum of its
// key, name, flags, time and value, and every object one per piece of its bytes (checksum.h): a
// read checks them, so damage gives ERR_DB_DAMAGED, never other data. Items are clustered by
// (note, position) in a table without rowids: a note's items share a few leaf pages, where a rowid
// table behind a separate key index, plus an index led by the name, made a save of ten items touch
// a dozen pages. Nothing looks items up by name across notes but design lookups, by "$TITLE": a
// partial index holds just those. An object's sums lie before its data, in the row's first page.
// The notes table is rebuilt only to turn its universal-id index around.
const char* const kSchemaVersion5[] = {
    "ALTER TABLE items RENAME TO items_v4",  // its name index goes with it
    "CREATE TABLE items ("
    " note_id INTEGER NOT NULL,"
    " position INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " flags INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " checksum INTEGER NOT NULL,"
    " value BLOB NOT NULL,"
    " PRIMARY KEY (note_id, position)) WITHOUT ROWID",
    "INSERT INTO items SELECT note_id, position, name, flags, modified,"
    " item_checksum(note_id, position, name, flags, modified, value), value FROM items_v4",
    "DROP TABLE items_v4",
    "CREATE INDEX items_titles ON items (note_id) WHERE name = '$TITLE' COLLATE NOCASE",

    // A universal id's note part is its creation time and its file part is random: the unique
    // index led by the note part takes new notes at its end instead of on a random page.
    "ALTER TABLE notes RENAME TO notes_v4",  // its indexes go with it
    "CREATE TABLE notes ("
    " note_id INTEGER PRIMARY KEY,"
    " unid_file INTEGER NOT NULL,"
    " unid_note INTEGER NOT NULL,"
    " sequence INTEGER NOT NULL,"
    " sequence_time INTEGER NOT NULL,"
    " class INTEGER NOT NULL,"
    " privileges INTEGER NOT NULL DEFAULT 0,"
    " flags INTEGER NOT NULL DEFAULT 0,"
    " added INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " accessed INTEGER NOT NULL,"
    " changed INTEGER NOT NULL,"
    " parent_id INTEGER NOT NULL DEFAULT 0,"
    " deleted INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (unid_note, unid_file))",
    "INSERT INTO notes SELECT * FROM notes_v4",
    "DROP TABLE notes_v4",
    "CREATE INDEX notes_by_changed ON notes (changed)",
    "CREATE INDEX notes_by_parent ON notes (parent_id) WHERE parent_id <> 0",

    "ALTER TABLE objects RENAME TO objects_v4",
    "CREATE TABLE objects ("
    " object_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " class INTEGER NOT NULL,"
    " privileges INTEGER NOT NULL,"
    " sums BLOB NOT NULL,"
    " data BLOB NOT NULL)",
    "INSERT INTO objects SELECT object_id, class, privileges, object_sums(data), data FROM objects_v4",
    // Object ids are never reused: the new table takes the old one's counter.
    "DELETE FROM sqlite_sequence WHERE name = 'objects'",
    "UPDATE sqlite_sequence SET name = 'objects' WHERE name = 'objects_v4'",
    "DROP TABLE objects_v4",
};

/* The references of the items stored before version 4: every object a plain object value names,
 * and, since a sealed value cannot be read, every object no plain value names for each note that
 * holds a sealed value (conservative: such a note keeps them until it is saved opened or without
 * sealed values). */
STATUS FillObjectRefs(Connection& sql)
{
    Statement get(sql, "SELECT note_id, value FROM items WHERE length(value) >= 8 AND substr(value, 1, 2) = ?1");
    static const unsigned char kObject[2] = {TYPE_OBJECT & 0xFF, TYPE_OBJECT >> 8};
    get.BindBlob(1, kObject, 2);
    std::vector<std::pair<long long, DWORD>> refs;
    while (get.Step()) {
        const unsigned char* value = static_cast<const unsigned char*>(get.Blob(1));
        refs.emplace_back(get.Int(0), DWORD(value[4] | value[5] << 8 | value[6] << 16 | (DWORD)value[7] << 24));
    }
    if (get.status())
        return get.status();
    for (const auto& [note, object] : refs) {
        Statement put(sql, "INSERT OR IGNORE INTO object_refs (note_id, object_id, named_id) "
                           "SELECT ?1, ?2, ?2 WHERE EXISTS (SELECT 1 FROM objects WHERE object_id = ?2)");
        if (STATUS status = put.Bind(1, note).Bind(2, object).Run())
            return status;
    }
    static const unsigned char kSealed[2] = {TYPE_SEALED & 0xFF, TYPE_SEALED >> 8};
    Statement sealed(sql, "INSERT OR IGNORE INTO object_refs (note_id, object_id, named_id) "
                          "SELECT n.note_id, o.object_id, o.object_id "
                          "FROM (SELECT DISTINCT note_id FROM items WHERE substr(value, 1, 2) = ?1) n, "
                          "(SELECT object_id FROM objects WHERE object_id NOT IN (SELECT object_id FROM object_refs)) o");
    return sealed.BindBlob(1, kSealed, 2).Run();
}

// Version 6: the count of write transactions lives in the database's own row. Every commit
// bumps it, and as a table of its own it was a page of its own in every commit; the row's
// modification stamps change in the same commits, so one page now takes both. The count a file
// kept in its table of old moves into the row; a file made before counts were kept starts from 0.
STATUS MoveCommitCount(Connection& sql)
{
    bool hasColumn, hasTable;
    {
        // Done with before the table changes: a table is not altered or dropped while a statement
        // reads the schema.
        Statement column(sql, "SELECT 1 FROM pragma_table_info('database_info') WHERE name = 'commits'");
        hasColumn = column.Step();
        if (!hasColumn && column.status())
            return column.status();
        Statement table(sql, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'commit_count'");
        hasTable = table.Step();
        if (!hasTable && table.status())
            return table.status();
    }
    if (!hasColumn)
        if (STATUS status = sql.Exec("ALTER TABLE database_info ADD COLUMN commits INTEGER NOT NULL DEFAULT 0"))
            return status;
    if (!hasTable)
        return NOERROR;
    if (STATUS status = sql.Exec("UPDATE database_info SET commits = coalesce((SELECT commits FROM commit_count), 0)"))
        return status;
    return sql.Exec("DROP TABLE commit_count");
}

// Version 7: note headers carry checksums. Every header row keeps the sum of its item rows'
// checksums (items_sum, checksum.h) and a checksum of all its columns with that sum, so that a
// damaged header, and an item row gone missing, give ERR_DB_DAMAGED as a damaged item does.
const char* const kSchemaVersion7[] = {
    "ALTER TABLE notes ADD COLUMN items_sum INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE notes ADD COLUMN checksum INTEGER NOT NULL DEFAULT 0",
};

// Version 9: the documents that carry reader items (item flag 0x0400, ITEM_READERS), found
// without a pass over every item: the lists a user with an enforced access list reads leave out
// those whose readers do not name the user.
const char* const kSchemaVersion9[] = {
    "CREATE INDEX IF NOT EXISTS items_readers ON items (note_id) WHERE (flags & 1024) != 0",
};

// Version 10: items keyed by one integer, the note id in its high 32 bits and the position in its
// low ones, in a rowid table. Saves append a note's items after the last note's: a table without
// rowids split its last leaf into three half-full pages at every few saves, where a rowid table
// only starts a new leaf, so each save wrote one or two more pages than it needed and compared
// two-column keys all the way down. note_id and position stay readable as columns computed from
// the key; only the key is stored, so the two cannot disagree. A row of a damaged file whose key
// cannot be one integer (no integer note id or position, or one out of range) is left behind:
// its note's header sum then tells that a row is missing, as a read of the row itself did.
const char* const kSchemaVersion10[] = {
    "DROP INDEX IF EXISTS items_titles",
    "DROP INDEX IF EXISTS items_readers",
    "ALTER TABLE items RENAME TO items_v9",
    "CREATE TABLE items ("
    " item_id INTEGER PRIMARY KEY,"      // note_id << 32 | position
    " name TEXT NOT NULL,"
    " flags INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " checksum INTEGER NOT NULL,"
    " value BLOB NOT NULL,"
    " note_id INTEGER AS (item_id >> 32),"
    " position INTEGER AS (item_id & 4294967295))",
    "INSERT OR IGNORE INTO items (item_id, name, flags, modified, checksum, value)"
    " SELECT note_id * 4294967296 + position, name, flags, modified, checksum, value FROM items_v9"
    " WHERE typeof(note_id) = 'integer' AND typeof(position) = 'integer'"
    " AND note_id BETWEEN 0 AND 2147483647 AND position BETWEEN 0 AND 4294967295"
    " ORDER BY note_id, position",
    "DROP TABLE items_v9",
    "CREATE INDEX items_titles ON items (note_id) WHERE name = '$TITLE' COLLATE NOCASE",
    "CREATE INDEX items_readers ON items (note_id) WHERE (flags & 1024) != 0",
};

// Version 11: beside each segment of a view's index, the order keys of its rows, so that a lookup
// finds the place of a key from the one segment it falls in without reading the segment's rows.
// An index kept before it has none: a lookup reads the segment's rows until the segment's rows
// next change or the index is built again.
const char* const kSchemaVersion11[] = {
    "CREATE TABLE IF NOT EXISTS coll_keys ("
    " view_id INTEGER NOT NULL,"
    " start BLOB NOT NULL,"
    " keys BLOB NOT NULL,"
    " PRIMARY KEY (view_id, start)) WITHOUT ROWID",
};

// Version 12: the order keys that left a segment's blocks and joined it since the blocks were
// written, kept beside the segment (a few dozen at most) until they are spliced into its blocks,
// so that an update writes a block once for many changes of its keys. An index kept before it
// has none: its blocks hold every key.
const char* const kSchemaVersion12[] = {
    "CREATE TABLE IF NOT EXISTS coll_key_changes ("
    " view_id INTEGER NOT NULL,"
    " start BLOB NOT NULL,"
    " gone BLOB NOT NULL,"
    " joined BLOB NOT NULL,"
    " PRIMARY KEY (view_id, start)) WITHOUT ROWID",
};

// Version 13: a note's universal id and its changed stamp are keys of one table, `note_keys`,
// led by a time in hundredths: the universal id's creation time (kind 0) or the changed stamp
// (kind 1). A new note's two keys are both of about now, so they go to the one last leaf of that
// table, where the unique universal-id index and the index on `changed` each took a last leaf of
// their own in every save. Triggers keep the keys with the rows (an update writes them only when
// they change), so every write of `notes`, a copy's included, keeps them; the universal id stays
// unique by the table's key, which holds it whole. The notes table is rebuilt only to drop its
// universal-id index (and the keys are made anew, should a file brought back from a later layout
// still hold them).
const char* const kSchemaVersion13[] = {
    "DROP TRIGGER IF EXISTS note_keys_added",
    "DROP TRIGGER IF EXISTS note_keys_unid",
    "DROP TRIGGER IF EXISTS note_keys_changed",
    "DROP TRIGGER IF EXISTS note_keys_removed",
    "DROP TABLE IF EXISTS note_keys",
    "ALTER TABLE notes RENAME TO notes_v12",  // its indexes go with it
    "CREATE TABLE notes ("
    " note_id INTEGER PRIMARY KEY,"
    " unid_file INTEGER NOT NULL,"
    " unid_note INTEGER NOT NULL,"
    " sequence INTEGER NOT NULL,"
    " sequence_time INTEGER NOT NULL,"
    " class INTEGER NOT NULL,"
    " privileges INTEGER NOT NULL DEFAULT 0,"
    " flags INTEGER NOT NULL DEFAULT 0,"
    " added INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " accessed INTEGER NOT NULL,"
    " changed INTEGER NOT NULL,"
    " parent_id INTEGER NOT NULL DEFAULT 0,"
    " deleted INTEGER NOT NULL DEFAULT 0,"
    " items_sum INTEGER NOT NULL DEFAULT 0,"
    " checksum INTEGER NOT NULL DEFAULT 0)",
    "INSERT INTO notes SELECT * FROM notes_v12",
    "DROP TABLE notes_v12",
    "CREATE INDEX notes_by_parent ON notes (parent_id) WHERE parent_id <> 0",
    "CREATE TABLE note_keys ("
    " at INTEGER NOT NULL,"              // the creation time's hundredths (kind 0), the changed stamp (1)
    " kind INTEGER NOT NULL,"
    " part INTEGER NOT NULL,"            // the universal id's random part (0), the note id (1)
    " rest INTEGER NOT NULL,"            // the universal id's note part (0), 0 (1)
    " note_id INTEGER NOT NULL,"
    " PRIMARY KEY (at, kind, part, rest)) WITHOUT ROWID",
    // A damaged file whose universal ids were no longer unique keeps the first of each.
    "INSERT OR IGNORE INTO note_keys SELECT " UNID_TIME("unid_note") ", 0, unid_file, unid_note, note_id FROM notes"
    " ORDER BY note_id",
    "INSERT OR IGNORE INTO note_keys SELECT changed, 1, note_id, 0, note_id FROM notes",
    "CREATE TRIGGER note_keys_added AFTER INSERT ON notes BEGIN"
    " INSERT INTO note_keys (at, kind, part, rest, note_id) VALUES"
    " (" UNID_TIME("new.unid_note") ", 0, new.unid_file, new.unid_note, new.note_id),"
    " (new.changed, 1, new.note_id, 0, new.note_id); END",
    "CREATE TRIGGER note_keys_unid AFTER UPDATE OF note_id, unid_file, unid_note ON notes"
    " WHEN old.note_id IS NOT new.note_id OR old.unid_file IS NOT new.unid_file OR old.unid_note IS NOT new.unid_note"
    " BEGIN DELETE FROM note_keys WHERE at = " UNID_TIME("old.unid_note") " AND kind = 0 AND part = old.unid_file"
    " AND rest = old.unid_note;"
    " INSERT INTO note_keys (at, kind, part, rest, note_id) VALUES"
    " (" UNID_TIME("new.unid_note") ", 0, new.unid_file, new.unid_note, new.note_id); END",
    "CREATE TRIGGER note_keys_changed AFTER UPDATE OF note_id, changed ON notes"
    " WHEN old.note_id IS NOT new.note_id OR old.changed IS NOT new.changed"
    " BEGIN DELETE FROM note_keys WHERE at = old.changed AND kind = 1 AND part = old.note_id AND rest = 0;"
    " INSERT INTO note_keys (at, kind, part, rest, note_id) VALUES (new.changed, 1, new.note_id, 0, new.note_id); END",
    "CREATE TRIGGER note_keys_removed AFTER DELETE ON notes BEGIN"
    " DELETE FROM note_keys WHERE at = " UNID_TIME("old.unid_note") " AND kind = 0 AND part = old.unid_file"
    " AND rest = old.unid_note;"
    " DELETE FROM note_keys WHERE at = old.changed AND kind = 1 AND part = old.note_id AND rest = 0; END",
};

// Version 14: the changed-stamp key is moved by the statement that writes the stamp (the note
// header's writer), not by a trigger: an update of a note then touches that key once, by its
// whole key, with nothing to look up. A key no longer follows a stamp changed behind the engine's
// back, so such a change stays in the row's checksum for a read of the changes to catch.
const char* const kSchemaVersion14[] = {
    "DROP TRIGGER IF EXISTS note_keys_changed",
};

/* The sums and checksums of the headers stored before version 7, from the item rows as they are
 * (an item row already damaged still fails its own checksum). */
STATUS FillNoteChecksums(Connection& sql)
{
    std::unordered_map<long long, uint32_t> sums;
    {
        Statement items(sql, "SELECT note_id, checksum FROM items ORDER BY note_id, position");
        while (items.Step()) {
            uint32_t& sum = sums[items.Int(0)];
            sum = ItemsSumAdd(sum, (uint32_t)items.Int(1));
        }
        if (items.status())
            return items.status();
    }
    std::vector<NoteRow> rows;
    {
        Statement notes(sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n");
        while (notes.Step()) {
            NoteRow row;
            (void)CheckNoteRow(notes, 0, &row);  // no checksum yet, so no verdict: only the columns read
            rows.push_back(row);
        }
        if (notes.status())
            return notes.status();
    }
    for (NoteRow& row : rows) {
        auto found = sums.find(row.id);
        row.itemsSum = found == sums.end() ? 0 : found->second;
        if (STATUS status = WriteNoteRow(sql, row, false, false))  // no key table yet, no stamp changed
            return status;
    }
    return NOERROR;
}

// Version 8: the indexes of views and folders, folder membership and the keys of views designed
// in another database. Files before it made these tables when a view first opened and gave them
// their later columns then; each such file is brought to the same tables here, once. The index
// rows can always be built again from the documents, so an index of an older layout is dropped
// (its view builds it again at its next open) rather than converted.
const char* const kCollectionTables[] = {
    // One row per view or folder whose index the file keeps: the design it was built from
    // (a signature of its stored items), the latest note and folder change stamps it took in,
    // and an id that changes with every full build.
    "CREATE TABLE IF NOT EXISTS coll_views ("
    " view_id INTEGER PRIMARY KEY,"
    " design INTEGER NOT NULL,"
    " notes_until INTEGER NOT NULL,"
    " folders_until INTEGER NOT NULL,"
    " build INTEGER NOT NULL)",
    // The document entries of each index in collection order (ord: the collation bytes, then
    // the note id and entry number), where each key ends, the sort values for lookups and
    // the summary items; found by note for updates.
    "CREATE TABLE IF NOT EXISTS coll_rows ("
    " view_id INTEGER NOT NULL,"
    " ord BLOB NOT NULL,"
    " note_id INTEGER NOT NULL,"
    " seq INTEGER NOT NULL,"
    " parent INTEGER NOT NULL,"
    " ends BLOB NOT NULL,"
    " vals BLOB NOT NULL,"
    " summary BLOB NOT NULL,"
    " PRIMARY KEY (view_id, ord)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS coll_rows_by_note ON coll_rows (view_id, note_id)",
    // Folder membership; a document taken out stays with member 0 so that the change is seen.
    "CREATE TABLE IF NOT EXISTS folder_docs ("
    " folder_id INTEGER NOT NULL,"
    " note_id INTEGER NOT NULL,"
    " member INTEGER NOT NULL,"
    " changed INTEGER NOT NULL,"
    " PRIMARY KEY (folder_id, note_id)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS folder_docs_by_changed ON folder_docs (folder_id, changed)",
    // The counts of each index, kept with its rows: how many rows and response rows it holds,
    // and its rows cut into segments along ord (where each starts, how many rows and
    // response rows it holds). figures: of the columns with totals, the count and exact sum
    // of the numbers of the rows below (here the whole view's; in coll_categories each
    // category's).
    "CREATE TABLE IF NOT EXISTS coll_counts ("
    " view_id INTEGER PRIMARY KEY,"
    " rows INTEGER NOT NULL,"
    " responses INTEGER NOT NULL,"
    " figures BLOB)",
    "CREATE TABLE IF NOT EXISTS coll_segments ("
    " view_id INTEGER NOT NULL,"
    " start BLOB NOT NULL,"
    " rows INTEGER NOT NULL,"
    " responses INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (view_id, start)) WITHOUT ROWID",
    // The rows and response rows under each category value of a categorized index, at every
    // level: prefix is the order key's bytes up to the end of that category, so the table
    // keeps the categories in collection order, each before those nested in it.
    "CREATE TABLE IF NOT EXISTS coll_categories ("
    " view_id INTEGER NOT NULL,"
    " prefix BLOB NOT NULL,"
    " level INTEGER NOT NULL,"
    " rows INTEGER NOT NULL,"
    " responses INTEGER NOT NULL DEFAULT 0,"
    " figures BLOB,"
    " PRIMARY KEY (view_id, prefix)) WITHOUT ROWID",
    // The indexes a file keeps of views whose design lives in another database: one key per design
    // note (that database's id and the note's universal id) for the rows above.
    "CREATE TABLE IF NOT EXISTS coll_foreign ("
    " view_id INTEGER PRIMARY KEY,"
    " design_db INTEGER NOT NULL,"
    " unid_file INTEGER NOT NULL,"
    " unid_note INTEGER NOT NULL,"
    " UNIQUE (design_db, unid_file, unid_note))",
};

/* True when the table has the column; a failed read of the schema in *status. */
bool HasColumn(Connection& sql, const char* table, const char* column, STATUS* status)
{
    Statement has(sql, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    has.Bind(1, table).Bind(2, column);
    bool there = has.Step();
    *status = has.status();
    return there;
}

STATUS MakeCollectionTables(Connection& sql)
{
    STATUS status = NOERROR;
    // Rows kept by note (before the order key) go with the indexes they belong to.
    if (HasColumn(sql, "coll_rows", "key", &status))
        for (const char* statement : {"DROP TABLE coll_rows", "DELETE FROM coll_views"})
            if ((status = sql.Exec(statement)))
                return status;
    if (status)
        return status;
    for (const char* statement : kCollectionTables)
        if ((status = sql.Exec(statement)))
            return status;
    // Counts from before the response counts: an index that has responses was made before they
    // were kept in the order they show in and is built again; the others count their rows again.
    for (const char* table : {"coll_segments", "coll_categories"}) {
        if (HasColumn(sql, table, "responses", &status))
            continue;
        if (status)
            return status;
        // The table names are the engine's own: nothing from outside goes into the statement.
        std::string add = std::string("ALTER TABLE ") + table + " ADD COLUMN responses INTEGER NOT NULL DEFAULT 0";
        for (const char* statement : {add.c_str(), "UPDATE coll_views SET design = 0 WHERE view_id IN "
                                                   "(SELECT view_id FROM coll_counts WHERE responses > 0)",
                                      "DELETE FROM coll_counts"})
            if ((status = sql.Exec(statement)))
                return status;
    }
    // Count tables from before the figures: their views with totals get them at their next open.
    for (const char* table : {"coll_counts", "coll_categories"}) {
        if (HasColumn(sql, table, "figures", &status))
            continue;
        if (status)
            return status;
        std::string add = std::string("ALTER TABLE ") + table + " ADD COLUMN figures BLOB";
        if ((status = sql.Exec(add.c_str())))
            return status;
    }
    return NOERROR;
}

// Version 15: beside each segment of a view's index, a sum of its rows' order keys (each key's
// 64-bit hash, added up), kept with its row count whenever rows leave or join it: a reader that
// assembles a segment's keys from their blocks knows them to be the segment's keys when they add
// up to it, without reading the rows. An index kept before it has none (NULL): its counts are
// made again from its rows at its next open.
// A file whose tables were made by this engine and set back to an earlier layout may hold the
// column already: it is added only where it is missing.
STATUS AddKeySums(Connection& sql)
{
    STATUS status = NOERROR;
    if (HasColumn(sql, "coll_segments", "keys_sum", &status) || status)
        return status;
    return sql.Exec("ALTER TABLE coll_segments ADD COLUMN keys_sum INTEGER");
}

// Version 16: each block of a segment's keys says where it stands among the segment's keys
// (first_rank) and carries the sum of the keys of all the segment's blocks as they were written
// with it (segment_sum) and of its own keys (block_sum), so that a lookup reads the one block its
// key falls in and knows it current from the segment's sum alone. The blocks of an earlier layout
// have none: their views' counts and blocks are made again from their rows at their next open
// (a view without counts is counted at its open). Columns already there (a file set back to an
// earlier layout) are kept.
STATUS AddBlockPlaces(Connection& sql)
{
    for (const char* column : {"first_rank", "segment_sum", "block_sum"}) {
        STATUS status = NOERROR;
        if (HasColumn(sql, "coll_keys", column, &status) || status) {
            if (status)
                return status;
            continue;
        }
        // The column names are the engine's own: nothing from outside goes into the statement.
        std::string add = std::string("ALTER TABLE coll_keys ADD COLUMN ") + column + " INTEGER";
        if ((status = sql.Exec(add.c_str())))
            return status;
    }
    return sql.Exec("DELETE FROM coll_counts");
}

struct Migration {
    const char* const* statements;
    size_t count;
    STATUS (*fill)(Connection& sql);  // run after the statements, or null
};

// Migration k brings a file from schema version k to k + 1.
const Migration kMigrations[] = {
    {kSchemaVersion1, sizeof kSchemaVersion1 / sizeof kSchemaVersion1[0], nullptr},
    {kSchemaVersion2, sizeof kSchemaVersion2 / sizeof kSchemaVersion2[0], nullptr},
    {kSchemaVersion3, sizeof kSchemaVersion3 / sizeof kSchemaVersion3[0], nullptr},
    {kSchemaVersion4, sizeof kSchemaVersion4 / sizeof kSchemaVersion4[0], FillObjectRefs},
    {kSchemaVersion5, sizeof kSchemaVersion5 / sizeof kSchemaVersion5[0], nullptr},
    {nullptr, 0, MoveCommitCount},
    {kSchemaVersion7, sizeof kSchemaVersion7 / sizeof kSchemaVersion7[0], FillNoteChecksums},
    {nullptr, 0, MakeCollectionTables},
    {kSchemaVersion9, sizeof kSchemaVersion9 / sizeof kSchemaVersion9[0], nullptr},
    {kSchemaVersion10, sizeof kSchemaVersion10 / sizeof kSchemaVersion10[0], nullptr},
    {kSchemaVersion11, sizeof kSchemaVersion11 / sizeof kSchemaVersion11[0], nullptr},
    {kSchemaVersion12, sizeof kSchemaVersion12 / sizeof kSchemaVersion12[0], nullptr},
    {kSchemaVersion13, sizeof kSchemaVersion13 / sizeof kSchemaVersion13[0], nullptr},
    {kSchemaVersion14, sizeof kSchemaVersion14 / sizeof kSchemaVersion14[0], nullptr},
    {nullptr, 0, AddKeySums},
    {nullptr, 0, AddBlockPlaces},
};

constexpr long long kSchemaVersion = sizeof kMigrations / sizeof kMigrations[0];

long long PragmaValue(Connection& sql, const char* pragma)
{
    Statement statement(sql, pragma);
    return statement.Step() ? statement.Int(0) : -1;
}

}  // namespace

STATUS MigrateSchema(Connection& sql, bool creating)
{
    long long application = PragmaValue(sql, "PRAGMA application_id");
    long long version = PragmaValue(sql, "PRAGMA user_version");
    if (application < 0 || version < 0)
        return sql.LastStatus();
    if (!creating && application != kApplicationId)
        return ERR_DB_NOT_DATABASE;
    if (version > kSchemaVersion)
        return ERR_DB_NEWER_VERSION;
    if (version == kSchemaVersion)
        return NOERROR;

    Transaction transaction(sql);
    if (transaction.status())
        return transaction.status();
    for (long long step = version; step < kSchemaVersion; ++step) {
        const Migration& migration = kMigrations[step];
        for (size_t i = 0; i < migration.count; ++i)
            if (STATUS status = sql.Exec(migration.statements[i]))
                return status;
        if (migration.fill)
            if (STATUS status = migration.fill(sql))
                return status;
    }
    // Pragmas take no bound parameters; both values are the engine's own constants.
    std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                          "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
    if (STATUS status = sql.Exec(pragmas.c_str()))
        return status;
    return transaction.Commit();
}

}  // namespace ipellum
