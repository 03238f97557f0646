/*
 * rtfilter_test.cpp: rich text exported to and imported from plain-text files through the
 * project's filter modules, loaded for real from the settings; the exchange file that passes
 * between library and filter, and what is left behind (nothing) on every path.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "qdrtcrsr.h"
#include "rtrecords.h"

#include "pcenv.h"
#include "pclibrary.h"

namespace qdtest {
namespace {

namespace fs = std::filesystem;

class RichTextFilterTest : public RichTextTest {
protected:
    void SetUp() override
    {
        RichTextTest::SetUp();
        // Exchange folders are made under the temporary directory: this test's own, to see that
        // none stays behind.
        scratch = temp.dir().path() / "scratch";
        fs::create_directories(scratch);
        // A longer temporary directory would send the exchange folders elsewhere, out of sight.
        ASSERT_LT(scratch.string().size() + 32, 100u) << scratch;
        const char* old = std::getenv("TMPDIR");
        oldTmp = old ? old : "";
        hadTmp = old != nullptr;
        setenv("TMPDIR", scratch.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        RichTextTest::TearDown();
    }

    static std::string Entry(const std::string& module, const std::string& extensions)
    {
        return "Plain text,," + module + ",," + extensions;
    }
    void Filters(const std::string& importEntry, const std::string& exportEntry)
    {
        ASSERT_EQ(PcEnvSetText("EDITIMP1", importEntry.c_str()), 0);
        ASSERT_EQ(PcEnvSetText("EDITEXP1", exportEntry.c_str()), 0);
    }
    void StandardFilters() { Filters(Entry(QD_TEXT_IMPORT_MODULE, ".TXT,"), Entry(QD_TEXT_EXPORT_MODULE, ".TXT,")); }

    std::string Path(const char* name) { return (temp.dir().path() / name).string(); }
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    /* Whatever import or export left in the temporary directory. */
    size_t Leftovers() const
    {
        size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
            (void)entry;
            ++n;
        }
        return n;
    }

    QDRESULT ExportWhole(QDRichTextBody* body, const std::string& file, const char* type = "")
    {
        QDRTCursor start, end;
        EXPECT_EQ(body->GetCursor(&start), 0u);
        EXPECT_EQ(body->GetEndCursor(&end), 0u);
        return body->Export(QDString(file.c_str()), start, end, QDString(type));
    }

    fs::path scratch;
    std::string oldTmp;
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
        fs::remove(file);
        EXPECT_EQ(ExportWhole(body, file), 0u) << c.what;
        EXPECT_EQ(Slurp(file), c.file) << c.what;

        QDNote target = Opened(SavedComposite({{"Body", ""}}));
        QDRichTextBody* into = Field(target, "Body");
        ASSERT_NE(into, nullptr) << c.what;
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
    std::ofstream(file) << "first\nsecond\n";
    NOTEID id = SavedComposite({{"Body", Records().Text("start").bytes}});
    {
        QDNote note = Opened(id);
        QDRichTextBody* body = Field(note, "Body");
        ASSERT_NE(body, nullptr);
        QDRTCursor end;
        ASSERT_EQ(body->GetEndCursor(&end), 0u);
        EXPECT_EQ(body->Import(QDString(file.c_str()), &end, QDString("txt")), 0u);
        EXPECT_EQ(note.Save(), 0u);
    }
    QDNote again = Opened(id);
    QDString text;
    ASSERT_EQ(Field(again, "Body")->GetText(&text), 0u);
    EXPECT_EQ(Text(text), "start\nfirst\nsecond");
}

TEST_F(RichTextFilterTest, TheFilterIsChosenBySettingsAndExtension)
{
    const std::string exp = QD_TEXT_EXPORT_MODULE;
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
        {"everything from the first dot", {{"EDITEXP1", Entry(exp, ".TXT,")}}, "a.final.txt", "",
         QDERR_CANT_FIND_ANY_EXPORT},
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
    for (const auto& c : cases) {
        for (const char* name : {"EDITEXP1", "EDITEXP2", "EDITEXP7"})
            ASSERT_EQ(PcEnvSetText(name, ""), 0);
        for (const auto& s : c.settings)
            ASSERT_EQ(PcEnvSetText(s.first, s.second.c_str()), 0) << c.what;
        QDNote note = Opened(SavedComposite({{"Body", Records().Paragraph().Text("t").bytes}}));
        std::string file = Path(c.file);
        fs::remove(file);
        EXPECT_EQ(ExportWhole(Field(note, "Body"), file, c.type), c.status) << c.what;
        EXPECT_EQ(fs::exists(file), c.status == 0) << c.what;
        EXPECT_EQ(Leftovers(), 0u) << c.what;
    }
}

TEST_F(RichTextFilterTest, FailuresLeaveNoExchangeFileAndLoadOnlyRegularFiles)
{
    std::string fifo = Path("module.fifo");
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
    std::ofstream(Path("in.txt")) << "text\n";
    for (const auto& c : cases) {
        QDNote note = Opened(SavedComposite({{"Body", Records().Text("kept").bytes}}));
        QDRichTextBody* body = Field(note, "Body");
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
    EXPECT_EQ(body->Import(none, nullptr, none), QDERR_REQUIRED_IMPORT_FILE_NAME);
    EXPECT_EQ(body->Export(none, start, end, none), QDERR_REQUIRED_EXPORT_FILE_NAME);
    EXPECT_EQ(body->Import(QDString("a.txt"), none, nullptr, none), QDERR_CANT_FIND_ANY_IMPORT);
    EXPECT_EQ(body->Export(QDString("a.txt"), none, start, end, none), QDERR_CANT_FIND_ANY_EXPORT);
    QDRichText unbound;
    EXPECT_EQ(unbound.Import(QDString("a.txt"), nullptr, none), QDERR_NO_BODY);
    EXPECT_EQ(unbound.Export(QDString("a.txt"), start, end, none), QDERR_NO_BODY);
}

TEST(RichTextFilterCallbacks, AnswerForTheLibraryOrPassOn)
{
    EXPECT_EQ(impDialogProc(1, 2, nullptr), 295);
    EXPECT_EQ(expDialogProc(1, 2, nullptr), 295);
    EXPECT_EQ(MyMessageProc(nullptr, 2), 295);
    oldProc = [](char*, unsigned short type) -> unsigned short { return (unsigned short)(type + 40); };
    EXPECT_EQ(MyMessageProc(nullptr, 1), 295);
    EXPECT_EQ(MyMessageProc(nullptr, 2), 42);
    oldProc = nullptr;
}

}  // namespace
}  // namespace qdtest
