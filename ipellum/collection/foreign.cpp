/*
 * foreign.cpp: views whose design lives in one database and whose documents live in another.
 * The index of such a view is kept in the file of its documents, where every update finds the
 * changes it must take in, under a key of that file that no note of it can have; while the index
 * is brought up to date, its design is read from the design's own database.
 */
#include "checksum.h"
#include "foreign.h"
#include "pccoll.h"

namespace ipellum::collection {

namespace {

/* Keys of views kept for another database: above every note id a file can give (bit 31 is the
 * mark of categories in collections, never part of a note's id). */
constexpr long long kFirstKey = 0x80000004ll;

struct Source {
    DBHANDLE views = NULLHANDLE;
    NOTEID view = 0;
    NOTEID key = 0;
};

thread_local const Source* current = nullptr;

}  // namespace

STATUS ForeignKey(Database& entries, Database& views, NOTEID view, NOTEID* key)
{
    *key = 0;
    // The design is the view's wherever its database is: its database's id and the view's
    // universal id name it.
    long long database = 0, unidFile = 0, unidNote = 0;
    {
        Statement id(views.sql, "SELECT created FROM database_info WHERE id = 1");
        if (!id.Step())
            return id.status() ? id.status() : ERR_DB_DAMAGED;
        database = id.Int(0);
        // The header checked, so that a damaged universal id cannot file the index under another key.
        Statement note(views.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
        note.Bind(1, (long long)view);
        if (!note.Step())
            return note.status() ? note.status() : ERR_COLL_NOT_VIEW;
        NoteRow header;
        if (STATUS damaged = CheckNoteRow(note, 0, &header))
            return damaged;
        if (header.deleted)
            return ERR_COLL_NOT_VIEW;
        unidFile = header.unidFile;
        unidNote = header.unidNote;
    }
    Transaction transaction(entries.sql, false);
    if (transaction.status())
        return transaction.status();
    Statement find(entries.sql, "SELECT view_id FROM coll_foreign WHERE design_db = ?1 AND unid_file = ?2 "
                                "AND unid_note = ?3");
    find.Bind(1, database).Bind(2, unidFile).Bind(3, unidNote);
    if (find.Step()) {
        *key = (NOTEID)find.Int(0);
        return NOERROR;
    }
    if (find.status())
        return find.status();
    long long next = kFirstKey;
    {
        Statement last(entries.sql, "SELECT max(view_id) FROM coll_foreign");
        if (last.Step() && last.Int(0) >= kFirstKey)
            next = last.Int(0) + 4;
        if (last.status())
            return last.status();
    }
    if (next > 0xFFFFFFFCll)
        return ERR_COLL_TOO_MANY;
    Statement put(entries.sql, "INSERT INTO coll_foreign (view_id, design_db, unid_file, unid_note) "
                               "VALUES (?1, ?2, ?3, ?4)");
    if (STATUS status = put.Bind(1, next).Bind(2, database).Bind(3, unidFile).Bind(4, unidNote).Run())
        return status;
    if (STATUS status = transaction.Commit())
        return status;
    *key = (NOTEID)next;
    return NOERROR;
}

DesignFrom::DesignFrom(DBHANDLE views, NOTEID view, NOTEID key)
    : saved(current)
{
    if (views == NULLHANDLE)
        return;
    own = new Source{views, view, key};
    current = static_cast<const Source*>(own);
}

DesignFrom::~DesignFrom()
{
    current = static_cast<const Source*>(saved);
    delete static_cast<const Source*>(own);
}

bool DesignSource(NOTEID key, Database** views, NOTEID* view)
{
    if (!current || current->key != key)
        return false;
    *views = FindDatabase(current->views);
    *view = current->view;
    return true;
}

}  // namespace ipellum::collection
