// Full-text index and search: building and updating the index from the documents' text items,
// the query language, result blocks with scores, sort orders, restrictions, and a large corpus
// checked against a brute-force scan of the same texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "sqlite.h"
#include "storage_fixture.h"

namespace {

// What one query gave back. The scores run parallel to the ids, so scores[i] belongs to ids[i],
// both in the order of the result block. When the status is an error, both lists stay empty.
struct Result {
    STATUS status = 0;
    DWORD hits = 0;
    std::vector<NOTEID> ids;
    std::vector<int> scores;
    // Drops the order of the hits and would also hide an id that came twice, so a test that cares
    // about either has to look at ids itself.
    std::set<NOTEID> Set() const { return {ids.begin(), ids.end()}; }
};

/* The wildcards of the query language: * any run of characters, ? one character. */
bool GlobMatch(const char* p, const char* s)
{
    // The pattern has to use up the whole word: "c?t" fits "cat" but not "coat", where the t meets
    // an a.
    if (!*p)
        return !*s;
    // The star first tries to stand for nothing, then swallows one character and stays in place.
    // With "col*r" on "colour" it swallows "o" and "u" before the r fits.
    if (*p == '*')
        return GlobMatch(p + 1, s) || (*s && GlobMatch(p, s + 1));
    // The test for the end of the word comes first, so that ? cannot stand for a character that is
    // not there.
    return *s && (*p == '?' || *p == *s) && GlobMatch(p + 1, s + 1);
}

// Gives each test a fresh database and wraps the calls for adding a document, updating the index
// and running a query. The wrappers check the calls that must succeed and hand back what the test
// is to judge.
class FullTextTest : public qdtest::StorageTest {
protected:
    void SetUp() override
    {
        qdtest::StorageTest::SetUp();
        db = Create("ft.vdx");
    }
    void TearDown() override
    {
        // Closes whatever handle db holds by now, so a test that closes and reopens the file must
        // store the new handle in db.
        PcDbClose(db);
        qdtest::StorageTest::TearDown();
    }

    /* A document with a "Subject", a "Body" and, when given, a text list "Tags". */
    NOTEID Add(const char* subject, const char* body, const std::vector<std::string>& tags = {}, WORD update = 0)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Subject", subject, (WORD)strlen(subject)), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "Body", body, (WORD)strlen(body)), NOERROR);
        if (!tags.empty()) {
            // The list value is a count, then the lengths of all entries, then their texts with
            // nothing between them. For "dessert" and "fruit salad" that is 2, 7, 11 and 18 bytes
            // of text, 24 bytes in all.
            std::vector<unsigned char> list(2);
            WORD count = (WORD)tags.size();
            std::memcpy(list.data(), &count, 2);
            for (const std::string& tag : tags) {
                WORD length = (WORD)tag.size();
                list.insert(list.end(), (unsigned char*)&length, (unsigned char*)&length + 2);
            }
            // A second pass over the tags, because the lengths must all stand before the first
            // text.
            for (const std::string& tag : tags)
                list.insert(list.end(), tag.begin(), tag.end());
            EXPECT_EQ(PcItemAppend(note, 0, "Tags", 4, TYPE_TEXT_LIST, list.data(), (DWORD)list.size()), NOERROR);
        }
        // Tests that add documents in bulk pass UPDATE_NOCOMMIT here; the others leave the flags
        // at 0.
        EXPECT_EQ(PcNoteUpdate(note, update), NOERROR);
        // The id is asked for after the update and before the close, as the question needs the
        // open handle.
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }

    // The default options keep the settings the index already has, whereas an explicit 0 asks for
    // an index without stems, which rebuilds one that has them. The counts returned tell a rebuild
    // from a plain update.
    FT_INDEX_STATS Index(WORD options = FT_INDEX_AUTOOPTIONS, const char* stopwords = nullptr)
    {
        FT_INDEX_STATS stats{};
        EXPECT_EQ(PcFtIndexUpdate(db, options, stopwords, &stats), NOERROR);
        return stats;
    }

    // Runs one query with a search handle of its own, so nothing carries over from one call to the
    // next. A max of 0 sets no cap of the caller's.
    Result Search(const std::string& query, DWORD flags = 0, WORD max = 0, IDTABLEHANDLE restriction = 0)
    {
        Result result;
        FTSEARCHHANDLE search = 0;
        EXPECT_EQ(PcFtSearchOpen(&search), NOERROR);
        MEMHANDLE block = NULLHANDLE;
        // The status is kept and not checked here, since many tests expect the query to fail.
        result.status = PcFtSearchRun(db, &search, 0, query.c_str(), flags, max, restriction, &result.hits,
                                      nullptr, &block);
        // The search is closed before its result is read: the block belongs to the caller and
        // outlives the handle.
        EXPECT_EQ(PcFtSearchClose(search), NOERROR);
        if (result.status) {
            // A failed search must not leave a block behind, as nobody would free it.
            EXPECT_EQ(block, NULLHANDLE);
            return result;
        }
        // The block holds a 4-byte count, a flag byte at offset 4, the ids from offset 8 and then
        // one score byte for each id. With 3 hits the ids take bytes 8 to 19 and the scores bytes
        // 20 to 22, so the size is 8 + 5 * 3 = 23.
        auto* bytes = (const unsigned char*)PcMemLock(block);
        DWORD n = 0;
        std::memcpy(&n, bytes, 4);
        EXPECT_EQ(bytes[4] & FT_RESULT_SCORES, FT_RESULT_SCORES);
        EXPECT_EQ(PcMemSize(block), 8 + 5 * n);
        for (DWORD i = 0; i < n; ++i) {
            NOTEID id = 0;
            std::memcpy(&id, bytes + 8 + 4 * i, 4);
            result.ids.push_back(id);
            result.scores.push_back(bytes[8 + 4 * n + i]);
        }
        PcMemUnlock(block);
        EXPECT_EQ(PcMemFree(block), NOERROR);
        return result;
    }

    // The open database of the running test; some tests close it and put a new handle here.
    DBHANDLE db = NULLHANDLE;
};

TEST_F(FullTextTest, WithoutAnIndexTimeAndSearchSayNoIndex)
{
    Add("hello", "world");
    TIMEDATE when{};
    EXPECT_EQ(PcFtIndexTime(db, &when), ERR_FT_NOT_INDEXED);
    EXPECT_EQ(Search("hello").status, ERR_FT_NOT_INDEXED);

    Index();
    EXPECT_EQ(PcFtIndexTime(db, &when), NOERROR);
    EXPECT_EQ(Search("hello").ids.size(), 1u);

    // Deleting the index must lead back to the same answers as before the first update, not to an
    // empty index that finds nothing.
    EXPECT_EQ(PcFtIndexDelete(db), NOERROR);
    EXPECT_EQ(PcFtIndexTime(db, &when), ERR_FT_NOT_INDEXED);
    EXPECT_EQ(Search("hello").status, ERR_FT_NOT_INDEXED);
}

TEST_F(FullTextTest, UpdatesTakeInTheChangesSinceTheLastOne)
{
    NOTEID keep = Add("first", "alpha");
    NOTEID edit = Add("second", "beta");
    NOTEID gone = Add("third", "gamma");
    FT_INDEX_STATS stats = Index();
    EXPECT_EQ(stats.DocsAdded, 3u);
    EXPECT_EQ(stats.DocsUpdated + stats.DocsDeleted, 0u);
    // The letters of subject and body are counted, 30 in all: "first" and "alpha" give 10,
    // "second" and "beta" 10, "third" and "gamma" 10. Item names add nothing.
    EXPECT_EQ(stats.BytesIndexed, (DWORD)(5 + 5 + 6 + 4 + 5 + 5));

    // With no change in between, a second update must find nothing to do.
    stats = Index();
    EXPECT_EQ(stats.DocsAdded + stats.DocsUpdated + stats.DocsDeleted, 0u);

    // The document is changed under its old id, so it has to count as updated and not as one
    // deleted and one added.
    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, edit, 0, &note), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Body", "delta", 5), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    ASSERT_EQ(PcNoteDelete(db, gone, 0), NOERROR);
    // Takes over the word that the edited document has just lost. A later search for "beta" that
    // still found the edited one would show that its old words had stayed in the index.
    NOTEID added = Add("fourth", "beta");

    EXPECT_EQ(Search("delta").status, ERR_FT_NOT_FOUND);  // not indexed yet
    stats = Index();
    EXPECT_EQ(stats.DocsAdded, 1u);
    EXPECT_EQ(stats.DocsUpdated, 1u);
    EXPECT_EQ(stats.DocsDeleted, 1u);
    EXPECT_EQ(Search("delta").ids, std::vector<NOTEID>{edit});
    EXPECT_EQ(Search("beta").ids, std::vector<NOTEID>{added});
    EXPECT_EQ(Search("gamma").status, ERR_FT_NOT_FOUND);
    EXPECT_EQ(Search("alpha").ids, std::vector<NOTEID>{keep});

    // The index lives in the file.
    PcDbClose(db);
    // The new handle goes into db, which TearDown closes.
    db = Open("ft.vdx");
    EXPECT_EQ(Search("fourth").ids, std::vector<NOTEID>{added});
}

/* The stamp the index took changes in up to, damaged to a time past the clock and every change in
 * the file, would leave every later document out of it: the next update builds the index again,
 * and until then a document deleted since is no hit. */
TEST_F(FullTextTest, AStampOfTheIndexPastTheClockAndTheFileIsBuiltAgain)
{
    NOTEID keep = Add("first", "alpha");
    NOTEID gone = Add("second", "beta");
    Index();
    // The file is closed first, as the stamp is changed behind the library's back through a plain
    // SQL connection. The inner block ends that connection before the library opens the file
    // again.
    ASSERT_EQ(PcDbClose(db), NOERROR);
    {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File("ft.vdx").string(), false), NOERROR);
        // Adds 100 * 86400 * 366 = 3,162,240,000 to the stamp. SQLite counts in 64 bits, so the
        // sum does not wrap.
        ASSERT_EQ(sql.Exec("UPDATE ft_state SET until = until + 100 * 86400 * 366"), NOERROR);
    }
    db = Open("ft.vdx");
    ASSERT_EQ(PcNoteDelete(db, gone, 0), NOERROR);
    EXPECT_EQ(Search("beta").status, ERR_FT_NOT_FOUND);
    NOTEID later = Add("third", "gamma");
    FT_INDEX_STATS stats = Index();
    // Two and not one: a rebuild counts the documents still there, "first" and "third", as added,
    // while an update that went on from the old index would have counted just "third".
    EXPECT_EQ(stats.DocsAdded, 2u);
    EXPECT_EQ(Search("gamma").ids, std::vector<NOTEID>{later});
    EXPECT_EQ(Search("alpha").ids, std::vector<NOTEID>{keep});
    EXPECT_EQ(Search("beta").status, ERR_FT_NOT_FOUND);
    // The rebuild must also have left a sound stamp, or this update would start over and add the
    // documents again.
    EXPECT_EQ(Index().DocsAdded, 0u);
}

TEST_F(FullTextTest, ADocumentDeletedSinceTheLastUpdateIsNoHit)
{
    // The deletion comes before or after the other changes, which are few or more than a search
    // looks through for a deletion.
    struct Case {
        // How many unrelated documents are added on either side of the deletion.
        int changedBefore, changedAfter;
    };
    for (Case c : {Case{0, 0}, Case{3, 2}, Case{0, 100}, Case{100, 0}}) {
        SCOPED_TRACE(testing::Message() << c.changedBefore << " changes before the deletion, " << c.changedAfter
                                        << " after");
        // Each round builds its index from nothing. In the first round there is none yet, and
        // deleting it must still succeed.
        ASSERT_EQ(PcFtIndexDelete(db), NOERROR);
        NOTEID kept = Add("kept", "shared");
        NOTEID gone = Add("gone", "shared");
        Index();
        for (int i = 0; i < c.changedBefore; ++i)
            Add("other", "unrelated", {}, UPDATE_NOCOMMIT);
        ASSERT_EQ(PcNoteDelete(db, gone, 0), NOERROR);
        for (int i = 0; i < c.changedAfter; ++i)
            Add("other", "unrelated", {}, UPDATE_NOCOMMIT);
        // The deleted document has to be passed over in each of these orders, not just in the
        // default one.
        for (DWORD flags : {0, FT_SEARCH_SORT_RELEVANCE, FT_SEARCH_SORT_DATE})
            EXPECT_EQ(Search("shared", flags).ids, std::vector<NOTEID>{kept}) << "flags " << flags;
        // When the one match is a deleted document, the answer is the status for no hits and not
        // an empty result.
        EXPECT_EQ(Search("gone").status, ERR_FT_NOT_FOUND);
        // Once the update has taken the deletion in, nothing is left to pass over.
        EXPECT_EQ(Index().DocsDeleted, 1u);
        EXPECT_EQ(Search("shared").ids, std::vector<NOTEID>{kept});
        // Without this the next round would find two documents with "shared" in them. The
        // unrelated ones may stay, as they match neither query.
        ASSERT_EQ(PcNoteDelete(db, kept, 0), NOERROR);
    }
}

TEST_F(FullTextTest, QueryLanguage)
{
    // The tag "fruit salad" is one entry here and two entries in the fourth document, so the
    // quoted phrase must find this one alone.
    NOTEID a = Add("Apple pie recipe", "Bake the apples with cinnamon", {"dessert", "fruit salad"});
    NOTEID b = Add("Pear tart", "A tart of pears and apples", {"dessert"});
    NOTEID c = Add("Meeting notes", "Discuss the pie chart and the budget", {"work"});
    NOTEID d = Add("Café crème", "Coffee ÉCLAIR", {"fruit", "salad"});
    // Each row pairs a query with the documents it must find. Words side by side mean AND: "pie"
    // is in a and c, "chart" in c, so "pie chart" gives c. "pie NOT chart" takes c away and leaves
    // a. A query that is a mere NOT is answered from all documents. An empty set stands for the
    // status that nothing was found.
    const struct {
        const char* query;
        std::set<NOTEID> found;
    } cases[] = {
        {"pie", {a, c}},
        {"PIE", {a, c}},
        {"pie chart", {c}},
        {"pie AND chart", {c}},
        {"pie & recipe", {a}},
        {"pie OR pear", {a, b, c}},
        {"pie | pear", {a, b, c}},
        {"pie NOT chart", {a}},
        {"pie AND NOT chart", {a}},
        {"pie & !chart", {a}},
        {"NOT pie", {b, d}},
        {"!dessert", {c, d}},
        {"(pie OR tart) AND dessert", {a, b}},
        {"\"apple pie\"", {a}},
        {"\"pie apple\"", {}},
        {"\"pie recipe bake\"", {}},           // a phrase stays inside one item
        {"\"fruit salad\"", {a}},              // ...and inside one list entry
        {"appl*", {a, b}},
        {"app?es", {a, b}},
        {"*ples", {a, b}},
        {"p?e", {a, c}},
        {"t*t", {b}},
        {"zz*", {}},
        {"FIELD Subject CONTAINS pie", {a}},
        {"field subject contains pie", {a}},
        {"FIELD Body CONTAINS pie", {c}},
        {"FIELD Tags CONTAINS dessert", {a, b}},
        {"FIELD Tags CONTAINS \"fruit salad\"", {a}},
        {"FIELD Subject CONTAINS (pie OR tart)", {a, b}},
        {"FIELD Subject CONTAINS p*", {a, b}},
        {"FIELD Body CONTAINS ?ake", {a}},
        {"FIELD Nothing CONTAINS pie", {}},
        {"cafe", {d}},                         // accents and case do not matter
        {"eclair CAFÉ", {d}},
        {"e-clair", {}},                       // two words side by side: a phrase
        {"body:pie", {}},                      // FTS5 syntax is only words here
        {"NEAR(pie chart)", {}},
        {"pie^", {a, c}},
    };
    Index();
    for (const auto& row : cases) {
        Result result = Search(row.query);
        if (row.found.empty()) {
            EXPECT_EQ(result.status, ERR_FT_NOT_FOUND) << row.query;
        } else {
            EXPECT_EQ(result.status, NOERROR) << row.query;
            // Compared as sets, since these queries ask for no order.
            EXPECT_EQ(result.Set(), row.found) << row.query;
        }
    }
}

TEST_F(FullTextTest, MalformedQueriesHaveAStatusOfTheirOwn)
{
    // The document holds "pie" and "chart", so a parser that skipped the broken part of a query
    // and searched for the rest would get a hit and fail the check.
    Add("pie", "chart");
    Index();
    for (const char* query : {"", "   ", "\"pie", "(pie", "pie)", "AND", "pie AND", "OR pie", "NOT", "pie &",
                              "FIELD", "FIELD Subject pie", "FIELD Subject CONTAINS", "CONTAINS pie", "*",
                              "?*", "pi-e*", "\"\"", "()", "---", "pie ((((", "!!!"})
        EXPECT_EQ(Search(query).status, ERR_FT_QUERY) << query;
    // Nesting has a limit. These 150 levels are refused and the 90 levels further down are
    // accepted, so the limit lies somewhere between.
    std::string deep(150, '(');
    EXPECT_EQ(Search(deep + "pie" + std::string(150, ')')).status, ERR_FT_QUERY);
    // The number of words is limited too: 300 of them are refused although each is valid.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "pie ";
    EXPECT_EQ(Search(many).status, ERR_FT_QUERY);
    EXPECT_EQ(Search(std::string(90, '(') + "pie" + std::string(90, ')')).status, NOERROR);
}

TEST_F(FullTextTest, ScoresAndSortOrders)
{
    // The subject and body hold the word once here, three times in the next document and twice in
    // the third. The order of creation differs from the order by count, so sorting by date and by
    // relevance cannot be mixed up.
    NOTEID once = Add("report", "apple");
    // The pauses give the documents clearly different times; without them the order by date could
    // be a tie.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NOTEID thrice = Add("apple report", "apple apple");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NOTEID twice = Add("report", "apple apple");
    Add("other", "nothing");
    Index();

    Result relevance = Search("apple", FT_SEARCH_SORT_RELEVANCE);
    ASSERT_EQ(relevance.status, NOERROR);
    EXPECT_EQ(relevance.ids, (std::vector<NOTEID>{thrice, twice, once}));
    // Scores are relative to the best hit, which gets 100. The weaker ones fall between 1 and 99,
    // and a hit is never scored 0.
    EXPECT_EQ(relevance.scores[0], 100);
    EXPECT_GT(relevance.scores[1], relevance.scores[2]);
    EXPECT_GE(relevance.scores[2], 1);
    EXPECT_LT(relevance.scores[1], 100);

    // Sorting by date puts the newest first unless the ascending flag is given as well.
    EXPECT_EQ(Search("apple", FT_SEARCH_SORT_DATE).ids, (std::vector<NOTEID>{twice, thrice, once}));
    EXPECT_EQ(Search("apple", FT_SEARCH_SORT_DATE | FT_SEARCH_SORT_ASCENDING).ids,
              (std::vector<NOTEID>{once, thrice, twice}));

    // The maximum keeps the first documents of the order; the hit count is all that matched.
    Result top = Search("apple", FT_SEARCH_SORT_RELEVANCE | FT_SEARCH_TOP_SCORES, 2);
    EXPECT_EQ(top.ids, (std::vector<NOTEID>{thrice, twice}));
    EXPECT_EQ(top.hits, 3u);
    EXPECT_EQ(Search("report", 0x288, 250).ids.size(), 3u);  // the library's default flags
}

TEST_F(FullTextTest, RestrictionToAnIdTable)
{
    NOTEID a = Add("apple", "one");
    Add("apple", "two");
    NOTEID c = Add("apple", "three");
    Index();
    IDTABLEHANDLE table = NULLHANDLE;
    ASSERT_EQ(PcIdTableCreate(4, &table), NOERROR);
    ASSERT_EQ(PcIdTableInsert(table, a, nullptr), NOERROR);
    ASSERT_EQ(PcIdTableInsert(table, c, nullptr), NOERROR);
    EXPECT_EQ(Search("apple", FT_SEARCH_RESTRICT, 0, table).Set(), (std::set<NOTEID>{a, c}));
    // The word "two" is in the one document left out of the table, so the restriction turns a
    // match into no hits.
    EXPECT_EQ(Search("two", FT_SEARCH_RESTRICT, 0, table).status, ERR_FT_NOT_FOUND);
    // The flag with no table finds nothing; it never widens to the whole database.
    EXPECT_EQ(Search("apple", FT_SEARCH_RESTRICT, 0, 0).status, ERR_FT_NOT_FOUND);
    // A table without the flag restricts nothing.
    EXPECT_EQ(Search("apple", 0, 0, table).ids.size(), 3u);
    // The table still belongs to the test after the searches and is freed here.
    PcIdTableDestroy(table);
}

TEST_F(FullTextTest, IndexOptions)
{
    Add("Running", "the runner runs");
    Add("of mice and men", "the end of the war");
    FT_INDEX_STATS stats{};
    // Both refused updates come before any index exists, and the check of the time after them
    // shows that neither left one behind.
    EXPECT_EQ(PcFtIndexUpdate(db, FT_INDEX_CASE_SENSITIVE, nullptr, &stats), ERR_FT_CASE_SENSITIVE);
    EXPECT_EQ(PcFtIndexUpdate(db, 0, "missing-stopwords.txt", &stats), ERR_FT_STOPWORD_FILE);
    TIMEDATE when{};
    EXPECT_EQ(PcFtIndexTime(db, &when), ERR_FT_NOT_INDEXED);

    Index();
    // Without stems a word matches as a whole: "run" is neither "running" nor "runner" nor "runs".
    EXPECT_EQ(Search("run").status, ERR_FT_NOT_FOUND);

    // Stems: a change of options rebuilds the index; the default update keeps them.
    stats = Index(FT_INDEX_STEM);
    // Both documents count as added again, which shows that the new option caused a rebuild.
    EXPECT_EQ(stats.DocsAdded, 2u);
    EXPECT_EQ(Search("run").ids.size(), 1u);
    EXPECT_EQ(Search("running").ids.size(), 1u);
    stats = Index();
    EXPECT_EQ(stats.DocsAdded, 0u);
    EXPECT_EQ(Search("run").ids.size(), 1u);

    // Stop words leave the index and the query; a phrase reads as if they were not there.
    std::ofstream(File("stop.txt")) << "the of\nAND\n";
    stats = Index(0, "stop.txt");
    EXPECT_EQ(stats.DocsAdded, 2u);
    EXPECT_EQ(Search("run").status, ERR_FT_NOT_FOUND);  // stems are gone with the options
    // A query made up of stop words is well formed and finds nothing; it is not reported as
    // malformed.
    EXPECT_EQ(Search("the").status, ERR_FT_NOT_FOUND);
    // The stop word drops out of the query, which leaves "mice". Had it been kept as a word that
    // must match, there would be no hit.
    EXPECT_EQ(Search("mice the").ids.size(), 1u);
    // The index has "end" and "war" side by side, so the phrase matches with the stop words
    // written out and, in the next check, without them.
    EXPECT_EQ(Search("\"end of the war\"").ids.size(), 1u);
    EXPECT_EQ(Search("\"end war\"").ids.size(), 1u);
    EXPECT_EQ(Index().DocsAdded, 0u);  // the default update keeps the stop words
    EXPECT_EQ(Search("the").status, ERR_FT_NOT_FOUND);
}

TEST_F(FullTextTest, BadArguments)
{
    // An index on an empty database is allowed. It is needed here so that the errors below come
    // from the arguments and not from a missing index.
    Index();
    FTSEARCHHANDLE search = 0;
    ASSERT_EQ(PcFtSearchOpen(&search), NOERROR);
    // Block and count start with values other than zero, so the checks show that the failed call
    // cleared them.
    MEMHANDLE block = 1;
    DWORD hits = 7;
    EXPECT_EQ(PcFtSearchRun(db, &search, 0, nullptr, 0, 0, 0, &hits, nullptr, &block), ERR_FT_ARGUMENT);
    EXPECT_EQ(block, NULLHANDLE);
    EXPECT_EQ(hits, 0u);
    // A search in a collection needs an open one.
    EXPECT_EQ(PcFtSearchRun(db, &search, 5, "x", 0, 0, 0, nullptr, nullptr, &block), ERR_COLL_INVALID_HANDLE);
    EXPECT_EQ(PcFtSearchRun(0, &search, 0, "x", 0, 0, 0, nullptr, nullptr, &block), ERR_DB_BAD_HANDLE);
    EXPECT_EQ(PcFtSearchClose(search), NOERROR);
    // A closed handle stays refused, both for a second close and for a new search.
    EXPECT_EQ(PcFtSearchClose(search), ERR_FT_INVALID_HANDLE);
    EXPECT_EQ(PcFtSearchRun(db, &search, 0, "x", 0, 0, 0, nullptr, nullptr, &block), ERR_FT_INVALID_HANDLE);
    EXPECT_EQ(PcFtIndexUpdate(0, 0, nullptr, nullptr), ERR_DB_BAD_HANDLE);
    EXPECT_EQ(PcFtIndexTime(db, nullptr), ERR_FT_ARGUMENT);
}

// A corpus of 10,000 documents: every query finds exactly what a scan of the same texts finds.
TEST_F(FullTextTest, EveryHitComesBackPastWhatOneMemoryBlockHolds)
{
    // More documents than 64 KB of ids and scores hold (13,105 of them).
    const DWORD total = 14000;
    std::set<NOTEID> all;
    // Even numbers become "common even" and odd ones "common odd", so "odd" matches half of them,
    // 7,000.
    for (DWORD i = 0; i < total; ++i)
        all.insert(Add(i % 2 ? "common odd" : "common even", "filler words", {}, UPDATE_NOCOMMIT));
    EXPECT_EQ(Index().DocsAdded, total);
    struct Case {
        const char* query;
        DWORD flags;
        WORD max;
        size_t expected;
    };
    // The cap of 0xFFFF is the largest a WORD holds and lies above the 14,000 hits, so it cuts
    // nothing. The cap of 13,500 still needs 67,508 bytes, so that row passes the 64 KB mark too.
    const Case cases[] = {
        {"common", 0, 0, total},
        {"common", FT_SEARCH_SORT_RELEVANCE, 0, total},
        {"common", FT_SEARCH_SORT_DATE, 0xFFFF, total},
        {"common", 0, 13500, 13500},  // the maximum still caps
        {"odd", 0, 0, total / 2},
    };
    for (const Case& c : cases) {
        Result result = Search(c.query, c.flags, c.max);
        ASSERT_EQ(result.status, NOERROR) << c.query;
        // The hit count ignores the cap: with a maximum of 13,500 it is still 14,000. The
        // std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(result.hits, c.query == std::string("odd") ? total / 2 : total) << c.query;
        ASSERT_EQ(result.ids.size(), c.expected) << c.query << " max " << c.max;
        // If an id came twice, the set would be smaller than the list, whose size has just been
        // checked.
        std::set<NOTEID> unique = result.Set();
        EXPECT_EQ(unique.size(), c.expected) << "no id twice";
        // std::includes needs both ranges sorted, which a std::set guarantees.
        EXPECT_TRUE(std::includes(all.begin(), all.end(), unique.begin(), unique.end()));
    }
}

TEST_F(FullTextTest, LargeCorpusMatchesABruteForceScan)
{
    // Many words differ by a letter or two, so that a sloppy wildcard shows. "c?t" must take cat,
    // cot and cut but not coat, and "s?iver" fits "sliver" but not "silver".
    const std::vector<std::string> vocabulary = {
        "apple", "applet", "application", "apply", "banana", "band", "bandit", "cat", "cot", "cut", "coat",
        "color", "colour", "delta", "data", "date", "echo", "eagle", "fox", "forest", "garden", "grade",
        "harbor", "house", "island", "ivory", "jungle", "kettle", "lemon", "melon", "night", "north", "ocean",
        "olive", "paper", "pepper", "quartz", "river", "rover", "silver", "sliver", "tiger", "timber",
        "umbrella", "valley", "walnut", "winter", "xenon", "yellow", "zebra"};
    // The words as the test made them, kept apart by field and by entry, because a phrase must not
    // run from one entry into the next.
    struct Doc {
        NOTEID id;
        std::vector<std::vector<std::string>> fields[3];  // Subject, Body, Tags: entries of words
    };
    // The fixed seed gives the same texts on each run. The numbers are reduced with % because the
    // standard fixes the output of mt19937 but not that of the library's distributions.
    std::mt19937 random(20240611);
    auto words = [&](int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(vocabulary[random() % vocabulary.size()]);
        return out;
    };
    auto join = [](const std::vector<std::string>& w) {
        std::string out;
        for (const std::string& word : w)
            out += (out.empty() ? "" : " ") + word;
        return out;
    };
    std::vector<Doc> docs;
    for (int i = 0; i < 10000; ++i) {
        Doc doc;
        // The subject gets 1 to 3 words, the body 3 to 10, and the tags two entries of 1 and of 1
        // or 2 words. The minimum of 3 in the body matters below, where a phrase of three words is
        // cut from one.
        doc.fields[0] = {words(1 + random() % 3)};
        doc.fields[1] = {words(3 + random() % 8)};
        doc.fields[2] = {words(1), words(1 + random() % 2)};
        std::vector<std::string> tags = {join(doc.fields[2][0]), join(doc.fields[2][1])};
        doc.id = Add(join(doc.fields[0][0]).c_str(), join(doc.fields[1][0]).c_str(), tags, UPDATE_NOCOMMIT);
        docs.push_back(std::move(doc));
    }
    EXPECT_EQ(Index().DocsAdded, 10000u);

    using Pred = std::function<bool(const Doc&)>;
    // Builds a check for one field, or for all three when field is -1. The check captures copies,
    // since it is called long after this function has returned.
    auto inField = [](int field, std::function<bool(const std::string&)> test) {
        return [=](const Doc& doc) {
            for (int f = 0; f < 3; ++f)
                if (field < 0 || f == field)
                    for (const auto& entry : doc.fields[f])
                        for (const std::string& word : entry)
                            if (test(word))
                                return true;
            return false;
        };
    };
    auto has = [&](const std::string& w, int field = -1) {
        return inField(field, [w](const std::string& word) { return word == w; });
    };
    auto glob = [&](const std::string& pattern, int field = -1) {
        return inField(field, [=](const std::string& word) { return GlobMatch(pattern.c_str(), word.c_str()); });
    };
    // std::search runs inside one entry at a time, so words that meet across two entries or two
    // fields do not count as a phrase.
    auto phrase = [](std::vector<std::string> p, int field = -1) {
        return [=](const Doc& doc) {
            for (int f = 0; f < 3; ++f)
                if (field < 0 || f == field)
                    for (const auto& entry : doc.fields[f])
                        if (std::search(entry.begin(), entry.end(), p.begin(), p.end()) != entry.end())
                            return true;
            return false;
        };
    };
    auto both = [](Pred a, Pred b) { return [=](const Doc& d) { return a(d) && b(d); }; };
    auto either = [](Pred a, Pred b) { return [=](const Doc& d) { return a(d) || b(d); }; };
    auto negate = [](Pred a) { return [=](const Doc& d) { return !a(d); }; };

    // The phrase is taken from a document of the corpus, so at least that one must be found. The
    // reference holds because docs no longer grows.
    const std::vector<std::string>& body = docs[17].fields[1][0];
    std::vector<std::string> three(body.begin(), body.begin() + 3);
    std::string threeQuery = "\"" + join(three) + "\"";
    // Each query stands beside a check that says the same in code. FIELD reaches as far as the
    // next term or bracket: in the last row "fox" or "eagle" must be in the subject, but "forest"
    // may be in any field.
    const struct {
        std::string query;
        Pred expected;
    } cases[] = {
        {threeQuery, phrase(three)},
        {"quartz", has("quartz")},
        {"Zebra", has("zebra")},
        {"apple banana", both(has("apple"), has("banana"))},
        {"apple AND banana AND cat", both(has("apple"), both(has("banana"), has("cat")))},
        {"apple OR zebra", either(has("apple"), has("zebra"))},
        {"apple NOT banana", both(has("apple"), negate(has("banana")))},
        {"NOT apple", negate(has("apple"))},
        {"(cat | cot) & !(cut | coat)", both(either(has("cat"), has("cot")), negate(either(has("cut"), has("coat"))))},
        {"\"tiger timber\"", phrase({"tiger", "timber"})},
        {"\"apple apple\"", phrase({"apple", "apple"})},
        {"appl*", glob("appl*")},
        {"c?t", glob("c?t")},
        {"col*r", glob("col*r")},
        {"*er", glob("*er")},
        {"s?iver OR r?ver", either(glob("s?iver"), glob("r?ver"))},
        {"FIELD Subject CONTAINS lemon", has("lemon", 0)},
        {"FIELD Body CONTAINS \"melon night\"", phrase({"melon", "night"}, 1)},
        {"FIELD Tags CONTAINS ban*", glob("ban*", 2)},
        {"FIELD Tags CONTAINS walnut AND NOT FIELD Body CONTAINS walnut",
         both(has("walnut", 2), negate(has("walnut", 1)))},
        {"FIELD Subject CONTAINS (fox OR eagle) AND forest", both(either(has("fox", 0), has("eagle", 0)), has("forest"))},
    };
    for (const auto& row : cases) {
        std::set<NOTEID> expected;
        for (const Doc& doc : docs)
            if (row.expected(doc))
                expected.insert(doc.id);
        Result result = Search(row.query);
        // A row that matches nothing in the corpus would prove little, so it fails here.
        ASSERT_FALSE(expected.empty()) << row.query;
        EXPECT_EQ(result.status, NOERROR) << row.query;
        // The sizes are compared first because they read well in a failure; the sets are compared
        // as a bool so that thousands of ids are not printed.
        EXPECT_EQ(result.Set().size(), expected.size()) << row.query;
        EXPECT_TRUE(result.Set() == expected) << row.query;
        EXPECT_EQ(result.hits, expected.size()) << row.query;
    }
}

}  // namespace

// Rich-text items are indexed through the text of their text records; runs of one item read as one
// text, other records are passed over, and a record that does not fit its value ends the walk.
TEST_F(FullTextTest, RichTextIsIndexedThroughItsTextRecords)
{
    // Appends one text record to the value: the fixed head, the text and, after a text of odd
    // length, a filler byte.
    auto record = [](std::vector<unsigned char>& value, const std::string& text) {
        // The length covers the head and the text but not the filler byte, so a reader has to
        // round up to reach the next record.
        CDTEXT fixed{SIG_CDTEXT, (WORD)(ODSLength(ODS_CDTEXT) + text.size()), 0x0A000000};
        size_t at = value.size();
        value.resize(at + ODSLength(ODS_CDTEXT));
        // The pointer is taken after the resize, which may have moved the buffer.
        void* cursor = value.data() + at;
        PcOdsWrite(&cursor, ODS_CDTEXT, &fixed, 1);
        value.insert(value.end(), text.begin(), text.end());
        if (text.size() & 1)
            value.push_back(0);  // records start at even offsets
    };
    std::vector<unsigned char> value;
    record(value, "The quick brown ");
    const unsigned char paragraph[] = {0x81, 0x06, 0, 0, 0, 0};  // a record of another kind, byte form
    value.insert(value.end(), paragraph, paragraph + sizeof paragraph);
    record(value, "fox jumps");
    // The copy keeps the sound records and gets a broken one at its end, so both items share their
    // first words.
    std::vector<unsigned char> damaged = value;
    record(damaged, "unreachable words");
    // The text has 17 letters and one filler byte, so this index falls on offset 3 of the last
    // record, the high byte of its length. The record then claims at least 0xFF00 = 65,280 bytes,
    // far more than the value holds.
    damaged[damaged.size() - 17 - ODSLength(ODS_CDTEXT) + 2] = 0xFF;  // the last record claims too much

    NOTEHANDLE note = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_COMPOSITE, value.data(), (DWORD)value.size()), NOERROR);
    ASSERT_EQ(PcItemAppend(note, 0, "Notes", 5, TYPE_COMPOSITE, damaged.data(), (DWORD)damaged.size()), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    Index();
    // "brown " ends the first run and "fox" begins the second, with the paragraph record between
    // them.
    EXPECT_EQ(Search("\"brown fox\"").ids.size(), 1u) << "a phrase across two runs of one item";
    EXPECT_EQ(Search("FIELD Body CONTAINS jumps").ids.size(), 1u);
    // The word stands in the damaged record and nowhere else, so a hit would mean that the walk
    // had read on.
    EXPECT_EQ(Search("unreachable").status, ERR_FT_NOT_FOUND);
}

// Field queries read tagged words that the index makes the first time a query names a field and
// keeps up to date from then on; an index of the first layout (tagged words beside the plain ones
// in one table) answers every query as it is, takes updates, and holds each word once when rebuilt.
TEST_F(FullTextTest, FieldQueriesAcrossUpdatesAndIndexesOfTheFirstLayout)
{
    NOTEID a = Add("Apple pie", "cinnamon", {"dessert"});
    NOTEID b = Add("Pear tart", "apples and pie");
    Index();
    // Runs a list of queries and compares both status and documents; an empty set expects the
    // status for no hits. The text names the stage in a failure.
    auto check = [&](const char* when, std::initializer_list<std::pair<const char*, std::set<NOTEID>>> cases) {
        SCOPED_TRACE(when);
        for (const auto& [query, found] : cases) {
            Result result = Search(query);
            EXPECT_EQ(result.status, found.empty() ? ERR_FT_NOT_FOUND : NOERROR) << query;
            EXPECT_EQ(result.Set(), found) << query;
        }
    };
    // These have to run before the first FIELD query, because that query changes what the index
    // holds.
    check("before any field query", {{"pie", {a, b}}, {"NOT tart", {a}}});
    check("the first field query", {{"FIELD Subject CONTAINS pie", {a}}, {"FIELD Body CONTAINS pie", {b}}});
    // Added and deleted once field words exist, so the next update has to bring them up to date
    // along with the plain ones.
    NOTEID c = Add("Pie crust", "flour");
    ASSERT_EQ(PcNoteDelete(db, b, 0), NOERROR);
    Index();
    check("after an update", {{"FIELD Subject CONTAINS pie", {a, c}},
                              {"FIELD Body CONTAINS pie", {}},
                              {"FIELD Subject CONTAINS p*", {a, c}},
                              {"pie AND NOT FIELD Tags CONTAINS dessert", {c}},
                              {"pie", {a, c}}});

    // The first layout: the tagged words in the word table itself, no field table.
    ASSERT_EQ(PcDbClose(db), NOERROR);
    {
        ipellum::Connection sql;
        ASSERT_EQ(sql.Open(File("ft.vdx").string(), false), NOERROR);
        // Fills the word table with the tagged words, drops the field tables and keeps the low 16
        // bits of the options. The copy must come before the drop, as it reads from one of the
        // tables dropped.
        ASSERT_EQ(sql.Exec("DELETE FROM ft_words;"
                           "INSERT INTO ft_words (rowid, body, fields) SELECT rowid, body, fields FROM ft_words_fields;"
                           "DROP TABLE ft_words_fields_terms; DROP TABLE ft_stems_fields_terms;"
                           "DROP TABLE ft_words_fields; DROP TABLE ft_stems_fields;"
                           "UPDATE ft_state SET options = options & 65535"),
                  NOERROR);
    }
    db = Open("ft.vdx");
    check("an index of the first layout", {{"FIELD Subject CONTAINS pie", {a, c}}, {"pie", {a, c}}, {"NOT crust", {a}}});
    NOTEID d = Add("Plum pie", "sugar");
    Index();
    check("the first layout updated", {{"FIELD Subject CONTAINS pie", {a, c, d}}, {"sugar", {d}}});
    // Counts the tables named ft_words_fields, which gives 0 or 1, over a connection of its own
    // while the library has the file open.
    auto tables = [&] {
        ipellum::Connection sql;
        EXPECT_EQ(sql.Open(File("ft.vdx").string(), false), NOERROR);
        ipellum::Statement count(sql, "SELECT count(*) FROM sqlite_master WHERE name = 'ft_words_fields'");
        EXPECT_TRUE(count.Step());
        return count.Int(0);
    };
    EXPECT_EQ(tables(), 0) << "the first layout serves field queries itself";
    Index(FT_INDEX_REINDEX);
    check("rebuilt", {{"sugar", {d}}, {"FIELD Subject CONTAINS pie", {a, c, d}}, {"FIELD Body CONTAINS sugar", {d}}});
    // The table is back because the check just before asked for fields in the rebuilt index.
    EXPECT_EQ(tables(), 1);
}

// Without stop words FTS5 splits each document's text itself; with them the index drops them
// word by word. Either way a query finds the words the query language sees: characters FTS5
// alone would take into a word (private-use ones, the item separator itself, a stray byte FTS5
// reads as a letter) still part words, items and list entries still end phrases, and the
// documents score alike (the same words at the same positions).
TEST_F(FullTextTest, TheIndexSplitsTextAsTheQueriesDo)
{
    // The bytes EE 80 81 are U+E001, a private-use character. The literal is split because the b
    // of "beta" would otherwise be read as a further digit of the hex escape.
    NOTEID a = Add("alpha\xEE\x80\x81" "beta", "one two three");
    // B5 on its own is not valid UTF-8, yet it must part the two words. The body "--" holds no
    // word at all.
    NOTEID b = Add("gamma\xB5" "delta", "--", {"four", "five six"});
    // The subject and both tags have no words, so the body alone can make this document match.
    NOTEID c = Add("...", "epsilon\xEE\x80\x80zeta and more words here", {"", "!"});
    // The subject holds U+F0000, a private-use character of four bytes. The body starts with a
    // combining accent that has no letter before it, writes "café" as e plus accent, and ends in
    // the first byte of an unfinished character.
    NOTEID d = Add("eta\xF3\xB0\x80\x80theta", "\xCC\x81omega cafe\xCC\x81 \xC3");
    const std::pair<const char*, std::set<NOTEID>> cases[] = {
        {"alpha", {a}},
        {"\"alpha beta\"", {a}},
        {"\"gamma delta\"", {b}},
        {"\"epsilon zeta\"", {c}},
        {"\"eta theta\"", {d}},
        {"omega", {d}},
        {"café", {d}},
        {"\"delta four\"", {}},  // an item ends a phrase
        {"\"five six\"", {b}},
        {"\"four five\"", {}},  // ...and so does a list entry
        {"\"beta one\"", {}},
        {"NOT omega", {a, b, c}},
    };
    // Two words from each of the four documents, so all of them are ranked and their scores can be
    // compared.
    const char* ranked = "alpha OR two OR gamma OR six OR zeta OR words OR theta OR omega";
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& [query, found] : cases) {
            Result result = Search(query);
            EXPECT_EQ(result.status, found.empty() ? ERR_FT_NOT_FOUND : NOERROR) << query;
            EXPECT_EQ(result.Set(), found) << query;
        }
        return Search(ranked, FT_SEARCH_SORT_RELEVANCE);
    };
    Index();
    Result whole = check("split by FTS5");
    EXPECT_EQ(whole.ids.size(), 4u);
    // The stop word occurs in none of the texts. It switches the index to splitting word by word
    // without removing anything, so ids and scores must come out the same.
    std::ofstream(File("stop.txt")) << "nowhere\n";
    Index(0, "stop.txt");
    Result split = check("split word by word");
    EXPECT_EQ(split.ids, whole.ids);
    EXPECT_EQ(split.scores, whole.scores);

    // Tagged words beside the text FTS5 splits: the field table made from the index, then kept.
    Index(0);
    EXPECT_EQ(Search("FIELD Subject CONTAINS \"alpha beta\"").Set(), std::set<NOTEID>{a});
    // Added after the field query above has made the field table, so the update must write its
    // tagged words as well.
    NOTEID e = Add("iota\xEE\x80\x81kappa", "lambda", {"mu", "nu"});
    Index();
    EXPECT_EQ(Search("FIELD Subject CONTAINS \"iota kappa\"").Set(), std::set<NOTEID>{e});
    EXPECT_EQ(Search("FIELD Tags CONTAINS nu").Set(), std::set<NOTEID>{e});
    EXPECT_EQ(Search("\"iota kappa\"").Set(), std::set<NOTEID>{e});
    EXPECT_EQ(Search("\"mu nu\"").status, ERR_FT_NOT_FOUND);
    EXPECT_EQ(Search("FIELD Subject CONTAINS \"gamma delta\"").Set(), std::set<NOTEID>{b});
}
