/*
 * qdft.h: full-text search. QDFTSearchOptions holds what a query asks of the platform (the most
 * documents, the sort order, stems, thesaurus); QDFTIndexStatistics the counters of an index
 * update; QDFTArrayBody presents the platform's result block (note ids in result order, with a
 * relevance score each) as the ID table behind the note array that holds a full-text result.
 */
#ifndef QDFT_H
#define QDFT_H

#include "qdcommon.h"
#include "qdnote.h"
#include "pcft.h"
#include "qdlocked.h"

/* Bits of the search-flag word the options set and read. */
#define QDFT_SORT_RELEVANCE 0x0008u
#define QDFT_SORT_DATE 0x0020u
#define QDFT_SORT_ASCENDING 0x0040u
#define QDFT_TOP_SCORES 0x0080u
#define QDFT_STEM_WORDS 0x0200u
#define QDFT_THESAURUS_WORDS 0x0400u
/* Added by a search restricted to the ID table passed with it; never stored in the options. */
#define QDFT_RESTRICTED 0x0004u

/* The sort orders SetSortOrder takes: each value is its own bit pattern. */
#define QDFT_SORTORDER_RELEVANCE 8u
#define QDFT_SORTORDER_NEWEST_FIRST 32u
#define QDFT_SORTORDER_OLDEST_FIRST 96u

/* The options of a full-text query: by default at most 250 documents, best score first, stems. */
class QDAPI QDFTSearchOptions : public QDPellumClass {
public:
    QDFTSearchOptions();
    QDFTSearchOptions(const QDFTSearchOptions& other);
    QDFTSearchOptions& operator=(const QDFTSearchOptions& other);
    ~QDFTSearchOptions() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFTSEARCHOPTIONS; }

    /* At most 0xFFFF (else 0xC0000019, nothing changed); 0 is no limit. */
    QD_NODISCARD QDRESULT SetMaxDocuments(DWORD maximum);
    WORD GetMaxDocuments() const { return MaxDocuments; }
    /* 8 (relevance), 32 (newest first) or 96 (oldest first); else 0xC0000019, nothing changed. */
    QD_NODISCARD QDRESULT SetSortOrder(DWORD order);
    DWORD GetSortOrder() const;
    void SetStemWords(int on);
    void SetThesaurusWords(int on);
    int GetStemWords() const { return (SearchFlags & QDFT_STEM_WORDS) ? 1 : 0; }
    int GetThesaurusWords() const { return (SearchFlags & QDFT_THESAURUS_WORDS) ? 1 : 0; }

    /* The word handed to the platform with the query. */
    DWORD GetSearchFlags() const { return SearchFlags; }

private:
    WORD MaxDocuments;
    DWORD SearchFlags;
};

/* The counters of one index build or update. */
class QDAPI QDFTIndexStatistics : public QDPellumClass {
public:
    QDFTIndexStatistics();
    QDFTIndexStatistics(const QDFTIndexStatistics& other);
    QDFTIndexStatistics& operator=(const QDFTIndexStatistics& other);
    ~QDFTIndexStatistics() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFTINDEXSTATISTICS; }

    void Assign(const FT_INDEX_STATS& stats);
    DWORD GetNumberOfDocsAdded() const { return DocsAdded; }
    DWORD GetNumberOfDocsUpdated() const { return DocsUpdated; }
    DWORD GetNumberOfDocsDeleted() const { return DocsDeleted; }
    DWORD GetNumberOfBytesIndexed() const { return BytesIndexed; }

private:
    DWORD DocsAdded;
    DWORD DocsUpdated;
    DWORD DocsDeleted;
    DWORD BytesIndexed;
};

/*
 * A full-text result: owns the platform's result block, locked for the object's whole life, and
 * reads ids and scores from it. A platform ID table of the hits is built on first demand (for
 * membership, or to restrict a later query). The base's own table stays empty.
 */
class QDAPI QDFTArrayBody : public QDIDTable {
public:
    /* Takes the result block (0 throws 0xC0000017). */
    explicit QDFTArrayBody(MEMHANDLE result);
    ~QDFTArrayBody() override;
    QDFTArrayBody(const QDFTArrayBody&) = delete;
    QDFTArrayBody& operator=(const QDFTArrayBody&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFTARRAYBODY; }
    BOOL Contains(DWORD noteid) override;
    /* 0 when there are no hits; a failure to build the table is thrown. */
    IDTABLEHANDLE GetIDTable() override;
    /* An index not below the count throws 0xC000001B. */
    DWORD operator[](DWORD index) override;
    DWORD GetCount() const override { return HitCount; }

    /* The index-th hit's score (0 when the block holds no scores); 0xC000001B beyond the hits. */
    BYTE GetFTSearchScore(DWORD index) const;

private:
    void CheckIndex(DWORD index) const;

    const BYTE* Bytes() const { return Result.As<const BYTE>(); }

    DWORD HitCount;
    QDOwnedBlock ResultBlock;  // freed after its lock below is given back
    IDTABLEHANDLE HitTable;
    QDLockedBlock Result;
};

#endif
