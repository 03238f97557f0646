/*
 * Formula search: a selection formula over a few hundred documents of a real database against a
 * direct check of their items, the options (note types, date window, maximum, completion stamp),
 * the default-design pass, the callback's filters, and failures that keep the caller's array.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbfixture.h"
#include "qdformula.h"
#include "qdnote.h"
#include "qddoc.h"
#include "qdsearch.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

// What was stored in a note, kept beside its id so that the tests can work out the expected hits
// in plain C++ without asking the library.
struct Doc {
    NOTEID id;
    std::string color;
    double count;
};

// Each test works on search.vdx, opened in SetUp. Notes are written through the platform calls and
// then looked for through the wrapper's Search, so the two sides check each other.
class SearchTest : public DatabaseTest {
protected:
    void SetUp() override { db = MakeOpen("search.vdx"); }

    // The platform handle behind db, borrowed for direct calls; callers must not close it.
    DBHANDLE Handle() const { return db.GetDatabaseBody()->GetDbHandle(); }

    /* A saved note of the class with the items given. */
    NOTEID MakeNote(WORD noteclass, const std::string& color, double count, const char* flags = nullptr)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &noteclass));
        EXPECT_EQ(0, PcItemSetText(note, "Color", color.c_str(), 0xFFFF));
        // Count is stored as a real number and flagged as summary data; 5 is the length of its
        // name.
        EXPECT_EQ(0, PcItemAppend(note, ITEM_SUMMARY, "Count", 5, TYPE_NUMBER, &count, sizeof count));
        // A null pointer leaves $Flags out altogether, while an empty string stores the item with
        // empty text.
        if (flags) {
            EXPECT_EQ(0, PcItemSetText(note, "$Flags", flags, 0xFFFF));
        }
        return qdtest::SaveAndClose(note);
    }

    /* Documents with colours and counts in a fixed pattern. */
    std::vector<Doc> MakeDocuments(int n)
    {
        static const char* colors[] = {"red", "green", "blue", "Red"};
        std::vector<Doc> docs;
        for (int i = 0; i < n; ++i) {
            // The colours run red, Red, blue, green and repeat every four documents; the counts
            // run 0, 37, 74, 111, 148, 185, 22 and so on. As 37 and 200 share no factor, no count
            // repeats within 200 documents. The id stays 0 until the note is saved.
            Doc d{0, colors[(i * 7) % 4], (double)((i * 37) % 200)};
            d.id = MakeNote(NOTE_CLASS_DOCUMENT, d.color, d.count);
            docs.push_back(d);
        }
        return docs;
    }

    static std::set<NOTEID> Ids(const QDNoteArray& array) { return NoteIds<std::set<NOTEID>>(array); }

    QDDatabase db;
};

TEST_F(SearchTest, SelectionGivesExactlyTheDocumentsItsItemsSelect)
{
    std::vector<Doc> docs = MakeDocuments(300);
    /* Notes of other classes that the formula would select are not documents. */
    MakeNote(NOTE_CLASS_FORM, "red", 150);
    MakeNote(NOTE_CLASS_VIEW, "red", 150);
    struct Case {
        const char* formula;
        // The same condition as the formula, written in C++. Document 4 (red, 148) meets the first
        // one; document 5 (Red, 185) has the count but not the colour, so a comparison that
        // ignored case would be caught.
        bool (*selects)(const Doc&);
    } cases[] = {
        {"SELECT Color = \"red\" & Count > 100", [](const Doc& d) { return d.color == "red" && d.count > 100; }},
        {"SELECT Count < 10 | Color = \"blue\"", [](const Doc& d) { return d.count < 10 || d.color == "blue"; }},
        {"SELECT @All", [](const Doc&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        std::set<NOTEID> expected;
        for (const Doc& d : docs)
            if (c.selects(d))
                expected.insert(d.id);
        QDNoteArray found;
        // Without options the search covers documents only, which keeps out the form and the view
        // made above.
        ASSERT_EQ(0u, db.Search(QDFormula(QDString(c.formula)), &found, nullptr));
        EXPECT_EQ(expected, Ids(found));
        EXPECT_EQ(NOTE_CLASS_DOCUMENT, found.GetNoteType());
        /* The result table is one of the database's children, closed with it. */
        QDElement* element = nullptr;
        EXPECT_EQ(0u, db.GetDatabaseBody()->GetChildren().GetElement(found.GetIDTableObject(), &element));
    }
    /* An empty formula selects every note of the type. */
    QDNoteArray all;
    ASSERT_EQ(0u, db.Search(QDFormula(), &all));
    // The shorter call, without an options argument, must also leave out the form and the view.
    EXPECT_EQ(docs.size(), all.GetCount());
}

// Green falls on documents 3, 7, 11 and so on, ten of the 40. A maximum of 1 must give document 3,
// and a maximum of 5 must give 3, 7, 11, 15 and 19: the earliest saved, not just any five.
TEST_F(SearchTest, MaximumKeepsTheFirstHits)
{
    std::vector<Doc> docs = MakeDocuments(40);
    QDSearchOptions options;
    for (DWORD maximum : {1u, 5u}) {
        SCOPED_TRACE(maximum);
        ASSERT_EQ(0u, options.SetMaxNotes(maximum));
        QDNoteArray found;
        ASSERT_EQ(0u, db.Search(QDFormula(QDString("SELECT Color = \"green\"")), &found, &options));
        std::set<NOTEID> expected;
        for (const Doc& d : docs)
            if (d.color == "green" && expected.size() < maximum)
                expected.insert(d.id);
        EXPECT_EQ(expected, Ids(found));
    }
}

TEST_F(SearchTest, NoMatchBindsAnEmptyArray)
{
    MakeDocuments(5);
    QDNoteArray found;
    // Fills the array first (documents 0 and 4 are red), so that the empty result below has
    // something to replace.
    ASSERT_EQ(0u, db.Search(QDFormula(QDString("SELECT Color = \"red\"")), &found));
    ASSERT_GT(found.GetCount(), 0u);
    QDThrowAllErrorsScope on;
    // Finding nothing is a warning and is returned even in the throwing scope. The array loses its
    // old ids but stays bound to a table and to the database.
    EXPECT_EQ(QDWARN_NOT_FOUND, db.Search(QDFormula(QDString("SELECT Color = \"purple\"")), &found));
    EXPECT_EQ(0u, found.GetCount());
    EXPECT_NE(nullptr, found.GetIDTableObject());
    EXPECT_EQ(db.GetDatabaseBody(), found.GetDatabase().GetDatabaseBody());
}

TEST_F(SearchTest, DateWindowIsInclusive)
{
    std::vector<Doc> early = MakeDocuments(3);
    // The pause separates the time stamps of the two groups, so a window edge cannot fall on both.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::vector<Doc> late = MakeDocuments(3);
    // The edges are the exact stamps of the first late and the last early document. If either
    // comparison were strict, the document on the edge would be missing from the result.
    QDDatetime firstLate = QDNote(db.GetDatabaseBody(), late[0].id).GetLastModified();
    QDDatetime lastEarly = QDNote(db.GetDatabaseBody(), early[2].id).GetLastModified();
    auto idsOf = [](const std::vector<Doc>& docs) {
        std::set<NOTEID> ids;
        for (const Doc& d : docs)
            ids.insert(d.id);
        return ids;
    };
    QDFormula all(QDString("SELECT @All"));

    // Only one end is set here and in the next case; the end left unset must not limit the search.
    QDSearchOptions from;
    ASSERT_EQ(0u, from.SetBeginDate(firstLate));
    QDNoteArray found;
    ASSERT_EQ(0u, db.Search(all, &found, &from));
    EXPECT_EQ(idsOf(late), Ids(found));

    QDSearchOptions until;
    ASSERT_EQ(0u, until.SetEndDate(lastEarly));
    ASSERT_EQ(0u, db.Search(all, &found, &until));
    EXPECT_EQ(idsOf(early), Ids(found));

    // The window begins after it ends. That counts as finding nothing, not as an invalid argument.
    QDSearchOptions crossed;
    ASSERT_EQ(0u, crossed.SetBeginDate(firstLate));
    ASSERT_EQ(0u, crossed.SetEndDate(lastEarly));
    EXPECT_EQ(QDWARN_NOT_FOUND, db.Search(all, &found, &crossed));
    EXPECT_EQ(0u, found.GetCount());
}

TEST_F(SearchTest, DateWindowsHoldAfterABurstOfSaves)
{
    // Hundreds of documents saved as fast as the library goes: their stamps stay with the clock,
    // so a window that opens after the burst holds none of them.
    std::vector<NOTEID> early;
    for (int i = 0; i < 600; ++i) {
        QDDocument doc;
        ASSERT_EQ(0u, db.CreateDocument(&doc));
        ASSERT_EQ(0u, doc.SetFormNote(QDString("Burst")));
        ASSERT_EQ(0u, doc.Save());
        early.push_back(doc.GetNoteID());
        doc.Close();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The moment taken lies between two pauses, so it is clearly later than the burst and earlier
    // than the three documents that follow.
    QDDatetime opens = session.GetCurrentDatetime();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::vector<Doc> late = MakeDocuments(3);
    // The first and the last note of the burst are enough: stamps that ran ahead a little with
    // each save would be furthest off at the last one.
    for (NOTEID id : {early.front(), early.back()}) {
        QDNote note(db.GetDatabaseBody(), id);
        ASSERT_EQ(0u, note.Open());
        EXPECT_LT(note.GetLastModified().Compare(opens), 0) << "note " << id << " modified ahead";
        EXPECT_LT(note.GetCreated().Compare(opens), 0) << "note " << id << " created ahead";
    }
    QDDatabase made = MakeOpen("after.vdx");
    // A database made right after the burst must not be dated ahead of the clock either; a
    // difference of up to 1 is allowed.
    EXPECT_LE(made.GetCreated() - session.GetCurrentDatetime(), 1) << "the database id runs ahead";

    std::set<NOTEID> lateIds;
    for (const Doc& d : late)
        lateIds.insert(d.id);
    QDSearchOptions from;
    // The same moment is used first as the beginning and then as the end, so the two searches must
    // split the documents into late and early with none missing and none in both.
    ASSERT_EQ(0u, from.SetBeginDate(opens));
    QDNoteArray found;
    ASSERT_EQ(0u, db.Search(QDFormula(QDString("SELECT @All")), &found, &from));
    EXPECT_EQ(lateIds, Ids(found));
    QDSearchOptions until;
    ASSERT_EQ(0u, until.SetEndDate(opens));
    ASSERT_EQ(0u, db.Search(QDFormula(QDString("SELECT @All")), &found, &until));
    EXPECT_EQ(std::set<NOTEID>(early.begin(), early.end()), Ids(found));
}

TEST_F(SearchTest, CompletedDateIsThePlatformsStamp)
{
    MakeDocuments(2);
    QDSearchOptions options;
    // Before a search has run, the completion date holds the same bytes as the begin date, which
    // has not been set either.
    EXPECT_EQ(0, std::memcmp(&options.GetCompletedDate().GetTIMEDATE(), &options.GetBeginDate().GetTIMEDATE(),
                             sizeof(TIMEDATE)));
    QDNoteArray found;
    // Search writes the completion stamp into the options passed to it, so they cannot be const.
    ASSERT_EQ(0u, db.Search(QDFormula(QDString("SELECT @All")), &found, &options));
    TIMEDATE until{};
    // The reference value: a direct platform search whose callback ignores each match, run for its
    // last argument. Nothing is saved between the two searches, and the stamps must match byte for
    // byte.
    ASSERT_EQ(0, PcDbSearch(Handle(), NULLHANDLE, nullptr, SEARCH_ALL, NOTE_CLASS_DOCUMENT, nullptr,
                            [](void*, const SEARCH_MATCH*, const void*) -> STATUS { return 0; }, nullptr, &until));
    EXPECT_EQ(0, std::memcmp(&until, &options.GetCompletedDate().GetTIMEDATE(), sizeof until));
    /* Also written by a search that found nothing. */
    QDSearchOptions none;
    EXPECT_EQ(QDWARN_NOT_FOUND, db.Search(QDFormula(QDString("SELECT 0")), &found, &none));
    EXPECT_EQ(0, std::memcmp(&until, &none.GetCompletedDate().GetTIMEDATE(), sizeof until));
}

TEST_F(SearchTest, OptionsValues)
{
    QDSearchOptions options;
    EXPECT_EQ(1u, options.GetNoteType());
    // A maximum of 0 means no limit, as the searches with default options show.
    EXPECT_EQ(0u, options.GetMaxNotes());
    EXPECT_FALSE(options.IsBody());
    EXPECT_EQ(QDCLASSID_QDSEARCHOPTIONS, options.GetClassID());
    /* A date-time never set is refused whatever the setting. */
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { return options.SetBeginDate(QDDatetime()); }));
    TIMEDATE stamp{};
    PcTimeNow(&stamp);
    QDDatetime date(stamp);
    ASSERT_EQ(0u, options.SetBeginDate(date));
    /* Text that does not parse leaves the date as it was. */
    QDRESULT status = options.SetBeginDate(QDString("not a date"));
    EXPECT_NE(0u, status);
    EXPECT_EQ(0, std::memcmp(&stamp, &options.GetBeginDate().GetTIMEDATE(), sizeof stamp));
    ASSERT_EQ(0u, options.SetEndDate(QDString("03/04/2021")));
    // Only the year is checked, since 03/04 can be read as March or April.
    EXPECT_EQ(2021u, options.GetEndDate().GetYear());
    ASSERT_EQ(0u, options.SetNoteType(0x20004));
    ASSERT_EQ(0u, options.SetMaxNotes(3));
    // The copy must carry the type, the maximum and the dates, and assigning an object to itself
    // below must not lose them.
    QDSearchOptions copy(options);
    EXPECT_EQ(0x20004u, copy.GetNoteType());
    EXPECT_EQ(3u, copy.GetMaxNotes());
    EXPECT_EQ(0, std::memcmp(&stamp, &copy.GetBeginDate().GetTIMEDATE(), sizeof stamp));
    QDSearchOptions assigned;
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(0x20004u, assigned.GetNoteType());
}

TEST_F(SearchTest, DesignTypes)
{
    NOTEID form = MakeNote(NOTE_CLASS_FORM, "", 0, "");
    NOTEID subform = MakeNote(NOTE_CLASS_FORM, "", 0, "U");
    // The default mark is part of the note's class word, not of its $Flags text.
    NOTEID defaultForm = MakeNote(NOTE_CLASS_FORM | NOTE_CLASS_DEFAULT, "", 0, "");
    NOTEID view = MakeNote(NOTE_CLASS_VIEW | NOTE_CLASS_DEFAULT, "", 0, "");
    struct Case {
        DWORD notetype;
        std::set<NOTEID> expected;
    } cases[] = {
        {QDNOTETYPE_DEFAULT_FORM, {defaultForm}},
        {QDNOTETYPE_DEFAULT_VIEW, {view}},
        {0x20004, {subform}},
        {0x10004, {form}}, /* the default form's class word carries 0x8000 */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notetype);
        QDSearchOptions options;
        ASSERT_EQ(0u, options.SetNoteType(c.notetype));
        QDNoteArray found;
        // With an empty formula, the note type alone decides what is found.
        ASSERT_EQ(0u, db.Search(QDFormula(), &found, &options));
        EXPECT_EQ(c.expected, Ids(found));
        EXPECT_EQ(c.notetype, found.GetNoteType());
    }
}

/* The callback's own filters, with match records and summaries made by hand. */
TEST_F(SearchTest, CallbackFilters)
{
    IDTABLEHANDLE table = 0;
    ASSERT_EQ(0, PcIdTableCreate(4, &table));
    TIMEDATE unset{0xFFFFFFFF, 0xFFFFFFFF};
    // Both dates are unset, so the stamp in the match record cannot exclude it. What remains to
    // decide is the formula flag, the note type and the maximum.
    QDSearchContext context{table, &unset, &unset, 0, 0, 0x20004, 0};
    /* A summary holding "$Flags" as text. */
    auto summaryWith = [](const char* flags) {
        // The first four bytes are the header: total length and item count, low byte first. They
        // are reserved now because the length is known only at the end.
        std::vector<BYTE> bytes(4);
        // The value length counts the two-byte type word as well as the text: "U" gives 2 + 1 = 3.
        WORD namelength = 6, valuelength = (WORD)(2 + std::strlen(flags));
        auto word = [&](WORD w) {
            bytes.push_back((BYTE)w);
            bytes.push_back((BYTE)(w >> 8));
        };
        word(namelength);
        word(valuelength);
        bytes.insert(bytes.end(), "$Flags", "$Flags" + 6);
        word(TYPE_TEXT);
        bytes.insert(bytes.end(), flags, flags + std::strlen(flags));
        // For "U" the total is 4 header + 4 length + 6 name + 2 type + 1 text = 17, so the first
        // byte is 17 and the second 0.
        bytes[0] = (BYTE)bytes.size();
        bytes[1] = (BYTE)(bytes.size() >> 8);
        bytes[2] = 1;
        return bytes;
    };
    std::vector<BYTE> subform = summaryWith("U"), otherForm = summaryWith("W");
    SEARCH_MATCH match{};
    match.NoteClass = NOTE_CLASS_FORM;
    match.SERetFlags = SE_FMATCH;
    match.Modified = TIMEDATE{1000, 1000};
    struct Case {
        NOTEID id;
        const void* summary;
        BYTE flags;
        bool accepted;
    } cases[] = {
        {4, subform.data(), SE_FMATCH, true},
        {8, otherForm.data(), SE_FMATCH, false},
        {12, nullptr, SE_FMATCH, true}, /* no summary: accepted untested */
        {16, subform.data(), 0, false}, /* not selected by the formula */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        match.NoteID = c.id;
        match.SERetFlags = c.flags;
        // A filtered note also returns 0, because a nonzero status would end the search; whether
        // the note was taken shows only in the table.
        EXPECT_EQ(0, ProcessNote(&context, &match, c.summary));
        EXPECT_EQ(c.accepted, PcIdTableContains(table, c.id) != FALSE);
    }
    // Only notes 4 and 12 were accepted, so rejected notes do not count towards the maximum.
    EXPECT_EQ(2u, context.Count);
    /* A maximum reached skips every later hit. */
    context.Maximum = 2;
    match.NoteID = 20;
    match.SERetFlags = SE_FMATCH;
    EXPECT_EQ(0, ProcessNote(&context, &match, subform.data()));
    EXPECT_FALSE(PcIdTableContains(table, 20));
    /* A failing insertion ends the search with its status. */
    context.Maximum = 0;
    context.Table = 0xFFF0;
    EXPECT_NE(0, ProcessNote(&context, &match, subform.data()));
    EXPECT_EQ(2u, context.Count);
    // Uses the local handle, because context.Table no longer holds it.
    PcIdTableDestroy(table);
}

TEST_F(SearchTest, FailuresKeepTheArray)
{
    MakeDocuments(5);
    QDNoteArray found;
    ASSERT_EQ(0u, db.Search(QDFormula(QDString("SELECT @All")), &found));
    // Keeping the pointer shows more than equal contents would: after a failure the array must
    // still hold the very same table, not a rebuilt one.
    QDIDTable* kept = found.GetIDTableObject();
    EXPECT_EQ(QDERR_NULL_POINTER, db.Search(QDFormula(), nullptr));
    /* A platform search that fails before any hit reports its failure, not "No match found". */
    QDFormula damaged(QDString("SELECT @All"));
    // Changes the first byte of the compiled formula in place. XOR with a nonzero value always
    // alters the byte, so the platform gets code that differs from what was compiled.
    const_cast<char*>(damaged.GetCode())[0] ^= 0x5A;
    QDRESULT status = db.Search(damaged, &found);
    EXPECT_TRUE(QDIsError(status));
    EXPECT_NE(QDWARN_NOT_FOUND, status);
    EXPECT_EQ(kept, found.GetIDTableObject());
    EXPECT_EQ(5u, found.GetCount());

    // This object is bound to the file but not opened, while none below has no body at all; each
    // gets its own error.
    QDDatabase closed = Bind("search.vdx");
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, closed.Search(QDFormula(), &found));
    QDDatabase none;
    EXPECT_EQ(QDERR_NO_BODY, none.Search(QDFormula(), &found));
    EXPECT_EQ(kept, found.GetIDTableObject());
    QDThrowAllErrorsScope on;
    // In the throwing scope the same refusal arrives as an exception.
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return closed.Search(QDFormula(), &found); }));
}

}  // namespace

namespace {

/* With a single-byte native character set, formulas and full-text queries outside ASCII reach the
 * platform as platform text and find what the documents hold. */
class Latin1SearchTest : public qdtest::DatabaseTest {
protected:
    // The setting goes in through the base constructor, which runs before SetUp.
    Latin1SearchTest() : DatabaseTest({{"NativeCharset", "ISO-8859-1"}}) {}
};

TEST_F(Latin1SearchTest, FormulasAndQueriesOutsideAsciiFindTheirDocuments)
{
    QDDatabase db = MakeOpen("latin1search.vdx");
    DBHANDLE handle = db.GetDatabaseBody()->GetDbHandle();
    // Written by direct platform calls, so the bytes are stored as given: the u-umlaut takes the
    // two bytes C3 BC here but the single byte FC in the searches below. Bremen is the document
    // that must not match, which gives the count of 1 its meaning.
    for (const char* city : {"M\xC3\xBCnchen", "Bremen"}) {  // stored as platform text (UTF-8)
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteCreate(handle, &note));
        ASSERT_EQ(0, PcItemSetText(note, "City", city, 0xFFFF));
        qdtest::SaveAndClose(note);
    }
    QDNoteArray found;
    ASSERT_EQ(0u, db.Search(QDFormula(QDString("SELECT City = \"M\xFCnchen\"")), &found));  // native Latin-1
    EXPECT_EQ(1u, found.GetCount());

    // The full-text index is created after both notes are saved, and before the query that uses
    // it.
    ASSERT_EQ(0u, db.CreateFTIndex(FT_INDEX_AUTOOPTIONS, QDString(""), nullptr));
    QDDocumentArray hits;
    // The query is in lower case while the document has a capital M, so the match must ignore case
    // as well as convert the character.
    ASSERT_EQ(0u, db.FTSearch(QDString("m\xFCnchen"), &hits));
    EXPECT_EQ(1u, hits.GetCount());
}

}  // namespace
