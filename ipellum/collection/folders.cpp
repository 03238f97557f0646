/*
 * folders.cpp: which documents a folder holds. Membership lives in folder_docs; a document taken
 * out keeps its row with member 0, and every change carries a stamp later than any before it in
 * that folder, so that the folder's index takes in exactly the changes since it was last updated.
 */
#include <strings.h>

#include <algorithm>
#include <set>

#include "checksum.h"
#include "folders.h"
#include "idtable.h"
#include "pccoll.h"
#include "pcdesign.h"
#include "pcidtab.h"
#include "pcnote.h"
#include "viewdesign.h"

namespace ipellum::collection {

namespace {

STATUS CheckFolder(Database& db, NOTEID folder)
{
    Design design;
    if (STATUS status = LoadDesign(db, folder, &design))
        return status;
    return design.folder ? NOERROR : ERR_FOLDER_NOT_FOLDER;
}

/* Whether the handle's user may change which documents the folder holds. A shared folder is what
 * every user sees through it, so its members change for an editor and up, as documents not one's
 * own do; a private folder is its owner's, who reads. */
STATUS MayChangeMembers(Database& db, NOTEID folder)
{
    if (!db.access.enforced)
        return NOERROR;
    Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
    get.Bind(1, folder);
    if (!get.Step())
        return get.status() ? get.status() : ERR_FOLDER_NOT_FOLDER;
    NoteRow header;
    if (STATUS damaged = CheckNoteRow(get, 0, &header))
        return damaged;
    WORD wanted = (header.noteClass & NOTE_CLASS_PRIVATE) ? ACL_LEVEL_READER : ACL_LEVEL_EDITOR;
    return db.access.level >= wanted ? NOERROR : ERR_ACL_CANNOT_CHANGE;
}

long long NextFolderStamp(Database& db, NOTEID folder)
{
    Statement latest(db.sql, "SELECT max(changed) FROM folder_docs WHERE folder_id = ?1");
    latest.Bind(1, folder);
    long long stamp = NowTicks();
    if (latest.Step() && !latest.IsNull(0) && latest.Int(0) >= stamp)
        stamp = latest.Int(0) + 1;
    return stamp;
}

STATUS Change(DBHANDLE handle, NOTEID folder, IDTABLEHANDLE table, bool add)
{
    std::vector<NOTEID> ids;
    if (table && !IdTableIds(table, ids))
        return ERR_IDTABLE_INVALID_HANDLE;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        if (STATUS status = CheckFolder(db, folder))
            return status;
        if (STATUS status = MayChangeMembers(db, folder))
            return status;
        long long stamp = NextFolderStamp(db, folder);
        if (!table && !db.access.enforced) {
            Statement clear(db.sql, "UPDATE folder_docs SET member = 0, changed = ?2 WHERE folder_id = ?1 AND member = 1");
            if (STATUS status = clear.Bind(1, folder).Bind(2, stamp).Run())
                return status;
            return transaction.Commit();
        }
        if (!table) {
            // Emptied one member at a time, so that the members the user may not see stay.
            Statement members(db.sql, "SELECT note_id FROM folder_docs WHERE folder_id = ?1 AND member = 1 ORDER BY note_id");
            members.Bind(1, folder);
            while (members.Step())
                ids.push_back((NOTEID)members.Int(0));
            if (members.status())
                return members.status();
        }
        // The documents the user may not see are passed over, both ways: a folder is emptied of
        // what the user sees through it, and the id of a hidden document neither files it nor
        // takes it out.
        if (db.access.enforced && !ids.empty()) {
            std::set<long long> hidden;
            bool none = false;
            auto [low, high] = std::minmax_element(ids.begin(), ids.end());
            if (STATUS status = HiddenDocuments(db, *low, *high, hidden, &none))
                return status;
            std::erase_if(ids, [&](NOTEID id) { return none || hidden.count(id); });
        }
        for (NOTEID id : ids) {
            if (add) {
                // Only documents of this database join; other ids are passed over, but only after
                // their header is checked, so that a damaged class or deleted mark fails the add
                // rather than leave the document out unseen.
                Statement live(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
                live.Bind(1, id);
                if (!live.Step()) {
                    if (live.status())
                        return live.status();
                    continue;
                }
                NoteRow header;
                if (STATUS damaged = CheckNoteRow(live, 0, &header))
                    return damaged;
                if (header.deleted || header.noteClass != NOTE_CLASS_DOCUMENT)
                    continue;
            }
            Statement put(db.sql, "INSERT INTO folder_docs (folder_id, note_id, member, changed) VALUES (?1, ?2, ?3, ?4) "
                                  "ON CONFLICT (folder_id, note_id) DO UPDATE SET member = excluded.member, "
                                  "changed = excluded.changed WHERE member <> excluded.member");
            if (STATUS status = put.Bind(1, folder).Bind(2, id).Bind(3, add ? 1 : 0).Bind(4, stamp).Run())
                return status;
        }
        return transaction.Commit();
    });
}

}  // namespace

STATUS FoldersHolding(DBHANDLE handle, NOTEID document, std::vector<NOTEID>* folders)
{
    folders->clear();
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        // One statement: it reads one snapshot without a transaction of its own.
        // A damaged member row fails the list rather than leave a folder out unseen.
        Statement get(db.sql, "SELECT " FOLDER_MEMBER_SOUND ", f.folder_id FROM folder_docs f "
                              "WHERE f.note_id = ?1 AND f.member <> 0 ORDER BY f.folder_id");
        get.Bind(1, document);
        while (get.Step()) {
            if (!get.Int(0))
                return ERR_DB_DAMAGED;
            folders->push_back((NOTEID)get.Int(1));
        }
        return get.status();
    });
}

}  // namespace ipellum::collection

using namespace ipellum;
using namespace ipellum::collection;

STATUS PcFolderAddDocs(DBHANDLE db, DWORD, NOTEID folderid, IDTABLEHANDLE table, DWORD)
{
    if (!table)
        return ERR_COLL_NULL_ARGUMENT;
    return Change(db, folderid, table, true);
}

STATUS PcFolderRemoveDocs(DBHANDLE db, DWORD, NOTEID folderid, IDTABLEHANDLE table, DWORD)
{
    if (!table)
        return ERR_COLL_NULL_ARGUMENT;
    return Change(db, folderid, table, false);
}

STATUS PcFolderRemoveAll(DBHANDLE db, DWORD, NOTEID folderid, DWORD)
{
    return Change(db, folderid, NULLHANDLE, false);
}

STATUS PcFolderDocs(DBHANDLE handle, NOTEID folderid, IDTABLEHANDLE* rettable)
{
    if (!rettable)
        return ERR_COLL_NULL_ARGUMENT;
    *rettable = NULLHANDLE;
    return WithDatabase(handle, [&](Database& db) -> STATUS {
        Transaction transaction(db.sql);
        if (transaction.status())
            return transaction.status();
        if (STATUS status = CheckFolder(db, folderid))
            return status;
        std::vector<NOTEID> ids;
        // Each member row is checked, and each member's header before its deleted mark passes it
        // over; a member whose note the file no longer holds is passed over.
        Statement get(db.sql, "SELECT " FOLDER_MEMBER_SOUND ", " NOTE_ROW_COLUMNS " FROM folder_docs f "
                              "LEFT JOIN notes n ON n.note_id = f.note_id WHERE f.folder_id = ?1 AND f.member <> 0 "
                              "ORDER BY f.note_id");
        get.Bind(1, folderid);
        while (get.Step()) {
            if (!get.Int(0))
                return ERR_DB_DAMAGED;
            if (get.IsNull(1))
                continue;
            NoteRow header;
            if (STATUS damaged = CheckNoteRow(get, 1, &header))
                return damaged;
            if (!header.deleted)
                ids.push_back((NOTEID)header.id);
        }
        if (get.status())
            return get.status();
        // The members the handle's user may not see are left out (members are documents).
        if (db.access.enforced && !ids.empty()) {
            std::set<long long> hidden;
            bool none = false;
            if (STATUS status = HiddenDocuments(db, ids.front(), ids.back(), hidden, &none))
                return status;
            std::erase_if(ids, [&](NOTEID id) { return none || hidden.count(id); });
        }
        if (STATUS status = transaction.Commit())
            return status;
        return NewIdTable(ids, rettable);
    });
}
