/*
 * qdvfnav.h: reading the collection of a view or folder: positions, navigators over the whole
 * collection, a subtree, the matches of a key lookup or the hits of a full-text search, the entry
 * cache every navigator asks first, the entries read, and the keys of a lookup.
 */
#ifndef QDVFNAV_H
#define QDVFNAV_H

#include "qdcommon.h"
#include "qddb.h"
#include "qddtime.h"
#include "qditem.h"
#include "qdobjlist.h"
#include "qdstring.h"
#include "pccoll.h"

#include <string>
#include <vector>

class QDViewFolder;
class QDViewFolderBody;
class QDVFNavigator;
class QDVFNavigatorBody;
class QDVFEntry;
class QDDocument;
class QDFTSearchOptions;

/* The moves of Goto; NavigateCodes holds the platform code of each. */
enum QDNAVIGATION : BYTE {
    QDNAVIGATION_CHILD = 0,
    QDNAVIGATION_FIRST = 1,
    QDNAVIGATION_FIRST_PEER = 2,
    QDNAVIGATION_LAST = 3,
    QDNAVIGATION_LAST_PEER = 4,
    QDNAVIGATION_MAIN = 5,
    QDNAVIGATION_NEXT = 6,
    QDNAVIGATION_NEXT_CATEGORY = 7,
    QDNAVIGATION_NEXT_MAIN = 8,
    QDNAVIGATION_NEXT_NONCATEGORY = 9,
    QDNAVIGATION_NEXT_PARENT = 10,
    QDNAVIGATION_NEXT_PEER = 11,
    QDNAVIGATION_NEXT_UNREAD = 12,
    QDNAVIGATION_NEXT_UNREAD_MAIN = 13,
    QDNAVIGATION_PARENT = 14,
    QDNAVIGATION_PREV = 15,
    QDNAVIGATION_PREV_CATEGORY = 16,
    QDNAVIGATION_PREV_MAIN = 17,
    QDNAVIGATION_PREV_NONCATEGORY = 18,
    QDNAVIGATION_PREV_PARENT = 19,
    QDNAVIGATION_PREV_PEER = 20,
    QDNAVIGATION_PREV_UNREAD = 21,
    QDNAVIGATION_PREV_UNREAD_MAIN = 22
};
#define QDNAVIGATION_COUNT 23
extern "C" QDAPI const BYTE NavigateCodes[QDNAVIGATION_COUNT];

enum QDVFENTRYTYPE : BYTE {
    QDVFENTRYTYPE_CATEGORY = 0,
    QDVFENTRYTYPE_MAIN_TOPIC = 1,
    QDVFENTRYTYPE_RESPONSE = 2,
    QDVFENTRYTYPE_TOTAL = 3
};

enum QDVFCOMPARISON : BYTE {
    QDVFCOMPARISON_EQUAL = 0x00,
    QDVFCOMPARISON_LESS = 0x40,
    QDVFCOMPARISON_GREATER = 0x80,
    QDVFCOMPARISON_GREATER_OR_EQUAL = 0xC0
};

/* Internal navigator flag: a search-result navigator over the matches of a lookup. */
#define QDVFOPENFLAGS_SEARCH_RESULT 0x00080000u

/* Fixed part of an entry's data without and with the relevance score. */
#define VFENTRYDATA_SIZE 10
#define VFFTENTRYDATA_SIZE 12

/* A place in a collection: a private copy of the platform's position record. */
class QDAPI QDVFPosition : public QDPellumClass {
public:
    QDVFPosition();
    QDVFPosition(const QDVFPosition& other);
    explicit QDVFPosition(const COLLECTIONPOSITION* position);
    ~QDVFPosition() override;
    QDVFPosition& operator=(const QDVFPosition& other);
    QDVFPosition& operator=(const COLLECTIONPOSITION* position);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFPOSITION; }
    void Reset();
    int Compare(const COLLECTIONPOSITION* other) const;
    int operator==(const COLLECTIONPOSITION* other) const;
    int operator==(const QDVFPosition& other) const;
    int operator<(const QDVFPosition& other) const;
    int operator>(const QDVFPosition& other) const;
    DWORD GetDocLevel() const;
    QDString GetDocNumber(const QDString& separator = QDString(".")) const;

    COLLECTIONPOSITION* GetCollectionPosition() const { return Position; }

private:
    COLLECTIONPOSITION* Need() const;
    COLLECTIONPOSITION* Position;
};

/* The bytes a position takes from the platform: the header word pair and Level + 1 ordinals. */
inline size_t QDVFPositionBytes(const COLLECTIONPOSITION* position)
{
    return ((size_t)position->Level + 2) * 4;
}

/*
 * The entry cache of one navigator: one platform read fills it with a run of rows (each with its
 * position), from which later moves and reads are answered. It serves navigators over the whole
 * collection or a subtree; for lookups and full-text hits, and for moves it cannot answer, it says
 * 0xD0000116 and the navigator reads itself. The
 * most rows one fill takes come from the setting "$QDOBJKIT_MAX_CACHE_ENTRIES" (absent or empty:
 * no limit; 0: the cache is off).
 */
class QDAPI QDVFCache {
public:
    QDVFCache() = default;
    QDVFCache(const QDVFCache&) = delete;
    QDVFCache& operator=(const QDVFCache&) = delete;
    void Init(QDVFNavigatorBody* navigator);
    void Clear();
    void Close();

    /* Moves and reads answered from the cached rows; 0xD0000116 when the navigator must read. */
    QD_NODISCARD QDRESULT Goto(QDNAVIGATION move, QDVFPosition* position, QDVFEntry* entry);
    QD_NODISCARD QDRESULT GetEntry(DWORD index, DWORD lastIndex, QDVFPosition* position, QDVFEntry* entry);
    QD_NODISCARD QDRESULT GetEntry(const QDVFPosition& position, QDVFEntry* entry, int noReadAhead);

    /* One fill from position: the rows are kept in collection order, also when read backwards. */
    QD_NODISCARD QDRESULT ReadEntries(const COLLECTIONPOSITION* position, WORD skipNavigation, DWORD skipCount, int backwards);

    /* A cached row as the platform returned it: the fixed part, the row's position, the summary. */
    DWORD GetEntrySize(const char* row) const;
    COLLECTIONPOSITION* GetCollectionPosition(const char* row, COLLECTIONPOSITION* out) const;
    int IsCategory(const char* row) const;
    int IsMainTopic(const char* row) const;
    WORD IsUnread(const char* row) const;
    /* An entry body holding the row's fixed part and summary. */
    QD_NODISCARD QDRESULT GetEntry(const char* row, QDVFEntry* entry) const;

    /* The slot of a row, or -2 (not cached: read it), -3 (no such row); for a move also -1 (the
     * rows cannot tell where the navigator starts or ends). The move form starts from the
     * current slot. */
    long FindEntry(const QDVFPosition& position) const;
    long FindEntry(QDNAVIGATION move);

    DWORD GetMaxEntries() const { return MaxCount; }
    DWORD GetCount() const { return (DWORD)Rows.size(); }
    /* The cached row of a slot (0 to GetCount() - 1), in collection order. */
    const char* GetRow(DWORD slot) const { return Rows[slot].data(); }

    /* The setting's value as a row limit; a value that is no number throws 0xC0000021. */
    static DWORD ParseMaxEntries(const char* text);

private:
    bool Serves() const;
    DWORD FixedSize() const;
    bool ReachesEnd() const;
    long FindSlot(const COLLECTIONPOSITION* position) const;
    QD_NODISCARD QDRESULT Answer(long slot, QDVFPosition* position, QDVFEntry* entry);

    std::vector<std::string> Rows;
    long CurrentIndex = -1;
    long FirstIndex = -1;
    DWORD MaxCount = 0;
    QDVFNavigatorBody* Navigator = nullptr;
};

/* The navigator handle: a shared body and this handle's own place in it. */
class QDAPI QDVFNavigator : public QDHandle<QDVFNavigatorBody> {
public:
    QDVFNavigator();
    QDVFNavigator(const QDVFNavigator& other);
    QDVFNavigator& operator=(const QDVFNavigator& other);
    QDVFNavigator& operator=(QDVFNavigatorBody* body);
    ~QDVFNavigator();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFNAVIGATOR; }
    QDVFNavigatorBody* GetVFNavigatorBody() const { return body(); }
    void SetClosedErrorCode(QDRESULT code) { ClosedErrorCode = code; }
    QD_NODISCARD QDRESULT GetClosedErrorCode() const { return ClosedErrorCode; }

    QDRESULT Close();
    QD_NODISCARD QDRESULT Goto(QDNAVIGATION move, QDVFEntry* entry = nullptr);
    QD_NODISCARD QDRESULT GetEntry(QDVFEntry* entry);
    QD_NODISCARD QDRESULT GetEntry(QDVFEntry* entry, const QDVFPosition& position);
    QD_NODISCARD QDRESULT SetPosition(const QDVFPosition& position);
    QD_NODISCARD QDRESULT ResetPosition();
    QD_NODISCARD QDRESULT GetPosition(QDVFPosition* position) const;
    QD_NODISCARD QDRESULT Refresh();
    int IsFTSearch() const;
    int IsCategorized() const;
    QD_NODISCARD QDRESULT GetViewFolder(QDViewFolder* view) const;
    QD_NODISCARD QDRESULT GetIDTable(IDTABLEHANDLE* table) const;
    DWORD GetEntryCount() const;
    QDDatabase GetEntryDatabase() const;
    QDVFEntry operator[](DWORD index);

    QD_NODISCARD QDRESULT Find(const class QDVFFindKeys* keys, const class QDVFFindOptions* options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const QDVFFindKeys& keys, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const QDVFFindKeys& keys, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const double& key, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const double& key, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const QDDatetime& key, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const QDDatetime& key, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const QDString& key, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr);
    QD_NODISCARD QDRESULT Find(const QDString& key, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr);

    QD_NODISCARD QDRESULT DeleteEntries(const QDVFPosition& position, int deleteDescendants) const;
    QD_NODISCARD QDRESULT DeleteEntries(QDVFEntry* entry, int deleteDescendants) const;
    QD_NODISCARD QDRESULT DeleteAllEntries() const;

private:
    /* Why an operation cannot reach the body (the `why` of the forwarding helpers): the closed
     * error code without one (0xC000001E when it was set to 0: no failure passes for success). */
    QD_NODISCARD QDRESULT NavigatorStatus() const { return body() ? 0 : ClosedErrorCode ? ClosedErrorCode : QDERR_NO_BODY; }

    DWORD LastIndex;
    mutable QDVFPosition Current;
    QDRESULT ClosedErrorCode;
};

/* One open reader of a collection. */
class QDAPI QDVFNavigatorBody : public QDBody {
public:
    QDVFNavigatorBody(QDViewFolderBody* view, QDRESULT* status, DBHANDLE entrydb, const QDVFPosition* start,
                      DWORD depth, DWORD flags);
    ~QDVFNavigatorBody() override;
    QDVFNavigatorBody(const QDVFNavigatorBody&) = delete;
    QDVFNavigatorBody& operator=(const QDVFNavigatorBody&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFNAVIGATORBODY; }
    QDRESULT Close() override;
    void Init();

    QD_NODISCARD QDRESULT Refresh();
    DWORD GetEntryCount();
    QD_NODISCARD QDRESULT GetEntry(const QDVFPosition* position, QDVFEntry* entry, int noReadAhead);
    QD_NODISCARD QDRESULT GetEntry(DWORD index, DWORD lastIndex, QDVFPosition* position, QDVFEntry* entry);
    QD_NODISCARD QDRESULT ValidatePosition(const QDVFPosition* position) const;
    int IsPositionInRange(const QDVFPosition* position) const;
    int IsPositionInRange(const COLLECTIONPOSITION* position) const;
    QD_NODISCARD QDRESULT ReadEntries(COLLECTIONPOSITION* position, WORD skipNavigation, DWORD skipCount, WORD returnNavigation,
                         DWORD maxEntries, DWORD returnMask, MEMHANDLE* buffer, WORD* length, DWORD* skipped,
                         DWORD* returned, WORD* signal) const;
    QD_NODISCARD QDRESULT CreateIDTable(COLLECTIONPOSITION* position, WORD skipNavigation, DWORD skipCount,
                           WORD returnNavigation, DWORD count, IDTABLEHANDLE* table) const;
    QD_NODISCARD QDRESULT GetIDTable(IDTABLEHANDLE* table);
    QD_NODISCARD QDRESULT GetCollectionHandle(HCOLLECTION* handle) const;
    QD_NODISCARD QDRESULT GetViewFolder(QDViewFolder* view) const;
    QDDatabaseBody* GetEntryDatabaseBody() const;
    QDViewFolderBody* GetViewFolderBody() const { return View; }
    const QDVFCache& GetCache() const { return Cache; }

    QD_NODISCARD QDRESULT Goto(QDNAVIGATION move, QDVFPosition* position, QDVFEntry* entry);
    QD_NODISCARD QDRESULT Find(const QDVFFindKeys* keys, const QDVFFindOptions* options, QDVFEntry* entry,
                  QDVFPosition* position, DWORD* count, QDVFNavigator* result);
    QD_NODISCARD QDRESULT FTSearch(const QDString* query, const QDFTSearchOptions* options, QDVFNavigatorBody* restrictTo);
    QD_NODISCARD QDRESULT DeleteEntries(QDVFEntry* entry, int deleteDescendants);
    QD_NODISCARD QDRESULT DeleteEntries(const QDVFPosition* position, int deleteDescendants);
    QD_NODISCARD QDRESULT DeleteAllEntries();

    /* Builds an entry handle on the entry data the platform returned (the body takes the buffer). */
    QD_NODISCARD QDRESULT MakeEntry(const QDVFPosition* position, MEMHANDLE buffer, WORD length, QDVFEntry* entry);

    BOOL IsOpen() const { return Collection != 0; }
    BOOL IsFTSearch() const { return (NavigatorFlags & kFullText) != 0; }
    BOOL IsCategorized() const { return (NavigatorFlags & kCategorized) != 0; }
    BOOL IsRestricted() const { return (NavigatorFlags & kRestricted) != 0; }
    BOOL IsSearchResult() const { return (NavigatorFlags & kSearchResult) != 0; }
    BOOL IsSearch() const { return (NavigatorFlags & (kFullText | kSearchResult)) != 0; }
    BOOL IsScored() const { return (NavigatorFlags & kScored) != 0; }
    BOOL IsCountKnown() const { return (NavigatorFlags & kCountKnown) != 0; }
    QD_NODISCARD QDRESULT GetClosedErrorCode() const { return ClosedErrorCode; }
    const QDVFPosition& GetStartPosition() const { return StartPosition; }
    IDTABLEHANDLE GetUnreadTable() const { return UnreadTable; }
    void SetClosedErrorCode(QDRESULT code) { ClosedErrorCode = code; }
    /* The view closes: the navigator forgets it. */
    void DetachView() { View = nullptr; }

    static constexpr WORD kCountKnown = 0x01;
    static constexpr WORD kFullText = 0x02;
    static constexpr WORD kCategorized = 0x04;
    static constexpr WORD kRestricted = 0x08;
    static constexpr WORD kScored = 0x10;
    static constexpr WORD kSearchResult = 0x20;

private:
    /* The level flags a move or read keeps to in a restricted navigator. */
    WORD LevelFlags(COLLECTIONPOSITION* position) const;

    QDVFCache Cache;
    HCOLLECTION Collection;
    DWORD EntryCount;
    WORD NavigatorFlags;
    IDTABLEHANDLE IDTable;
    QDRESULT ClosedErrorCode;
    QDVFPosition StartPosition;
    IDTABLEHANDLE UnreadTable;
    QDViewFolderBody* View;
    DBHANDLE EntryDb;
};

/* One row of a collection as it was read: a private copy of its bytes. */
class QDAPI QDVFEntryBody : public QDBody {
public:
    QDVFEntryBody(QDVFNavigatorBody* navigator, const QDVFPosition* position, MEMHANDLE buffer, WORD bufsize,
                  QDRESULT* status);
    ~QDVFEntryBody() override;
    QDVFEntryBody(const QDVFEntryBody&) = delete;
    QDVFEntryBody& operator=(const QDVFEntryBody&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFENTRYBODY; }
    QDRESULT Close() override;

    DWORD GetSiblingCount();
    DWORD GetChildCount();
    DWORD GetDescendantCount();
    void UpdateCounts();
    int IsUnread() const;
    QD_NODISCARD QDRESULT GetDocument(QDDocument* doc);
    QDItem GetColumnItem(DWORD column, int includeHidden);
    QDItem GetColumnItem(const QDString* title, int includeHidden);

    QDVFENTRYTYPE GetType() const { return EntryType; }
    DWORD GetNoteID() const { return NoteID; }
    WORD GetIndentLevels() const { return IndentLevels; }
    WORD GetFTSearchScore() const { return FTSearchScore; }
    const QDVFPosition& GetPosition() const { return Position; }
    const QDVFNavigator& GetNavigator() const { return Navigator; }

private:
    /* A constant text or text list with special values, translated for this entry. */
    std::string TranslateSpecial(const std::string& value, QDViewFolderBody* view);

    DWORD ChildCount;
    DWORD DescendantCount;
    MEMHANDLE EntryBuffer;
    WORD EntryFlags;
    WORD IndentLevels;
    QDVFNavigator Navigator;
    DWORD NoteID;
    QDVFPosition Position;
    WORD FTSearchScore;
    DWORD SiblingCount;
    WORD EntryDataSize;
    QDVFENTRYTYPE EntryType;
    WORD UnreadWord;
    IDTABLEHANDLE UnreadTable;
};

class QDAPI QDVFEntry : public QDHandle<QDVFEntryBody> {
public:
    QDVFEntry() = default;
    QDVFEntry(const QDVFEntry& other) : QDHandle<QDVFEntryBody>(other) {}
    QDVFEntry& operator=(const QDVFEntry& other)
    {
        QDHandle<QDVFEntryBody>::operator=(other);
        return *this;
    }
    QDVFEntry& operator=(QDVFEntryBody* newBody)
    {
        QDHandle<QDVFEntryBody>::operator=(newBody);
        return *this;
    }
    ~QDVFEntry() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFENTRY; }
    QDVFEntryBody* GetEntryBody() const { return body(); }

    QDVFENTRYTYPE GetType() const;
    int IsCategory() const;
    int IsMainTopic() const;
    int IsResponse() const;
    int IsTotal() const;
    DWORD GetNoteID() const;
    WORD GetIndentLevels() const;
    WORD GetFTSearchScore() const;
    DWORD GetDocLevel() const;
    int IsUnread() const;
    DWORD GetSiblingCount() const;
    DWORD GetChildCount() const;
    DWORD GetDescendantCount() const;
    QDItem GetColumnItem(DWORD column, int includeHidden = 0) const;
    QDItem GetColumnItem(const QDString& title, int includeHidden = 0) const;
    QD_NODISCARD QDRESULT GetDocument(QDDocument* doc) const;
    QD_NODISCARD QDRESULT GetViewFolder(QDViewFolder* view) const;
    QD_NODISCARD QDRESULT GetPosition(QDVFPosition* position) const;
};

/* One lookup key in the platform's typed form. */
class QDAPI QDVFFindKey : public QDPellumClass {
public:
    QDVFFindKey(const QDString& text, QDRESULT* status);
    QDVFFindKey(const double& number, QDRESULT* status);
    QDVFFindKey(const QDDatetime& stamp, QDRESULT* status);
    QDVFFindKey(const QDVFFindKey& other);
    QDVFFindKey& operator=(const QDVFFindKey&) = delete;
    ~QDVFFindKey() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFFINDKEY; }
    QD_NODISCARD QDRESULT Assign(const void* data, WORD length, WORD type);
    operator QDString() const;
    operator double() const;
    operator QDDatetime() const;

    const BYTE* GetValue() const { return Value; }
    WORD GetValueLength() const { return ValueLength; }

private:
    const BYTE* Data(WORD type) const;
    BYTE* Value = nullptr;
    WORD ValueLength = 0;
};

/* The keys of one lookup, with the item table built from them. */
class QDAPI QDVFFindKeys : public QDPellumClass {
public:
    QDVFFindKeys() = default;
    QDVFFindKeys(const QDVFFindKeys&) = delete;
    QDVFFindKeys& operator=(const QDVFFindKeys& other);
    ~QDVFFindKeys() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFFINDKEYS; }
    QD_NODISCARD QDRESULT Append(QDVFFindKey* key);
    QD_NODISCARD QDRESULT Append(const QDString& key);
    QD_NODISCARD QDRESULT Append(const double& key);
    QD_NODISCARD QDRESULT Append(const QDDatetime& key);
    QDVFFindKey& operator[](DWORD index) const;
    DWORD GetCount() const { return Keys.GetCount(); }
    const void* GetItemTable() const;
    void Copy(const QDVFFindKeys& other);
    void Free();

private:
    void DropTable() const;
    mutable BYTE* ItemTable = nullptr;
    QDObjectList Keys;
};

/* How the keys of a lookup compare: the platform's find flag word. */
class QDAPI QDVFFindOptions : public QDPellumClass {
public:
    QDVFFindOptions() = default;
    QDVFFindOptions(const QDVFFindOptions& other) : QDPellumClass(other), Flags(other.Flags) {}
    QDVFFindOptions& operator=(const QDVFFindOptions& other)
    {
        if (this != &other)
            Flags = other.Flags;
        return *this;
    }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFFINDOPTIONS; }
    void SetFlag(WORD flag, int on) { Flags = on ? (WORD)(Flags | flag) : (WORD)(Flags & ~flag); }
    QD_NODISCARD QDRESULT SetComparison(QDVFCOMPARISON comparison);
    WORD GetFlags() const { return Flags; }

    static constexpr WORD kDefault = 0x000B;

private:
    WORD Flags = kDefault;
};

#endif
