/*
 * qdft.cpp: full-text index and search of a database: index build, update and removal through the
 * platform, the query over the whole database or the notes of an array, and the result object
 * that reads ids and scores straight from the platform's result block. It indexes nothing itself;
 * its rule: the result block is the result's own and freed with it.
 */
#include "qdft.h"

#include <cstring>

#include "pcidtab.h"
#include "pcmem.h"
#include "qddb.h"

#include "../core/scoped.h"

namespace {

/* Result block layout: count, flags, three unused bytes, the ids, then the scores. */
constexpr DWORD ResultHeaderBytes = 8;
// The flags byte sits right behind the four-byte count; with the three unused bytes after it the
// header comes to 8.
constexpr DWORD ResultFlagsOffset = 4;

/* The search flags a default query starts from: relevance, top scores, stems. */
constexpr DWORD DefaultSearchFlags = QDFT_SORT_RELEVANCE | QDFT_TOP_SCORES | QDFT_STEM_WORDS;
// Non-zero, which agrees with the top-scores bit in the default flags: the setters add that bit
// only beside a non-zero maximum.
constexpr WORD DefaultMaxDocuments = 250;
// What SetSortOrder clears before it sets a new order. The top-scores bit is among them, so a
// change to a date order drops it.
constexpr DWORD SortBits = QDFT_SORT_RELEVANCE | QDFT_SORT_DATE | QDFT_SORT_ASCENDING | QDFT_TOP_SCORES;

/* The index options of an update that keeps the index's own options and stop words. */
constexpr WORD UpdateOptions = FT_INDEX_AUTOOPTIONS;

// Copies the bytes instead of casting the pointer, so the address needs no particular alignment.
DWORD ReadDword(const BYTE* at)
{
    DWORD value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void SetBit(DWORD& word, DWORD bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

}  // namespace

/* ---- search options ---- */

QDFTSearchOptions::QDFTSearchOptions() : MaxDocuments(DefaultMaxDocuments), SearchFlags(DefaultSearchFlags) {}

QDFTSearchOptions::QDFTSearchOptions(const QDFTSearchOptions& other)
    : QDPellumClass(other), MaxDocuments(other.MaxDocuments), SearchFlags(other.SearchFlags)
{
}

QDFTSearchOptions& QDFTSearchOptions::operator=(const QDFTSearchOptions& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        MaxDocuments = other.MaxDocuments;
        SearchFlags = other.SearchFlags;
    }
    return *this;
}

QDFTSearchOptions::~QDFTSearchOptions() {}

QDRESULT QDFTSearchOptions::SetMaxDocuments(DWORD maximum)
{
    // The field is a WORD: 65535 is accepted, while 65536 would be cut to 0 by the cast below and
    // is refused first.
    if (maximum >= 0x10000u)
        return QDReport(QDERR_INVALID_PARAMETER);
    MaxDocuments = (WORD)maximum;
    // SetSortOrder makes the same test from its side, so the bit gets set whichever of the two
    // setters runs last.
    if (maximum && (SearchFlags & QDFT_SORT_RELEVANCE))
        SearchFlags |= QDFT_TOP_SCORES;
    return 0;
}

QDRESULT QDFTSearchOptions::SetSortOrder(DWORD order)
{
    // The order is or-ed straight into the search flags, so a value outside these three could
    // switch on unrelated bits.
    if (order != QDFT_SORTORDER_RELEVANCE && order != QDFT_SORTORDER_NEWEST_FIRST && order != QDFT_SORTORDER_OLDEST_FIRST)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Word options such as stems and thesaurus lie outside SortBits and survive a change of order.
    SearchFlags = (SearchFlags & ~SortBits) | order;
    if (order == QDFT_SORTORDER_RELEVANCE && MaxDocuments)
        SearchFlags |= QDFT_TOP_SCORES;
    return 0;
}

DWORD QDFTSearchOptions::GetSortOrder() const
{
    // Relevance wins over the date bits; without it the ascending bit alone decides between oldest
    // and newest first.
    if (SearchFlags & QDFT_SORT_RELEVANCE)
        return QDFT_SORTORDER_RELEVANCE;
    return (SearchFlags & QDFT_SORT_ASCENDING) ? QDFT_SORTORDER_OLDEST_FIRST : QDFT_SORTORDER_NEWEST_FIRST;
}

void QDFTSearchOptions::SetStemWords(int on)
{
    SetBit(SearchFlags, QDFT_STEM_WORDS, on != 0);
}

void QDFTSearchOptions::SetThesaurusWords(int on)
{
    SetBit(SearchFlags, QDFT_THESAURUS_WORDS, on != 0);
}

/* ---- index statistics ---- */

QDFTIndexStatistics::QDFTIndexStatistics() : DocsAdded(0), DocsUpdated(0), DocsDeleted(0), BytesIndexed(0) {}

QDFTIndexStatistics::QDFTIndexStatistics(const QDFTIndexStatistics& other)
    : QDPellumClass(other), DocsAdded(other.DocsAdded), DocsUpdated(other.DocsUpdated), DocsDeleted(other.DocsDeleted),
      BytesIndexed(other.BytesIndexed)
{
}

QDFTIndexStatistics& QDFTIndexStatistics::operator=(const QDFTIndexStatistics& other)
{
    if (this != &other) {
        QDPellumClass::operator=(other);
        DocsAdded = other.DocsAdded;
        DocsUpdated = other.DocsUpdated;
        DocsDeleted = other.DocsDeleted;
        BytesIndexed = other.BytesIndexed;
    }
    return *this;
}

QDFTIndexStatistics::~QDFTIndexStatistics() {}

void QDFTIndexStatistics::Assign(const FT_INDEX_STATS& stats)
{
    DocsAdded = stats.DocsAdded;
    DocsUpdated = stats.DocsUpdated;
    DocsDeleted = stats.DocsDeleted;
    BytesIndexed = stats.BytesIndexed;
}

/* ---- the result ---- */

QDFTArrayBody::QDFTArrayBody(MEMHANDLE result) : QDIDTable(), HitCount(0), HitTable(0)
{
    // Until ResultBlock takes the handle near the end, a throw leaves the block with the caller.
    // FTSearch counts on this: it gives up its own hold only after the construction has succeeded.
    if (!result)
        QDThrow(QDERR_NULL_POINTER);
    DWORD size = 0;
    QDLockedBlock locked(result, &size);
    const BYTE* bytes = locked.As<const BYTE>();
    // Must come before the count and the flags are read, since both lie in the 8 header bytes.
    if (!bytes || size < ResultHeaderBytes)
        QDThrow(QDERR_INVALID_PARAMETER);
    // The ids (and scores) the count announces must lie inside the block: a count that does not
    // fit is refused rather than read past the block's end.
    DWORD count = ReadDword(bytes);
    // Each hit takes 4 bytes of id, plus 1 of score when the flag is set: 10 scored hits need 8 +
    // 50 = 58 bytes. The sum is 64-bit because a count of 0x40000000 times 4 would wrap to 0 in 32
    // bits and pass the test.
    unsigned long long need =
        ResultHeaderBytes + (unsigned long long)count * ((bytes[ResultFlagsOffset] & FT_RESULT_SCORES) ? 5 : 4);
    if (need > size)
        QDThrow(QDERR_INVALID_PARAMETER);
    // The body keeps the block, locked, for its life: its members give the lock and block back.
    ResultBlock.Reset(result);
    Result = std::move(locked);
    HitCount = count;
}

QDFTArrayBody::~QDFTArrayBody()
{
    // The table exists only if GetIDTable had to build one. Callers of that method get the body's
    // own handle, which ends here.
    if (HitTable)
        PcIdTableDestroy(HitTable);
}

void QDFTArrayBody::CheckIndex(DWORD index) const
{
    // With no hits every index is refused; the index is unsigned, so a negative value passed in
    // arrives as a huge one and fails too.
    if (index >= HitCount)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
}

DWORD QDFTArrayBody::operator[](DWORD index)
{
    CheckIndex(index);
    // Index 3 reads at 8 + 12 = 20. The offset cannot wrap, because the constructor has shown that
    // all ids fit in the block.
    return ReadDword(Bytes() + ResultHeaderBytes + 4 * index);
}

BYTE QDFTArrayBody::GetFTSearchScore(DWORD index) const
{
    // Checked before the flag, so a bad index throws even when the block has no scores and the
    // answer would be 0.
    CheckIndex(index);
    if (!(Bytes()[ResultFlagsOffset] & FT_RESULT_SCORES))
        return 0;
    // Scores start behind the last id, one byte each: with 10 hits, index 3 is at 8 + 40 + 3 = 51.
    return Bytes()[ResultHeaderBytes + 4 * HitCount + index];
}

IDTABLEHANDLE QDFTArrayBody::GetIDTable()
{
    // Built on first demand and kept. An empty result never gets a table and returns the zero
    // handle.
    if (HitTable || HitCount == 0)
        return HitTable;
    IDTABLEHANDLE table = 0;
    // The table stays in a local until it is complete, so a failed insert leaves HitTable at zero
    // and a later call starts afresh.
    if (STATUS status = PcIdTableCreate(4, &table))
        QDThrow(QDPlatformStatus(status));
    for (DWORD i = 0; i < HitCount; ++i) {
        if (STATUS status = PcIdTableInsert(table, (*this)[i], nullptr)) {
            PcIdTableDestroy(table);
            QDThrow(QDPlatformStatus(status));
        }
    }
    HitTable = table;
    return HitTable;
}

BOOL QDFTArrayBody::Contains(DWORD noteid)
{
    QDAssert(noteid != 0, "noteid", __FILE__, __LINE__);
    // The first call may have to build the table, and so can throw; later ones reuse it.
    return PcIdTableContains(GetIDTable(), noteid);
}

/* ---- the database's index ---- */

namespace {

/* Runs an index build or update; the statistics (when given) are filled on success. */
[[nodiscard]] QDRESULT IndexUpdate(DBHANDLE db, WORD options, const char* stopwords, QDFTIndexStatistics* statistics)
{
    FT_INDEX_STATS stats{};
    if (STATUS status = PcFtIndexUpdate(db, options, stopwords, &stats))
        return QDReport(QDPlatformStatus(status));
    // Reached only on success: after a failure the caller's statistics keep their earlier values.
    if (statistics)
        statistics->Assign(stats);
    return 0;
}

}  // namespace

QDRESULT QDDatabaseBody::CreateFTIndex(WORD options, const QDString& stopwords, QDFTIndexStatistics* statistics)
{
    if (!DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    // An empty name is passed on as a null pointer, not as a pointer to an empty string.
    const char* file = stopwords.GetLength() ? stopwords.GetPlatformTextPtr() : nullptr;
    // IndexUpdate has already reported the error, so it is handed on without a second QDReport.
    if (QDRESULT status = IndexUpdate(DbHandle, options, file, statistics))
        return status;
    // Remembered only once the build has succeeded; GetFTIndexFlags answers from this field.
    FTFlags = options;
    return 0;
}

QDRESULT QDDatabaseBody::UpdateFTIndex(QDFTIndexStatistics* statistics)
{
    if (!DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    // FTFlags is left alone, as the index keeps the options it has.
    return IndexUpdate(DbHandle, UpdateOptions, nullptr, statistics);
}

QDRESULT QDDatabaseBody::DeleteFTIndex()
{
    if (!DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (STATUS status = PcFtIndexDelete(DbHandle))
        return QDReport(QDPlatformStatus(status));
    FTFlags = UpdateOptions;
    return 0;
}

int QDDatabaseBody::IsFTIndexed()
{
    // The int result has no room for an error code, so failures are thrown here, unlike in the
    // neighbouring methods.
    if (!DbHandle)
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    TIMEDATE stamp{};
    STATUS status = PcFtIndexTime(DbHandle, &stamp);
    if (status == NOERROR)
        return TRUE;
    // A missing index is an ordinary answer here; any other failure is thrown so that it does not
    // pass for "not indexed".
    if (ERR(status) == ERR_FT_NOT_INDEXED)
        return FALSE;
    QDThrow(QDPlatformStatus(status));
}

QDRESULT QDDatabaseBody::GetLastFTIndexed(QDDatetime* when)
{
    if (!when)
        return QDReport(QDERR_NULL_POINTER);
    if (!DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    TIMEDATE stamp{};
    // A database without an index gives an error here, and the caller's time stays unchanged.
    if (STATUS status = PcFtIndexTime(DbHandle, &stamp))
        return QDReport(QDPlatformStatus(status));
    *when = stamp;
    return 0;
}

QDRESULT QDDatabaseBody::GetFTIndexFlags(WORD* flags)
{
    if (!DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!flags)
        return QDReport(QDERR_NULL_POINTER);
    TIMEDATE stamp{};
    // Asked only to make sure an index exists; the time is dropped, and the flags come from this
    // body's memory.
    if (STATUS status = PcFtIndexTime(DbHandle, &stamp))
        return QDReport(QDPlatformStatus(status));
    *flags = FTFlags;
    return 0;
}

/* ---- the query ---- */

QDRESULT QDDatabaseBody::FTSearch(const QDString* query, QDNoteArray* result, const QDFTSearchOptions* options,
                                  const QDNoteArray* restriction)
{
    if (!DbHandle)
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    QDAssert(query != nullptr, "query", __FILE__, __LINE__);
    if (query->GetLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    if (!result)
        return QDReport(QDERR_NULL_POINTER);
    IDTABLEHANDLE table = 0;
    DWORD flags = 0;
    if (restriction) {
        // A null array is an error and does not widen the search to the whole database.
        if (restriction->IsNull())
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        QDCLASSID cls = restriction->GetClassID();
        if (cls != QDCLASSID_QDNOTEARRAY && cls != QDCLASSID_QDDOCUMENTARRAY)
            return QDReport(QDERR_INVALID_PARAMETER);
        table = restriction->GetIDTable();
        flags = QDFT_RESTRICTED;
    }
    // Declared at function level because the reference below may bind to it and is used until the
    // search has run.
    QDFTSearchOptions defaults;
    const QDFTSearchOptions& in = options ? *options : defaults;
    // Or-ed in, since a plain assignment would lose the restricted bit set above.
    flags |= in.GetSearchFlags();

    QDOwnedBlock found;
    FTSEARCHHANDLE search = 0;
    DWORD hits = 0;
    STATUS status = PcFtSearchOpen(&search);
    if (status == NOERROR) {
        status = PcFtSearchRun(DbHandle, &search, 0, query->GetBuf(), flags, in.GetMaxDocuments(), table,
                               &hits, nullptr, found.Out());
        // Releasing after the run: its result is what counts, and a release has nothing to undo.
        PcFtSearchClose(search);
    }
    // Takes failures of both the open and the run; after a failed open there is nothing to close.
    if (status != NOERROR) {
        found.Reset();
        if (ERR(status) == ERR_FT_NOT_FOUND) {
            // No hits still replaces the caller's array, with an empty one, and returns a warning.
            // On the other errors the array keeps its content.
            result->Assign(this, nullptr, NOTE_CLASS_DOCUMENT);
            return QDWARN_NOT_FOUND;
        }
        return QDReport(QDPlatformStatus(status));
    }
    QDFTArrayBody* body = nullptr;
    try {
        // The constructor reports by throwing; the catch turns that into a returned status, and
        // `found` still frees the block.
        body = new QDFTArrayBody(found.Get());
    } catch (QDRESULT thrown) {
        return QDReport(thrown);
    }
    // The body owns the block now; without this release it would be freed twice.
    found.Release();
    // Not one of the database's children: the array's reference keeps the result alive.
    result->Assign(this, body, NOTE_CLASS_DOCUMENT);
    return 0;
}

/* ---- the handle's forwards ---- */

QDRESULT QDDatabase::CreateFTIndex(WORD options, const QDString& stopwords, QDFTIndexStatistics* statistics)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateFTIndex(options, stopwords, statistics); });
}

QDRESULT QDDatabase::UpdateFTIndex(QDFTIndexStatistics* statistics)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->UpdateFTIndex(statistics); });
}

QDRESULT QDDatabase::DeleteFTIndex()
{
    return ForwardResult([](QDDatabaseBody* db) { return db->DeleteFTIndex(); });
}

int QDDatabase::IsFTIndexed()
{
    // Goes through BodyOrThrow because the yes-or-no result cannot carry a status.
    return BodyOrThrow()->IsFTIndexed();
}

QDRESULT QDDatabase::GetLastFTIndexed(QDDatetime* when)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetLastFTIndexed(when); });
}

QDRESULT QDDatabase::GetFTIndexFlags(WORD* flags)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetFTIndexFlags(flags); });
}

QDRESULT QDDatabase::FTSearch(const QDString& query, QDNoteArray* result) const
{
    // Null options make the body use its defaults, and a null restriction searches the whole
    // database.
    return ForwardResult([&](QDDatabaseBody* db) { return db->FTSearch(&query, result, nullptr, nullptr); });
}

QDRESULT QDDatabase::FTSearch(const QDString& query, QDNoteArray* result, const QDFTSearchOptions& options) const
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->FTSearch(&query, result, &options, nullptr); });
}

QDRESULT QDDatabase::FTSearch(const QDString& query, QDNoteArray* result, const QDFTSearchOptions& options,
                              const QDNoteArray& restriction) const
{
    // The restriction's address is never null, so this overload always takes the restricted path.
    return ForwardResult([&](QDDatabaseBody* db) { return db->FTSearch(&query, result, &options, &restriction); });
}
