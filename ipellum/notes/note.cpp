/*
 * note.cpp: notes: open into memory, create, update, delete (leaving a deletion stub), duplicate,
 * copy between databases, header members and lookups. Items are item.cpp's; its rule: an update
 * writes the whole note in one transaction, so a note is never stored half.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "checksum.h"
#include "handles.h"
#include "idtable.h"
#include "invariants.h"
#include "item.h"
#include "note.h"
#include "notedelete.h"
#include "notehooks.h"
#include "shortlist.h"
#include "noteobjects.h"
#include "noteread.h"
#include "objects.h"
#include "pcident.h"
#include "pcidtab.h"
#include "pcmail.h"
#include "pcmem.h"
#include "settings.h"

namespace ipellum {

namespace {

HandleTable<Note>& Notes()
{
    static HandleTable<Note>* table = new HandleTable<Note>;
    return *table;
}

/* Counts every change of the note table that could make a remembered look-up wrong: a note added
 * or removed, or one given another file. Changed under the table's lock only. */
std::atomic<unsigned long long> notesChanged{1};

/* The last note this thread found free to lock, so that the next call on it (a read makes a
 * hundred or so) need not take the table's lock: good while nothing in the table has changed.
 * It holds a reference to the note's lock, so that a lock tried after the note went is still
 * there to try (and the change count, checked again once it is held, turns the answer down). */
struct LastNote {
    NOTEHANDLE handle = NULLHANDLE;
    unsigned long long changed = 0;
    Note* note = nullptr;
    std::shared_ptr<FileLock> lock;
    // The main thread's copy goes before the program's static objects do, and a session among
    // them still closes its notes through here at exit: left empty, the next call finds no last
    // note (and takes its reference afresh) instead of releasing this one's a second time.
    ~LastNote()
    {
        lock.reset();
        handle = NULLHANDLE;
        note = nullptr;
    }
};
thread_local LastNote lastNote;

void TableChanged()
{
    notesChanged.fetch_add(1, std::memory_order_release);
}

/* Notes().Add and Remove, under the table's lock. */
NOTEHANDLE AddNote(std::unique_ptr<Note> note)
{
    TableChanged();
    return Notes().Add(std::move(note));
}
std::unique_ptr<Note> RemoveNote(NOTEHANDLE handle)
{
    TableChanged();
    return Notes().Remove(handle);
}

/* The lock shared by notes that have none of a file (never freed). */
const std::shared_ptr<FileLock>& OrphanLock()
{
    static auto* orphans = new std::shared_ptr<FileLock>(std::make_shared<FileLock>());
    return *orphans;
}

/* The lock of the file a note belongs to, as the table says now; null for an unknown note. */
std::shared_ptr<FileLock> NoteFileLock(NOTEHANDLE handle)
{
    if (!handle)
        return nullptr;
    TableLock table(NotesMutex());
    Note* note = Notes().Find(handle);
    if (!note)
        return nullptr;
    return note->fileLock ? note->fileLock : OrphanLock();
}

/* Whether the note's lock is still `lock`, without taking a reference to it. */
bool NoteStillUnder(NOTEHANDLE handle, const std::shared_ptr<FileLock>& lock)
{
    TableLock table(NotesMutex());
    Note* note = handle ? Notes().Find(handle) : nullptr;
    if (!note)
        return !lock;
    return (note->fileLock ? note->fileLock : OrphanLock()) == lock;
}

/* A note changes database only under the locks of both files: once its file's lock is held and
 * the table still names that file, the note stays there until the lock is released. */
template <class Second>
StorageLock LockNoteWith(NOTEHANDLE handle, Second second)
{
    for (;;) {
        std::shared_ptr<FileLock> first = NoteFileLock(handle), other = second();
        StorageLock lock(first, other);
        if (NoteStillUnder(handle, first) && second() == other)
            return lock;
    }
}

/* The stored header of the note of a universal id, checked: ERR_NOTE_NOT_FOUND when the file has
 * none, ERR_DB_DAMAGED when its row fails its checksum. */
STATUS FindByUnid(Database& db, long long file, long long unidNote, NoteRow* row)
{
    Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM " NOTE_OF_UNID);
    if (!get.Bind(1, file).Bind(2, unidNote).Step())
        return get.status() ? get.status() : ERR_NOTE_NOT_FOUND;
    return CheckNoteRow(get, 0, row);
}

/* The parent's note id named by a "$REF" item (its first universal id), 0 when there is none in
 * this file; ERR_DB_DAMAGED when the parent's header fails its checksum. */
STATUS ParentOf(Database& db, const Note& note, NOTEID* parent)
{
    *parent = 0;
    for (const auto& item : note.items) {
        if (item->name.size() != 4 || item->valueLength < 4 + 16 || strcasecmp(item->name.c_str(), "$REF") != 0)
            continue;
        const unsigned char* value = LockValue(*item);
        const void* cursor = value;
        WORD type = 0, count = 0;
        UNID unid{};
        PcOdsRead(&cursor, ODS_WORD, &type, 1);
        PcOdsRead(&cursor, ODS_WORD, &count, 1);
        if (type == TYPE_NOTEREF_LIST && count > 0)
            PcOdsRead(&cursor, ODS_UNID, &unid, 1);
        UnlockValue(*item);
        if (type != TYPE_NOTEREF_LIST || count == 0)
            return NOERROR;
        // A deleted parent still counts: its response stays an orphan whether or not it is saved
        // again after the deletion.
        NoteRow row;
        STATUS status = FindByUnid(db, PackTimedate(unid.file), PackTimedate(unid.note), &row);
        if (status == ERR_NOTE_NOT_FOUND)
            return NOERROR;
        if (!status)
            *parent = (NOTEID)row.id;
        return status;
    }
    return NOERROR;
}

/* Whether a note in memory names the object: a plain object value of one of its items, or, while
 * it holds a sealed value, an object of a sealed value. */
bool Holds(const Note& note, DWORD id)
{
    bool sealed = false;
    for (const auto& item : note.items) {
        const unsigned char* value = LockValue(*item);
        DWORD object = 0;
        bool names = ObjectOfValue(value, item->valueLength, &object) && object == id;
        sealed = sealed || IsSealedValue(value, item->valueLength);
        UnlockValue(*item);
        if (names)
            return true;
    }
    return sealed && std::any_of(note.sealedObjects.begin(), note.sealedObjects.end(),
                                 [&](const auto& entry) { return entry.second == id; });
}

/* Frees each of the objects that no stored note references and no open note of the file names;
 * an open note that names one takes it over, to free it when it is closed unsaved or saved
 * without it. Inside the caller's transaction, so a change that does not commit frees nothing. */
STATUS ReleaseObjects(Database& db, const std::set<DWORD>& objects)
{
    for (DWORD id : objects) {
        Statement referenced(db.sql, "SELECT 1 FROM object_refs WHERE object_id = ?1 LIMIT 1");
        if (referenced.Bind(1, id).Step())
            continue;
        if (referenced.status())
            return referenced.status();
        bool held = false;
        // Open notes of other files are only looked at (which file they belong to); those of this
        // file are under its lock, which the caller holds.
        TableLock table(NotesMutex());
        Notes().ForEach([&](NOTEHANDLE, Note& note) {
            const Database* of = FindDatabase(note.db);
            if (of && of->file == db.file && Holds(note, id)) {
                note.objects.insert(id);
                held = true;
            }
        });
        if (held)
            continue;
        Statement remove(db.sql, "DELETE FROM objects WHERE object_id = ?1");
        if (STATUS status = remove.Bind(1, id).Run())
            return status;
    }
    return NOERROR;
}

/* The objects the stored version of a note references. */
STATUS StoredObjects(Database& db, NOTEID id, std::set<DWORD>& objects)
{
    Statement get(db.sql, "SELECT object_id FROM object_refs WHERE note_id = ?1");
    get.Bind(1, id);
    while (get.Step())
        objects.insert((DWORD)get.Int(0));
    return get.status();
}

/* The objects the stored version of a note references, each with the id its value names. */
STATUS StoredReferences(Database& db, NOTEID id, std::map<DWORD, DWORD>* refs)
{
    Statement get(db.sql, "SELECT object_id, named_id FROM object_refs WHERE note_id = ?1");
    get.Bind(1, id);
    while (get.Step())
        refs->emplace((DWORD)get.Int(0), (DWORD)get.Int(1));
    return get.status();
}

/* Deletes the stored items of a note and its references, and frees the objects only it named. */
STATUS DropStoredItems(Database& db, NOTEID id)
{
    std::set<DWORD> objects;
    if (STATUS status = StoredObjects(db, id, objects))
        return status;
    Statement items(db.sql, "DELETE FROM items WHERE " ITEMS_OF_NOTE("?1"));
    if (STATUS status = items.Bind(1, id).Run())
        return status;
    Statement refs(db.sql, "DELETE FROM object_refs WHERE note_id = ?1");
    if (STATUS status = refs.Bind(1, id).Run())
        return status;
    return ReleaseObjects(db, objects);
}

struct StoredItem {
    std::string name;
    long long flags;
    long long modified;
    std::vector<unsigned char> value;
};

constexpr size_t kItemsOnStack = 32;

/* A stored item as a save compares with it, where its bytes lie (the image, or a StoredItem). */
struct OldItem {
    std::string_view name;
    long long flags;
    long long modified;
    const unsigned char* value;
    size_t length;
};

/* Whether the item has the stored one's flags and value (its name being the same). */
bool SameContent(const OldItem& stored, const Item& item, const unsigned char* value, DWORD length)
{
    return stored.flags == item.flags && stored.length == length &&
           (length == 0 || std::memcmp(stored.value, value, length) == 0);
}

/* The stored version of each item of a note being saved: the stored item of the same name and
 * occurrence (the second "X" is the stored second "X"), wherever either stands. A removal moves
 * the items after it up a place, and a replace removes the item and appends the new one, so an
 * item that did not change may stand where another one was stored; it keeps its time all the
 * same. Asked from the first place where the names differ, for every place from there on (the
 * places before agree name by name, so their occurrences do too). Names count as the rows hold
 * them, byte for byte: one whose case changed is a changed item. */
class Counterparts {
public:
    Counterparts(const Note& note, const ShortList<OldItem, kItemsOnStack>& old) : note_(note), old_(old) {}
    // Whether the places are looked up: a place whose names differ came before.
    bool Looking() const { return indexed_; }
    const OldItem* Find(size_t position)
    {
        const std::string_view name = note_.items[position]->name;
        if (!indexed_) {
            indexed_ = true;
            from_ = position;
            // A note of a few items is scanned: counting costs less than the maps would.
            scanned_ = old_.size() <= kItemsOnStack && note_.items.size() <= kItemsOnStack;
            if (!scanned_) {
                for (size_t i = 0; i < old_.size(); ++i)
                    stored_[old_[i].name].push_back(i);
                for (size_t i = 0; i < position; ++i)
                    ++seen_[note_.items[i]->name];
            }
        }
        ENGINE_ASSERT(position == from_);  // asked in place order, each place once
        ++from_;
        if (scanned_) {
            size_t occurrence = 0;
            for (size_t i = 0; i < position; ++i)
                occurrence += note_.items[i]->name == name;
            for (size_t i = 0; i < old_.size(); ++i)
                if (old_[i].name == name && occurrence-- == 0)
                    return &old_[i];
            return nullptr;
        }
        const size_t occurrence = seen_[name]++;
        auto found = stored_.find(name);
        if (found == stored_.end() || occurrence >= found->second.size())
            return nullptr;
        return &old_[found->second[occurrence]];
    }

private:
    const Note& note_;
    const ShortList<OldItem, kItemsOnStack>& old_;
    bool indexed_ = false, scanned_ = false;
    size_t from_ = 0;  // the next place to be asked
    std::unordered_map<std::string_view, std::vector<size_t>> stored_;  // name -> stored places
    std::unordered_map<std::string_view, size_t> seen_;                 // name -> items of it so far
};

enum class StoreMode {
    Update,  // a new version of the note: the sequence counts up, modified is now
    Copy,    // the note as it is elsewhere: sequence and times kept, matched by universal id
};

STATUS StoreNoteRows(Database& db, Note& note, StoreMode mode, bool durable, bool force);

/* Whether the stored note's items of a names kind (ITEM_READERS, ITEM_READWRITERS) name the
 * handle's user; `any` tells whether it has such items at all. */
STATUS StoredNamesUser(Database& db, NOTEID id, WORD kind, bool* any, bool* named)
{
    *any = *named = false;
    Statement get(db.sql, "SELECT value FROM items WHERE " ITEMS_OF_NOTE("?1") " AND (flags & ?2) != 0");
    get.Bind(1, id).Bind(2, kind);  // one note's rows: the clustered key finds them
    while (get.Step()) {
        *any = true;
        if (!*named && db.access.Named((const BYTE*)get.Blob(0), (DWORD)get.Size(0)))
            *named = true;
    }
    return get.status();
}

/* Whether the handle's user may read the stored document: below reader (unless it is public and
 * the entry reads public documents) ERR_ACL_CANNOT_READ, one whose reader items leave the user out
 * ERR_NOTE_NOT_FOUND, as opening it answers. */
STATUS MayReadStored(Database& db, NOTEID id)
{
    if (!db.access.enforced)
        return NOERROR;
    if (!db.access.MayReadDocuments()) {
        if (!db.access.MayReadPublic())
            return ERR_ACL_CANNOT_READ;
        std::set<long long> publics;
        if (STATUS status = PublicDocuments(db, id, id, publics))
            return status;
        if (publics.empty())
            return ERR_ACL_CANNOT_READ;
    }
    bool any = false, named = false;
    if (STATUS status = StoredNamesUser(db, id, ITEM_READERS, &any, &named))
        return status;
    return any && !named ? ERR_NOTE_NOT_FOUND : NOERROR;
}

/* Whether the note in memory is marked public. */
bool IsPublic(const Note& note)
{
    for (const auto& item : note.items) {
        if (strcasecmp(item->name.c_str(), PublicAccessItem) != 0)
            continue;
        bool marked = IsPublicValue(LockValue(*item), item->valueLength);
        UnlockValue(*item);
        if (marked)
            return true;
    }
    return false;
}

/* Whether a design note of that class (script code in it or not) may be written or deleted by the
 * handle's user. */
STATUS MayChangeDesign(const Access& access, WORD noteclass, bool script)
{
    WORD base = noteclass & (WORD)~(NOTE_CLASS_DEFAULT | NOTE_CLASS_PRIVATE);
    if (base == NOTE_CLASS_ACL)
        return access.MayManage() ? NOERROR : ERR_ACL_CANNOT_MANAGE;
    if (access.level >= ACL_LEVEL_DESIGNER)
        return NOERROR;
    if (script && !(access.flags & ACL_FLAG_CREATE_SCRIPT))
        return ERR_ACL_CANNOT_SCRIPT;
    bool personal = (noteclass & NOTE_CLASS_PRIVATE) != 0;
    if (personal && base == NOTE_CLASS_FILTER)
        return access.level >= ACL_LEVEL_READER && (access.flags & ACL_FLAG_CREATE_PRIVATE_AGENTS)
                   ? NOERROR
                   : ERR_ACL_CANNOT_AGENT;
    if (personal && base == NOTE_CLASS_VIEW)
        return access.level >= ACL_LEVEL_READER && (access.flags & ACL_FLAG_CREATE_PRIVATE_FOLDERS)
                   ? NOERROR
                   : ERR_ACL_CANNOT_FOLDER;
    if (base == NOTE_CLASS_VIEW)
        return access.level >= ACL_LEVEL_EDITOR && (access.flags & ACL_FLAG_CREATE_SHARED_FOLDERS) ? NOERROR
                                                                                                   : ERR_ACL_CANNOT_SHARED;
    return ERR_ACL_CANNOT_DESIGN;
}

/* Whether an item of that name holds script code (source or object code of an agent, a button or
 * an action). */
bool IsScriptItem(const std::string& name)
{
    auto starts = [&](const char* prefix) { return SameName(name.substr(0, std::strlen(prefix)), prefix); };
    return starts("$SCRIPTOBJ") || starts("$AssistAction_Ex") || starts("$Script");
}

/* Whether the note holds script code. */
bool HoldsScript(const Note& note)
{
    return std::any_of(note.items.begin(), note.items.end(), [](const auto& item) { return IsScriptItem(item->name); });
}

/* Whether the stored note holds script code. */
STATUS StoredHoldsScript(Database& db, NOTEID id, bool* script)
{
    *script = false;
    Statement get(db.sql, "SELECT name FROM items WHERE note_id = ?1");
    get.Bind(1, id);
    while (!*script && get.Step())
        *script = IsScriptItem(get.Text(0));
    return get.status();
}

/* Whether the handle's user may change the stored document: one it may read (its reader items,
 * and below reader its being public, hold for every level), as an editor or above, an author whom
 * its author items name, or, when `writesPublic`, a user of the write-public flag while the stored
 * version is public. A document the user may not read is refused as a change too: a save that
 * names it by identity would otherwise replace what the user never saw. */
STATUS MayChangeStoredDocument(Database& db, NOTEID stored, bool writesPublic)
{
    const Access& access = db.access;
    if (!access.enforced)
        return NOERROR;
    STATUS readable = MayReadStored(db, stored);
    if (readable == ERR_ACL_CANNOT_READ || readable == ERR_NOTE_NOT_FOUND)
        return ERR_ACL_CANNOT_CHANGE;
    if (readable)
        return readable;
    if (access.level >= ACL_LEVEL_EDITOR)
        return NOERROR;
    if (access.level == ACL_LEVEL_AUTHOR) {
        bool any = false, named = false;
        if (STATUS status = StoredNamesUser(db, stored, ITEM_READWRITERS, &any, &named))
            return status;
        if (named)
            return NOERROR;
    }
    if (writesPublic) {
        std::set<long long> publics;
        if (STATUS status = PublicDocuments(db, stored, stored, publics))
            return status;
        if (!publics.empty())
            return NOERROR;
    }
    return ERR_ACL_CANNOT_CHANGE;
}

/* Whether the handle's user may write the note as it stands. The version it replaces is found as
 * the save finds it: by note id for an update of a stored note, else by universal id (a new note
 * given a stored one's identity, a copy, a replicated version), and a save that replaces one is
 * judged as a change of it, by the stored version's class, readers and authors: a document as
 * MayChangeStoredDocument, a design note by MayChangeDesign with its stored script items. The new
 * version is judged too: design by MayChangeDesign; a document that replaces nothing is a creation
 * (a depositor, an author or above, unless the entry forbids creating; a reader may not). */
STATUS MayWrite(Database& db, const Note& note, StoreMode mode)
{
    const Access& access = db.access;
    if (!access.enforced)
        return NOERROR;
    NoteRow row;
    STATUS found = ERR_NOTE_NOT_FOUND;
    if (mode == StoreMode::Update && note.id) {
        Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
        found = get.Bind(1, note.id).Step() ? CheckNoteRow(get, 0, &row)
                                            : (get.status() ? get.status() : ERR_NOTE_NOT_FOUND);
    } else if (!note.unidUnseen) {
        found = FindByUnid(db, PackTimedate(note.oid.file), PackTimedate(note.oid.note), &row);
    }
    if (found && found != ERR_NOTE_NOT_FOUND)
        return found;
    NOTEID stored = !found && !row.deleted ? (NOTEID)row.id : 0;
    bool design = (note.noteClass & (WORD)~NOTE_CLASS_DEFAULT) != NOTE_CLASS_DOCUMENT;
    // The write-public flag creates and changes public documents only, and keeps them public.
    bool writesPublic = !design && access.MayWritePublic() && IsPublic(note);
    if (stored) {
        STATUS change;
        if ((WORD)row.noteClass == NOTE_CLASS_DOCUMENT) {
            change = MayChangeStoredDocument(db, stored, writesPublic);
        } else {
            bool script = false;
            change = StoredHoldsScript(db, stored, &script);
            if (!change)
                change = MayChangeDesign(access, (WORD)row.noteClass, script);
        }
        if (change)
            return change;
    }
    if (design)
        return MayChangeDesign(access, note.noteClass, HoldsScript(note));
    if (stored)
        return NOERROR;
    return (access.level == ACL_LEVEL_DEPOSITOR || access.level >= ACL_LEVEL_AUTHOR || writesPublic) &&
                   !(access.flags & ACL_FLAG_NOCREATE_DOCUMENTS)
               ? NOERROR
               : ERR_ACL_CANNOT_CREATE;
}

/* Whether an update of the note goes by the image of the stored version it was read as: the
 * image is there, of the note's database and id, and of the stamp the handle's conflict check
 * compares with (so no save of this handle came since). A forced update reads what is stored. */
bool TrustsImage(const Note& note, StoreMode mode, bool force)
{
    const StoredImage& image = note.image;
    return mode == StoreMode::Update && !force && note.id && image.held && image.db == note.db &&
           image.row.id == note.id && note.baseId == note.id && image.row.changed == note.baseChanged;
}

/* What a failed update that went by the image tells: the stored note gone, deleted or changed by
 * another save since the handle read it (its header's update found no row of the stamp read) is
 * told as the save that reads it again would; any other failure stays as it is. */
STATUS FailureAgainstStored(Database& db, const Note& note, STATUS status)
{
    Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
    if (!get.Bind(1, note.id).Step())
        return get.status() ? status : ERR_NOTE_NOT_FOUND;
    NoteRow row;
    if (STATUS damaged = CheckNoteRow(get, 0, &row))
        return damaged;
    if (row.deleted)
        return ERR_NOTE_DELETED;
    return row.changed != note.baseChanged ? ERR_NOTE_CONFLICT : status;
}

/* Writes the note with all its items in one transaction and brings its header up to date; when
 * the transaction fails, the note in memory stays as it was. An update of a stored note that
 * someone else changed since this handle read it fails with ERR_NOTE_CONFLICT unless forced. */
STATUS StoreNote(Database& db, Note& note, StoreMode mode, bool durable, bool force = false)
{
    Note header;
    header.id = note.id;
    header.oid = note.oid;
    header.added = note.added;
    header.modified = note.modified;
    header.parent = note.parent;
    if (STATUS status = MayWrite(db, note, mode))
        return status;
    ShortList<long long, kItemsOnStack> itemTimes;
    itemTimes.Resize(note.items.size());
    for (size_t i = 0; i < note.items.size(); ++i)
        itemTimes[i] = note.items[i]->modified;
    // A new version must be stamped later than the last one: a save within its hundredth lets the
    // clock pass it first, before taking the write lock.
    if (mode == StoreMode::Update && note.id)
        WaitForClockPast(note.modified);
    bool trusted = TrustsImage(note, mode, force);
    STATUS status = StoreNoteRows(db, note, mode, durable, force);
    if (status) {
        note.id = header.id;
        note.oid = header.oid;
        note.added = header.added;
        note.modified = header.modified;
        note.parent = header.parent;
        for (size_t i = 0; i < note.items.size(); ++i)
            note.items[i]->modified = itemTimes[i];
        if (trusted)
            status = FailureAgainstStored(db, note, status);
    }
    return status;
}

/* The next note id of this file, taken (ids are never reused). */
STATUS TakeNoteId(Database& db, NOTEID* id)
{
    long long taken = 0;
    // A run of saves on one connection reads the row once: each commit tells the next the id.
    if (!db.sql.KnownNextNoteId(&taken)) {
        Statement next(db.sql, "SELECT next_note_id FROM database_info");
        if (!next.Step())
            return next.status() ? next.status() : ERR_DB_DAMAGED;
        taken = next.Int(0);
    }
    // Within a transaction that counts itself the commit writes the row anyway.
    if (db.sql.DeferNoteId(&taken, 4)) {
        *id = (NOTEID)taken;
        return NOERROR;
    }
    *id = (NOTEID)taken;
    Statement bump(db.sql, "UPDATE database_info SET next_note_id = next_note_id + 4");
    return bump.Run();
}

/* A note's item rows go in by statements of up to kRowsPerInsert rows each: one statement's start,
 * cursors (the table's and each index's) and end then serve several rows, where a statement per
 * row cost more than the rows it wrote. Most notes' rows fit one statement; a second one for the
 * last few rows costs about as much as several rows. */
constexpr size_t kRowsPerInsert = 32;
constexpr int kItemRowValues = 6;
static_assert(kRowsPerInsert == kHotItemRows, "each size of insert has its place among the hot statements");

/* The statement that inserts `rows` item rows (1 to kRowsPerInsert), its parameters row by row in
 * the order item_id, name, flags, modified, checksum, value. Made once: each is a hot statement
 * (HotItemRows), always of the same text. */
const char* InsertItemRows(size_t rows)
{
    // Never destroyed: notes are saved until the process ends (a late PcTerm included).
    static const auto& texts = *[] {
        auto* made_ = new std::array<std::string, kRowsPerInsert + 1>;
        auto& made = *made_;
        for (size_t n = 1; n <= kRowsPerInsert; ++n) {
            made[n] = "INSERT INTO items (item_id, name, flags, modified, checksum, value) VALUES ";
            for (size_t row = 0; row < n; ++row)
                made[n] += row ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
        }
        return made_;
    }();
    return texts[rows].c_str();
}

/* The same for rows at consecutive positions that share one modified time: ?1 the first row's key,
 * ?2 the time, then name, flags, checksum and value row by row. A new note's rows, nearly always:
 * two numbers fewer to bind a row, where a bind costs SQLite more than the sum that makes the key. */
const char* InsertSharedItemRows(size_t rows)
{
    static const auto& texts = *[] {  // never destroyed, as InsertItemRows's
        auto* made_ = new std::array<std::string, kRowsPerInsert + 1>;
        auto& made = *made_;
        for (size_t n = 1; n <= kRowsPerInsert; ++n) {
            made[n] = "INSERT INTO items (item_id, name, flags, modified, checksum, value) VALUES ";
            for (size_t row = 0; row < n; ++row) {
                const size_t at = 2 + 4 * row;
                made[n] += (row ? ", (?1 + " + std::to_string(row) : std::string("(?1")) + ", ?" +
                           std::to_string(at + 1) + ", ?" + std::to_string(at + 2) + ", ?2, ?" +
                           std::to_string(at + 3) + ", ?" + std::to_string(at + 4) + ")";
            }
        }
        return made_;
    }();
    return texts[rows].c_str();
}

/* An item row waiting for its insert: its bytes stay held (HeldRows) until the insert has run. */
struct PendingRow {
    long long key;
    std::string_view name;
    long long flags;
    long long modified;
    uint32_t checksum;
    const unsigned char* value;
    DWORD length;
};

/* Inserts `count` rows at consecutive positions (1 to kRowsPerInsert) by one statement: the shared
 * form when they share their modified time. */
STATUS InsertRows(Connection& sql, const PendingRow* rows, size_t count)
{
    bool shared = true;
    for (size_t i = 1; i < count && shared; ++i)
        shared = rows[i].modified == rows[0].modified;
    if (shared) {
        Statement insert(sql, HotSharedItemRows(count), InsertSharedItemRows(count));
        insert.BindsEveryParameter().Bind(1, rows[0].key).Bind(2, rows[0].modified);
        for (size_t i = 0; i < count; ++i) {
            const int at = (int)(2 + 4 * i);
            insert.BindHeld(at + 1, rows[i].name).Bind(at + 2, rows[i].flags).Bind(at + 3, rows[i].checksum)
                .BindHeldBlob(at + 4, rows[i].value, rows[i].length);
        }
        return insert.Run();
    }
    Statement insert(sql, HotItemRows(count), InsertItemRows(count));
    insert.BindsEveryParameter();  // each of its rows below, before it runs
    for (size_t i = 0; i < count; ++i) {
        const int at = (int)(kItemRowValues * i);
        insert.Bind(at + 1, rows[i].key).BindHeld(at + 2, rows[i].name).Bind(at + 3, rows[i].flags)
            .Bind(at + 4, rows[i].modified).Bind(at + 5, rows[i].checksum)
            .BindHeldBlob(at + 6, rows[i].value, rows[i].length);
    }
    return insert.Run();
}

STATUS StoreNoteRows(Database& db, Note& note, StoreMode mode, bool durable, bool force)
{
    Transaction transaction(db.sql, durable);
    if (transaction.status())
        return transaction.status();
    long long stamp = NextFileStamp(db);
    NOTEID id = 0;
    long long sequence = 0, modified = 0, changed = 0;
    NoteRow stored;  // the stored header this save replaces, checked
    // Whether the stored note may be one of the special notes, and may reference objects: told
    // with its header, so that a save of a note that is neither reads and writes nothing more.
    bool special = true, referencing = true;
    // The stored version as this handle read it, while it is the one this save replaces: nothing
    // is read again, and the header's update itself finds out whether another save came first.
    const StoredImage* image = TrustsImage(note, mode, force) ? &note.image : nullptr;
    if (image) {
        stored = image->row;
        special = image->special;
        referencing = image->referencing;
        id = note.id;
    } else if (mode == StoreMode::Update && note.id) {
        Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS ", EXISTS (SELECT 1 FROM special_notes s WHERE s.note_id = "
                              "n.note_id), EXISTS (SELECT 1 FROM object_refs r WHERE r.note_id = n.note_id) "
                              "FROM notes n WHERE n.note_id = ?1");
        if (!get.Bind(1, note.id).Step())
            return get.status() ? get.status() : ERR_NOTE_NOT_FOUND;
        if (STATUS status = CheckNoteRow(get, 0, &stored))
            return status;
        special = get.Int(kNoteRowColumns) != 0;
        referencing = get.Int(kNoteRowColumns + 1) != 0;
        if (stored.deleted)
            return ERR_NOTE_DELETED;
        // The check and the write are one transaction, so no save can slip in between. Every
        // change of the stored note in this file (an update, a replicated version, a retitle)
        // takes a new stamp: a stamp other than the one read means another save came first.
        if (!force && note.baseId == note.id && stored.changed != note.baseChanged)
            return ERR_NOTE_CONFLICT;
        id = note.id;
    } else if (!note.unidUnseen) {
        // A note that carries the universal id of one in this file replaces it.
        STATUS status = FindByUnid(db, PackTimedate(note.oid.file), PackTimedate(note.oid.note), &stored);
        if (!status)
            id = (NOTEID)stored.id;
        else if (status != ERR_NOTE_NOT_FOUND)
            return status;
    }
    note.unidUnseen = false;  // stored from here on, or about to be
    if (id) {
        sequence = stored.sequence;
        modified = stored.modified;
        changed = stored.changed;
    }
    // Saves of one hundredth share the file's stamp, but each change of one note must take a stamp
    // of its own: a handle that read the version before tells a change by it (see the conflict check).
    if (id && stamp <= changed) {
        WaitForClockPast(changed);
        stamp = std::max(NextFileStamp(db), changed + 1);  // the clock set back: step past it
    }
    bool fresh = !id;  // a new row: nothing stored to replace
    if (fresh) {
        if (STATUS status = TakeNoteId(db, &id))
            return status;
        note.added = stamp;
    }
    if (mode == StoreMode::Update) {
        note.oid.sequence = (DWORD)(sequence + 1);
        // A new version is stamped later than the one it replaces. Within that one's hundredth
        // the clock is let pass it (StoreNote waited already unless another handle saved the
        // note meanwhile); a stamp far ahead (from another file or a clock set back) is stepped.
        if (stamp <= modified) {
            WaitForClockPast(modified);
            stamp = NextFileStamp(db);
        }
        note.modified = stamp > modified ? stamp : modified + 1;
        note.oid.sequenceTime = TicksToTimedate(note.modified);
    } else if (!note.modified) {
        note.modified = stamp;
    }
    note.id = id;
    WORD baseClass = note.noteClass & (WORD)~NOTE_CLASS_DEFAULT;
    if (STATUS status = ParentOf(db, note, &note.parent))
        return status;

    // An item keeps its modified time while its name, flags and value stay as they were: the
    // stored items, from the handle's image or read again.
    std::vector<StoredItem> read;
    ShortList<OldItem, kItemsOnStack> old;
    if (image) {
        old.Resize(image->count);
        const unsigned char* at = image->Bytes();
        for (size_t i = 0; i < image->count; ++i) {
            const StoredImage::Entry& entry = image->Entries()[i];
            old[i] = {std::string_view((const char*)at, entry.nameLength), entry.flags, entry.modified,
                      at + entry.nameLength, entry.valueLength};
            at += entry.nameLength + entry.valueLength;
        }
    } else if (!fresh) {
        Statement get(db.sql, "SELECT " ITEM_ROW_COLUMNS " FROM items WHERE " ITEMS_OF_NOTE("?1") " ORDER BY item_id");
        get.Bind(1, id);
        uint32_t oldSum = 0;
        while (get.Step()) {
            if (STATUS status = CheckItemRow(id, get, 0))
                return status;
            oldSum = ItemsSumAdd(oldSum, (uint32_t)get.Int(4));
            read.push_back({get.Text(1), get.Int(2), get.Int(3), get.Bytes(5)});
        }
        if (get.status())
            return get.status();
        if ((long long)oldSum != stored.itemsSum)
            return ERR_DB_DAMAGED;  // an item row of the stored version is gone
        old.Resize(read.size());
        for (size_t i = 0; i < read.size(); ++i)
            old[i] = {read[i].name, read[i].flags, read[i].modified, read[i].value.data(), read[i].value.size()};
    }
    // The objects the stored version referenced (object -> named) and those made for the note
    // since: the ones the new version does not reference go with this update unless something
    // else still needs them.
    std::map<DWORD, DWORD> storedRefs;
    if (!fresh && referencing)
        if (STATUS status = StoredReferences(db, id, &storedRefs))
            return status;
    std::set<DWORD> dropped = note.objects;
    for (const auto& [object, named] : storedRefs)
        dropped.insert(object);
    // The references, read from the values before they are sealed for storing (object -> named).
    std::map<DWORD, DWORD> refs;
    bool sealedHeld = false;
    uint32_t itemsSum = 0;
    // The rows are bound where their bytes lie, not copied: each value stays locked (a sealed one
    // kept here) until its statement has run, which is reset before they are let go.
    // At most a statement's rows are held at once.
    struct HeldRows {
        std::array<const Item*, kRowsPerInsert> locked;
        size_t count = 0;
        std::array<std::string, kRowsPerInsert> sealed;  // by row of the statement
        void Hold(const Item* item)
        {
            ENGINE_ASSERT(count < kRowsPerInsert);
            locked[count++] = item;
        }
        void Release()
        {
            for (size_t i = 0; i < count; ++i)
                UnlockValue(*locked[i]);
            count = 0;
        }
        ~HeldRows() { Release(); }
    } held;
    // A stored note's rows at the positions it had already are rewritten in place, and only where
    // they differ; the rows past them go in by multi-row inserts, those past the new end go.
    const size_t kept = std::min(old.size(), note.items.size());
    Counterparts counterparts(note, old);
    std::array<PendingRow, kRowsPerInsert> pending;  // the rows of the next insert
    size_t chunk = 0, rowsLeft = 0;                  // its rows, and those of them still to come
    for (size_t position = 0; position < note.items.size(); ++position) {
        Item& item = *note.items[position];
        const unsigned char* value = LockValue(item);
        held.Hold(&item);
        // Inserts start at every kRowsPerInsert past the kept rows; an update runs on its own.
        std::string& sealed = held.sealed[position < kept ? 0 : (position - kept) % kRowsPerInsert];
        sealed.clear();
        bool replace = false;
        if (STATUS status = SealForStore(note, item, value, sealed, replace))
            return status;
        DWORD object = 0;
        if (ObjectOfValue(value, item.valueLength, &object))
            refs.emplace(object, object);
        else if (IsSealedValue(value, item.valueLength))
            sealedHeld = true;
        DWORD valueLength = item.valueLength;
        if (replace) {
            value = (const unsigned char*)sealed.data();
            valueLength = (DWORD)sealed.size();
        }
        // `row` is what the row of this key holds now; `was` the stored version of this item,
        // whose time it keeps when its flags and value are as they were. They are one while the
        // names agree place by place, as in most saves; past the first place where they differ, an
        // item of the same name at its place may be another occurrence of that name.
        const OldItem* row = position < old.size() ? &old[position] : nullptr;
        const bool named = row && row->name == std::string_view(item.name);
        const bool asRow = named && SameContent(*row, item, value, valueLength);
        if (mode == StoreMode::Update) {
            // A new note has no stored items to look among (its items would each count the
            // occurrences of their names before them).
            const OldItem* was = named && !counterparts.Looking() ? row
                                 : old.size()                     ? counterparts.Find(position)
                                                                  : nullptr;
            const bool same = was == row ? asRow : was && SameContent(*was, item, value, valueLength);
            item.modified = same ? was->modified : note.modified;
        }
        uint32_t checksum = ItemChecksum(id, (long long)position, item.name, item.flags, item.modified, value, valueLength);
        itemsSum = ItemsSumAdd(itemsSum, checksum);
        if (position < kept) {
            // The row as stored already: nothing to write.
            if (asRow && row->modified == item.modified) {
                held.Release();
                continue;
            }
            // A row of the same name and flags gets its value alone: the name and the flags are
            // what the items' partial indexes are of, and leaving them out of the update spares
            // SQLite those indexes altogether. One of the same flags (an item that moved up a
            // place, as a replaced one leaves the rest) spares it the index of the flags.
            const bool flagged = row->flags == item.flags;
            static const char* const kForms[2][2] = {
                {"UPDATE items SET name = ?2, flags = ?3, modified = ?4, checksum = ?5, value = ?6 WHERE item_id = ?1",
                 "UPDATE items SET name = ?2, modified = ?4, checksum = ?5, value = ?6 WHERE item_id = ?1"},
                {"UPDATE items SET flags = ?3, modified = ?4, checksum = ?5, value = ?6 WHERE item_id = ?1",
                 "UPDATE items SET modified = ?4, checksum = ?5, value = ?6 WHERE item_id = ?1"}};
            Statement update(db.sql, kForms[named][flagged]);
            update.Bind(1, ItemKey(id, (long long)position)).Bind(4, item.modified).Bind(5, checksum)
                .BindHeldBlob(6, value, valueLength);
            if (!named)
                update.BindHeld(2, item.name);
            if (!flagged)
                update.Bind(3, item.flags);
            STATUS status = update.Run();
            held.Release();
            if (status)
                return status;
            continue;
        }
        if (rowsLeft == 0)
            chunk = rowsLeft = std::min(kRowsPerInsert, note.items.size() - position);
        pending[chunk - rowsLeft] = {ItemKey(id, (long long)position), item.name, item.flags, item.modified,
                                     checksum, value, valueLength};
        if (--rowsLeft == 0) {
            STATUS status = InsertRows(db.sql, pending.data(), chunk);
            held.Release();
            if (status)
                return status;
        }
    }
    if (old.size() > note.items.size()) {
        Statement cut(db.sql, "DELETE FROM items WHERE item_id BETWEEN ?1 AND ?2");
        if (STATUS status = cut.Bind(1, ItemKey(id, (long long)note.items.size()))
                                .Bind(2, ItemKey(id, (long long)old.size() - 1))
                                .Run())
            return status;
    }

    // The header goes last, as it carries the sum of the item rows just written: a new note's
    // row whole in one step, a stored one's updated in place.
    NoteRow header;
    header.id = id;
    header.unidFile = PackTimedate(note.oid.file);
    header.unidNote = PackTimedate(note.oid.note);
    header.sequence = note.oid.sequence;
    header.sequenceTime = TimedateToTicks(note.oid.sequenceTime);
    header.noteClass = baseClass;
    header.privileges = note.privileges;
    header.flags = note.flags;
    header.added = fresh ? stamp : stored.added;
    header.modified = note.modified;
    header.accessed = note.accessed;
    header.parent = note.parent;
    header.changed = stamp;
    header.itemsSum = itemsSum;
    if (STATUS status = fresh ? WriteNoteRow(db.sql, header, true)
                              : WriteNoteRowOver(db.sql, header, stored, image != nullptr))
        return status;

    if (sealedHeld)
        for (const auto& [named, object] : note.sealedObjects)
            refs.emplace(object, named);
    // The stored references the new version no longer makes (or makes under another name) go;
    // those it keeps stay as they are.
    for (const auto& [object, named] : storedRefs) {
        auto now = refs.find(object);
        if (now != refs.end() && now->second == named)
            continue;
        Statement unreference(db.sql, "DELETE FROM object_refs WHERE note_id = ?1 AND object_id = ?2");
        if (STATUS status = unreference.Bind(1, id).Bind(2, object).Run())
            return status;
    }
    for (const auto& [object, named] : refs) {
        // A value may not name into the note an object the user could not reach already (one of a
        // document hidden from it, or of another handle's note in the making): referencing it
        // would let the user read it through this note.
        if (!dropped.count(object) && db.access.enforced)
            if (STATUS status = MayReachObject(db, object, false))
                return status;
        dropped.erase(object);
        auto was = storedRefs.find(object);
        if (was != storedRefs.end() && was->second == named)
            continue;
        Statement reference(db.sql, "INSERT INTO object_refs (note_id, object_id, named_id) VALUES (?1, ?2, ?3)");
        if (STATUS status = reference.Bind(1, id).Bind(2, object).Bind(3, named).Run())
            return status;
    }
    if (STATUS status = ReleaseObjects(db, dropped))
        return status;

    if (!fresh && special) {  // a new row's id is new to the special notes too
        Statement unregister(db.sql, "DELETE FROM special_notes WHERE note_id = ?1");
        if (STATUS status = unregister.Bind(1, id).Run())
            return status;
    }
    if (note.noteClass & NOTE_CLASS_DEFAULT) {
        Statement special(db.sql, "INSERT OR REPLACE INTO special_notes (class, note_id) VALUES (?1, ?2)");
        if (STATUS status = special.Bind(1, baseClass).Bind(2, id).Run())
            return status;
    }
    if (STATUS status = TouchDatabase(db, baseClass != NOTE_CLASS_DOCUMENT, note.modified))
        return status;
    if (STATUS status = transaction.Commit())
        return status;
    note.baseId = id;
    note.baseChanged = stamp;
    note.image.Drop();  // the version just stored was not read
    // The stored references own the objects now.
    note.objects.clear();
    if (!sealedHeld)
        note.sealedObjects.clear();
    return NOERROR;
}

void FreeNote(Note& note)
{
    RemoveAllItems(note);
    if (note.responses)
        PcIdTableDestroy(note.responses);
    note.responses = NULLHANDLE;
}

/* Puts the note under a new handle, with the lock of its database's file: `lock` when the caller
 * holds it already (a read under the file's lock, of a note of that handle), else looked up. */
STATUS NewHandle(std::unique_ptr<Note> note, NOTEHANDLE* retnote, const std::shared_ptr<FileLock>* lock = nullptr)
{
    note->fileLock = lock ? *lock : FileLockOf(note->db);
    Note* made = note.get();
    TableLock table(NotesMutex());
    NOTEHANDLE handle = AddNote(std::move(note));
    if (!handle)
        return ERR_NOTE_INVALID_HANDLE;
    // The thread that makes a note calls on it next: it is this thread's last note from now on,
    // as the first call on it would have made it, so that call need not take the table's lock.
    LastNote& last = lastNote;
    const std::shared_ptr<FileLock>& held = made->fileLock ? made->fileLock : OrphanLock();
    if (last.lock != held)
        last.lock = held;
    last.handle = handle;
    last.changed = notesChanged.load(std::memory_order_relaxed);
    last.note = made;
    *retnote = handle;
    return NOERROR;
}

/* The header of a saved note (live or stub), checked, and whether it is a special note:
 * ERR_NOTE_NOT_FOUND when the id names none, ERR_DB_DAMAGED when its row fails its checksum. */
STATUS ReadHeader(Database& db, NOTEID id, NoteRow* row, bool* special)
{
    Statement get(db.sql, "SELECT " NOTE_HEADER_COLUMNS " FROM " NOTE_HEADER_FROM " WHERE n.note_id = ?1");
    if (!get.Bind(1, id).Step())
        return get.status() ? get.status() : ERR_NOTE_NOT_FOUND;
    *special = get.Int(kNoteRowColumns) != 0;
    return CheckNoteRow(get, 0, row);
}

/* What a look-up tells of a header row. */
void TellHeader(const NoteRow& row, bool special, ORIGINATORID* retoid, TIMEDATE* retmodified, WORD* retclass)
{
    if (retoid) {
        retoid->file = UnpackTimedate(row.unidFile);
        retoid->note = UnpackTimedate(row.unidNote);
        retoid->sequence = (DWORD)row.sequence;
        retoid->sequenceTime = TicksToTimedate(row.sequenceTime);
    }
    if (retmodified)
        *retmodified = TicksToTimedate(row.modified);
    if (retclass)
        *retclass = (WORD)row.noteClass | (special ? NOTE_CLASS_DEFAULT : 0);
}

/* What the look-up calls give back of a saved note's header: ERR_NOTE_DELETED for a stub. */
STATUS LookupHeader(Database& db, NOTEID id, ORIGINATORID* retoid, TIMEDATE* retmodified, WORD* retclass)
{
    NoteRow row;
    bool special = false;
    if (STATUS status = ReadHeader(db, id, &row, &special))
        return status;
    // A document the user may not read gives nothing away, its header included. A deletion stub
    // has no items left to judge it by, and is answered as it stands.
    if (!row.deleted && row.noteClass == NOTE_CLASS_DOCUMENT)
        if (STATUS status = MayReadStored(db, id))
            return status;
    TellHeader(row, special, retoid, retmodified, retclass);
    return row.deleted ? ERR_NOTE_DELETED : NOERROR;
}

/* The objects a loaded note references through sealed values: its stored references that no plain
 * value of it names (only asked for when it holds a sealed value). */
STATUS LoadSealedObjects(Database& db, Note& note)
{
    std::set<DWORD> plain;
    bool sealed = false;
    for (const auto& item : note.items) {
        const unsigned char* value = LockValue(*item);
        DWORD object = 0;
        if (ObjectOfValue(value, item->valueLength, &object))
            plain.insert(object);
        sealed = sealed || IsSealedValue(value, item->valueLength);
        UnlockValue(*item);
    }
    if (!sealed)
        return NOERROR;
    Statement get(db.sql, "SELECT object_id, named_id FROM object_refs WHERE note_id = ?1");
    get.Bind(1, note.id);
    while (get.Step()) {
        DWORD object = (DWORD)get.Int(0), named = (DWORD)get.Int(1);
        if (named != object || !plain.count(object))
            note.sealedObjects[named] = object;
    }
    return get.status();
}

}  // namespace

std::mutex& NotesMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

StorageLock LockNote(NOTEHANDLE handle)
{
    Note* unused = nullptr;
    return LockNote(handle, &unused);
}

StorageLock LockNote(NOTEHANDLE handle, Note** found)
{
    *found = nullptr;
    // Every call on an open note and its items comes here. Mostly the file's lock is free: taken
    // without waiting under the table's lock, the note cannot have moved meanwhile. Otherwise
    // wait for it outside the table's lock (which is taken inside file locks elsewhere), then see
    // whether the note moved to another file while this thread waited.
    {
        TableLock table(NotesMutex());
        Note* note = handle ? Notes().Find(handle) : nullptr;
        if (!note)
            return StorageLock();
        const std::shared_ptr<FileLock>& lock = note->fileLock ? note->fileLock : OrphanLock();
        if (StorageLock taken = StorageLock::TryTake(lock); taken.Holds(lock)) {
            *found = note;
            return taken;
        }
    }
    for (;;) {
        std::shared_ptr<FileLock> first = NoteFileLock(handle);
        StorageLock lock(first);
        if (NoteStillUnder(handle, first)) {
            *found = FindNote(handle);
            return lock;
        }
    }
}

NoteLock LockOpenNote(NOTEHANDLE handle, Note** found)
{
    *found = nullptr;
    NoteLock guard;
    // The note this thread called on last, while the table is as it was then: its lock is tried
    // first, and once held, the table is seen not to have changed meanwhile (a change of this
    // note needs that lock, so none can come while it is held).
    LastNote& last = lastNote;
    if (handle && last.handle == handle && last.changed == notesChanged.load(std::memory_order_acquire) &&
        last.lock->mutex.try_lock()) {
        if (last.changed == notesChanged.load(std::memory_order_acquire)) {
            guard.held = last.lock.get();
            *found = last.note;
            return guard;
        }
        last.lock->mutex.unlock();
    }
    {
        TableLock table(NotesMutex());
        Note* note = handle ? Notes().Find(handle) : nullptr;
        if (!note)
            return guard;
        const std::shared_ptr<FileLock>& lock = note->fileLock ? note->fileLock : OrphanLock();
        if (lock->mutex.try_lock()) {
            guard.held = lock.get();
            *found = note;
            if (last.lock != lock)
                last.lock = lock;
            last.handle = handle;
            last.changed = notesChanged.load(std::memory_order_relaxed);
            last.note = note;
            return guard;
        }
    }
    // Busy: wait for it as LockNote does, outside the table's lock.
    guard.waited = LockNote(handle, found);
    return guard;
}

StorageLock LockNotes(NOTEHANDLE handle, NOTEHANDLE other)
{
    return LockNoteWith(handle, [&] { return NoteFileLock(other); });
}

StorageLock LockNoteAndDatabase(NOTEHANDLE handle, DBHANDLE db)
{
    return LockNoteWith(handle, [&] { return FileLockOf(db); });
}

void SetNoteDatabase(Note& note, DBHANDLE db)
{
    std::shared_ptr<FileLock> lock = FileLockOf(db);
    TableLock table(NotesMutex());
    TableChanged();
    note.db = db;
    note.fileLock = std::move(lock);
}

Note* FindNote(NOTEHANDLE handle)
{
    TableLock table(NotesMutex());
    return Notes().Find(handle);
}

STATUS ReleaseObject(Database& db, DWORD id)
{
    return ReleaseObjects(db, {id});
}

STATUS MayReachObject(Database& db, DWORD id, bool change)
{
    const Access& access = db.access;
    if (!access.enforced)
        return NOERROR;
    // What a document hidden from the user answers: below reader the refusal of the read, else
    // nothing there, so that an object tells no more of its note than the note's look-up does.
    const STATUS hidden = access.MayReadDocuments() ? ERR_OBJECT_NOT_FOUND : ERR_ACL_CANNOT_READ;
    std::vector<NOTEID> notes;
    {
        Statement get(db.sql, "SELECT note_id FROM object_refs WHERE object_id = ?1");
        get.Bind(1, id);
        while (get.Step())
            notes.push_back((NOTEID)get.Int(0));
        if (get.status())
            return get.status();
    }
    bool referenced = false;
    STATUS refused = NOERROR;  // the refusal of the first note read but not to be changed
    for (NOTEID note : notes) {
        NoteRow row;
        bool special = false;
        STATUS status = ReadHeader(db, note, &row, &special);
        if (status == ERR_NOTE_NOT_FOUND)
            continue;
        if (status)
            return status;
        if (row.deleted)
            continue;  // a stub references nothing it could give away
        referenced = true;
        bool document = row.noteClass == NOTE_CLASS_DOCUMENT;
        // Design notes are read by everyone who opens the database, as their opens are.
        if (document) {
            status = MayReadStored(db, note);
            if (status == ERR_ACL_CANNOT_READ || status == ERR_NOTE_NOT_FOUND)
                continue;
            if (status)
                return status;
        }
        if (!change)
            return NOERROR;
        if (document) {
            status = MayChangeStoredDocument(db, note, access.MayWritePublic());
        } else {
            bool script = false;
            if ((status = StoredHoldsScript(db, note, &script)))
                return status;
            status = MayChangeDesign(access, (WORD)row.noteClass, script);
        }
        if (status == NOERROR)
            return NOERROR;
        if (status < ERR_ACL_NO_ACCESS || status > ERR_ACL_CANNOT_SCRIPT)
            return status;  // a failure, not a refusal
        if (!refused)
            refused = status;
    }
    if (referenced)
        return refused ? refused : hidden;
    // No note references it yet: it is reached only through the handle that made it (for a note
    // it builds), and written by a user who may write a note at all.
    if (!db.madeObjects.count(id))
        return hidden;
    return !change || access.MayWriteSomeNote() ? NOERROR : ERR_ACL_CANNOT_CHANGE;
}

bool ObjectOfValue(const unsigned char* value, size_t length, DWORD* id)
{
    // The type word first, as it lies (little-endian): nearly every value a save looks at is none.
    if (!value || length < 2 + 6 || value[0] != (TYPE_OBJECT & 0xFF) || value[1] != (TYPE_OBJECT >> 8))
        return false;
    const void* cursor = value;
    WORD type = 0, objectType = 0;
    PcOdsRead(&cursor, ODS_WORD, &type, 1);
    if (type != TYPE_OBJECT)
        return false;
    PcOdsRead(&cursor, ODS_WORD, &objectType, 1);
    PcOdsRead(&cursor, ODS_DWORD, id, 1);
    return true;
}

bool IsSealedValue(const unsigned char* value, size_t length)
{
    return value && length >= 2 && WORD(value[0] | (value[1] << 8)) == TYPE_SEALED;
}

STATUS CarryObjects(Database& from, Database& to, Note& note)
{
    // Every copy is made before the note changes, so a failure leaves the note as it was (and the
    // caller's transaction takes the copies back). Sealed values first: they keep their ids where
    // the target has them free.
    std::map<DWORD, DWORD> copies;
    auto carry = [&](DWORD id, DWORD wanted) -> STATUS {
        if (copies.count(id))
            return NOERROR;
        DWORD copy = 0;
        // An object the user may not reach in the source (a value of a note built in memory may
        // name any id) is carried as one that is not there.
        STATUS status = MayReachObject(from, id, false);
        if (status == ERR_ACL_CANNOT_READ)
            status = ERR_OBJECT_NOT_FOUND;
        if (!status)
            status = CopyStoredObject(from, id, to, wanted, &copy);
        if (status && status != ERR_OBJECT_NOT_FOUND)
            return status;
        copies[id] = copy;  // 0: a value naming no object names none in the target either
        return NOERROR;
    };
    for (const auto& [named, object] : note.sealedObjects)
        if (STATUS status = carry(object, named))
            return status;
    std::vector<std::pair<Item*, DWORD>> plain;
    for (const auto& item : note.items) {
        const unsigned char* value = LockValue(*item);
        DWORD object = 0;
        bool names = ObjectOfValue(value, item->valueLength, &object);
        UnlockValue(*item);
        if (names) {
            if (STATUS status = carry(object, 0))
                return status;
            plain.emplace_back(item.get(), copies[object]);
        }
    }
    for (auto& [item, copy] : plain) {
        // LockValue gives a read view; the note is this copy's own, so its object id is rewritten in place.
        void* out = const_cast<unsigned char*>(LockValue(*item)) + 4;
        PcOdsWrite(&out, ODS_DWORD, &copy, 1);
        UnlockValue(*item);
    }
    std::map<DWORD, DWORD> sealed;
    for (const auto& [named, object] : note.sealedObjects)
        if (copies[object])
            sealed[named] = copies[object];
    note.sealedObjects = std::move(sealed);
    for (const auto& [id, copy] : copies)
        if (copy)
            note.objects.insert(copy);
    return NOERROR;
}

NOTEID ResolveNoteId(Database& db, NOTEID id)
{
    if (id == NOTE_ID_ICON) {
        Statement get(db.sql, "SELECT note_id FROM special_notes WHERE class = ?1");
        return get.Bind(1, NOTE_CLASS_ICON).Step() ? (NOTEID)get.Int(0) : 0;
    }
    return (id & NOTEID_DELETED) ? 0 : id;
}

namespace {

/* The header members of a note from its checked header row. */
void FillHeader(DBHANDLE dbhandle, const NoteRow& n, bool special, Note& note)
{
    note.db = dbhandle;
    note.id = (NOTEID)n.id;
    note.oid.file = UnpackTimedate(n.unidFile);
    note.oid.note = UnpackTimedate(n.unidNote);
    note.oid.sequence = (DWORD)n.sequence;
    note.oid.sequenceTime = TicksToTimedate(n.sequenceTime);
    note.noteClass = (WORD)n.noteClass | (special ? NOTE_CLASS_DEFAULT : 0);
    note.privileges = (WORD)n.privileges;
    note.flags = (WORD)n.flags;
    note.added = n.added;
    note.modified = n.modified;
    note.accessed = n.accessed;
    note.parent = (NOTEID)n.parent;
    note.baseId = note.id;
    note.baseChanged = n.changed;
}

}  // namespace

STATUS ReadNoteHeader(DBHANDLE dbhandle, const Statement& row, int first, Note& note, NoteRow* stored)
{
    NoteRow n;
    if (STATUS status = CheckNoteRow(row, first, &n))
        return status;
    FillHeader(dbhandle, n, row.Int(first + kNoteRowColumns) != 0, note);
    if (stored)
        *stored = n;
    return NOERROR;
}

namespace {

/* The columns of one stored item row (ITEM_ROW_COLUMNS), each read from SQLite once; the pointers
 * are good until the statement steps on. */
struct ItemRowView {
    long long position;
    const char* name;
    size_t nameLength;
    long long flags;
    long long modified;
    const void* value;
    size_t length;
};

/* Reads and checks the row of the item at `position` of note `note`, adding its checksum to
 * `itemsSum`: ERR_DB_DAMAGED when the row is not that position (positions run 0, 1, 2, ...: a gap or
 * a repeat is a damaged key, not a note to give out) or fails its checksum. */
STATUS ReadCheckedRow(long long note, long long position, const Statement& row, int first, ItemRowView* view,
                      uint32_t* itemsSum, long long keyBase = 0)
{
    view->position = row.Int(first) - keyBase;
    if (view->position != position)
        return ERR_DB_DAMAGED;
    const char* name = (const char*)row.Blob(first + 1, &view->nameLength);
    view->name = name ? name : "";
    view->flags = row.Int(first + 2);
    view->modified = row.Int(first + 3);
    long long sum = row.Int(first + 4);
    const void* value = row.Blob(first + 5, &view->length);
    view->value = value ? value : "";
    uint32_t summed = *itemsSum;
    uint32_t expected = ItemChecksumSummed(note, position, std::string_view(view->name, view->nameLength),
                                           view->flags, view->modified, view->value, view->length, &summed);
    if ((long long)expected != sum)
        return ERR_DB_DAMAGED;
    *itemsSum = summed;
    return NOERROR;
}

/* One batch per thread, kept so that its buffers serve every note the thread reads; a nested use
 * (none today) gets a batch of its own. */
class BatchScratch {
public:
    BatchScratch() : batch(Take()) {}
    ~BatchScratch()
    {
        batch->Clear();
        if (batch == &Kept())
            InUse() = false;
        else
            delete batch;
    }
    BatchScratch(const BatchScratch&) = delete;
    BatchScratch& operator=(const BatchScratch&) = delete;
    ItemBatch& operator*() const { return *batch; }
    ItemBatch* operator->() const { return batch; }

private:
    static ItemBatch& Kept()
    {
        static thread_local ItemBatch kept;
        return kept;
    }
    static bool& InUse()
    {
        static thread_local bool inUse = false;
        return inUse;
    }
    static ItemBatch* Take()
    {
        if (InUse())
            return new ItemBatch;
        InUse() = true;
        return &Kept();
    }
    ItemBatch* batch;
};

}  // namespace

STATUS ReadItemRow(long long note, long long position, const Statement& row, int first, StoredItemRow* item,
                   uint32_t* itemsSum, long long keyBase)
{
    ItemRowView view;
    if (STATUS status = ReadCheckedRow(note, position, row, first, &view, itemsSum, keyBase))
        return status;
    item->flags = (WORD)view.flags;
    // Assigned in place, so that a batch's rows keep their buffers from one batch to the next.
    item->name.assign(view.name, view.nameLength);
    item->modified = view.modified;
    const unsigned char* value = static_cast<const unsigned char*>(view.value);
    item->value.assign(value, value + view.length);
    return NOERROR;
}

namespace {

/* Gives the items and the objects of sealed values to a note just put under its handle (`loaded`,
 * as it was before NewHandle took it over: the table keeps it where it is); on a failure the
 * handle goes again. */
STATUS FillNote(Database& db, NOTEHANDLE handle, Note& loaded, ItemBatch& batch)
{
    STATUS status = batch.AddTo(handle, loaded);
    // Only a note with a sealed value keeps objects the engine cannot see in its values.
    if (!status && batch.HasSealed())
        status = LoadSealedObjects(db, loaded);
    if (status) {
        FreeNote(loaded);
        TableLock table(NotesMutex());
        RemoveNote(handle);
    }
    return status;
}

}  // namespace

STATUS OpenStoredNote(Database& db, std::unique_ptr<Note> note, const StoredItemRow* items, size_t count,
                      NOTEHANDLE* retnote, const NoteRow* stored)
{
    *retnote = NULLHANDLE;
    BatchScratch batch;
    for (size_t i = 0; i < count; ++i)
        batch->Add(items[i].flags, items[i].name.data(), items[i].name.size(), items[i].value.data(),
                   items[i].value.size(), items[i].modified);
    if (stored && batch->CopyInto(note->image)) {
        StoredImage& image = note->image;
        image.db = note->db;
        image.row = *stored;
        // As ReadNote keeps it: only design notes are special, only objects and sealed values reference.
        image.special = (note->noteClass & NOTE_CLASS_DEFAULT) || stored->noteClass != NOTE_CLASS_DOCUMENT;
        image.referencing = batch->HasObjects() || batch->HasSealed();
    }
    NOTEHANDLE handle;
    Note& made = *note;
    if (STATUS status = NewHandle(std::move(note), &handle))
        return status;
    STATUS status = FillNote(db, handle, made, *batch);
    if (!status)
        *retnote = handle;
    return status;
}

namespace {

/* Whether the special notes (class, note id) of the connection's kept snapshot `snapshot` are
 * known, so that a note read in it tells a special note without a look-up of its own: read in it
 * by its third note read (the first two join the note's special row to their headers, as a read
 * in no kept snapshot does), so that a read or two after each commit cost what they did, and a
 * run of reads pays for one scan of the few rows. False while they are not (or the scan failed:
 * the read's join then tells, and reports what is wrong). */
bool SpecialsKnown(Database& db, unsigned long long snapshot)
{
    if (db.specialsSnapshot == snapshot)
        return true;
    if (db.readsSnapshot != snapshot) {
        db.readsSnapshot = snapshot;
        db.readsInSnapshot = 0;
    }
    if (++db.readsInSnapshot < 3)
        return false;
    db.specialsSnapshot = 0;
    db.specials.clear();
    Statement all(db.sql, "SELECT class, note_id FROM special_notes");
    while (all.Step())
        db.specials.emplace_back(all.Int(0), all.Int(1));
    if (all.status()) {
        db.specials.clear();
        return false;
    }
    db.specialsSnapshot = snapshot;
    return true;
}

/* A note read on the chance that it is opened (PcNoteLookupOpen) is read only while its values
 * come to at most this much; a larger one is left for its open to read. */
constexpr size_t kLookupReadLimit = 64 * 1024;

/* Reads the saved note of a resolved id into a new handle, its values up to `limit` bytes (else
 * ERR_MEM_TOO_LARGE and no handle). *stored gets its header row (*special: whether it is a special
 * note) and *headerRead tells that the row was there and sound (else the status is the header's: not found or damaged). The note
 * remembers `version` when one is given. */
STATUS ReadNote(DBHANDLE dbhandle, Database& db, NOTEID id, size_t limit, const FileVersion* version,
                NoteRow* stored, bool* special, bool* headerRead, NOTEHANDLE* retnote)
{
    *headerRead = false;
    // The header statement stays on its row until the note is read: while a statement of the
    // connection is active, every other one reads the same snapshot, so the header, the items
    // and the object references agree without a transaction of their own.
    auto note = std::make_unique<Note>();
    // In a run of reads in one kept snapshot the special notes it holds are read once for the
    // reads in it; any other read asks for its note's special row along with the header.
    const unsigned long long snapshot = db.sql.KeptSnapshot();
    const bool known = snapshot && SpecialsKnown(db, snapshot);
    std::optional<Statement> get;
    if (known)
        get.emplace(db.sql, HotStatement::NoteHeader, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
    else
        get.emplace(db.sql, "SELECT " NOTE_HEADER_COLUMNS " FROM " NOTE_HEADER_FROM " WHERE n.note_id = ?1");
    if (!get->Bind(1, id).Step())
        return get->status() ? get->status() : ERR_NOTE_NOT_FOUND;
    if (STATUS status = CheckNoteRow(*get, 0, stored))
        return status;
    *special = known ? std::find(db.specials.begin(), db.specials.end(), std::make_pair(stored->noteClass, stored->id)) !=
                           db.specials.end()
                     : get->Int(kNoteRowColumns) != 0;
    FillHeader(dbhandle, *stored, *special, *note);
    *headerRead = true;
    if (stored->deleted)
        return ERR_NOTE_NOT_FOUND;
    // A document the user may not read is not there for it: below reader none is, and one whose
    // reader items leave the user out is not found.
    bool guarded = db.access.enforced && stored->noteClass == NOTE_CLASS_DOCUMENT;
    bool publicOnly = guarded && db.access.MayReadPublic();
    if (guarded && !db.access.MayReadDocuments() && !publicOnly)
        return ERR_ACL_CANNOT_READ;
    bool readers = false, named = false, marked = false;
    // Every row is read and checked before the note gets a handle, so a damaged one costs no
    // handle, blocks or table entries.
    BatchScratch batch;
    // The key in place of the position computed from it (ITEM_KEY_COLUMNS): one column less for
    // SQLite to work out on every row.
    Statement items(db.sql, HotStatement::NoteItems,
                    "SELECT " ITEM_KEY_COLUMNS " FROM items WHERE " ITEMS_OF_NOTE("?1") " ORDER BY item_id");
    items.Bind(1, id);
    uint32_t itemsSum = 0;
    size_t bytes = 0;
    for (long long position = 0; items.Step(); ++position) {
        ItemRowView row;
        if (STATUS status = ReadCheckedRow(id, position, items, 0, &row, &itemsSum, ItemKey(id, 0)))
            return status;
        if ((bytes += row.length) > limit)
            return ERR_MEM_TOO_LARGE;
        if (guarded && (row.flags & ITEM_READERS)) {
            readers = true;
            named = named || db.access.Named((const BYTE*)row.value, (DWORD)row.length);
        }
        if (publicOnly && !marked && row.nameLength == std::strlen(PublicAccessItem) &&
            strncasecmp(row.name, PublicAccessItem, row.nameLength) == 0)
            marked = IsPublicValue((const BYTE*)row.value, (DWORD)row.length);
        batch->Add((WORD)row.flags, row.name, row.nameLength, row.value, row.length, row.modified);
    }
    if (items.status())
        return items.status();
    if (publicOnly && !marked)
        return ERR_ACL_CANNOT_READ;
    if (readers && !named)
        return ERR_NOTE_NOT_FOUND;
    // The header's sum of its items tells that none is missing (the last ones leave no gap).
    if ((long long)itemsSum != stored->itemsSum)
        return ERR_DB_DAMAGED;
    if (version) {
        note->readVersion = *version;
        note->versioned = true;
    }
    // What the save that replaces this version compares with, so that it reads nothing again.
    if (batch->CopyInto(note->image)) {
        StoredImage& image = note->image;
        image.db = dbhandle;
        image.row = *stored;
        // Only design notes are special; only an object or a sealed value references objects.
        image.special = *special || stored->noteClass != NOTE_CLASS_DOCUMENT;
        image.referencing = batch->HasObjects() || batch->HasSealed();
    }
    NOTEHANDLE handle;
    Note& made = *note;
    // The note is of this database's handle, whose file's lock the read holds.
    ENGINE_ASSERT(made.db == dbhandle && db.lock);
    if (STATUS status = NewHandle(std::move(note), &handle, &db.lock))
        return status;
    if (STATUS status = FillNote(db, handle, made, *batch))
        return status;
    *retnote = handle;
    return NOERROR;
}

}  // namespace

STATUS LoadNote(DBHANDLE dbhandle, Database& db, NOTEID id, NOTEHANDLE* retnote)
{
    *retnote = NULLHANDLE;
    id = ResolveNoteId(db, id);
    if (!id)
        return ERR_NOTE_NOT_FOUND;
    NoteRow stored;
    bool special = false, headerRead = false;
    // The version only tells whether the last read's snapshot is still the latest: a note opened
    // so does not say it is current (PcNoteIsCurrent).
    FileVersion version;
    bool versioned = db.sql.ReadVersion(&version);
    KeptRead snapshot(db.sql, versioned ? &version : nullptr);
    return ReadNote(dbhandle, db, id, SIZE_MAX, nullptr, &stored, &special, &headerRead, retnote);
}

STATUS LookupAndLoadNote(DBHANDLE dbhandle, Database& db, NOTEID id, ORIGINATORID* retoid, TIMEDATE* retmodified,
                         WORD* retclass, NOTEHANDLE* retnote)
{
    *retnote = NULLHANDLE;
    id = ResolveNoteId(db, id);
    if (!id)
        return ERR_NOTE_NOT_FOUND;
    // The file's version before the read starts: the read sees the file at least as new as that,
    // so while the file stays at it the note read is the one stored.
    FileVersion version;
    bool versioned = db.sql.ReadVersion(&version);
    // The snapshot of the last read serves while the file is still at that version.
    KeptRead snapshot(db.sql, versioned ? &version : nullptr);
    NoteRow stored;
    bool special = false, headerRead = false;
    NOTEHANDLE handle = NULLHANDLE;
    STATUS opened = ReadNote(dbhandle, db, id, kLookupReadLimit, versioned ? &version : nullptr, &stored, &special,
                             &headerRead, &handle);
    if (!headerRead)
        return opened;
    if (stored.deleted) {
        TellHeader(stored, special, retoid, retmodified, retclass);
        return ERR_NOTE_DELETED;
    }
    // A note that does not open (refused, damaged, too large to read now) is answered as a plain
    // look-up answers it, and its open is left to report its own failure.
    if (opened)
        return LookupHeader(db, id, retoid, retmodified, retclass);
    TellHeader(stored, special, retoid, retmodified, retclass);
    *retnote = handle;
    return NOERROR;
}

STATUS MayDeleteStored(Database& db, NOTEID id, WORD storedclass)
{
    if (!db.access.enforced)
        return NOERROR;
    if (storedclass != NOTE_CLASS_DOCUMENT)
        return MayChangeDesign(db.access, storedclass, false);
    STATUS status = MayReadStored(db, id);
    if (status == ERR_ACL_CANNOT_READ || status == ERR_NOTE_NOT_FOUND)
        return ERR_NOTE_NOT_FOUND;
    if (status)
        return status;
    bool any = false, author = false;
    if (db.access.level == ACL_LEVEL_AUTHOR && (status = StoredNamesUser(db, id, ITEM_READWRITERS, &any, &author)))
        return status;
    if ((db.access.level < ACL_LEVEL_EDITOR && !author) || (db.access.flags & ACL_FLAG_NODELETE_DOCUMENTS))
        return ERR_ACL_CANNOT_DELETE;
    return NOERROR;
}

STATUS ApplyDeletion(Database& db, const ORIGINATORID& oid, WORD noteclass, long long modified)
{
    Transaction transaction(db.sql);
    if (transaction.status())
        return transaction.status();
    long long stamp = NextFileStamp(db);
    NoteRow row;
    STATUS found = FindByUnid(db, PackTimedate(oid.file), PackTimedate(oid.note), &row);
    if (found && found != ERR_NOTE_NOT_FOUND)
        return found;
    bool fresh = found == ERR_NOTE_NOT_FOUND;
    // A deletion that arrives is judged as one made here, against the note it would delete (its
    // class, readers and authors as stored, not what the stub says).
    if (!fresh && !row.deleted)
        if (STATUS status = MayDeleteStored(db, (NOTEID)row.id, (WORD)row.noteClass))
            return status;
    if (fresh) {
        NOTEID id = 0;
        if (STATUS status = TakeNoteId(db, &id))
            return status;
        row = NoteRow{};
        row.id = id;
        row.unidFile = PackTimedate(oid.file);
        row.unidNote = PackTimedate(oid.note);
        row.noteClass = noteclass & ~NOTE_CLASS_DEFAULT;
        row.added = stamp;
    }
    row.deleted = 1;
    row.sequence = oid.sequence;
    row.sequenceTime = TimedateToTicks(oid.sequenceTime);
    row.modified = modified;
    row.changed = stamp;
    row.itemsSum = 0;  // a stub has no items
    if (STATUS status = WriteNoteRow(db.sql, row, fresh))
        return status;
    NOTEID id = (NOTEID)row.id;
    if (STATUS status = DropStoredItems(db, id))
        return status;
    Statement special(db.sql, "DELETE FROM special_notes WHERE note_id = ?1");
    if (STATUS status = special.Bind(1, id).Run())
        return status;
    if (STATUS status = TouchDatabase(db, (noteclass & ~NOTE_CLASS_DEFAULT) != NOTE_CLASS_DOCUMENT, stamp))
        return status;
    return transaction.Commit();
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcNoteCreate(DBHANDLE db, NOTEHANDLE* retnote)
{
    if (!retnote)
        return ERR_NOTE_NULL_ARGUMENT;
    *retnote = NULLHANDLE;
    return WithDatabase(db, [&](Database&) -> STATUS {
        auto note = std::make_unique<Note>();
        note->db = db;
        UNID unid = NewUnid();
        note->oid.file = unid.file;
        note->oid.note = unid.note;
        note->oid.sequenceTime = unid.note;
        note->unidUnseen = true;
        return NewHandle(std::move(note), retnote);
    });
}

STATUS PcNoteOpen(DBHANDLE db, NOTEID noteid, WORD, NOTEHANDLE* retnote)
{
    if (!retnote)
        return ERR_NOTE_NULL_ARGUMENT;
    *retnote = NULLHANDLE;
    return WithDatabase(db, [&](Database& database) { return LoadNote(db, database, noteid, retnote); });
}

STATUS PcNoteClose(NOTEHANDLE note)
{
    // The note goes after its file's lock is let go of: it keeps that lock alive while held by
    // address (LockOpenNote), as the call on the note it most often follows left it.
    std::unique_ptr<Note> closing;
    Note* open = nullptr;
    NoteLock lock = LockOpenNote(note, &open);
    // The note leaves the table and its items the block map under one hold of the table's lock;
    // its blocks go after it in one release (most notes' handles fit on the stack).
    ShortList<MEMHANDLE, 64> blocks;
    {
        TableLock table(NotesMutex());
        closing = RemoveNote(note);
        if (closing) {
            blocks.Resize(2 * closing->items.size());
            ForgetItemBlocks(*closing, blocks.data());
        }
    }
    if (!closing)
        return ERR_NOTE_INVALID_HANDLE;
    // Objects made for the note and never saved go with it; failing to free them leaves them
    // behind, never the note open.
    Database* db = closing->objects.empty() ? nullptr : FindDatabase(closing->db);
    if (db) {
        Transaction transaction(db->sql);
        if (!transaction.status() && !ReleaseObjects(*db, closing->objects))
            (void)transaction.Commit();
    }
    FreeBlocks(blocks.data(), blocks.size());
    closing->items.clear();
    if (closing->responses)
        PcIdTableDestroy(closing->responses);
    return NOERROR;
}

STATUS PcNoteUpdate(NOTEHANDLE note, WORD flags)
{
    DBHANDLE deposited = NULLHANDLE;
    NOTEID id = 0;
    STATUS status = WithNote(note, [&](Note& n) -> STATUS {
        Database* db = FindDatabase(n.db);
        if (!db)
            return ERR_DB_BAD_HANDLE;
        STATUS stored = StoreNote(*db, n, StoreMode::Update, (flags & UPDATE_NOCOMMIT) == 0, (flags & UPDATE_FORCE) != 0);
        if (db->mailBoxName < 0)
            db->mailBoxName = SameName(db->file.filename().string(), MAIL_ROUTER_FILE) ? 1 : 0;
        if (!stored && (n.noteClass & NOTE_CLASS_DOCUMENT) && db->mailBoxName && RoutesOnDeposit(n.db)) {
            deposited = n.db;
            id = n.id;
        }
        return stored;
    });
    // A message saved into mail.box goes out once its save has committed.
    if (deposited)
        RouteDeposit(deposited, id);
    return status;
}

namespace {

STATUS DeleteNote(Database& db, NOTEID noteid, bool durable)
{
    NOTEID id = ResolveNoteId(db, noteid);
    if (!id)
        return ERR_NOTE_NOT_FOUND;
    Transaction transaction(db.sql, durable);
    if (transaction.status())
        return transaction.status();
    NoteRow row;
    bool registered = false;
    STATUS status = ReadHeader(db, id, &row, &registered);
    if (status)
        return status;
    if (row.deleted)
        return ERR_NOTE_DELETED;
    long long modified = row.modified;
    WORD noteclass = (WORD)row.noteClass;
    if ((status = MayDeleteStored(db, id, noteclass)))
        return status;
    // The stub is a new version, stamped later than the one it replaces (as an update is); the
    // file's change stamp stays the clock's.
    long long stamp = NextFileStamp(db);
    if (stamp <= modified) {
        WaitForClockPast(modified);
        stamp = NextFileStamp(db);
    }
    row.deleted = 1;
    row.sequence += 1;
    row.modified = row.sequenceTime = stamp > modified ? stamp : modified + 1;
    row.changed = stamp;
    row.itemsSum = 0;  // a stub has no items
    if ((status = WriteNoteRow(db.sql, row, false)))
        return status;
    if ((status = DropStoredItems(db, id)))
        return status;
    Statement special(db.sql, "DELETE FROM special_notes WHERE note_id = ?1");
    if ((status = special.Bind(1, id).Run()))
        return status;
    if ((status = TouchDatabase(db, (noteclass & ~NOTE_CLASS_DEFAULT) != NOTE_CLASS_DOCUMENT, stamp)))
        return status;
    return transaction.Commit();
}

}  // namespace

STATUS PcNoteDelete(DBHANDLE db, NOTEID noteid, WORD flags)
{
    return WithDatabase(db, [&](Database& database) { return DeleteNote(database, noteid, (flags & UPDATE_NOCOMMIT) == 0); });
}

STATUS PcDbDeleteNoteTable(DBHANDLE db, IDTABLEHANDLE table, WORD flags)
{
    return WithDatabase(db, [&](Database& database) -> STATUS {
        std::vector<NOTEID> ids;
        if (!IdTableIds(table, ids))
            return ERR_IDTABLE_INVALID_HANDLE;
        // All of them or none.
        Transaction transaction(database.sql, (flags & UPDATE_NOCOMMIT) == 0);
        if (transaction.status())
            return transaction.status();
        for (NOTEID id : ids)
            if (STATUS status = DeleteNote(database, id, true))
                return status;
        return transaction.Commit();
    });
}

STATUS PcNoteDuplicate(NOTEHANDLE note, NOTEHANDLE* retcopy)
{
    if (!retcopy)
        return ERR_NOTE_NULL_ARGUMENT;
    *retcopy = NULLHANDLE;
    return WithNote(note, [&](Note& source) -> STATUS {
        auto copy = std::make_unique<Note>();
        copy->db = source.db;
        copy->id = source.id;
        copy->oid = source.oid;
        source.unidUnseen = false;  // two handles now carry it
        copy->noteClass = source.noteClass;
        copy->privileges = source.privileges;
        copy->flags = source.flags;
        copy->added = source.added;
        copy->modified = source.modified;
        copy->accessed = source.accessed;
        copy->parent = source.parent;
        copy->baseId = source.baseId;
        copy->baseChanged = source.baseChanged;
        copy->sealKey = source.sealKey;
        NOTEHANDLE handle;
        if (STATUS status = NewHandle(std::move(copy), &handle))
            return status;
        Note& made = *FindNote(handle);
        for (const auto& item : source.items) {
            const unsigned char* value = LockValue(*item);
            STATUS status = AddItemCopy(handle, made, item->flags, item->name, value, item->valueLength, nullptr);
            UnlockValue(*item);
            if (status) {
                FreeNote(made);
                TableLock table(NotesMutex());
                RemoveNote(handle);
                return status;
            }
            made.items.back()->modified = item->modified;
        }
        // The copy names the same objects; those not yet saved stay with the original.
        made.sealedObjects = source.sealedObjects;
        *retcopy = handle;
        return NOERROR;
    });
}

STATUS PcNoteCopyToDb(DBHANDLE srcdb, const void*, const DBREPLICAINFO*, NOTEID noteid, DBHANDLE dstdb, const void*,
                      const DBREPLICAINFO*, DWORD, NOTEID* retnoteid)
{
    if (retnoteid)
        *retnoteid = 0;
    StorageLock lock = LockDatabases(srcdb, dstdb);
    Database* source = FindDatabase(srcdb);
    Database* target = FindDatabase(dstdb);
    if (!source || !target)
        return ERR_DB_BAD_HANDLE;
    // The note and the objects it names are read in one snapshot of the source and written in
    // one transaction of the target.
    Transaction transaction(target->sql);
    if (transaction.status())
        return transaction.status();
    ReadTransaction snapshot(source->sql);
    NOTEHANDLE handle;
    if (STATUS status = LoadNote(srcdb, *source, noteid, &handle))
        return status;
    Note& note = *FindNote(handle);
    SetNoteDatabase(note, dstdb);
    STATUS status = source->file == target->file ? NOERROR : CarryObjects(*source, *target, note);
    if (!status)
        status = StoreNote(*target, note, StoreMode::Copy, true);
    if (!status)
        status = transaction.Commit();
    if (!status && retnoteid)
        *retnoteid = note.id;
    note.objects.clear();  // stored, or taken back with the transaction
    PcNoteClose(handle);
    return status;
}

STATUS PcNoteInfoGet(NOTEHANDLE note, WORD member, void* retvalue)
{
    if (!retvalue)
        return ERR_NOTE_NULL_ARGUMENT;
    return WithNote(note, [&](Note& n) -> STATUS {
        auto put = [&](const auto& value) {
            std::memcpy(retvalue, &value, sizeof value);
            return NOERROR;
        };
        switch (member) {
        case NOTE_DB:
            return put((DBHANDLE)n.db);
        case NOTE_ID:
            return put((NOTEID)n.id);
        case NOTE_OID:
            n.unidUnseen = false;  // the caller may give it to another note
            return put(n.oid);
        case NOTE_CLASS:
            return put((WORD)n.noteClass);
        case NOTE_MODIFIED:
            return put(TicksToTimedate(n.modified));
        case NOTE_PRIVILEGES:
            return put((WORD)n.privileges);
        case NOTE_FLAGS:
            return put((WORD)n.flags);
        case NOTE_ACCESSED:
            return put(TicksToTimedate(n.accessed));
        case NOTE_ADDED_TO_FILE:
            return put(TicksToTimedate(n.added));
        case NOTE_PARENT_NOTEID:
            return put((NOTEID)n.parent);
        case NOTE_RESPONSE_COUNT:
        case NOTE_RESPONSES: {
            std::vector<NOTEID> ids;
            std::set<long long> documents;
            Database* db = FindDatabase(n.db);
            if (db && n.id) {
                // Stubs are read too and passed over once checked: a damaged deleted mark must not
                // take a response out of the list unseen.
                Statement get(db->sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.parent_id = ?1 ORDER BY n.note_id");
                get.Bind(1, n.id);
                while (get.Step()) {
                    NoteRow row;
                    if (STATUS status = CheckNoteRow(get, 0, &row))
                        return status;
                    if (!row.deleted)
                        ids.push_back((NOTEID)row.id);
                    if (!row.deleted && row.noteClass == NOTE_CLASS_DOCUMENT)
                        documents.insert(row.id);
                }
                if (get.status())
                    return get.status();
                // A response the handle's user may not see is neither counted nor listed.
                if (db->access.enforced && !documents.empty()) {
                    std::set<long long> hidden;
                    bool none = false;
                    if (STATUS status = HiddenDocuments(*db, *documents.begin(), *documents.rbegin(), hidden, &none))
                        return status;
                    std::erase_if(ids, [&](NOTEID id) { return documents.count(id) && (none || hidden.count(id)); });
                }
            }
            if (member == NOTE_RESPONSE_COUNT)
                return put((DWORD)ids.size());
            // The table belongs to the note: made afresh on each question, freed with the note.
            if (n.responses)
                PcIdTableDestroy(n.responses);
            n.responses = NULLHANDLE;
            if (STATUS status = NewIdTable(ids, &n.responses))
                return status;
            return put((IDTABLEHANDLE)n.responses);
        }
        default:
            return ERR_NOTE_MEMBER;
        }
    });
}

namespace {

/* Makes an open note one of another database. Its values name objects of the file it came from:
 * they are copied into the new one at once (and freed again if it is closed unsaved), and the
 * objects made for it in the old file and never saved there go. */
STATUS MoveNote(Note& note, DBHANDLE db, Database& target)
{
    Database* source = FindDatabase(note.db);
    if (!source || source->file == target.file) {
        SetNoteDatabase(note, db);
        return NOERROR;
    }
    std::set<DWORD> unsaved = std::move(note.objects);
    note.objects.clear();
    Transaction transaction(target.sql);
    STATUS status = transaction.status();
    if (!status)
        status = CarryObjects(*source, target, note);
    if (!status)
        status = transaction.Commit();
    if (status) {
        note.objects = std::move(unsaved);
        return status;
    }
    SetNoteDatabase(note, db);
    note.baseId = 0;  // the version it was read as is one of the old file
    if (!unsaved.empty()) {
        Transaction release(source->sql);
        if (!release.status() && !ReleaseObjects(*source, unsaved))
            (void)release.Commit();  // the move is saved; failing to free leaves them behind
    }
    return NOERROR;
}

}  // namespace

STATUS PcNoteInfoSet(NOTEHANDLE note, WORD member, const void* value)
{
    // Moving a note to another database works on both files.
    DBHANDLE moveTo = NULLHANDLE;
    if (member == NOTE_DB && value)
        std::memcpy(&moveTo, value, sizeof moveTo);
    StorageLock lock = LockNoteAndDatabase(note, moveTo);
    return WithNote(note, [&](Note& n) -> STATUS {
        if (!value && member != NOTE_ID)
            return ERR_NOTE_NULL_ARGUMENT;
        auto get = [&](auto& field) {
            std::memcpy(&field, value, sizeof field);
            return NOERROR;
        };
        switch (member) {
        case NOTE_DB: {
            DBHANDLE db;
            std::memcpy(&db, value, sizeof db);
            Database* target = FindDatabase(db);
            if (!target)
                return ERR_DB_BAD_HANDLE;
            return MoveNote(n, db, *target);
        }
        case NOTE_ID:
            if (!value) {
                n.id = 0;  // the note becomes a new one
                return NOERROR;
            }
            return get(n.id);
        case NOTE_OID:
            n.unidUnseen = false;
            return get(n.oid);
        case NOTE_CLASS:
            return get(n.noteClass);
        case NOTE_PRIVILEGES:
            return get(n.privileges);
        case NOTE_FLAGS:
            return get(n.flags);
        case NOTE_MODIFIED:
        case NOTE_ACCESSED:
        case NOTE_ADDED_TO_FILE: {
            TIMEDATE td;
            std::memcpy(&td, value, sizeof td);
            long long& field = member == NOTE_MODIFIED ? n.modified : member == NOTE_ACCESSED ? n.accessed : n.added;
            field = TimedateToTicks(td);
            return NOERROR;
        }
        default:
            return ERR_NOTE_MEMBER;
        }
    });
}

STATUS PcNoteLookupById(DBHANDLE db, NOTEID noteid, ORIGINATORID* retoid, TIMEDATE* retmodified, WORD* retclass)
{
    return WithDatabase(db, [&](Database& database) -> STATUS {
        NOTEID id = ResolveNoteId(database, noteid);
        return id ? LookupHeader(database, id, retoid, retmodified, retclass) : ERR_NOTE_NOT_FOUND;
    });
}

STATUS PcNoteLookupByUnid(DBHANDLE db, const UNID* unid, NOTEID* retnoteid, ORIGINATORID* retoid,
                          TIMEDATE* retmodified, WORD* retclass)
{
    if (retnoteid)
        *retnoteid = 0;
    if (!unid)
        return ERR_NOTE_NULL_ARGUMENT;
    return WithDatabase(db, [&](Database& database) -> STATUS {
        NoteRow row;
        if (STATUS status = FindByUnid(database, PackTimedate(unid->file), PackTimedate(unid->note), &row))
            return status;
        NOTEID id = (NOTEID)row.id;
        STATUS status = LookupHeader(database, id, retoid, retmodified, retclass);
        // A refused look-up does not give the id away either.
        if (retnoteid && (status == NOERROR || status == ERR_NOTE_DELETED))
            *retnoteid = id;
        return status;
    });
}
