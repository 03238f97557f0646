/*
 * rtfilterrange_test.cpp: import through the plain-text filter module at a cursor inside the rich
 * text, and export of the range between two cursors.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "rtrecords.h"

#include "pcenv.h"

namespace qdtest {
namespace {

namespace fs = std::filesystem;

class FilterRangeTest : public RichTextTest {
protected:
    void SetUp() override
    {
        RichTextTest::SetUp();
        // The exchange folder goes under this test's own directory.
        const fs::path scratch = temp.dir().path() / "scratch";
        fs::create_directories(scratch);
        const char* old = std::getenv("TMPDIR");
        oldTmp = old ? old : "";
        hadTmp = old != nullptr;
        setenv("TMPDIR", scratch.c_str(), 1);
        ASSERT_EQ(PcEnvSetText("EDITIMP1", (std::string("Plain text,,") + QD_TEXT_IMPORT_MODULE + ",,.TXT,").c_str()), 0);
        ASSERT_EQ(PcEnvSetText("EDITEXP1", (std::string("Plain text,,") + QD_TEXT_EXPORT_MODULE + ",,.TXT,").c_str()), 0);
    }
    void TearDown() override
    {
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        RichTextTest::TearDown();
    }
    std::string Path(const char* name) { return (temp.dir().path() / name).string(); }
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    /* The n-th top-level run of the body, as a text-run body. */
    static QDStylizedTextBody* RunAt(QDRichTextBody* body, int n)
    {
        QDRTObject child;
        body->GetRTContainer()->GetRTBaseContainerBody()->GetFirstChild(&child);
        for (;;) {
            if (child.IsNull())
                return nullptr;
            if (child.IsType(QDRTTYPE_STYLIZED_TEXT) && n-- == 0)
                return static_cast<QDStylizedTextBody*>(child.GetRTObjectBody());
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
    }
    static std::string TextOf(QDRichTextBody* body)
    {
        QDString text;
        EXPECT_EQ(body->GetText(&text), 0u);
        return Text(text);
    }

    std::string oldTmp;
    bool hadTmp = false;
};

TEST_F(FilterRangeTest, ImportGoesInAtTheCursor)
{
    const std::string file = Path("in.txt");
    std::ofstream(file) << "mid\n";
    struct Case {
        const char* what;
        DWORD offset;
        int after;
        const char* text;
    } cases[] = {
        {"inside a run", 6, 0, "start\nmidend"},
        {"at the start of the run", 1, 0, "\nmidstartend"},
        {"after the last character", 8, 1, "startend\nmid"},
        {"after a character inside the run", 5, 1, "start\nmidend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NOTEID id = SavedComposite({{"Body", Records().Text("startend").bytes}});
        {
            QDNote note = Opened(id);
            QDRichTextBody* body = Field(note, "Body");
            ASSERT_NE(body, nullptr);
            QDRTCursor start;
            ASSERT_EQ(body->GetCursor(&start), 0u);
            QDRTCursor at(RunAt(body, 0), c.offset, c.after);
            ASSERT_EQ(body->Import(QDString(file.c_str()), &at, QDString("")), 0u);
            EXPECT_EQ(TextOf(body), c.text);
            ASSERT_EQ(note.Save(), 0u);
        }
        QDNote again = Opened(id);
        EXPECT_EQ(TextOf(Field(again, "Body")), c.text) << "saved and read back";
    }

    // A cursor of another item is refused, and nothing is inserted.
    QDNote one = Opened(SavedComposite({{"Body", Records().Text("one").bytes}}));
    QDNote two = Opened(SavedComposite({{"Body", Records().Text("two").bytes}}));
    QDRTCursor elsewhere;
    ASSERT_EQ(Field(two, "Body")->GetCursor(&elsewhere), 0u);
    QDRTCursor dummy;
    ASSERT_EQ(Field(one, "Body")->GetCursor(&dummy), 0u);
    EXPECT_EQ(Field(one, "Body")->Import(QDString(file.c_str()), &elsewhere, QDString("")),
              QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(TextOf(Field(one, "Body")), "one");
}

TEST_F(FilterRangeTest, ExportWritesOnlyTheRange)
{
    NOTEID id = SavedComposite({{"Body", Records().Paragraph().Text("hello world").Paragraph().Text("second").bytes}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Field(note, "Body");
    ASSERT_NE(body, nullptr);
    QDRTCursor start;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    QDStylizedTextBody* first = RunAt(body, 0);
    QDStylizedTextBody* second = RunAt(body, 1);
    struct Case {
        const char* what;
        QDStylizedTextBody* fromRun;
        DWORD from;
        int fromAfter;
        QDStylizedTextBody* toRun;
        DWORD to;
        int toAfter;
        const char* file;
    } cases[] = {
        {"inside one run", first, 7, 0, first, 9, 0, "wo\n"},
        {"across a paragraph", first, 7, 0, second, 3, 1, "world\nsec\n"},
        {"the whole of both", first, 1, 0, second, 6, 1, "hello world\nsecond\n"},
        {"an empty range", first, 3, 0, first, 3, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Path("out.txt");
        fs::remove(file);
        QDRTCursor from(c.fromRun, c.from, c.fromAfter), to(c.toRun, c.to, c.toAfter);
        ASSERT_EQ(body->Export(QDString(file.c_str()), from, to, QDString("")), 0u);
        EXPECT_EQ(Slurp(file), c.file);
    }
    EXPECT_EQ(TextOf(body), "\nhello world\nsecond") << "the item itself is untouched";

    const std::string file = Path("bad.txt");
    QDRTCursor late(second, 2, 0), early(first, 2, 0);
    EXPECT_EQ(body->Export(QDString(file.c_str()), late, early, QDString("")), QDERR_INVALID_PARAMETER);
    QDNote other = Opened(SavedComposite({{"Body", Records().Text("x").bytes}}));
    QDRTCursor foreign;
    ASSERT_EQ(Field(other, "Body")->GetCursor(&foreign), 0u);
    EXPECT_EQ(body->Export(QDString(file.c_str()), foreign, early, QDString("")), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

TEST_F(FilterRangeTest, APartOfStyledRunsIsExportedInBuiltInFaces)
{
    NOTEID id = SavedComposite({{"Body", Records().Paragraph().Text("face", 0x0A000009).Text("effect", 0x0A00A201).bytes}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Field(note, "Body");
    QDRTCursor start;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    const std::string file = Path("part.txt");
    QDRTCursor from(RunAt(body, 0), 2, 0), to(RunAt(body, 1), 3, 1);
    ASSERT_EQ(body->Export(QDString(file.c_str()), from, to, QDString("")), 0u);
    EXPECT_EQ(Slurp(file), "aceeff\n");
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

TEST_F(FilterRangeTest, AChangedItemIsExportedAsItStandsNow)
{
    NOTEID id = SavedComposite({{"Body", Records().Paragraph().Text("plain").bytes}});
    QDNote note = Opened(id);
    QDRichTextBody* body = Field(note, "Body");
    QDRTCursor start, end;
    ASSERT_EQ(body->GetCursor(&start), 0u);
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    // An effect makes the run write a colour record of its own the next time it is written.
    QDStylizedText run(QDRTObject(RunAt(body, 0)));
    ASSERT_EQ(run.SetFontStyle(QDFontStyle(0x0A00A201u, (const QDFontTable*)nullptr)), 0u);
    ASSERT_EQ(body->Append(QDString(" more"), 0), 0u);
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    const std::string file = Path("changed.txt");
    ASSERT_EQ(body->Export(QDString(file.c_str()), start, end, QDString("")), 0u);
    EXPECT_EQ(Slurp(file), "plain more\n");
}

}  // namespace
}  // namespace qdtest
