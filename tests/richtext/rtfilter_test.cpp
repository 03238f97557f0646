/*
 * rtfilter_test.cpp: rich text exported to and imported from plain-text files through the
 * project's filter modules, loaded for real from the settings; the exchange file that passes
 * between library and filter, and what is left behind (nothing) on every path.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childwait.h"
#include "pipeopen.h"
#include "qdrtcrsr.h"
#include "rtrecords.h"

#include "pcenv.h"
#include "pclibrary.h"

namespace qdtest {
namespace {

namespace fs = std::filesystem;

// Runs imports and exports through filter modules named in the settings and compares the files,
// the text of the field and the status. SetUp points TMPDIR at a scratch folder of the test's own,
// and Leftovers counts what is still there after a call, so most tests can ask for 0 after success
// and failure alike. Filters writes the settings from which a module is chosen by extension, while
// some tests name a module in the call or load it themselves. Pipes, devices, links and folders
// stand in for files to show what is refused, with PipePeer keeping a pipe from blocking the test.
class RichTextFilterTest : public RichTextTest {
protected:
    // The base class goes first because it provides temp. TMPDIR is changed last, when the folder
    // it will name exists.
    void SetUp() override
    {
        RichTextTest::SetUp();
        // Exchange folders are made under the temporary directory: this test's own, to see that
        // none stays behind. Its name must leave room for an exchange file's within a filter's
        // record, or the library would send the folders elsewhere, out of sight: where the data
        // directory lies too deep (a checkout's own deep build folder), the folder is made short.
        scratch = temp.dir().path() / "scratch";
        // With 32 characters kept for what the library adds, a scratch path of 67 gives 99 and
        // stays, while one of 68 gives 100 and is replaced. The short one has 25 characters and so
        // comes to 57.
        if (scratch.string().size() + 32 >= 100u) {
            // A writable array, not a pointer to a literal: mkdtemp puts the name it chose in
            // place of the X characters.
            char name[] = "/tmp/qdrtx-XXXXXX";
            ASSERT_NE(::mkdtemp(name), nullptr);
            ownScratch = name;  // its parent too is this test's own ("../elsewhere" below)
            scratch = ownScratch / "scratch";
        }
        fs::create_directories(scratch);
        ASSERT_LT(scratch.string().size() + 32, 100u) << scratch;
        const char* old = std::getenv("TMPDIR");
        // Copied before setenv runs, as the pointer from getenv may not outlive a change of the
        // variable.
        oldTmp = old ? old : "";
        hadTmp = old != nullptr;
        setenv("TMPDIR", scratch.c_str(), 1);
    }
    void TearDown() override
    {
        // A variable that was unset is removed again rather than set to an empty string, which is
        // a different state for whoever reads it next.
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        if (!ownScratch.empty()) {
            // With an error code remove_all reports instead of throwing, so a folder that cannot
            // be removed does not keep the base class from cleaning up.
            std::error_code ignored;
            fs::remove_all(ownScratch, ignored);
        }
        RichTextTest::TearDown();
    }

    static std::string Entry(const std::string& module, const std::string& extensions)
    {
        // The fields are a title, an empty one, the module, another empty one and the extensions:
        // Entry("m.so", ".TXT,") gives "Plain text,,m.so,,.TXT,". The extensions need their
        // closing comma, since what stands behind the last comma is not matched.
        return "Plain text,," + module + ",," + extensions;
    }
    void Filters(const std::string& importEntry, const std::string& exportEntry)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(PcEnvSetText("EDITIMP1", importEntry.c_str()), 0);
        ASSERT_EQ(PcEnvSetText("EDITEXP1", exportEntry.c_str()), 0);
    }
    void StandardFilters() { Filters(Entry(QD_TEXT_IMPORT_MODULE, ".TXT,"), Entry(QD_TEXT_EXPORT_MODULE, ".TXT,")); }

    std::string Path(const char* name) { return (temp.dir().path() / name).string(); }
    static std::string Slurp(const std::string& path)
    {
        // Binary, so that line ends and record bytes arrive unchanged. A file that cannot be
        // opened gives an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    /* Whatever import or export left in the temporary directory. */
    size_t Leftovers() const
    {
        // Folders count as well as the files in them, so 0 means that an exchange folder is gone
        // too and not merely emptied.
        size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
            (void)entry;
            ++n;
        }
        return n;
    }

    QDRESULT ExportWhole(QDRichTextBody* body, const std::string& file, const char* type = "")
    {
        // Exports from the first cursor of the body to its last. An empty type leaves the choice
        // of the filter to the name of the file. The cursors are checked with EXPECT because the
        // function has a status to return.
        QDRTCursor start, end;
        EXPECT_EQ(body->GetCursor(&start), 0u);
        EXPECT_EQ(body->GetEndCursor(&end), 0u);
        return body->Export(QDString(file.c_str()), start, end, QDString(type));
    }

    // The value of TMPDIR while a test runs.
    fs::path scratch;
    fs::path ownScratch;  // made outside the data directory, removed at the end
    std::string oldTmp;
    // Tells a TMPDIR that was set to an empty string from one that was not set; oldTmp is empty in
    // both cases.
    bool hadTmp = false;
};

TEST_F(RichTextFilterTest, ExportAndImportRoundTripThroughTheTextModules)
{
    StandardFilters();
    const struct {
        const char* what;
        std::string records;
        std::string file;
        std::string back;
    } cases[] = {
        // What comes back opens with the paragraph mark the import writes.
        {"one paragraph", Records().Paragraph().Text("hello").bytes, "hello\n", "\nhello"},
        {"two paragraphs", Records().Paragraph().Text("ab").Paragraph().Text("c").bytes, "ab\nc\n", "\nab\nc"},
        {"runs of one paragraph join", Records().Paragraph().Text("odd").Text("even").bytes, "oddeven\n",
         "\noddeven"},
        {"a face of the font table", Records().Paragraph().Text("x", 0x0A000007).bytes, "x\n", "\nx"},
    };
    for (const auto& c : cases) {
        QDNote source = Opened(SavedComposite({{"Body", c.records}}));
        QDRichTextBody* body = Field(source, "Body");
        ASSERT_NE(body, nullptr) << c.what;
        std::string file = Path("out.txt");
        // All cases use the same name. With the old file removed, an export that wrote nothing
        // reads as an empty string and not as the result of the case before.
        fs::remove(file);
        EXPECT_EQ(ExportWhole(body, file), 0u) << c.what;
        EXPECT_EQ(Slurp(file), c.file) << c.what;

        QDNote target = Opened(SavedComposite({{"Body", ""}}));
        QDRichTextBody* into = Field(target, "Body");
        ASSERT_NE(into, nullptr) << c.what;
        // The file is the one just exported, so each case goes out and back: "ab\nc\n" returns as
        // "\nab\nc", with the mark in front and without the last line feed.
        EXPECT_EQ(into->Import(QDString(file.c_str()), nullptr, QDString("")), 0u) << c.what;
        QDString text;
        EXPECT_EQ(into->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), c.back) << c.what;
        EXPECT_EQ(Leftovers(), 0u) << c.what;
    }
}

TEST_F(RichTextFilterTest, ImportedTextIsSavedWithTheNote)
{
    StandardFilters();
    std::string file = Path("in.txt");
    // The temporary stream is closed at the end of this statement, so the lines are on disk before
    // the import reads them.
    std::ofstream(file) << "first\nsecond\n";
    NOTEID id = SavedComposite({{"Body", Records().Text("start").bytes}});
    {
        QDNote note = Opened(id);
        QDRichTextBody* body = Field(note, "Body");
        ASSERT_NE(body, nullptr);
        QDRTCursor end;
        ASSERT_EQ(body->GetEndCursor(&end), 0u);
        // The import goes in at the end cursor, behind "start", and the mark it opens with becomes
        // the line feed between "start" and "first". The type "txt" is given in lower case and
        // still finds ".TXT,".
        EXPECT_EQ(body->Import(QDString(file.c_str()), &end, QDString("txt")), 0u);
        EXPECT_EQ(note.Save(), 0u);
    }
    // The first note has gone out of scope, so this text comes from what Save stored.
    QDNote again = Opened(id);
    QDString text;
    ASSERT_EQ(Field(again, "Body")->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "start\nfirst\nsecond");
}

TEST_F(RichTextFilterTest, TheFilterIsChosenBySettingsAndExtension)
{
    const std::string exp = QD_TEXT_EXPORT_MODULE;
    // Each case gives its settings, a file name, a type and the status. An extension is matched in
    // upper case: "a.txt" finds ".TXT," and not ".txt,". Entries are tried by rising number, and
    // once one matches, a module that cannot be loaded ends the export, without a try at the next
    // entry.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::string>> settings;
        const char* file;
        const char* type;
        QDRESULT status;
    } cases[] = {
        {"listed extension", {{"EDITEXP1", Entry(exp, ".TXT,")}}, "a.txt", "", 0},
        {"a name without a dot counts as text", {{"EDITEXP1", Entry(exp, ".TXT,")}}, "plain", "", 0},
        {"the type wins over the name", {{"EDITEXP1", Entry(exp, ".DOC,")}}, "a.txt", "doc", 0},
        {"the last dot of the name", {{"EDITEXP1", Entry(exp, ".TXT,")}}, "a.final.txt", "", 0},
        {"the dots of a folder are not the name's", {{"EDITEXP1", Entry(exp, ".TXT,")}}, "v1.2/report.txt", "", 0},
        {"a name without a dot in a dotted folder is text", {{"EDITEXP1", Entry(exp, ".TXT,")}}, "v1.2/plain", "",
         0},
        {"a name that starts with its only dot has no extension", {{"EDITEXP1", Entry(exp, ".PROFILE,")}},
         "v1.2/.profile", "", QDERR_CANT_FIND_ANY_EXPORT},
        {"lower case in the settings never matches", {{"EDITEXP1", Entry(exp, ".txt,")}}, "a.txt", "",
         QDERR_CANT_FIND_ANY_EXPORT},
        {"behind the last comma is not an extension", {{"EDITEXP1", Entry(exp, ".DOC,.TXT")}}, "a.txt", "",
         QDERR_CANT_FIND_ANY_EXPORT},
        {"numbers may have gaps", {{"EDITEXP7", Entry(exp, ".TXT,")}}, "a.txt", "", 0},
        {"a malformed entry is passed over", {{"EDITEXP1", "broken,.TXT,"}, {"EDITEXP2", Entry(exp, ".TXT,")}},
         "a.txt", "", 0},
        {"the lowest number wins", {{"EDITEXP1", Entry("/nonexistent/mod.so", ".TXT,")}, {"EDITEXP2", Entry(exp, ".TXT,")}},
         "a.txt", "", QDPlatformStatus(ERR_LIBRARY_NOT_FOUND)},
        {"an empty module field", {{"EDITEXP1", "Text,,,,.TXT,"}}, "a.txt", "", QDERR_CANT_FIND_ANY_EXPORT},
        {"no filter at all", {}, "a.txt", "", QDERR_CANT_FIND_ANY_EXPORT},
    };
    // The dotted folder has to exist, or the export into it would fail for a reason that has
    // nothing to do with the extension.
    fs::create_directories(Path("v1.2"));
    for (const auto& c : cases) {
        // The settings outlast a case, so every name the table uses is emptied first. A new number
        // in the table has to be added here, or it would still be set for the cases after it.
        for (const char* name : {"EDITEXP1", "EDITEXP2", "EDITEXP7"})
            ASSERT_EQ(PcEnvSetText(name, ""), 0);
        for (const auto& s : c.settings)
            ASSERT_EQ(PcEnvSetText(s.first, s.second.c_str()), 0) << c.what;
        QDNote note = Opened(SavedComposite({{"Body", Records().Paragraph().Text("t").bytes}}));
        std::string file = Path(c.file);
        fs::remove(file);
        EXPECT_EQ(ExportWhole(Field(note, "Body"), file, c.type), c.status) << c.what;
        // A file must be there exactly when the export succeeded. The remove above makes this hold
        // for the case at hand.
        EXPECT_EQ(fs::exists(file), c.status == 0) << c.what;
        EXPECT_EQ(Leftovers(), 0u) << c.what;
    }
}

TEST_F(RichTextFilterTest, FailuresLeaveNoExchangeFileAndLoadOnlyRegularFiles)
{
    std::string fifo = Path("module.fifo");
    // Nobody writes to this pipe. Opening it for reading in the ordinary way would wait for a
    // writer, so a loader that did not look at the kind of file first would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string module;
        std::string file;
        QDRESULT status;
    } cases[] = {
        {"the filter cannot read the file", QD_TEXT_IMPORT_MODULE, Path("missing.txt"), QDPlatformStatus(ERR_FILTER_FILE)},
        {"a pipe is never loaded", fifo, Path("in.txt"), QDPlatformStatus(ERR_LIBRARY_NOT_REGULAR)},
        {"a directory is never loaded", temp.dir().path().string(), Path("in.txt"),
         QDPlatformStatus(ERR_LIBRARY_NOT_REGULAR)},
        {"a file that is no module", Path("in.txt"), Path("in.txt"), QDPlatformStatus(ERR_LIBRARY_LOAD)},
    };
    // Written after the table, which holds just the path. "missing.txt" is not made at all, and
    // that is what its case needs.
    std::ofstream(Path("in.txt")) << "text\n";
    for (const auto& c : cases) {
        QDNote note = Opened(SavedComposite({{"Body", Records().Text("kept").bytes}}));
        QDRichTextBody* body = Field(note, "Body");
        // The module is named in the call, so neither the settings nor an extension plays a part
        // and StandardFilters is not needed.
        EXPECT_EQ(body->Import(QDString(c.file.c_str()), QDString(c.module.c_str()), nullptr, QDString("")), c.status)
            << c.what;
        QDString text;
        EXPECT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), "kept") << c.what;
        EXPECT_EQ(Leftovers(), 0u) << c.what;
    }
}

TEST_F(RichTextFilterTest, WhatAFilterReportsIsCheckedAndItsOwnFilesAreLeftAlone)
{
    // The test does not make this file; the filter is told its name and has to write it.
    const std::string other = Path("other.cd");
    const struct {
        const char* what;
        std::string argument;
        QDRESULT status;
        const char* text;
    } cases[] = {
        {"a name without its terminating zero", "unterminated", QDERR_CORRUPT, "kept"},
        {"a file of the filter's own choosing", "elsewhere:" + other, 0, "kept\nother"},
    };
    for (const auto& c : cases) {
        QDNote note = Opened(SavedComposite({{"Body", Records().Text("kept").bytes}}));
        QDRichTextBody* body = Field(note, "Body");
        // The last string is the argument by which the module picks its behaviour. The name
        // "in.txt" is never made into a file here. With a null cursor the imported text lands
        // behind what the field holds: "kept" becomes "kept\nother".
        EXPECT_EQ(body->Import(QDString("in.txt"), QDString(QD_ODD_FILTER_MODULE), nullptr,
                               QDString(c.argument.c_str())),
                  c.status)
            << c.what;
        QDString text;
        EXPECT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), c.text) << c.what;
        EXPECT_EQ(Leftovers(), 0u) << c.what;
    }
    // The file the filter named is read, never deleted: only the library's own exchange file is.
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(RichTextFilterTest, TheExchangeFileHoldsOnlyWhatAFilterKnows)
{
    // Three runs with three font ids, one for each way an id can come out: a changed face, a
    // reduced attribute byte and no change.
    QDNote note = Opened(SavedComposite(
        {{"Body", Records().Paragraph().Text("a", 0x0A000009).Text("b", 0x0A00A201).Text("c", 0x0A004302).bytes}}));
    QDRichTextBody* body = Field(note, "Body");
    QDRTCursor start, end;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    std::string exchange = Path("x.cd");
    ASSERT_EQ(body->WriteCDFile(QDString(exchange.c_str()), start, end), 0u);
    // Face 9 of the table becomes face 1; 0xA2 carries an effect and keeps only bit 0x02; 0x43
    // carries none and stays.
    EXPECT_EQ(Slurp(exchange), Le16(1) + Records().Paragraph().Text("a", 0x0A000001).Text("b", 0x0A000201)
                                            .Text("c", 0x0A004302).bytes);
    // An existing file is never written over.
    std::ofstream(Path("taken.cd")) << "mine";
    EXPECT_EQ(body->WriteCDFile(QDString(Path("taken.cd").c_str()), start, end), QDERR_FILE_OPEN);
    EXPECT_EQ(Slurp(Path("taken.cd")), "mine");
}

TEST_F(RichTextFilterTest, EmptyNamesAreRefused)
{
    QDNote note = Opened(SavedComposite({{"Body", Records().Text("t").bytes}}));
    QDRichTextBody* body = Field(note, "Body");
    QDRTCursor start, end;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    const QDString none("");
    // An empty file name is answered before a filter is looked for: the statuses below, for a
    // missing module, come when the file name is good.
    EXPECT_EQ(body->Import(none, nullptr, none), QDERR_REQUIRED_IMPORT_FILE_NAME);
    EXPECT_EQ(body->Export(none, start, end, none), QDERR_REQUIRED_EXPORT_FILE_NAME);
    EXPECT_EQ(body->Import(QDString("a.txt"), none, nullptr, none), QDERR_CANT_FIND_ANY_IMPORT);
    EXPECT_EQ(body->Export(QDString("a.txt"), none, start, end, none), QDERR_CANT_FIND_ANY_EXPORT);
    QDRichText unbound;
    EXPECT_EQ(unbound.Import(none, nullptr, none), QDERR_REQUIRED_IMPORT_FILE_NAME) << "a handle gets its body first";
    EXPECT_FALSE(unbound.IsNull());
    QDRichText unexported;
    // The cursors belong to the body of the other note, but the empty name is refused before they
    // matter.
    EXPECT_EQ(unexported.Export(none, start, end, none), QDERR_REQUIRED_EXPORT_FILE_NAME);
    EXPECT_FALSE(unexported.IsNull());
}

TEST_F(RichTextFilterTest, AHandleWithoutABodyImportsIntoRichTextOfItsOwn)
{
    StandardFilters();
    std::string file = Path("in.txt");
    std::ofstream(file) << "from a file";
    QDRichText fresh;
    // The handle has no body and there is no note to take one from, so the import has to create
    // the rich text itself.
    ASSERT_EQ(fresh.Import(QDString(file.c_str()), nullptr, QDString("")), 0u);
    QDString text;
    ASSERT_EQ(fresh.GetText(&text, nullptr), 0u);
    EXPECT_EQ(Text(text), "\nfrom a file") << "the paragraph the import starts is a line feed of the text";
    EXPECT_EQ(Leftovers(), 0u);
}

/*
 * The other end of a pipe for as long as a test needs it: a writer that opens and closes at once,
 * again and again, so that a reader waiting in its open gets an empty pipe; and a reader that stays,
 * so that a writer neither waits in its open nor dies of a broken pipe. A filter that waits on the
 * pipe therefore comes back (with whatever it made of it) rather than blocking the test.
 */
class PipePeer {
public:
    explicit PipePeer(std::string path) : path(std::move(path)), worker([this] { Run(); }) {}
    // The flag is seen at the latest after one sleep of 5 milliseconds. The join has to come
    // before the members go away, since Run still uses path and stop.
    ~PipePeer()
    {
        stop = true;
        worker.join();
    }

private:
    void Run()
    {
        // Opened without blocking, a reader succeeds even when there is no writer. It is kept open
        // during the loop because a writer's open without blocking fails while nobody reads.
        int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        while (!stop) {
            int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // Opening and closing is enough: a reader that waited in its open gets going and then
            // finds the end of the data.
            if (writer >= 0)
                ::close(writer);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (reader >= 0)
            ::close(reader);
    }

    std::string path;
    std::atomic<bool> stop{false};
    // Declared last on purpose: members are initialised in the order of their declaration, and the
    // thread starts at once and reads path and stop.
    std::thread worker;
};

TEST_F(RichTextFilterTest, OnlyRegularFilesAreImportedAndExportedTo)
{
    StandardFilters();
    const std::string fifo = Path("pipe.txt");
    // Made before the first PipePeer, whose reader is opened just once and would stay closed if
    // the pipe came later.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Path("folder.txt");
    fs::create_directories(folder);
    const std::string kept = Path("kept.txt");
    std::ofstream(kept) << "mine\n";
    const std::string link = Path("link.txt");
    fs::create_symlink(kept, link);
    const std::string dangling = Path("dangling.txt");
    const std::string nowhere = Path("nowhere.txt");
    // The target does not exist, so an open that follows the link and may create files would make
    // it. The check of nowhere at the end would show that.
    fs::create_symlink(nowhere, dangling);
    const QDRESULT refused = QDPlatformStatus(ERR_FILTER_NOT_REGULAR);
    const struct {
        const char* what;
        bool import;
        std::string file;
    } cases[] = {
        {"import from a pipe", true, fifo},
        {"import from a device", true, "/dev/zero"},
        {"import from a folder", true, folder},
        {"export to a pipe", false, fifo},
        {"export to a device", false, "/dev/null"},
        {"export to a folder", false, folder},
        {"export through a link", false, link},
        {"export through a dangling link", false, dangling},
    };
    for (const auto& c : cases) {
        QDNote note = Opened(SavedComposite({{"Body", Records().Paragraph().Text("kept").bytes}}));
        QDRichTextBody* body = Field(note, "Body");
        ASSERT_NE(body, nullptr) << c.what;
        // Lives for one round of the loop. It is started for the other kinds of file as well,
        // where nothing opens the pipe and it has no effect.
        PipePeer peer(fifo);
        // The type is given so that the filter does not depend on names such as "/dev/zero". Each
        // case thus gets as far as the check of the file.
        EXPECT_EQ(c.import ? body->Import(QDString(c.file.c_str()), nullptr, QDString("txt"))
                           : ExportWhole(body, c.file, "txt"),
                  refused)
            << c.what;
        QDString text;
        EXPECT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), "\nkept") << c.what << ": the stored field as it was";
        EXPECT_EQ(Leftovers(), 0u) << c.what;
    }
    // The links stand as they were, and nothing was made where they point.
    EXPECT_EQ(Slurp(kept), "mine\n");
    // is_symlink looks at the link itself. An export that replaced it with a regular file would
    // fail here even though the file it points to is unchanged.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(dangling));
    // symlink_status does not follow links, so a link made under this name would count as existing
    // too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
    // An existing regular file is replaced, and keeps no link to what was there.
    QDNote note = Opened(SavedComposite({{"Body", Records().Paragraph().Text("new").bytes}}));
    const std::string alias = Path("alias.txt");
    // Two names for one file. Written in place, the export would change the text under both;
    // kept.txt still holding "mine" shows that alias.txt became a new file.
    fs::create_hard_link(kept, alias);
    EXPECT_EQ(ExportWhole(Field(note, "Body"), alias), 0u);
    EXPECT_EQ(Slurp(alias), "new\n");
    EXPECT_EQ(Slurp(kept), "mine\n");
}

TEST_F(RichTextFilterTest, ImportReadsWithinABoundAndSaysWhenAFileIsBeyondIt)
{
    StandardFilters();
    const QDRESULT tooLarge = QDPlatformStatus(ERR_FILTER_TOO_LARGE);
    const std::string huge = Path("huge.txt");
    {
        // The block closes the stream, so that the byte is written before the size is changed.
        std::ofstream(huge) << "x";
    }
    // 7 bytes above 4 gigabytes: a size cut to 32 bits would read as 7 and pass for a small file.
    fs::resize_file(huge, (uintmax_t(1) << 32) + 7);  // sparse: takes no room on the disk
    // The bound applies to the records made, not just to the bytes read: 7000 line feeds are a
    // small file but still too much. A refused import leaves the field empty, hence the length 0.
    const struct {
        const char* what;
        std::string file;
        QDRESULT status;
        size_t length;  // of the text imported
    } cases[] = {
        // The text is the line and the line feed of the paragraph mark that starts it.
        {"a line just within the bound", WriteFile("long.txt", std::string(65000, 'a')), 0, 65001},
        {"one byte more than an item holds", WriteFile("over.txt", std::string(65536, 'a')), tooLarge, 0},
        {"short lines that make more records than an item holds", WriteFile("lines.txt", std::string(7000, '\n')),
         tooLarge, 0},
        {"a file of four gigabytes", huge, tooLarge, 0},
    };
    for (const auto& c : cases) {
        QDNote note = Opened(SavedComposite({{"Body", ""}}));
        QDRichTextBody* body = Field(note, "Body");
        ASSERT_NE(body, nullptr) << c.what;
        EXPECT_EQ(body->Import(QDString(c.file.c_str()), nullptr, QDString("txt")), c.status) << c.what;
        QDString text;
        EXPECT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text).size(), c.length) << c.what;
        EXPECT_EQ(Leftovers(), 0u) << c.what;
    }
}

TEST_F(RichTextFilterTest, TheModulesThemselvesRefuseWhatIsNoRegularFile)
{
    // Called straight, as any caller of a module may: the library's own checks are not there.
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = WriteFile("in.txt", "line\n");
    const std::string exchange = WriteFile("x.cd", Le16(1) + Records().Paragraph().Text("out").bytes);
    const std::string kept = WriteFile("kept.txt", "mine\n");
    const std::string link = Path("link.txt");
    fs::create_symlink(kept, link);
    // In an import the record names the file to be written and in an export the file to be read,
    // so each side is tried with a pipe and with a link where that applies.
    const struct {
        const char* what;
        const char* module;
        std::string name;  // the exchange file in the record
        std::string file;
        DWORD status;
    } cases[] = {
        {"import from a pipe", QD_TEXT_IMPORT_MODULE, Path("in.cd"), fifo, ERR_FILTER_NOT_REGULAR},
        {"import from a device", QD_TEXT_IMPORT_MODULE, Path("in.cd"), "/dev/zero", ERR_FILTER_NOT_REGULAR},
        {"import into a link", QD_TEXT_IMPORT_MODULE, link, text, ERR_FILTER_NOT_REGULAR},
        {"export from a pipe", QD_TEXT_EXPORT_MODULE, fifo, Path("out.txt"), ERR_FILTER_NOT_REGULAR},
        {"export to a pipe", QD_TEXT_EXPORT_MODULE, exchange, fifo, ERR_FILTER_NOT_REGULAR},
        {"export through a link", QD_TEXT_EXPORT_MODULE, exchange, link, ERR_FILTER_NOT_REGULAR},
        {"export to a regular file", QD_TEXT_EXPORT_MODULE, exchange, Path("out.txt"), 0},
    };
    for (const auto& c : cases) {
        HMODULE module = nullptr;
        FILTERPROC entry = nullptr;
        ASSERT_EQ(PcLibraryLoad(c.module, 0, &module, &entry), 0) << c.what;
        // Zeroed, so that the name ends in a zero byte. The name has the first 100 bytes and the
        // check below holds it to 99, since byte 100 is already the font id.
        BYTE record[106] = {};
        ASSERT_LT(c.name.size(), 100u) << c.what;
        std::memcpy(record, c.name.c_str(), c.name.size());
        record[100] = 1;  // the default font id of an import
        DWORD status;
        {
            // The peer is gone again before the module is freed; it has to be there just for the
            // call.
            PipePeer peer(fifo);
            status = entry(record, FILTER_CMD_CONVERT, 0, "", c.file.c_str());
        }
        // The low 16 bits of the answer carry the status that is compared.
        EXPECT_EQ(status & 0xFFFF, c.status) << c.what;
        // Frees the module of this round; entry points into it and must not be called after this.
        EXPECT_EQ(PcLibraryFree(module), 0) << c.what;
    }
    EXPECT_EQ(Slurp(kept), "mine\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(Path("out.txt")), "out\n");
    // No half-written file of the modules stays beside their targets.
    for (const auto& entry : fs::directory_iterator(temp.dir().path())) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 answers 0 exactly when the name starts with the target. The
        // closing dot lets "out.txt" itself pass, while "out.txt.x" would be caught.
        for (const char* target : {"in.cd.", "link.txt.", "kept.txt.", "out.txt.", "pipe."})
            EXPECT_NE(name.rfind(target, 0), 0u) << name;
    }
}

TEST_F(RichTextFilterTest, ExchangeFoldersOfKilledRunsAreClearedAtStart)
{
    // A process that is gone: its id names no live process for the rest of the test.
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    // _exit ends the child at once, without running the exit handlers and buffers it shares by
    // copy with the test.
    if (dead == 0)
        ::_exit(0);
    // Reaped, so that the id names nothing; the limit is for a child that never ends, not a speed
    // check, and one killed at it is gone all the same.
    EXPECT_FALSE(qdtest::WaitForChildWithin(dead, std::chrono::minutes(1)).killed) << "the child never ended";
    // The id of the maker stands in the name: for a process 4711 the folders start with
    // "qdcd-4711-".
    const std::string deadName = "qdcd-" + std::to_string(dead) + "-";
    // With files, a folder gets a finished exchange file and a half-written one beside it, so
    // clearing has to remove both names.
    auto folder = [&](const std::string& name, bool withFiles) {
        fs::path dir = scratch / name;
        fs::create_directories(dir);
        if (withFiles) {
            std::ofstream(dir / "DEFAULT.CD") << "left";
            std::ofstream(dir / "DEFAULT.CD.a1B2c3") << "half";
        }
        return dir;
    };
    folder(deadName + "k1lled", true);
    // A run can also end before it has written anything, so an empty folder has to go as well.
    folder(deadName + "empty0", false);
    const fs::path locked = folder(deadName + "locked", true);  // a live maker elsewhere holds it
    // The id is that of the test itself, which is alive, so this folder counts as in use although
    // nothing locks it.
    const fs::path live = folder("qdcd-" + std::to_string(::getpid()) + "-inuse0", true);
    const fs::path old = folder("qdcd-a1b2c3", true);  // no maker in the name
    const fs::path other = folder("mine-" + std::to_string(dead) + "-abcdef", true);
    // Lies beside the scratch folder, not in it, and is reached through the link made next. That
    // link has the name of a dead run, so clearing that followed it would delete files outside.
    const fs::path elsewhere = folder("../elsewhere", true);
    fs::create_directory_symlink(elsewhere, scratch / (deadName + "link00"));
    // The lock belongs to this open descriptor and lasts until it is closed, so it has to stay
    // open until the export is over. The library opens the folder separately and therefore meets
    // the lock, even within the same process.
    int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    StandardFilters();
    QDNote note = Opened(SavedComposite({{"Body", Records().Paragraph().Text("t").bytes}}));
    // Clearing takes place in the course of this export; nothing else in the test asks for it.
    EXPECT_EQ(ExportWhole(Field(note, "Body"), Path("out.txt")), 0u);
    ::close(lock);

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch))
        names.insert(entry.path().filename().string());
    // The folders "k1lled" and "empty0" are missing here because they must be gone, and so must
    // the folder the export made for itself. The link stays as an entry of its own.
    const std::set<std::string> expected = {locked.filename().string(), live.filename().string(),
                                            old.filename().string(), other.filename().string(),
                                            deadName + "link00"};
    EXPECT_EQ(names, expected);
    // The names alone would not show a folder that was emptied but left standing.
    EXPECT_TRUE(fs::exists(locked / "DEFAULT.CD"));
    EXPECT_TRUE(fs::exists(elsewhere / "DEFAULT.CD"));
    EXPECT_TRUE(fs::exists(elsewhere / "DEFAULT.CD.a1B2c3"));
}

TEST_F(RichTextFilterTest, AnExchangeFileIsReadOnlyWhenItIsARegularFile)
{
    const std::string fifo = Path("exchange.cd");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Path("folder.cd");
    fs::create_directories(folder);
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"a pipe", fifo},
        {"a device", "/dev/zero"},
        {"a folder", folder},
    };
    for (const auto& c : cases) {
        QDNote note = Opened(SavedComposite({{"Body", Records().Paragraph().Text("kept").bytes}}));
        QDRichTextBody* body = Field(note, "Body");
        ASSERT_NE(body, nullptr) << c.what;
        // Should the read wait in its open, a writer comes after a few seconds to let it go: the
        // read must never have needed one.
        QDRESULT status = 0;
        // The answer is true when the helper had to open the other end of the pipe to let the read
        // go. The device and the folder go through the same call, and there it must be false too.
        const bool released =
            NeededThePipesOtherEnd(fifo, O_WRONLY, [&] { status = body->ReadCDFile(QDString(c.file.c_str()), nullptr); });
        // status started as 0, so this also fails if the read never ran.
        EXPECT_EQ(status, QDERR_FILE_OPEN) << c.what;
        EXPECT_FALSE(released) << c.what;
        QDString text;
        EXPECT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), "\nkept") << c.what << ": the stored field as it was";
    }
}

TEST(RichTextFilterCallbacks, AnswerForTheLibraryOrPassOn)
{
    EXPECT_EQ(impDialogProc(1, 2, nullptr), 295);
    EXPECT_EQ(expDialogProc(1, 2, nullptr), 295);
    EXPECT_EQ(MyMessageProc(nullptr, 2), 295);
    // A lambda without captures serves as a plain function pointer. It answers the type plus 40,
    // so type 2 gives 42 and shows that the call was passed on, while type 1 is answered with 295
    // without asking it.
    oldProc = [](char*, unsigned short type) -> unsigned short { return (unsigned short)(type + 40); };
    EXPECT_EQ(MyMessageProc(nullptr, 1), 295);
    EXPECT_EQ(MyMessageProc(nullptr, 2), 42);
    // oldProc outlives the test, so it is set back to null, the state the first calls above relied
    // on.
    oldProc = nullptr;
}

}  // namespace
}  // namespace qdtest
