/*
 * qdnote.h: note records. QDNote is the handle programs hold; QDNoteBody holds one open platform
 * note and the cache of its item bodies. QDIDTable owns a platform ID table; QDNoteArray is an
 * ordered set of note ids of one database over such a table.
 */
#ifndef QDNOTE_H
#define QDNOTE_H

#include <cstdint>
#include <memory>

#include "qdcommon.h"
#include "qddb.h"
#include "qddtime.h"
#include "qditem.h"
#include "qdobjlist.h"
#include "qdstring.h"
#include "qdtext.h"
#include "pcidtab.h"
#include "pcnote.h"
#include "qdlocked.h"

class QDIDTable;
class QDNote;
class QDNoteArray;
class QDAttachment;
class QDAttachmentArray;
class QDAttachmentBody;
enum QDATTACHMENTTYPE : WORD;
class QDOLEObject;
class QDOLEObjectArray;
class QDOLEObjectBody;
struct QDOLEGUID;
struct QDFirstListing;
enum QDOLECLIPBOARDFORMAT : BYTE;

/* The extended design type of a note: bits 16 to 23 of a note type. */
typedef BYTE QDNOTETYPEEXT;

#define QDNOTETYPEEXT_NONE 0
#define QDNOTETYPEEXT_FORM 1
#define QDNOTETYPEEXT_SUBFORM 2
#define QDNOTETYPEEXT_AGENT 8
#define QDNOTETYPEEXT_VIEWFOLDER 14

/* Passed to the platform's encryption unchanged. */
enum QDENCRYPTOPTION : DWORD { QDENCRYPTOPTION_0 = 0, QDENCRYPTOPTION_1 = 1 };

/* The note bodies' own item-flag request: summary where the platform takes it (never stored). */
#define QDITEMFLAG_SUMMARY_IF_POSSIBLE 0x0008

/* What a creating operation does with an existing item of the name. */
enum QDITEMOPTION : DWORD {
    QDITEMOPTION_ADD = 0x10000,
    QDITEMOPTION_REPLACE = 0x20000,
    QDITEMOPTION_NO_REPLACE = 0x30000
};

/* Note types. */
QDAPI int QDValidateNoteTypes(QDNOTETYPEEXT ext, WORD noteclass);
QDAPI QDNOTETYPEEXT _GetNoteTypeExt(QDString* flags, WORD noteclass);
QDAPI QDNOTETYPEEXT QDGetNoteTypeExt(NOTEHANDLE note, WORD noteclass, QDRESULT* status);
QDAPI DWORD QDBuildNoteType(const WORD noteclass, const QDNOTETYPEEXT ext, const NOTEHANDLE note,
                            const DBHANDLE db, const DWORD noteid);

/* Value tests of the item-body factory: each reads only the few leading bytes it needs. */
QDAPI BOOL IsFileObjectValue(WORD datatype, BLOCKID value, DWORD length);
QDAPI BOOL IsOLEInfoValue(WORD datatype, BLOCKID value, DWORD length);
QDAPI BOOL IsActionBarValue(WORD datatype, BLOCKID value, DWORD length);
/* Whether an item may be bound to a handle or body of that class. */
QDAPI BOOL ItemMatchesClass(QDCLASSID classid, WORD datatype, BLOCKID value, DWORD length, const char* name);

/* The size of the fields of a note body that the platform fills. */
#define QDNOTE_DECRYPTION_KEY_SIZE 19

/*
 * The body of one note. Made over a note the platform opened, or for a new note; joins its
 * database body's children list. The item cache holds one reference on each cached item body.
 */
class QDAPI QDNoteBody : public QDBody {
public:
    QDNoteBody(NOTEHANDLE notehandle, QDDatabaseBody* database, QDRESULT* status);
    QDNoteBody(QDDatabaseBody* database, DWORD notetype, QDRESULT* status);
    ~QDNoteBody() override;
    QDNoteBody(const QDNoteBody&) = delete;
    QDNoteBody& operator=(const QDNoteBody&) = delete;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDNOTEBODY; }
    virtual QDString GetAlias();
    /* Whether the handle that closes the note keeps its body. */
    virtual BOOL IsRetainedAfterClose() const { return FALSE; }
    virtual QDString GetName();
    virtual BOOL IsModified();
    QD_NODISCARD virtual QDRESULT Open(DWORD flags);
    QD_NODISCARD virtual QDRESULT Save(WORD flags);

    /* Lifetime. */
    void Init(QDDatabaseBody* database);
    void Free();
    /* Writes the changes into the note and lets go of it without closing it (the caller took it). */
    void Reset();
    QD_NODISCARD QDRESULT SetupBody();
    STATUS GetFirstItemBlock(BLOCKID* item, WORD* datatype, WORD* itemflags, BLOCKID* value, DWORD* length);
    STATUS GetNextItemBlock(BLOCKID previous, WORD unused, BLOCKID* item, WORD* datatype, WORD* itemflags,
                            BLOCKID* value, DWORD* length);

    /* Saving, signing, encryption and refresh. */
    QD_NODISCARD QDRESULT Sync();
    QD_NODISCARD QDRESULT Sign();
    QD_NODISCARD QDRESULT Unsign();
    QD_NODISCARD QDRESULT Encrypt(QDENCRYPTOPTION option);
    QD_NODISCARD QDRESULT Encrypt(const QDText& keys);
    QD_NODISCARD QDRESULT Encrypt(const QDString& key);
    QD_NODISCARD QDRESULT Decrypt();
    BOOL ExpandWhenSigning() const;
    QD_NODISCARD QDRESULT RefreshItems();
    /* The refresh of one composite item: every composite item ends up with a body. */
    QD_NODISCARD QDRESULT RefreshComposite(BLOCKID item, WORD itemflags, BLOCKID value, DWORD length, const char* name,
                              WORD namelength);
    QDItemBody* FindRefreshBody(const char* name, WORD namelength, bool composite, bool marked) const;

    /* Header properties. */
    QD_NODISCARD QDRESULT GetNameAndAlias(QDString* name, QDString* alias);
    DWORD GetSize();
    DWORD GetNoteType() const;
    void SetNoteType(DWORD notetype);
    BOOL IsDeleted() const;
    QDString GetAuthor();
    QDDatetime GetCreated();
    QDDatetime GetLastAccessed();
    QDDatetime GetAddedToFile();
    QDString GetSigner();
    QDString GetVerifier();
    DWORD GetNotePrivileges() const;
    DWORD GetOpenFlags() const;
    /* Throws 0xC000003B when the note is not open. */
    NOTEHANDLE GetNoteHandle() const;
    BOOL IsSigned();
    BOOL IsEncrypted();
    BOOL IsOpen() const { return NoteHandle != 0; }

    /* Appending items and finding item blocks. */
    static STATUS VDXItemAppend(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength, WORD datatype,
                                const void* value, DWORD length);
    static STATUS VDXItemAppendByBLOCKID(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength,
                                         BLOCKID value, DWORD length, BLOCKID* newitem);
    /* Appends a copy of the whole value (type word first) as VDXItemAppend does; the new item's
     * block and its value's block come back. */
    static STATUS VDXItemAppendCopy(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength, WORD datatype,
                                    const void* value, DWORD length, BLOCKID* newitem, BLOCKID* newvalue);
    /* PcItemReplaceAll under the item flags as VDXItemAppend takes them. */
    static STATUS VDXItemReplaceAll(NOTEHANDLE note, WORD itemflags, const char* name, WORD namelength, WORD datatype,
                                    const void* value, DWORD length, BLOCKID* newitem, BLOCKID* newvalue);
    QD_NODISCARD QDRESULT CopyValueBlock(const BLOCKID& source, DWORD size, BLOCKID* copy);
    QD_NODISCARD QDRESULT FindLastItem(const char* name, DWORD namelength, BLOCKID* item, WORD* datatype, BLOCKID* value,
                          DWORD* length) const;
    QD_NODISCARD QDRESULT GetUpdatedItemInfo(const char* name, WORD namelength, BLOCKID* item, WORD* datatype, BLOCKID* value,
                                DWORD* length);

    /* The item-body factory. */
    QDItemBody* CreateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    QDItemBody* CreateNewItemBody(DWORD itemtype, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                                  DWORD length);
    QDItemBody* CreateDatetimesBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    QDItemBody* CreateRichTextBody(BLOCKID item, WORD itemflags, BLOCKID value, DWORD length);
    static void MapClassToType(QDCLASSID handleclass, DWORD* itemtype, WORD* datatype);

    /* A note whose last handle went while handles still held its items' bodies stays open for
     * them (Abandoned); it goes once none holds one any more and no handle of its own came since. */
    void GoIfAbandoned();
    /* Whether a handle holds a body of the cache beyond the cache. */
    bool HeldByValues() const;

    /* The item cache. */
    /* `fresh`: the body has just been made by the factory (so it is on the library's heap and in
     * no list), which spares the check of the allocator's table and its mutex. */
    QD_NODISCARD QDRESULT AddItem(QDItemBody* body, bool fresh = false);
    QD_NODISCARD QDRESULT RemoveItem(QDItemBody* body);
    QDItemBody* FindItem(const char* name, WORD datatype) const;
    QDItemBody* GetItemBody(const char* name, DWORD namelength) const;
    QD_NODISCARD QDRESULT GetItem(const QDString& name, QDItem* item);
    QD_NODISCARD QDRESULT GetItem(BLOCKID item, QDItem* handle);
    DWORD GetItemType(const QDString& name) const;
    DWORD GetItemCount() const;
    QDItemBody* GetLinksBody() const;
    BOOL HasItem(const QDString& name) const;
    BOOL HasLinks() const;
    BOOL HasAttachments() const;
    BOOL HasOLEObjects() const;
    /* Every item's body: the value bodies an open left to be made when first asked for are made
     * here first, in the note's item order. */
    const QDObjectList& GetItemCache() const { return Cache(); }

    /* File attachments (note/qdnoteatt.cpp). A name argument is reduced to its file-name part;
     * `out` may be null in every create operation. */
    QDAttachmentBody* FindAttachment(const QDString& name) const;
    QD_NODISCARD QDRESULT GetAttachments(QDAttachmentArray* out);
    QD_NODISCARD QDRESULT GetAttachment(const QDString& name, QDAttachment* out);
    /* Throw 0xC000003B when the note is not open and 0xC0000025 for an empty name. */
    BOOL HasAttachment(const QDString& name) const;
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& path, int forRichText, const QDString& name, int compress,
                              QDAttachment* out);
    /* Attaches a file for an applet; the body keeps `path` as its file path. */
    QD_NODISCARD QDRESULT CreateJavaAttachment(const QDString& path, const QDString& name, QDAttachment* out);
    QD_NODISCARD QDRESULT CreateAttachment(const QDAttachment& source, const QDString* name, QDAttachment* out);
    QD_NODISCARD QDRESULT CreateAttachmentItem(const QDString& name, DWORD objectid, DWORD size, QDATTACHMENTTYPE type,
                                  int inRichText, int readOnly, int isPrivate, QDAttachment* out);
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& name, QDStorageElement& element, QDATTACHMENTTYPE type,
                              int inRichText, int readOnly, int isPrivate, QDAttachment* out);
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& path, DWORD size, QDATTACHMENTTYPE type, QDAttachment* out,
                              const QDString& name, int inRichText, int readOnly, int isPrivate, DWORD objectclass,
                              DWORD privileges);
    QD_NODISCARD QDRESULT DeleteAttachment(QDAttachment* attachment, int alsoRichText);
    QD_NODISCARD QDRESULT DeleteAttachment(const QDString& name, int alsoRichText);
    QD_NODISCARD QDRESULT Detach(const QDString& name, const QDString& path);

    /* OLE objects (note/qdnoteole.cpp), known by their attachment names, compared whole. Creating
     * them is not available: both forms report 0xC0000007. */
    QDOLEObjectBody* FindOLEObject(const QDString& name) const;
    /* Throws 0xC000003B when the note is not open and 0xC0000025 for an empty name. */
    BOOL HasOLEObject(const QDString& name) const;
    QD_NODISCARD QDRESULT GetOLEObjects(QDOLEObjectArray* out);
    QD_NODISCARD QDRESULT GetOLEObject(const QDString& name, QDOLEObject* out);
    QD_NODISCARD QDRESULT DeleteOLEObject(QDOLEObject* object, int alsoRichText);
    QD_NODISCARD QDRESULT DeleteOLEObject(const QDString& name, int alsoRichText);
    QD_NODISCARD QDRESULT CreateOLEObject(const QDOLEObject& source, const QDString& fieldname, const QDString& attachmentname,
                             QDOLEObject* out);
    QD_NODISCARD QDRESULT CreateOLEObject(const QDString& path, const QDOLEGUID& classid, QDOLECLIPBOARDFORMAT format,
                             const QDString& usertype, const QDString& fieldname, int flags,
                             const QDString& attachmentname, QDOLEObject* out);

    /* Item operations: find, create, delete and rename the items of the open note. A replace puts
     * the new item in place of every old item of its name or changes nothing (a refused append, an
     * old value locked by its reader), save that an old attachment of the name goes first; a
     * renamed item is appended under its new name before the old one goes. Names longer than the
     * platform takes are refused before anything changes. */
    QD_NODISCARD QDRESULT GetItems(class QDItemArray* array, DWORD itemtype);
    QD_NODISCARD QDRESULT CreateItem(const QDString& name, QDItem* item, WORD flags, QDITEMOPTION option);
    QD_NODISCARD QDRESULT CreateNullItem(const QDString& name, WORD datatype, WORD flags);
    QD_NODISCARD QDRESULT CreateItem(const QDString& name, DWORD itemtype, const void* value, DWORD length, WORD flags,
                        QDITEMOPTION option, QDItem* item);
    QD_NODISCARD QDRESULT CreateItem(const QDString& name, const QDItem& value, WORD flags, QDITEMOPTION option, QDItem* item);
    QD_NODISCARD QDRESULT CreateItem(const QDItem& source, QDITEMOPTION option, QDItem* item);
    QD_NODISCARD QDRESULT DeleteItem(QDItem* item);
    /* missingok non-zero: a name without items is no error. */
    QD_NODISCARD QDRESULT DeleteItem(const QDString& name, int missingok);
    QD_NODISCARD QDRESULT DeleteAllItems();
    /* One item of this whole value (type word first, length bytes) in place of every item of the
     * name, all or nothing: a refusal (an old value locked by its reader, a summary that cannot
     * take the value, a value too large) is returned and leaves the note and the item cache as
     * they were. Once the note has replaced them, the old items' bodies leave the cache, closed
     * and marked deleted, as DeleteItem leaves them; the new item, the last of the note, has no
     * body yet: its block and its value's are in *added and *stored. (An old attachment of the
     * name goes first, with its stored file, as DeleteItem takes it.) */
    QD_NODISCARD QDRESULT ReplaceAllItems(const char* name, WORD namelength, WORD flags, const void* value, DWORD length,
                                          BLOCKID* added, BLOCKID* stored);
    QD_NODISCARD QDRESULT RenameItem(QDItemBody* body, const QDString& name);
    QD_NODISCARD QDRESULT RenameItem(QDItem& item, const QDString& name);
    QD_NODISCARD QDRESULT RenameItem(const QDString& oldname, const QDString& newname);
    /* Binds the table to the note's "$Fonts" (0xD00000FD when the note has none). */
    QD_NODISCARD QDRESULT GetFontTable(class QDFontTable* table) const;
    /* Makes sure "$Fonts" holds the face of the style and re-binds the style to its id there. */
    QD_NODISCARD QDRESULT UpdateFontTable(class QDFontStyle* style);

    /* Identity. */
    DWORD GetNoteID() const { return NoteID; }
    WORD GetNoteClass() const { return NoteClass; }
    QDNOTETYPEEXT GetNoteTypeExt() const { return NoteTypeExt; }
    const ORIGINATORID* GetOriginatorID() const { return &OriginatorID; }
    const TIMEDATE& GetLastModifiedTime() const { return LastModified; }
    QDDatabaseBody* GetDatabaseBody() const { return Database.GetDatabaseBody(); }
    void SetDeleteOnClose(BOOL on) { DeleteOnClose = on; }
    BOOL GetDeleteOnClose() const { return DeleteOnClose; }
    void SetModified(BOOL on) { Modified = on; }
    QDObjectList& GetArrayList() { return ArrayList; }
    const BYTE* GetDecryptionKey() const { return DecryptionKey; }

protected:
    /* The shared steps of the creating operations. */
    /* `whole`, when given, tells whether the item cache held every item of the note then. */
    QD_NODISCARD QDRESULT CheckExistingItem(const QDString& name, DWORD itemtype, QDITEMOPTION option, BOOL* replace,
                                            bool* whole = nullptr) const;
    /* `appended` is the new item's block when the append gave it; else it is looked up by name.
     * `stored` is its value as appended (the value's block, length and type word), when the
     * caller has it: the note is not asked again. */
    struct AppendedValue {
        BLOCKID value;
        DWORD length;
        WORD datatype;
        DWORD count = QDITEM_COUNT_UNKNOWN;  // its entries, when the value it was copied from knew them
    };
    QD_NODISCARD QDRESULT FinishNewItem(const QDString& name, BOOL replace, BOOL bytype, DWORD itemtype, WORD datatype,
                           WORD flags, QDItem* item, const BLOCKID* appended = nullptr,
                           const AppendedValue* stored = nullptr);
    /* Every item of the name but `keep` goes, all or none: a refusal (an old value locked by its
     * reader) takes the kept item out again and is returned, the old items and their bodies as
     * they were. (An old attachment goes in the same call, its stored file with it.) */
    QD_NODISCARD QDRESULT DeleteItemsExcept(const QDString& name, BLOCKID keep);
    /* The items of a name that a replace takes out (OldItems, qdnoteitm.cpp): found, their bodies
     * made where the open left them for later, before anything changes; forgotten, their bodies
     * leave the cache as DeleteItem leaves them, once the note no longer holds them. */
    struct OldItems;
    QD_NODISCARD QDRESULT FindOldItems(const char* name, WORD namelength, const BLOCKID* keep, OldItems* old);
    QD_NODISCARD QDRESULT ForgetOldItems(OldItems* old);
    /* Reads the trees of the rich-text fields among them (the first failure is returned), and
     * empties them once the items are sure to go. */
    QD_NODISCARD QDRESULT ReadOldFields(OldItems* old);
    void EmptyReadFields(OldItems* old);
    /* Gives every item found the new name, all or none, and points their bodies at the renamed items. */
    QD_NODISCARD QDRESULT RenameOldItems(OldItems* old, const QDString& newname);
    /* Deletes the item of the body from the note, every piece of a rich-text field included. */
    QD_NODISCARD QDRESULT DeleteItemBlocks(QDItemBody* body);
    /* Drops the links of every rich-text body of the note, once its link table has gone. */
    QD_NODISCARD QDRESULT DropRichTextLinks();
    BOOL HoldsItem(const QDItemBody* body) const;

    /* Reads the item's name into a buffer of MAXITEMNAME + 2 bytes; its length. */
    WORD ReadItemName(BLOCKID item, char* name) const;
    /* The item cache with every item's body in it (see Items). */
    QDObjectList& Cache();
    const QDObjectList& Cache() const;
    /* Makes the bodies an open left for later and puts the cache in the note's item order. */
    void MakePendingBodies();
    /* The body of a value item the open left for later, made now as the open found the item; null
     * when the block is no such item or the item has changed since (its value and length as the
     * note holds them now are given, or asked for when not). */
    QDItemBody* MakePendingBody(BLOCKID item, const BLOCKID* value, const DWORD* length);
    /* The same for the open's slot at that index; `handed`: the body made comes with one more
     * reference, for the handle the caller hands it to (QDItem::AssignCounted). */
    QDItemBody* MakePendingBody(size_t slot, const BLOCKID* value, const DWORD* length, bool handed = false);
    /* The body of the value item at the open's slot `index`, made from the slot alone: the caller
     * found the item by the open's list, while the note's items are as it lists them, and the slot
     * has no body and never lost one. `handles` references more come with it (AddSlotBody). */
    QDItemBody* MakeListedBody(size_t index, unsigned handles);
    /* The body of a text, number or time list of the item type, not yet in the cache; null for
     * the other types. */
    QDItemBody* NewValueBody(DWORD itemtype, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                             DWORD length);
    /* The cached body of an item block, without making any. */
    QDItemBody* CachedBody(BLOCKID block) const;
    /* An item found by name: its block and value, and its slot in the open's list while value
     * bodies wait there (SIZE_MAX otherwise). */
    struct ItemAt {
        BLOCKID block{};
        WORD datatype = 0;
        BLOCKID value{};
        DWORD length = 0;
        size_t slot = SIZE_MAX;
    };
    /* Whether the open's list, while it still holds the note's items, has an item of the name. */
    enum class Listing { Found, Absent, Unknown };
    Listing FindListedItem(const char* name, WORD length, ItemAt* at) const;
    /* The cached body of a found item, made now if the open left it for later; null when none. */
    QDItemBody* BodyOfItem(const ItemAt& at);
    /* The name the open listed for the item whose body MakePendingBody is making (false for any
     * other item): the body being made takes its name from here. */
    friend class QDItemBody;
    bool NameOfBodyMaking(BLOCKID item, const char** name, WORD* length) const;
    /* Binds a handle (none: only the check) to a cached body when its class takes the body's kind
     * (QDERR_INVALID_PARAMETER when not). */
    QD_NODISCARD QDRESULT AssignBody(QDItemBody* found, QDItem* handle);
    /* The database's platform handle, or 0 when it is not open. */
    DBHANDLE DbHandleOrZero() const;
    /* Throws 0xC000003B when the note is not open. */
    void ThrowIfNotOpen() const;
    /* The last handle gone: the note goes, unless handles still hold its items' bodies. */
    void LastReleased() override;

    /* The note's last handle went while handles held its items' bodies. (A body no handle was
     * given yet is no abandoned one: handles of its items come and go while it is being made.) */
    BOOL Abandoned = FALSE;

    DWORD AttachmentCount;
    DWORD OLEObjectCount;
    BYTE DecryptionKey[QDNOTE_DECRYPTION_KEY_SIZE];
    QDDatabase Database;
    BOOL DeleteOnClose;
    BOOL Modified;
    BOOL KeepHandle;
    QDItemBody* FontTable;
    /* The bodies of the note's items, the list of items the open found and the arena the bodies
     * are made in (note/itemcache.h). An open makes the bodies of composite items and attachments
     * at once and leaves the plain value items (text, numbers, times) to be made when a program
     * first asks for one (by name or block) or walks the cache (Cache()), which makes all that are
     * left and puts the cache in the order the open found the items in. The cache's list itself is
     * read directly only by the calls that must not make bodies: adding, removing, freeing,
     * finding one block's body, looking for changes. */
    std::unique_ptr<class QDItemCache> Items;
    /* The cache's arena, made when the open makes its first body. */
    class QDArena* ItemArena();
    TIMEDATE LastModified;
    BOOL Decrypted;
    NOTEHANDLE NoteHandle;
    DWORD NoteID;
    WORD NoteClass;
    QDNOTETYPEEXT NoteTypeExt;
    QDObjectList ArrayList;
    DWORD OpenFlags;
    ORIGINATORID OriginatorID;
    BOOL Signed;

private:
    /* Joins the database's children with the element the body carries: a program reading notes
     * one after another lists and unlists one note body each time. */
    QD_NODISCARD QDRESULT JoinDatabase(QDDatabaseBody* database);
    alignas(QDInPlaceElement) unsigned char ChildElement[sizeof(QDInPlaceElement)];
};

/*
 * The handle of one note record. Binding caches the note's identity without opening it; Open gives
 * the handle a body of the class that fits the note; other operations go to the body.
 */
class QDAPI QDNote : public QDHandle<QDNoteBody> {
public:
    QDNote();
    QDNote(QDDatabaseBody* db, DWORD noteid);
    QDNote(const QDNote& other);
    virtual ~QDNote();
    QDNote& operator=(const QDNote& other);
    QDNote& operator=(QDNoteBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNOTE; }
    BOOL IsNull() const override;
    virtual QDRESULT Close();
    QD_NODISCARD virtual QDRESULT Open(DWORD flags = 0);
    QD_NODISCARD virtual QDRESULT OpenBody(DWORD flags);
    QD_NODISCARD virtual QDRESULT CreateNoteBody(DWORD flags, DWORD viewflags, int useviewflags);
    /* Each throws (always) when the note is not of the handle's kind; QDNote takes every note. */
    virtual void ValidateNoteType(const QDNote& other) const;
    virtual void ValidateNoteType(const QDNoteBody* body) const;
    virtual void ValidateNoteType(DWORD notetype) const;

    /* The note-body factory over an open platform note. */
    QD_NODISCARD QDRESULT CreateNoteBody(QDDatabaseBody* db, DWORD notetype, NOTEHANDLE notehandle, DWORD viewflags,
                            int useviewflags);

    /* Binding. */
    void Assign(QDDatabaseBody* db, DWORD noteid);
    void Assign(QDDatabaseBody* db, const UNIVERSALNOTEID* unid);
    void Assign(QDDatabaseBody* db, NOTEHANDLE notehandle);
    void SetIDTable(QDIDTable* table);
    QDIDTable* GetIDTable() const { return IDTable; }

    BOOL IsOpen() const;
    /* keep FALSE: the caller takes the platform note over and this handle becomes unbound. */
    NOTEHANDLE GetNoteHandle(int keep);
    QDNoteBody* GetNoteBody() const { return body(); }
    const QDDatabase& GetDatabase() const { return Database; }

    /* Identity, available without opening. */
    DWORD GetNoteID() const;
    const UNIVERSALNOTEID* GetUniversalID() const;
    const ORIGINATORID* GetOriginatorID() const;
    QDDatetime GetLastModified() const;
    DWORD GetNoteType() const;
    BOOL IsDeleted();
    QD_NODISCARD QDRESULT CheckNoteType() const;

    /* Forwarded to the body. */
    BOOL IsSigned();
    BOOL IsEncrypted();
    QDString GetVerifier();
    QDString GetSigner();
    DWORD GetSize();
    QDDatetime GetLastAccessed();
    QDDatetime GetCreated();
    QDString GetAuthor();
    QDDatetime GetAddedToFile();
    BOOL HasItem(const QDString& name);
    DWORD GetItemType(const QDString& name);
    DWORD GetItemCount();
    BOOL HasLinks();
    BOOL HasAttachments();
    BOOL HasOLEObjects();
    BOOL IsModified();
    QDString GetName();
    QDString GetAlias();
    QD_NODISCARD QDRESULT Sign();
    QD_NODISCARD QDRESULT Unsign();
    QD_NODISCARD QDRESULT Encrypt(const QDText& keys);
    QD_NODISCARD QDRESULT Encrypt(const QDString& key);
    QD_NODISCARD QDRESULT Encrypt(QDENCRYPTOPTION option);
    QD_NODISCARD QDRESULT Decrypt();
    QD_NODISCARD QDRESULT GetItem(const QDString& name, QDItem* item);
    QD_NODISCARD QDRESULT GetItems(class QDItemArray* array, DWORD itemtype);
    QD_NODISCARD QDRESULT CreateItem(const QDString& name, QDItem* item, WORD flags, QDITEMOPTION option);
    QD_NODISCARD QDRESULT CreateItem(const QDString& name, DWORD itemtype, const void* value, DWORD length, WORD flags,
                        QDITEMOPTION option, QDItem* item);
    QD_NODISCARD QDRESULT CreateItem(const QDString& name, const QDItem& value, WORD flags, QDITEMOPTION option, QDItem* item);
    QD_NODISCARD QDRESULT CreateItem(const QDItem& source, QDITEMOPTION option, QDItem* item);
    QD_NODISCARD QDRESULT DeleteItem(QDItem* item);
    /* Every item of the name; a name without items gives the failed lookup's status. */
    QD_NODISCARD QDRESULT DeleteItem(const QDString& name);
    QD_NODISCARD QDRESULT DeleteAllItems();
    QD_NODISCARD QDRESULT RenameItem(QDItem& item, const QDString& name);
    QD_NODISCARD QDRESULT RenameItem(const QDString& oldname, const QDString& newname);
    QD_NODISCARD QDRESULT Save(WORD flags = 0);
    QD_NODISCARD QDRESULT RefreshObjectFromNoteHandle();
    QD_NODISCARD QDRESULT RefreshNoteHandleFromObject();

    /* Attachments (note/qdnoteatt.cpp): the copies keep the source's name unless one is given. */
    BOOL HasAttachment(const QDString& name);
    QD_NODISCARD QDRESULT GetAttachments(QDAttachmentArray* out);
    QD_NODISCARD QDRESULT GetAttachment(const QDString& name, QDAttachment* out);
    QD_NODISCARD QDRESULT Detach(const QDString& name, const QDString& path);
    QD_NODISCARD QDRESULT DeleteAttachment(const QDString& name, int alsoRichText);
    QD_NODISCARD QDRESULT DeleteAttachment(QDAttachment* attachment, int alsoRichText);
    QD_NODISCARD QDRESULT CreateAttachment(const QDAttachment& source, const QDString& name, QDAttachment* out);
    QD_NODISCARD QDRESULT CreateAttachment(const QDAttachment& source, QDAttachment* out);
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& path, const QDString& name, int compress, QDAttachment* out);
    QD_NODISCARD QDRESULT CreateJavaAttachment(const QDString& path, const QDString& name, QDAttachment* out);

    /* OLE objects (note/qdnoteole.cpp). */
    BOOL HasOLEObject(const QDString& name);
    QD_NODISCARD QDRESULT GetOLEObjects(QDOLEObjectArray* out);
    QD_NODISCARD QDRESULT GetOLEObject(const QDString& name, QDOLEObject* out);
    QD_NODISCARD QDRESULT DeleteOLEObject(const QDString& name, int alsoRichText);
    QD_NODISCARD QDRESULT DeleteOLEObject(QDOLEObject* object, int alsoRichText);
    QD_NODISCARD QDRESULT CreateOLEObject(const QDOLEObject& source, const QDString& fieldname, const QDString& attachmentname,
                             QDOLEObject* out);
    QD_NODISCARD QDRESULT CreateOLEObject(const QDString& path, const QDOLEGUID& classid, QDOLECLIPBOARDFORMAT format,
                             const QDString& usertype, const QDString& fieldname, int flags,
                             const QDString& attachmentname, QDOLEObject* out);

protected:
    /* Unbinds: no body, database, table, id, class or design type. */
    void Unbind();
    /* Binds to the note a lookup found (a deleted note keeps its id with the deleted bit), after the
     * handle class's type check; failures are thrown. */
    void BindLookedUp(QDDatabaseBody* db, STATUS status, WORD cls, DWORD noteid);
    /* Why a forwarded operation cannot reach the body: 0xC000001E bound to no note, 0xC000003B
     * bound but without a body, else 0 (the `why` of the forwarding helpers). */
    QD_NODISCARD QDRESULT NoteStatus() const { return NoteClass == 0 ? QDERR_NO_BODY : body() ? 0 : QDERR_NOTE_NOT_OPEN; }
    /* Lets go of the note the bind read, if it still holds one. */
    void DropBoundRead();
    /* The note the bind read, when it is still the one stored in db (the caller takes it over);
     * 0 when there is none or it is out of date (then let go). With `listing`, the same call
     * lists the items of a note taken, for the body's open to start from. */
    NOTEHANDLE TakeBoundRead(DBHANDLE db, QDFirstListing* listing = nullptr);

    QDDatabase Database;
    QDIDTable* IDTable;
    DWORD NoteID;
    TIMEDATE LastModified;
    WORD NoteClass;
    QDNOTETYPEEXT NoteTypeExt;
    ORIGINATORID OriginatorID;
    /* The note as binding by id read it, open in the platform (0 for none): the look-up that the
     * bind needs reads the whole note in the same snapshot, and an open that finds the file
     * unchanged since takes it instead of reading the note again. Never shared by copies. */
    NOTEHANDLE BoundRead;
};

/* An entry of an ID table's list of open note bodies: holds one reference on its body. */
class QDNoteBodyEntry : public QDPellumClass {
public:
    explicit QDNoteBodyEntry(QDNoteBody* note) : Note(note) {}
    QDCLASSID GetClassID() const override { return (QDCLASSID)0; }
    QDRESULT Close() override { return 0; }
    QDNoteBody* Note;
};

/*
 * A platform ID table owned by the library: add, remove, membership and positional access that
 * walks the table's memory and remembers where it stopped. Closed with the database it belongs to.
 */
class QDAPI QDIDTable : public QDBody {
public:
    explicit QDIDTable(IDTABLEHANDLE table);
    QDIDTable();
    ~QDIDTable() override;
    QDIDTable(const QDIDTable&) = delete;
    QDIDTable& operator=(const QDIDTable&) = delete;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDIDTABLE; }
    QD_NODISCARD virtual QDRESULT Add(DWORD noteid);
    QD_NODISCARD virtual QDRESULT Add(IDTABLEHANDLE table);
    QD_NODISCARD virtual QDRESULT AddNoteBody(QDNoteBody* body);
    virtual BOOL Contains(DWORD noteid);
    virtual IDTABLEHANDLE GetIDTable();
    virtual QDNoteBody* GetNoteBody(DWORD noteid) const;
    virtual DWORD operator[](DWORD index);
    virtual DWORD GetCount() const;
    QD_NODISCARD virtual QDRESULT Remove(DWORD noteid);
    QD_NODISCARD virtual QDRESULT Remove(IDTABLEHANDLE table);
    QD_NODISCARD virtual QDRESULT RemoveAll();
    QD_NODISCARD virtual QDRESULT RemoveNoteBody(QDNoteBody* body);

    void Init();
    BOOL IsClosed() const { return Closed != 0; }

protected:
    void LockHandle();
    void UnlockHandle();
    void NextValidEntry();
    void PrevValidEntry();
    /* The run's count byte and first id. */
    static BYTE RunLength(const BYTE* run) { return run[0]; }
    static DWORD RunFirst(const BYTE* run);
    /* Reports 0xC000001E when closed. */
    QD_NODISCARD QDRESULT CheckOpen() const;
    QD_NODISCARD QDRESULT Changed(STATUS status);

    int Closed;
    BYTE InRunIndex;
    DWORD ScannedID;
    DWORD Position;
    const BYTE* CurrentRun;
    const BYTE* FirstRun;
    int ScanMode;
    const BYTE* LastRun;
    DWORD Count;
    IDTABLEHANDLE TableHandle;
    QDLockedBlock Locked;  // the table's block while its runs are read in place
    IDTABLE Header;
    QDSortedObjectList NoteBodies;
};

/* An ordered set of note ids of one database, over a shared ID-table object. */
class QDAPI QDNoteArray : public QDHandle<QDIDTable> {
public:
    QDNoteArray();
    QDNoteArray(const QDNoteArray& other);
    explicit QDNoteArray(const QDDatabase& db);
    /* A copy of the ids of the notes the view's own navigator, or the navigator, reaches, in the
     * entry database (note type 1); a null view or navigator gives an array without body. */
    explicit QDNoteArray(const class QDViewFolder& view);
    explicit QDNoteArray(const class QDVFNavigator& navigator);
    virtual ~QDNoteArray();
    QDNoteArray& operator=(const QDNoteArray& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNOTEARRAY; }
    const QDPellumSession* GetSession() const override;

    QD_NODISCARD virtual QDRESULT Add(const QDNote& note);
    QD_NODISCARD virtual QDRESULT Add(DWORD noteid);
    QD_NODISCARD virtual QDRESULT Add(const QDNoteArray& other);
    QD_NODISCARD virtual QDRESULT Add(IDTABLEHANDLE table);
    /* The notes a view or navigator reaches, which must be of the array's database. */
    QD_NODISCARD virtual QDRESULT Add(const class QDViewFolder& view);
    QD_NODISCARD virtual QDRESULT Add(const class QDVFNavigator& navigator);
    QD_NODISCARD virtual QDRESULT Copy(QDNoteArray* target) const;
    virtual BOOL Contains(const QDNote& note) const;
    virtual BOOL Contains(DWORD noteid) const;
    QD_NODISCARD virtual QDRESULT Remove(const QDNote& note);
    QD_NODISCARD virtual QDRESULT Remove(DWORD noteid);
    QD_NODISCARD virtual QDRESULT Remove(const QDNoteArray& other);
    QD_NODISCARD virtual QDRESULT Remove(IDTABLEHANDLE table);
    QD_NODISCARD virtual QDRESULT Remove(const class QDViewFolder& view);
    QD_NODISCARD virtual QDRESULT Remove(const class QDVFNavigator& navigator);
    QD_NODISCARD virtual QDRESULT RemoveAll();

    QDRESULT Assign(QDDatabaseBody* db, QDIDTable* table, DWORD notetype);  // gives 0, throws a failure
    void CreateQDIDTable(IDTABLEHANDLE table);

    DWORD GetCount() const;
    DWORD GetNoteID(DWORD index) const;
    IDTABLEHANDLE GetIDTable() const;
    void GetNote(DWORD index, QDNote* note) const;
    QDNote operator[](DWORD index) const;
    QDIDTable* GetIDTableObject() const { return body(); }
    const QDDatabase& GetDatabase() const { return Database; }
    DWORD GetNoteType() const { return NoteType; }

protected:
    /* The full-text result of a search is a table of class id 92 that cannot be changed. */
    BOOL IsFTResult() const;
    /* 0 when one note id may be added to or removed from the array, else the status to report. */
    QD_NODISCARD QDRESULT CheckChangeOf(DWORD noteid) const;
    /* Binds the array to a copy of the table the source reaches, in its entry database. */
    template <class Source>
    void BindCopyOf(const Source& source);
    template <class Source>
    QD_NODISCARD QDRESULT AddReached(const Source& source);
    template <class Source>
    QD_NODISCARD QDRESULT RemoveReached(const Source& source);

    QDDatabase Database;
    DWORD NoteType;
};

#endif
