/*
 * Full-text index and search: the option and statistics records, the result object over
 * hand-made result blocks, and index builds, updates and queries over a real database of a few
 * hundred documents, checked against the words each document was given.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbfixture.h"
#include "pcmem.h"
#include "pctime.h"
#include "qddoc.h"
#include "qdft.h"
#include "qdnote.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

/* ---- options and statistics ---- */

TEST(FTSearchOptionsTest, SettersLeaveTheFlagWordAsTheSortOrderAndMaximumSay)
{
    // The starting word 0x288 is 0x200, which goes when stems are turned off, plus 0x80, which
    // here accompanies relevance order with a limit, plus the sort order 8 itself.
    QDFTSearchOptions o;
    EXPECT_EQ(250u, o.GetMaxDocuments());
    EXPECT_EQ(0x288u, o.GetSearchFlags());
    EXPECT_EQ(8u, o.GetSortOrder());
    EXPECT_EQ(1, o.GetStemWords());
    EXPECT_EQ(0, o.GetThesaurusWords());

    // A refused setter must leave all three values as they were, so the two failing rows repeat
    // the state of "oldest first". The 0x80 bit follows the maximum only in part: order 8 chosen
    // while the maximum is 0 gives 0x208, a later limit of 0xFFFF raises it to 0x288, and going
    // back to 0 leaves it at 0x288.
    struct Step {
        const char* what;
        QDRESULT (*apply)(QDFTSearchOptions&);
        QDRESULT status;
        DWORD flags;
        WORD maximum;
        DWORD order;
    } steps[] = {
        {"newest first", [](QDFTSearchOptions& x) { return x.SetSortOrder(32); }, 0, 0x220, 250, 32},
        {"relevance again", [](QDFTSearchOptions& x) { return x.SetSortOrder(8); }, 0, 0x288, 250, 8},
        {"oldest first", [](QDFTSearchOptions& x) { return x.SetSortOrder(96); }, 0, 0x260, 250, 96},
        {"bad order", [](QDFTSearchOptions& x) { return x.SetSortOrder(16); }, QDERR_INVALID_PARAMETER, 0x260, 250, 96},
        {"too many", [](QDFTSearchOptions& x) { return x.SetMaxDocuments(0x10000); }, QDERR_INVALID_PARAMETER, 0x260, 250,
         96},
        {"no limit", [](QDFTSearchOptions& x) { return x.SetMaxDocuments(0); }, 0, 0x260, 0, 96},
        {"relevance, no limit", [](QDFTSearchOptions& x) { return x.SetSortOrder(8); }, 0, 0x208, 0, 8},
        {"a limit", [](QDFTSearchOptions& x) { return x.SetMaxDocuments(0xFFFF); }, 0, 0x288, 0xFFFF, 8},
        {"no limit keeps top scores", [](QDFTSearchOptions& x) { return x.SetMaxDocuments(0); }, 0, 0x288, 0, 8},
        {"thesaurus", [](QDFTSearchOptions& x) { x.SetThesaurusWords(5); return (QDRESULT)0; }, 0, 0x688, 0, 8},
        {"no stems", [](QDFTSearchOptions& x) { x.SetStemWords(0); return (QDRESULT)0; }, 0, 0x488, 0, 8},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.status, s.apply(o));
        EXPECT_EQ(s.flags, o.GetSearchFlags());
        EXPECT_EQ(s.maximum, o.GetMaxDocuments());
        EXPECT_EQ(s.order, o.GetSortOrder());
    }
    // The setter was given 5, yet the getter answers 1: the object keeps a yes or no in the flag
    // word (0x288 became 0x688), not the number passed.
    EXPECT_EQ(1, o.GetThesaurusWords());
    EXPECT_EQ(0, o.GetStemWords());

    QDFTSearchOptions copy(o);
    EXPECT_EQ(o.GetSearchFlags(), copy.GetSearchFlags());
    EXPECT_EQ(o.GetMaxDocuments(), copy.GetMaxDocuments());
    QDFTSearchOptions assigned;
    assigned = o;
    // Self-assignment must leave the object intact; the flag word is read afterwards to show it.
    assigned = assigned;
    EXPECT_EQ(0x488u, assigned.GetSearchFlags());
    EXPECT_EQ(QDCLASSID_QDFTSEARCHOPTIONS, assigned.GetClassID());

    // Until this object leaves scope, a failing call throws its status instead of returning it.
    // Thrown runs the call and gives back the status that was thrown.
    QDThrowAllErrorsScope on;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { return o.SetSortOrder(0); }));
}

TEST(FTIndexStatisticsTest, AssignCopiesTheFourCounters)
{
    QDFTIndexStatistics s;
    EXPECT_EQ(0u, s.GetNumberOfDocsAdded() + s.GetNumberOfDocsUpdated() + s.GetNumberOfDocsDeleted() +
                      s.GetNumberOfBytesIndexed());
    /* The stored form: four little-endian 32-bit counters. */
    const BYTE stored[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};
    FT_INDEX_STATS record;
    // The memcpy below is only meaningful if the record is exactly the four counters with no
    // padding.
    static_assert(sizeof record == 16);
    std::memcpy(&record, stored, sizeof record);
    s.Assign(record);
    QDFTIndexStatistics copy(s), assigned;
    assigned = copy;
    for (const QDFTIndexStatistics* x : {&s, &copy, &assigned}) {
        EXPECT_EQ(1u, x->GetNumberOfDocsAdded());
        EXPECT_EQ(2u, x->GetNumberOfDocsUpdated());
        EXPECT_EQ(3u, x->GetNumberOfDocsDeleted());
        // The last counter has four different bytes, so a wrong byte order cannot pass: 04 03 02
        // 01 in storage must read as 0x01020304.
        EXPECT_EQ(0x01020304u, x->GetNumberOfBytesIndexed());
    }
}

/* ---- the result object over blocks made here ---- */

class FTArrayBodyTest : public DatabaseTest {
protected:
    /* A result block with the ids and, when given, their scores. */
    static MEMHANDLE Block(const std::vector<DWORD>& ids, const std::vector<BYTE>* scores, DWORD claimed = ~0u)
    {
        // The layout is an 8-byte header, then 4 bytes for each id, then one byte for each score.
        // Three ids with scores take 8 + 12 + 3 = 23 bytes. The allocation follows the real number
        // of ids even when the header claims another.
        DWORD n = (DWORD)ids.size();
        MEMHANDLE h = 0;
        EXPECT_EQ(0, PcMemAlloc(0, 8 + 4 * n + (scores ? n : 0), &h));
        BYTE* b = static_cast<BYTE*>(PcMemLock(h));
        // All bits set is the default and means "claim the true count"; another value is written
        // as it stands, which lets a test build a header that disagrees with its block.
        DWORD count = claimed == ~0u ? n : claimed;
        std::memcpy(b, &count, 4);
        b[4] = scores ? FT_RESULT_SCORES : 0;
        // Only byte 4 carries flags. The three bytes after it get a non-zero filler, so a reader
        // that took them for flags or for part of the count would give visibly wrong results.
        b[5] = b[6] = b[7] = 0xEE;
        for (DWORD i = 0; i < n; ++i)
            std::memcpy(b + 8 + 4 * i, &ids[i], 4);
        if (scores)
            std::memcpy(b + 8 + 4 * n, scores->data(), n);
        // The block is handed over unlocked; a test further down relies on this when it expects a
        // lock count of 0 after a refusal.
        PcMemUnlock(h);
        return h;
    }
};

TEST_F(FTArrayBodyTest, ReadsIdsAndScoresInResultOrder)
{
    std::vector<BYTE> scores = {100, 7, 255};
    // The ids are deliberately not ascending, so the index checks below tell result order apart
    // from sorted order.
    QDFTArrayBody body(Block({30, 4, 12}, &scores));
    EXPECT_EQ(QDCLASSID_QDFTARRAYBODY, body.GetClassID());
    ASSERT_EQ(3u, body.GetCount());
    EXPECT_EQ(30u, body[0]);
    EXPECT_EQ(4u, body[1]);
    EXPECT_EQ(12u, body[2]);
    EXPECT_EQ(100, body.GetFTSearchScore(0));
    EXPECT_EQ(255, body.GetFTSearchScore(2));
    // Index 3 equals the count and is the first one out of range. Both accessors throw here
    // without any throwing mode being switched on.
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { body[3]; }));
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { body.GetFTSearchScore(3); }));
    /* The hit table is built on first demand, once. */
    IDTABLEHANDLE table = body.GetIDTable();
    ASSERT_NE(0, table);
    EXPECT_EQ(table, body.GetIDTable());
    // The table must hold all three hits, although it is built from ids that arrive unsorted.
    EXPECT_EQ(3u, IDEntries(table));
    EXPECT_TRUE(body.Contains(12));
    EXPECT_FALSE(body.Contains(13));
    EXPECT_EQ(QDERR_ASSERTION_FAILED, Thrown([&] { body.Contains(0); }));
    /* The base's own table is not the result: changing it leaves the hits alone. */
    EXPECT_NE(0u, Thrown([&] { QDThrowAllErrorsScope on; (void)body.Add((DWORD)99); }));
    EXPECT_EQ(3u, body.GetCount());
}

TEST_F(FTArrayBodyTest, WithoutScoreFlagEveryScoreIsZero)
{
    QDFTArrayBody body(Block({5, 6}, nullptr));
    for (DWORD i = 0; i < body.GetCount(); ++i)
        EXPECT_EQ(0, body.GetFTSearchScore(i));
    // The range check comes before the answer of zero: a block without scores still refuses an
    // index past its ids.
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { body.GetFTSearchScore(2); }));
}

TEST_F(FTArrayBodyTest, EmptyResultBuildsNoTable)
{
    // The block is a bare 8-byte header with a count of 0. It is a valid result, unlike the null
    // handle refused in the next test.
    QDFTArrayBody body(Block({}, nullptr));
    EXPECT_EQ(0u, body.GetCount());
    EXPECT_EQ(0, body.GetIDTable());
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { body[0]; }));
}

TEST_F(FTArrayBodyTest, RefusesNoBlockAndACountTheBlockCannotHold)
{
    EXPECT_EQ(QDERR_NULL_POINTER, Thrown([] { QDFTArrayBody body(0); }));
    /* A count beyond the block's ids would read past its end: refused, the block stays the caller's. */
    MEMHANDLE lying = Block({1, 2}, nullptr, 1000);
    EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { QDFTArrayBody body(lying); }));
    // The constructor has to look into the block to judge its count, so it must undo any lock
    // before it throws. The block is 16 bytes, while 1000 ids would need 4008.
    EXPECT_EQ(0, PcMemLockCount(lying));
    EXPECT_EQ(0, PcMemFree(lying));
}

/* ---- index and search over a real database ---- */

struct Doc {
    NOTEID id;
    int i;
};

// "cattle" begins with "cat" on purpose: a plain query for cat must skip it and the wildcard cat*
// must find it.
const char* const kAnimals[] = {"cat", "dog", "horse", "cattle", "bird"};
const char* const kColors[] = {"red", "green", "blue"};

class FTTest : public DatabaseTest {
protected:
    // The count is above the default maximum of 250, so a search that forgets to lift the limit
    // shows up. It also fixes numbers used below, such as 300 / 10 = 30 urgent documents.
    static constexpr int kDocs = 300;

    // Documents are made in order of i, so docs[i].i equals i and tests may index docs directly by
    // that number. No index is built here; tests that search call Index or create one themselves.
    void SetUp() override
    {
        db = MakeOpen("ft.vdx");
        for (int i = 0; i < kDocs; ++i)
            docs.push_back({MakeDoc(Subject(i), BodyText(i)), i});
    }

    // The handle is fetched from the body at each call and not stored, because closing and
    // reopening the database may change it.
    DBHANDLE Handle() const { return db.GetDatabaseBody()->GetDbHandle(); }

    static std::string Subject(int i) { return i % 10 == 0 ? "urgent report" : "weekly report"; }
    // The remainders by 5, 3 and 7 are independent, so the words combine freely. For i = 21 the
    // text is "dog red text quick brown fox"; for i = 8 it is "cattle blue text brown and quick".
    static std::string BodyText(int i)
    {
        std::string text = std::string(kAnimals[i % 5]) + " " + kColors[i % 3] + " text";
        if (i % 7 == 0)
            text += " quick brown fox";
        // These documents hold both words of the phrase but never side by side in that order,
        // which separates a quoted phrase from two loose words.
        if (i % 7 == 1)
            text += " brown and quick";
        return text;
    }

    // The checks are EXPECT and not ASSERT because an ASSERT can only be used in a function
    // returning void, and this one returns the new id.
    NOTEID MakeDoc(const std::string& subject, const std::string& body, WORD noteclass = NOTE_CLASS_DOCUMENT)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &noteclass));
        EXPECT_EQ(0, PcItemSetText(note, "Subject", subject.c_str(), 0xFFFF));
        EXPECT_EQ(0, PcItemSetText(note, "Body", body.c_str(), 0xFFFF));
        return qdtest::SaveAndClose(note);
    }

    // Only Body is replaced, and the note keeps its id, so the next index update must count it as
    // updated and not as added.
    void Rewrite(NOTEID id, const std::string& body)
    {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &note));
        ASSERT_EQ(0, PcItemSetText(note, "Body", body.c_str(), 0xFFFF));
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }

    // The parameter is a plain function pointer, so the selecting lambdas cannot capture anything
    // and must decide from i alone.
    std::set<NOTEID> Expected(bool (*selects)(int)) const
    {
        std::set<NOTEID> ids;
        for (const Doc& d : docs)
            if (selects(d.i))
                ids.insert(d.id);
        return ids;
    }

    static std::vector<NOTEID> Order(const QDNoteArray& array) { return NoteIds<std::vector<NOTEID>>(array); }
    // A set compares membership only. Tests that care about ranking use Order, and where a hit
    // reported twice would matter the count is checked as well.
    static std::set<NOTEID> Ids(const QDNoteArray& array)
    {
        std::vector<NOTEID> v = Order(array);
        return {v.begin(), v.end()};
    }
    // The pointer is borrowed: it stays good only while an array still holds this result, so it
    // must not be used after another search fills the same array. The class is checked first
    // because the cast itself checks nothing.
    static QDFTArrayBody* Result(const QDNoteArray& array)
    {
        EXPECT_EQ(QDCLASSID_QDFTARRAYBODY, array.GetIDTableObject()->GetClassID());
        return static_cast<QDFTArrayBody*>(array.GetIDTableObject());
    }

    // A failed ASSERT here marks the test as failed but returns only from this helper; the test
    // body goes on.
    void Index(WORD options = FT_INDEX_AUTOOPTIONS) { ASSERT_EQ(0u, db.CreateFTIndex(options, QDString(""), nullptr)); }

    // The maximum is set before the order because SetSortOrder takes the maximum in force into
    // account when it picks flags, whereas SetMaxDocuments(0) leaves 0x80 set under relevance
    // order.
    static QDFTSearchOptions Unlimited(DWORD order = 8)
    {
        QDFTSearchOptions o;
        EXPECT_EQ(0u, o.SetMaxDocuments(0));
        EXPECT_EQ(0u, o.SetSortOrder(order));
        return o;
    }

    QDDatabase db;
    std::vector<Doc> docs;
};

TEST_F(FTTest, IndexLifecycleWithStatisticsTimeAndOptionWord)
{
    QDDatabaseBody* body = db.GetDatabaseBody();
    EXPECT_FALSE(db.IsFTIndexed());
    QDDatetime when;
    EXPECT_EQ((QDRESULT)ERR_FT_NOT_INDEXED, db.GetLastFTIndexed(&when));
    WORD flags = 0;
    EXPECT_EQ((QDRESULT)ERR_FT_NOT_INDEXED, db.GetFTIndexFlags(&flags));

    TIMEDATE before;
    // The clock is read before the build, so the index time can be equal or later but not earlier.
    // Equality is allowed since both may fall within one clock tick.
    PcTimeNow(&before);
    QDFTIndexStatistics stats;
    ASSERT_EQ(0u, db.CreateFTIndex(FT_INDEX_STEM, QDString(""), &stats));
    EXPECT_EQ((DWORD)kDocs, stats.GetNumberOfDocsAdded());
    EXPECT_EQ(0u, stats.GetNumberOfDocsUpdated() + stats.GetNumberOfDocsDeleted());
    EXPECT_GT(stats.GetNumberOfBytesIndexed(), (DWORD)kDocs * 10);
    EXPECT_TRUE(db.IsFTIndexed());
    ASSERT_EQ(0u, db.GetLastFTIndexed(&when));
    EXPECT_GE(PcTimeDifference(&when.GetTIMEDATE(), &before), 0);
    ASSERT_EQ(0u, db.GetFTIndexFlags(&flags));
    EXPECT_EQ(FT_INDEX_STEM, flags);

    /* An update indexes what changed since, and keeps the option word. */
    MakeDoc("new", "brandnew words");
    MakeDoc("new", "brandnew again");
    Rewrite(docs[3].id, "rewritten text");
    ASSERT_EQ(0, PcNoteDelete(Handle(), docs[4].id, 0));
    // Four changes have been made since the build: two new notes, one rewrite and one deletion.
    // Each must land in its own counter, and the untouched documents in none.
    ASSERT_EQ(0u, db.UpdateFTIndex(&stats));
    EXPECT_EQ(2u, stats.GetNumberOfDocsAdded());
    EXPECT_EQ(1u, stats.GetNumberOfDocsUpdated());
    EXPECT_EQ(1u, stats.GetNumberOfDocsDeleted());
    ASSERT_EQ(0u, db.GetFTIndexFlags(&flags));
    EXPECT_EQ(FT_INDEX_STEM, flags);
    QDNoteArray found;
    ASSERT_EQ(0u, db.FTSearch(QDString("brandnew"), &found));
    EXPECT_EQ(2u, found.GetCount());
    ASSERT_EQ(0u, db.FTSearch(QDString("rewritten"), &found));
    EXPECT_EQ((std::set<NOTEID>{docs[3].id}), Ids(found));

    /* Deleted: no index, and the word goes back to 0x100 for the next index. */
    ASSERT_EQ(0u, db.DeleteFTIndex());
    EXPECT_FALSE(db.IsFTIndexed());
    EXPECT_EQ((QDRESULT)ERR_FT_NOT_INDEXED, db.GetFTIndexFlags(&flags));
    // With no index present, an update builds one and succeeds. It also shows that the statistics
    // argument may be null.
    ASSERT_EQ(0u, body->UpdateFTIndex(nullptr));
    ASSERT_EQ(0u, db.GetFTIndexFlags(&flags));
    EXPECT_EQ(0x100u, flags);

    /* The word lives with the body: another body over the indexed file starts at 0x100. */
    ASSERT_EQ(0u, db.CreateFTIndex(FT_INDEX_STEM, QDString(""), nullptr));
    // This is a second body over the same file while the first stays open. It sees the index,
    // which belongs to the file, but not the option word FT_INDEX_STEM, which was given to the
    // first body.
    QDDatabase other = Bind("ft.vdx");
    ASSERT_EQ(0u, other.Open(0));
    ASSERT_EQ(0u, other.GetFTIndexFlags(&flags));
    EXPECT_EQ(0x100u, flags);
    EXPECT_TRUE(other.IsFTIndexed());
}

TEST_F(FTTest, StopWordFileLeavesItsWordsOut)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the index build reads the file. Words are parted by both a space and a line break to cover
    // each separator.
    std::ofstream(temp.dir().path() / "stop.txt") << "text report\nbrown\n";
    QDFTIndexStatistics stats;
    ASSERT_EQ(0u, db.CreateFTIndex(0, QDString("stop.txt"), &stats));
    EXPECT_EQ((DWORD)kDocs, stats.GetNumberOfDocsAdded());
    QDNoteArray found;
    // "brown" stands in every document where i % 7 is 0 or 1, so finding nothing can only come
    // from the stop list.
    EXPECT_EQ(QDWARN_NOT_FOUND, db.FTSearch(QDString("brown"), &found));
    // Leaving "brown" out must not disturb its neighbours: "fox" follows it directly and is still
    // found.
    ASSERT_EQ(0u, db.FTSearch(QDString("fox"), &found, Unlimited()));
    EXPECT_EQ(Expected([](int i) { return i % 7 == 0; }), Ids(found));
    /* A stop-word file that cannot be read fails, and the option word stays. */
    EXPECT_EQ((QDRESULT)ERR_FT_STOPWORD_FILE, db.CreateFTIndex(FT_INDEX_STEM, QDString("missing.txt"), &stats));
    // The variable starts at 1 so that the expected 0 proves the call wrote it.
    WORD flags = 1;
    ASSERT_EQ(0u, db.GetFTIndexFlags(&flags));
    EXPECT_EQ(0u, flags);
}

TEST_F(FTTest, QueriesOfEachKindFindExactlyTheDocumentsWithTheirWords)
{
    /* Notes that are not documents are never indexed. */
    MakeDoc("urgent report", "cat red text", NOTE_CLASS_FORM);
    Index();
    // Each query is paired with the rule on i that selects its documents. Words side by side mean
    // AND, case does not matter, and the quoted phrase takes i % 7 == 0 only, while the loose
    // words also take 1. The pattern cat* reaches cattle (i % 5 == 3), but c?t stands for exactly
    // three letters.
    struct Case {
        const char* query;
        bool (*selects)(int);
    } cases[] = {
        {"cat", [](int i) { return i % 5 == 0; }},
        {"CAT", [](int i) { return i % 5 == 0; }},
        {"cat red", [](int i) { return i % 5 == 0 && i % 3 == 0; }},
        {"cat AND red", [](int i) { return i % 5 == 0 && i % 3 == 0; }},
        {"cat OR dog", [](int i) { return i % 5 == 0 || i % 5 == 1; }},
        {"cat & !red", [](int i) { return i % 5 == 0 && i % 3 != 0; }},
        {"(cat | dog) & blue", [](int i) { return (i % 5 == 0 || i % 5 == 1) && i % 3 == 2; }},
        {"\"quick brown\"", [](int i) { return i % 7 == 0; }},
        {"quick brown", [](int i) { return i % 7 == 0 || i % 7 == 1; }},
        {"cat*", [](int i) { return i % 5 == 0 || i % 5 == 3; }},
        {"c?t", [](int i) { return i % 5 == 0; }},
        {"FIELD Subject CONTAINS urgent", [](int i) { return i % 10 == 0; }},
        {"urgent", [](int i) { return i % 10 == 0; }},
        {"report", [](int) { return true; }},
    };
    // Without lifting the limit the "report" row would stop at 250 of its 300 documents.
    QDFTSearchOptions options = Unlimited();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QDNoteArray found;
        ASSERT_EQ(0u, db.FTSearch(QDString(c.query), &found, options));
        EXPECT_EQ(Expected(c.selects), Ids(found));
        EXPECT_EQ(NOTE_CLASS_DOCUMENT, found.GetNoteType());
        // The array started without a body; a search binds it to the searched database.
        EXPECT_EQ(db.GetDatabaseBody(), found.GetDatabase().GetDatabaseBody());
        /* The result is not one of the database's children: the array alone keeps it. */
        QDElement* element = nullptr;
        EXPECT_NE(0u, db.GetDatabaseBody()->GetChildren().GetElement(Result(found), &element));
    }
    /* The default options stop at 250 documents. */
    QDNoteArray all;
    ASSERT_EQ(0u, db.FTSearch(QDString("report"), &all));
    EXPECT_EQ(250u, all.GetCount());
}

TEST_F(FTTest, ScoresAndSortOrders)
{
    /* Three documents of one word, made apart in time, the later ones with more of it. */
    std::vector<NOTEID> zebras;
    for (const char* body : {"zebra one two three four five", "zebra zebra one two three four", "zebra zebra zebra one two"}) {
        // The pause keeps the three creation times apart. Without it they could tie, and the date
        // orders below would have no single right answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        zebras.push_back(MakeDoc("animals", body));
    }
    Index();
    QDNoteArray found;
    ASSERT_EQ(0u, db.FTSearch(QDString("zebra"), &found, Unlimited(8)));
    // Relevance and newest first give the same order for these three notes; only oldest first,
    // checked last, reverses it.
    EXPECT_EQ((std::vector<NOTEID>{zebras[2], zebras[1], zebras[0]}), Order(found));
    QDFTArrayBody* result = Result(found);
    EXPECT_EQ(100, result->GetFTSearchScore(0));
    EXPECT_GT(result->GetFTSearchScore(0), result->GetFTSearchScore(1));
    EXPECT_GT(result->GetFTSearchScore(1), result->GetFTSearchScore(2));
    EXPECT_GE(result->GetFTSearchScore(2), 1);
    /* A document array of the result hands each document its score. */
    QDDocumentArray documents;
    ASSERT_EQ(0u, db.FTSearch(QDString("zebra"), &documents, Unlimited(8)));
    EXPECT_TRUE(documents.IsFTSearch());
    EXPECT_EQ(100u, documents.GetFTSearchScore(0));
    // The earlier result is still valid here because the array found keeps it. The search that
    // follows refills found, so the pointer is not used after this line.
    EXPECT_EQ(result->GetFTSearchScore(1), documents[1].GetFTSearchScore());

    ASSERT_EQ(0u, db.FTSearch(QDString("zebra"), &found, Unlimited(32)));
    EXPECT_EQ((std::vector<NOTEID>{zebras[2], zebras[1], zebras[0]}), Order(found));
    ASSERT_EQ(0u, db.FTSearch(QDString("zebra"), &found, Unlimited(96)));
    EXPECT_EQ(zebras, Order(found));

    /* Over many hits: scores never rise along a relevance result, and a maximum keeps the best. */
    QDNoteArray every, best;
    ASSERT_EQ(0u, db.FTSearch(QDString("quick | fox | cat"), &every, Unlimited(8)));
    QDFTArrayBody* all = Result(every);
    // The query selects 128 documents: 86 with quick, 60 with cat, less the 18 that have both; fox
    // adds none. More than 20 are needed, or the resize below would pad the list instead of
    // cutting it.
    ASSERT_GT(all->GetCount(), 20u);
    for (DWORD i = 1; i < all->GetCount(); ++i)
        EXPECT_LE(all->GetFTSearchScore(i), all->GetFTSearchScore(i - 1));
    QDFTSearchOptions top;
    ASSERT_EQ(0u, top.SetMaxDocuments(20));
    ASSERT_EQ(0u, db.FTSearch(QDString("quick | fox | cat"), &best, top));
    std::vector<NOTEID> first = Order(every);
    first.resize(20);
    // Many of these hits can share a score, so this also requires equal scores to be ordered the
    // same way with and without a maximum.
    EXPECT_EQ(first, Order(best));
}

TEST_F(FTTest, RestrictionToANoteArray)
{
    Index();
    QDNoteArray even(db);
    for (const Doc& d : docs)
        if (d.i % 2 == 0) {
            ASSERT_EQ(0u, even.Add(d.id));
        }
    QDNoteArray found;
    // Cats have i divisible by 5, so the even ones are those divisible by 10, 30 in all.
    ASSERT_EQ(0u, db.FTSearch(QDString("cat"), &found, Unlimited(), even));
    EXPECT_EQ(Expected([](int i) { return i % 5 == 0 && i % 2 == 0; }), Ids(found));

    /* A full-text result restricts a later query through the table it builds from its ids. */
    QDNoteArray cats;
    ASSERT_EQ(0u, db.FTSearch(QDString("cat"), &cats, Unlimited()));
    QDNoteArray redcats;
    ASSERT_EQ(0u, db.FTSearch(QDString("red"), &redcats, Unlimited(), cats));
    EXPECT_EQ(Expected([](int i) { return i % 5 == 0 && i % 3 == 0; }), Ids(redcats));
    EXPECT_TRUE(cats.Contains(docs[5].id));
    EXPECT_FALSE(cats.Contains(docs[6].id));

    /* The result array may be the restriction itself. */
    ASSERT_EQ(0u, db.FTSearch(QDString("blue"), &cats, Unlimited(), cats));
    // The array is both input and output, so the restriction must be read before the result
    // replaces it. The survivors are i = 5, 20, 35 and so on.
    EXPECT_EQ(Expected([](int i) { return i % 5 == 0 && i % 3 == 2; }), Ids(cats));

    /* A restriction that keeps none of the hits finds nothing. */
    QDNoteArray dogs;
    ASSERT_EQ(0u, db.FTSearch(QDString("dog"), &dogs, Unlimited()));
    EXPECT_EQ(QDWARN_NOT_FOUND, db.FTSearch(QDString("cat"), &found, Unlimited(), dogs));
    // The array still held the 30 even cats from the first search, so a count of 0 shows the old
    // hits were dropped.
    EXPECT_EQ(0u, found.GetCount());
}

TEST_F(FTTest, ResultsPastWhatOneMemoryBlockHoldsKeepEveryHit)
{
    // More hits than 64 KB of ids and scores hold; saved without waiting for the disk each time.
    const DWORD bulk = 14000;
    std::set<NOTEID> made;
    for (DWORD i = 0; i < bulk; ++i) {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &note));
        ASSERT_EQ(0, PcItemSetText(note, "Subject", i % 2 ? "bulk odd" : "bulk even", 0xFFFF));
        ASSERT_EQ(0, PcNoteUpdate(note, UPDATE_NOCOMMIT));
        NOTEID id = 0;
        // The id is read after the update, because a note gets its id when it is saved.
        ASSERT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
        made.insert(id);
        PcNoteClose(note);
    }
    Index();
    QDNoteArray all;
    ASSERT_EQ(0u, db.FTSearch(QDString("bulk"), &all, Unlimited()));
    // The count and the set are checked together: the set shows that no id is lost or foreign, the
    // count that none is repeated.
    EXPECT_EQ(bulk, all.GetCount());
    EXPECT_EQ(made, Ids(all));
    /* The large result restricts a later query through the table built from all its ids. */
    QDNoteArray odd;
    ASSERT_EQ(0u, db.FTSearch(QDString("odd"), &odd, Unlimited(), all));
    EXPECT_EQ(bulk / 2, odd.GetCount());
    // The highest id and an id outside the result are probed, so a table built from only part of
    // the ids or from too many would show.
    EXPECT_TRUE(all.Contains(*made.rbegin()));
    EXPECT_FALSE(all.Contains(docs[0].id));
}

/* An array handle of another typed class. */
class FormArray : public QDNoteArray {
public:
    using QDNoteArray::QDNoteArray;
    // The search judges a restriction by this class id, so overriding it is enough to have the
    // array refused, even though its contents would be an ordinary note array.
    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMARRAY; }
};

TEST_F(FTTest, FailuresKeepTheArrayAndNothingFoundEmptiesIt)
{
    QDNoteArray kept(db);
    ASSERT_EQ(0u, kept.Add(docs[0].id));
    // The table's address is remembered so that the checks can tell an untouched array from one
    // that was given a new table with the same content.
    QDIDTable* held = kept.GetIDTableObject();
    auto keeps = [&] {
        EXPECT_EQ(held, kept.GetIDTableObject());
        EXPECT_EQ(1u, kept.GetCount());
    };

    /* No index yet. */
    EXPECT_EQ((QDRESULT)ERR_FT_NOT_INDEXED, db.FTSearch(QDString("cat"), &kept));
    keeps();
    {
        QDThrowAllErrorsScope on;
        EXPECT_EQ((QDRESULT)ERR_FT_NOT_INDEXED, Thrown([&] { return db.FTSearch(QDString("cat"), &kept); }));
    }
    keeps();
    Index();

    QDNoteArray none;
    FormArray forms(db);
    QDFTSearchOptions options;
    // These entries capture local variables, so they need std::function, unlike the plain function
    // pointers of the other case tables.
    struct Case {
        const char* what;
        QDRESULT status;
        std::function<QDRESULT()> run;
    } cases[] = {
        {"malformed query", (QDRESULT)ERR_FT_QUERY, [&] { return db.FTSearch(QDString("(cat"), &kept); }},
        {"empty query", QDERR_NULL_STRING, [&] { return db.FTSearch(QDString(""), &kept); }},
        {"restriction without body", QDERR_UNINITIALIZED_ARGUMENT,
         [&] { return db.FTSearch(QDString("cat"), &kept, options, none); }},
        {"restriction of another class", QDERR_INVALID_PARAMETER,
         [&] { return db.FTSearch(QDString("cat"), &kept, options, forms); }},
    };
    // Each case runs twice, first with the status returned and then with it thrown. The throwing
    // mode starts only after the first run and ends with each pass, so the next case begins in
    // returning mode again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status, c.run());
        keeps();
        QDThrowAllErrorsScope on;
        EXPECT_EQ(c.status, Thrown(c.run));
        keeps();
    }
    EXPECT_EQ(QDERR_NULL_POINTER, db.FTSearch(QDString("cat"), nullptr));
    /* A null query is a programming fault: thrown whatever the mode. */
    EXPECT_EQ(QDERR_ASSERTION_FAILED,
              Thrown([&] { return db.GetDatabaseBody()->FTSearch(nullptr, &kept, nullptr, nullptr); }));
    keeps();

    /* Nothing found: a warning, never thrown, and the array bound to an empty table. */
    QDThrowAllErrorsScope on;
    EXPECT_EQ(QDWARN_NOT_FOUND, db.FTSearch(QDString("unicorn"), &kept));
    EXPECT_EQ(0u, kept.GetCount());
    ASSERT_NE(nullptr, kept.GetIDTableObject());
    EXPECT_NE(held, kept.GetIDTableObject());
    // The table is an ordinary one and not a full-text result, which is why the Add at the end
    // succeeds where a result array would refuse it.
    EXPECT_EQ(QDCLASSID_QDIDTABLE, kept.GetIDTableObject()->GetClassID());
    EXPECT_EQ(db.GetDatabaseBody(), kept.GetDatabase().GetDatabaseBody());
    EXPECT_EQ(0u, kept.Add(docs[1].id));
}

TEST_F(FTTest, ClosedDatabaseAndHandleWithoutBody)
{
    Index();
    QDNoteArray cats;
    ASSERT_EQ(0u, db.FTSearch(QDString("cat"), &cats, Unlimited()));
    ASSERT_EQ(0u, db.Close());
    /* The result outlives the opening it came from. */
    EXPECT_EQ(Expected([](int i) { return i % 5 == 0; }), Ids(cats));

    QDFTIndexStatistics stats;
    QDDatetime when;
    WORD flags = 0;
    QDNoteArray found;
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.CreateFTIndex(0, QDString(""), &stats));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.UpdateFTIndex(&stats));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.DeleteFTIndex());
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.GetLastFTIndexed(&when));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.GetFTIndexFlags(&flags));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.FTSearch(QDString("cat"), &found));
    // This call answers yes or no and has no status to return, so the error is thrown even in the
    // normal mode.
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { db.IsFTIndexed(); }));
    /* The order of the checks. */
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetLastFTIndexed(nullptr));
    // The two getters check in opposite orders. GetLastFTIndexed reports the null pointer even on
    // a closed database, while this one looks at the database first and reports the null only
    // after the reopening below.
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.GetFTIndexFlags(nullptr));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.FTSearch(QDString(""), nullptr));
    ASSERT_EQ(0u, db.Open(0));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetFTIndexFlags(nullptr));

    // A handle that was never bound has no body to ask, which is a different error from a body
    // whose database is closed.
    QDDatabase unbound;
    EXPECT_EQ(QDERR_NO_BODY, unbound.FTSearch(QDString("cat"), &found));
    EXPECT_EQ(QDERR_NO_BODY, unbound.CreateFTIndex(0, QDString(""), nullptr));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { unbound.IsFTIndexed(); }));
}

TEST_F(FTTest, ResultArrayCannotBeChangedButGivesItsNotes)
{
    Index();
    QDNoteArray urgent;
    ASSERT_EQ(0u, db.FTSearch(QDString("urgent"), &urgent, Unlimited(32)));
    ASSERT_EQ(30u, urgent.GetCount());
    // docs[1] is a weekly report and not in the result, so the refusal cannot be mistaken for a
    // duplicate id. The later count of 31 in the copy relies on the same fact.
    EXPECT_EQ(QDERR_OPERATION_CANNOT_PERFORMED_RESULT, urgent.Add(docs[1].id));
    EXPECT_EQ(QDERR_OPERATION_CANNOT_PERFORMED_RESULT, urgent.RemoveAll());
    QDNote note = urgent[0];
    EXPECT_EQ(urgent.GetNoteID(0), note.GetNoteID());
    // The array hands out a note that knows its id but has to be opened before its items are read.
    ASSERT_EQ(0u, note.Open());
    EXPECT_TRUE(note.HasItem(QDString("Subject")));
    /* A copy is an ordinary table of the same ids that can be changed. */
    QDNoteArray copy;
    ASSERT_EQ(0u, urgent.Copy(&copy));
    EXPECT_EQ(Ids(urgent), Ids(copy));
    EXPECT_EQ(0u, copy.Add(docs[1].id));
    EXPECT_EQ(31u, copy.GetCount());
}

TEST_F(FTTest, AResultArrayMakesItsChecksBeforeRefusingTheChange)
{
    Index();
    QDDocumentArray urgent;
    ASSERT_EQ(0u, db.FTSearch(QDString("urgent"), &urgent, Unlimited(8)));
    ASSERT_TRUE(urgent.IsFTSearch());
    QDDocument unsaved;
    ASSERT_EQ(0u, db.CreateDocument(&unsaved));
    QDNoteArray plain(db);
    ASSERT_EQ(0u, plain.Add(docs[1].id));
    // The first two changes fail on their own argument and report that error; the last two have
    // sound arguments and so reach the refusal that protects a result. Swapping the checks would
    // change the first two statuses.
    struct Case {
        const char* what;
        std::function<QDRESULT()> change;
        QDRESULT status;
    } cases[] = {
        {"id 0 first", [&] { return urgent.Add((DWORD)0); }, QDERR_INVALID_PARAMETER},
        {"a note never saved first", [&] { return urgent.Add(unsaved); }, QDERR_CANNOT_ADD_NEW_NOTE},
        {"an id", [&] { return urgent.Remove(docs[0].id); }, QDERR_OPERATION_CANNOT_PERFORMED_RESULT},
        {"another array", [&] { return urgent.Add(plain); }, QDERR_OPERATION_CANNOT_PERFORMED_RESULT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.change()) << c.what;
    EXPECT_EQ(30u, urgent.GetCount());

    QDDocumentArray copy;
    ASSERT_EQ(0u, urgent.Copy(&copy));
    // Copying keeps the ids but not the scores, so the copy no longer counts as a search result
    // and answers 0 for every document, also through the document itself.
    EXPECT_FALSE(copy.IsFTSearch());
    for (DWORD i = 0; i < copy.GetCount(); ++i)
        EXPECT_EQ(0u, copy.GetFTSearchScore(i)) << i;
    EXPECT_EQ(0u, copy[0].GetFTSearchScore());

    // The array began without a body. The empty table bound by the search is what makes the last
    // check report an empty array.
    QDNoteArray nothing;
    ASSERT_EQ(QDWARN_NOT_FOUND, db.FTSearch(QDString("unicorn"), &nothing, Unlimited(8)));
    ASSERT_EQ(0u, nothing.GetCount());
    EXPECT_EQ(QDERR_EMPTY_ARRAY_VIEW_FOLDER, plain.Add(nothing)) << "a search that found nothing gives an empty table";
}

}  // namespace
