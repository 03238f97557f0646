/*
 * Runs PcDbSearch with callbacks that record what the search hands them, then compares the records
 * with the ids kept when the notes were saved. The searches go by class mask, completion stamp,
 * compiled formula or, on a directory handle, by file class. A recorder travels as the search's
 * context pointer, so it must outlive the call. One callback records and can stop the search
 * early; the other also saves new notes into the database being searched. Expected id lists are
 * compared element by element, so the order in which a test saves its notes matters.
 */
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "storage_fixture.h"

using qdtest::StorageTest;

namespace {

// ids and classes gain one entry per match and share an index. subjects and files grow only when
// the summary yields the items, so their positions need not line up with ids.
struct Found {
    std::vector<NOTEID> ids;
    std::vector<WORD> classes;
    std::vector<std::string> subjects;
    // Being a map, it hands the paths back sorted, whatever order the search reported them in.
    std::map<std::string, std::string> files;  // $Path -> $Info
    // Zero never stops the search, because Collect tests it before comparing the count.
    size_t stopAfter = 0;
};

STATUS Collect(void* context, const SEARCH_MATCH* match, const void* summary)
{
    Found& found = *(Found*)context;
    found.ids.push_back(match->NoteID);
    found.classes.push_back(match->NoteClass);
    char text[128];
    // The null test comes first because searches without SEARCH_SUMMARY use this callback too.
    // text is read only after a successful fetch, so it needs no initial value.
    if (summary && PcSummaryGetText(summary, "Subject", text, sizeof text))
        found.subjects.push_back(text);
    char path[256], info[128];
    // Both items must be there: a note that has just a Subject adds nothing to files.
    if (summary && PcSummaryGetText(summary, "$Path", path, sizeof path) &&
        PcSummaryGetText(summary, "$Info", info, sizeof info))
        found.files[path] = info;
    // With stopAfter at 2, the first match leaves one id and returns NOERROR; the second makes the
    // sizes equal and returns 0x1234, which the caller expects back unchanged.
    return found.stopAfter && found.ids.size() == found.stopAfter ? 0x1234 : NOERROR;
}

}  // namespace

// Checked at compile time, so a change of packing or of a member's type stops the build instead of
// giving the callbacks wrong ids or classes.
static_assert(offsetof(SEARCH_MATCH, Modified) == 8 && offsetof(SEARCH_MATCH, NoteID) == 16 &&
                  offsetof(SEARCH_MATCH, NoteClass) == 48 && offsetof(SEARCH_MATCH, SERetFlags) == 50,
              "the library reads the match record at these offsets");

class SearchTest : public StorageTest {
protected:
    // Stores a note with a single Subject item and returns its id. flags decides whether Subject
    // reaches the summary. The checks are EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    NOTEID Save(DBHANDLE db, WORD noteclass, const char* subject, WORD flags)
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        // 7 is the length of the name "Subject"; both lengths leave out the terminating NUL.
        EXPECT_EQ(PcItemAppend(note, flags, "Subject", 7, TYPE_TEXT, subject, (DWORD)strlen(subject)), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }
};

TEST_F(SearchTest, NotesOfTheMaskWithTheirSummaries)
{
    DBHANDLE db = Create("search.vdx");
    NOTEID a = Save(db, NOTE_CLASS_DOCUMENT, "first", ITEM_SUMMARY);
    NOTEID form = Save(db, NOTE_CLASS_DEFAULT | NOTE_CLASS_FORM, "form", ITEM_SUMMARY);
    NOTEID b = Save(db, NOTE_CLASS_DOCUMENT, "not in the summary", 0);
    // Has the right class and a summary, so being deleted is all that keeps it out of the results.
    NOTEID gone = Save(db, NOTE_CLASS_DOCUMENT, "gone", ITEM_SUMMARY);
    ASSERT_EQ(PcNoteDelete(db, gone, 0), NOERROR);
    Found found;
    // Filled by the first search and handed to a later one as its lower time bound.
    TIMEDATE until{};
    ASSERT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, SEARCH_ALL | SEARCH_SUMMARY, NOTE_CLASS_DOCUMENT, nullptr, Collect,
                         &found, &until), NOERROR);
    // The note with no summary item still matches by class; it is missing from subjects alone.
    EXPECT_EQ(found.ids, (std::vector<NOTEID>{a, b}));
    EXPECT_EQ(found.subjects, std::vector<std::string>{"first"});
    Found all;
    ASSERT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, SEARCH_ALL, NOTE_CLASS_ALL, nullptr, Collect, &all, nullptr), NOERROR);
    EXPECT_EQ(all.ids, (std::vector<NOTEID>{a, form, b}));
    EXPECT_EQ(all.classes[1], NOTE_CLASS_DEFAULT | NOTE_CLASS_FORM);
    EXPECT_TRUE(all.subjects.empty()) << "no summary unless asked for";
    // Since the completion stamp: only what changed after it.
    NOTEID c = Save(db, NOTE_CLASS_DOCUMENT, "later", ITEM_SUMMARY);
    Found since;
    ASSERT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, SEARCH_ALL, NOTE_CLASS_ALL, &until, Collect, &since, &until), NOERROR);
    EXPECT_EQ(since.ids, std::vector<NOTEID>{c});
    // A non-zero callback result ends the search and comes back.
    Found stop;
    stop.stopAfter = 2;
    // Four notes are live by now, so a count of two shows that the search really ended early.
    EXPECT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, SEARCH_ALL, NOTE_CLASS_ALL, nullptr, Collect, &stop, nullptr), 0x1234);
    EXPECT_EQ(stop.ids.size(), 2u);
    // A compiled selection formula picks the notes.
    const char formulaText[] = "SELECT @Begins(Subject; \"f\")";
    MEMHANDLE formula = NULLHANDLE;
    STATUS compileStatus = 0;
    WORD length = 0, line = 0, column = 0, offset = 0, size = 0;
    ASSERT_EQ(PcFormulaCompile(nullptr, 0, formulaText, (WORD)std::strlen(formulaText), &formula, &length,
                               &compileStatus, &line, &column, &offset, &size), NOERROR);
    Found selected;
    ASSERT_EQ(PcDbSearch(db, formula, nullptr, SEARCH_ALL, NOTE_CLASS_ALL, nullptr, Collect, &selected, nullptr),
              NOERROR);
    // "first" and "form" begin with f, while "not in the summary" and "later" do not. The class
    // mask lets everything through, so the formula alone decides.
    EXPECT_EQ(selected.ids, (std::vector<NOTEID>{a, form}));
    Found none;
    EXPECT_NE(PcDbSearch(db, 0x7777, nullptr, SEARCH_ALL, NOTE_CLASS_ALL, nullptr, Collect, &none, nullptr), NOERROR)
        << "a handle that is no formula";
    EXPECT_TRUE(none.ids.empty());
    PcMemFree(formula);
    PcDbClose(db);
}

TEST_F(SearchTest, DirectorySearchListsDatabasesAndTemplates)
{
    for (const char* path : {"one.vdx", "two.vtx", "sub/three.vdx"}) {
        DBHANDLE db = Create(path);
        char info[DB_INFO_SIZE] = {};
        // The title repeats the path, so the loop below can tell whether each $Info came with its
        // own $Path.
        ASSERT_EQ(PcDbInfoFieldSet(info, INFOPARSE_TITLE, (std::string("Title of ") + path).c_str()), NOERROR);
        ASSERT_EQ(PcDbInfoSet(db, info), NOERROR);
        PcDbClose(db);
    }
    std::ofstream(File("notes.txt")) << "not a database";
    // The extension is that of a database but the content is not, and no case expects it in the
    // list.
    std::ofstream(File("broken.vdx")) << "not a database either";
    struct Case {
        WORD fileclass;
        std::vector<std::string> paths;
    };
    // Paths stand in the sorted order of Found::files. Without FILE_RECURSE the database under sub
    // is left out.
    const Case cases[] = {
        {FILE_CLASS_ANY, {"one.vdx", "two.vtx"}},
        {FILE_CLASS_DATABASE, {"one.vdx"}},
        {FILE_CLASS_TEMPLATE, {"two.vtx"}},
        {FILE_CLASS_ANY | FILE_RECURSE, {"one.vdx", "sub/three.vdx", "two.vtx"}},
    };
    DBHANDLE dir = Open("");
    for (const Case& c : cases) {
        Found found;
        // With SEARCH_FILETYPE the class argument takes FILE_CLASS values instead of note classes.
        ASSERT_EQ(PcDbSearch(dir, NULLHANDLE, nullptr, SEARCH_SUMMARY | SEARCH_FILETYPE, c.fileclass, nullptr, Collect,
                             &found, nullptr), NOERROR);
        std::vector<std::string> paths;
        for (const auto& [path, info] : found.files) {
            paths.push_back(path);
            EXPECT_EQ(info, "Title of " + path);
        }
        EXPECT_EQ(paths, c.paths) << c.fileclass;
    }
    PcDbClose(dir);
    DBHANDLE sub = Open("sub");
    Found found;
    ASSERT_EQ(PcDbSearch(sub, NULLHANDLE, nullptr, SEARCH_SUMMARY | SEARCH_FILETYPE, FILE_CLASS_ANY, nullptr, Collect,
                         &found, nullptr), NOERROR);
    // Fatal, because the next line dereferences begin(), which is undefined on an empty map.
    ASSERT_EQ(found.files.size(), 1u);
    EXPECT_EQ(found.files.begin()->first, "sub/three.vdx") << "a path PcDbOpen takes";
    PcDbClose(sub);
}

namespace {

/* Saves a copy of every match's "Subject" as a new note while the search runs. */
struct Copier {
    DBHANDLE db;
    std::vector<NOTEID> ids;
    std::vector<std::string> subjects;
};

// Any failure is returned to the search as a non-zero result, which ends it, so the test sees the
// status of the write that failed.
STATUS CopyEach(void* context, const SEARCH_MATCH* match, const void* summary)
{
    Copier& copier = *(Copier*)context;
    copier.ids.push_back(match->NoteID);
    char text[64] = "";
    PcSummaryGetText(summary, "Subject", text, sizeof text);
    copier.subjects.push_back(text);
    NOTEHANDLE note;
    if (STATUS status = PcNoteCreate(copier.db, &note))
        return status;
    // The prefix keeps a copy from beginning with "even", so later formula searches still expect
    // the original ids.
    std::string copy = std::string("copy of ") + text;
    STATUS status = PcItemAppend(note, ITEM_SUMMARY, "Subject", 7, TYPE_TEXT, copy.data(), (DWORD)copy.size());
    if (!status)
        status = PcNoteUpdate(note, 0);
    // Reached whether or not the append or update worked, so the handle is released and the
    // earlier status survives.
    PcNoteClose(note);
    return status;
}

}  // namespace

// Notes are read a batch at a time: a selection across several batches finds each selected note
// once, in note order, with its summary, and a callback that saves notes meanwhile neither waits
// on the search nor finds the notes it made.
TEST_F(SearchTest, FormulaSearchAcrossBatchesLetsTheCallbackWrite)
{
    DBHANDLE db = Create("batches.vdx");
    std::vector<NOTEID> even;
    size_t documents = 0;
    for (int i = 0; i < 700; ++i) {
        std::string subject = (i % 2 ? "odd " : "even ") + std::to_string(i);
        // The two can coincide: 10 and 360 are both form and deleted. Of 700 notes, 100 are forms
        // and 14 deleted, leaving 588 live documents, 288 of them even.
        bool form = i % 7 == 3, deleted = i % 50 == 10;
        NOTEID id = Save(db, form ? NOTE_CLASS_FORM : NOTE_CLASS_DOCUMENT, subject.c_str(), ITEM_SUMMARY);
        if (deleted)
            ASSERT_EQ(PcNoteDelete(db, id, 0), NOERROR);
        else if (!form)
            ++documents, i % 2 == 0 ? even.push_back(id) : void();
    }
    const char formulaText[] = "SELECT @Begins(Subject; \"even\")";
    MEMHANDLE formula = NULLHANDLE;
    STATUS compileStatus = 0;
    WORD length = 0, line = 0, column = 0, offset = 0, size = 0;
    ASSERT_EQ(PcFormulaCompile(nullptr, 0, formulaText, (WORD)std::strlen(formulaText), &formula, &length,
                               &compileStatus, &line, &column, &offset, &size), NOERROR);
    Copier copier{db, {}, {}};
    ASSERT_EQ(PcDbSearch(db, formula, nullptr, SEARCH_ALL | SEARCH_SUMMARY, NOTE_CLASS_DOCUMENT, nullptr, CopyEach,
                         &copier, nullptr), NOERROR);
    EXPECT_EQ(copier.ids, even);
    ASSERT_EQ(copier.subjects.size(), even.size());
    for (const std::string& subject : copier.subjects)
        EXPECT_EQ(subject.rfind("even ", 0), 0u) << subject;
    // The copies are there for the next search.
    Found all;
    ASSERT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, SEARCH_ALL, NOTE_CLASS_DOCUMENT, nullptr, Collect, &all, nullptr),
              NOERROR);
    // 588 documents plus 288 copies make 876.
    EXPECT_EQ(all.ids.size(), documents + even.size());
    PcMemFree(formula);

    // A formula that writes to the candidate sees what it wrote; nothing of it is stored.
    auto search = [&](const char* text) {
        MEMHANDLE code = NULLHANDLE;
        EXPECT_EQ(PcFormulaCompile(nullptr, 0, text, (WORD)std::strlen(text), &code, &length, &compileStatus, &line,
                                   &column, &offset, &size), NOERROR);
        Found found;
        EXPECT_EQ(PcDbSearch(db, code, nullptr, SEARCH_ALL, NOTE_CLASS_DOCUMENT, nullptr, Collect, &found, nullptr),
                  NOERROR);
        PcMemFree(code);
        return found.ids;
    };
    EXPECT_EQ(search("FIELD Seen := @If(@Begins(Subject; \"even\"); \"yes\"; \"no\"); SELECT Seen = \"yes\""), even);
    // Neither the notes nor the copies carry Seen, so the assignment made during the previous
    // search did not reach the file.
    EXPECT_TRUE(search("SELECT @IsAvailable(Seen)").empty());

    // A write the candidate refuses (no item may have a name this long) fails the search with the
    // engine's status, rather than passing the note over as not selected.
    const std::string refused = "@SetField(\"" + std::string(MAXITEMNAME + 1, 'x') + "\"; 1); SELECT @All";
    MEMHANDLE code = NULLHANDLE;
    // Compiling succeeds; the name is refused when the formula runs on a candidate.
    ASSERT_EQ(PcFormulaCompile(nullptr, 0, refused.data(), (WORD)refused.size(), &code, &length, &compileStatus, &line,
                               &column, &offset, &size), NOERROR);
    Found found;
    EXPECT_EQ(PcDbSearch(db, code, nullptr, SEARCH_ALL, NOTE_CLASS_DOCUMENT, nullptr, Collect, &found, nullptr),
              ERR_FORMULA_ARGUMENT);
    EXPECT_TRUE(found.ids.empty());
    PcMemFree(code);
    PcDbClose(db);
}
