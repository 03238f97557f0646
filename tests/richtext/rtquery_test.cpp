/*
 * rtquery_test.cpp: the plain text of a container or a range within the 64 KB a string holds, and
 * string and character searches across runs and paragraphs, forwards and backwards, with the case
 * and accent options.
 */
#include <string>

#include "rtedit.h"

namespace qdtest {
namespace {

using RichTextQueryTest = RichTextEditTest;

TEST_F(RichTextQueryTest, PlainTextJoinsRunsAndMarksOfTheWholeOrARange)
{
    Load(Records().Paragraph().Text("ab").Paragraph().Raw(RefRecord(1)).Text("cd").Link(1).Text("ef"));
    EXPECT_EQ(PlainText(), "\nab\ncdef");
    QDString text("x");
    QDRTCursor start = At(4, 2), end = At(6, 1, 1);
    ASSERT_EQ(Top()->GetText(start, end, &text), 0u);
    EXPECT_EQ(std::string(text.GetBuf()), "de");
    ASSERT_EQ(Top()->GetText(start, start, &text), 0u);
    EXPECT_TRUE(text.IsNull()) << "equal cursors give nothing";
    EXPECT_EQ(Top()->GetText(end, start, &text), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->GetText(nullptr), QDERR_INVALID_PARAMETER);
    QDRTContainer empty(new QDRTContainerBody(0));
    ASSERT_EQ(empty.GetRTContainerBody()->GetText(&text), 0u);
    EXPECT_TRUE(text.IsNull());
}

TEST_F(RichTextQueryTest, TextStopsBeforeTheChildThatPassesTheLimit)
{
    // Two runs of 0x7FFE bytes and a mark: exactly 0xFFFD bytes; one byte more passes the limit.
    const std::string half(0x7FFE, 'a');
    auto container = [&](const std::string& second) {
        QDRTContainer made(new QDRTContainerBody(0));
        QDRTObject first(new QDStylizedTextBody(QDString(half.c_str())));
        QDRTObject mark(new QDRTObjectBody(0));
        const BYTE record[2] = {0x81, 2};
        EXPECT_EQ(mark.GetRTObjectBody()->Write(2, record, 0, 2), 0u);
        mark.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
        QDRTObject last(new QDStylizedTextBody(QDString(second.c_str())));
        for (QDRTObject* o : {&first, &mark, &last})
            EXPECT_EQ(made.GetRTContainerBody()->AppendChild(o), 0u);
        return made;
    };
    QDString text("");
    EXPECT_EQ(container(half).GetRTContainerBody()->GetText(&text), 0u);
    EXPECT_EQ(text.GetBufLength(), 0xFFFDu);
    EXPECT_EQ(container(half + "b").GetRTContainerBody()->GetText(&text), QDWARN_RICH_TEXT_ITEM_MORE);
    EXPECT_EQ(std::string(text.GetBuf()), half + "\n") << "the text before the child that passes the limit";

    // A child that stops by itself keeps what came before it as far as it fits.
    QDRTContainer outer(new QDRTContainerBody(0));
    QDRTObject lead(new QDStylizedTextBody(QDString("lead ")));
    QDRTObject inner(new QDRTContainerBody(0));
    for (const std::string& piece : {std::string(0x7FF0, 'x'), std::string(0x7FF0, 'y'), std::string(40, 'z')}) {
        QDRTObject run(new QDStylizedTextBody(QDString(piece.c_str())));
        ASSERT_EQ(inner.GetRTBaseContainerBody()->AppendChild(&run), 0u);
    }
    ASSERT_EQ(outer.GetRTContainerBody()->AppendChild(&lead), 0u);
    ASSERT_EQ(outer.GetRTContainerBody()->AppendChild(&inner), 0u);
    EXPECT_EQ(outer.GetRTContainerBody()->GetText(&text), QDWARN_RICH_TEXT_ITEM_MORE);
    EXPECT_EQ(std::string(text.GetBuf()), "lead " + std::string(0x7FF0, 'x') + std::string(0x7FF0, 'y'));
}

/* Runs of the given texts, in one paragraph each where a text is preceded by "|". */
Records Runs(std::initializer_list<const char*> texts)
{
    Records records;
    records.Raw(RefRecord(1));
    for (const char* t : texts) {
        if (t[0] == '|')
            records.Paragraph().Raw(RefRecord(1));
        else
            records.Text(t);
    }
    return records;
}

TEST_F(RichTextQueryTest, StringsAreFoundAcrossRunsAndParagraphsInBothDirections)
{
    struct Case {
        const char* name;
        Records records;
        const char* pattern;
        std::string first, last;  // "[run]@offset" of the match, or "none"
    };
    const Case cases[] = {
        {"a word over two runs", Runs({"the wo", "rd here"}), "word", "[the wo]@5", "[the wo]@5"},
        {"over a paragraph break", Runs({"end of one", "|", "next"}), "onenext", "[end of one]@8", "[end of one]@8"},
        {"over three runs", Runs({"xa", "b", "cx"}), "abc", "[xa]@2", "[xa]@2"},
        {"case is set aside", Runs({"Hello World"}), "WORLD", "[Hello World]@7", "[Hello World]@7"},
        {"first and last differ", Runs({"ab ab", "ab"}), "ab", "[ab ab]@1", "[ab]@1"},
        {"no match", Runs({"abc", "def"}), "cdx", "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        QDStylizedText run;
        DWORD offset = 0;
        QDRESULT status = Top()->FindFirstStr(QDString(c.pattern), 0, run, offset);
        EXPECT_EQ(status == 0 ? "[" + RunText(run.GetRTObjectBody()) + "]@" + std::to_string(offset) : "none",
                  c.first);
        status = Top()->FindLastStr(QDString(c.pattern), 0, run, offset);
        EXPECT_EQ(status == 0 ? "[" + RunText(run.GetRTObjectBody()) + "]@" + std::to_string(offset) : "none",
                  c.last);
        EXPECT_TRUE(status == 0 || status == QDWARN_NOT_FOUND);
    }
}

TEST_F(RichTextQueryTest, RepeatedSearchesStepOverOverlappingMatches)
{
    Load(Runs({"aaa", "xa", "a"}));
    QDStylizedText run;
    DWORD offset = 0;
    std::vector<std::string> forward, backward;
    for (QDRESULT s = Top()->FindFirstStr(QDString("aa"), 0, run, offset); s == 0;
         s = Top()->FindNextStr(QDString("aa"), 0, run, offset))
        forward.push_back(RunText(run.GetRTObjectBody()) + "@" + std::to_string(offset));
    EXPECT_EQ(forward, (std::vector<std::string>{"aaa@1", "aaa@2", "xa@2"}));
    // Backwards as well, a match that runs on into the following run included.
    for (QDRESULT s = Top()->FindLastStr(QDString("aa"), 0, run, offset); s == 0;
         s = Top()->FindPreviousStr(QDString("aa"), 0, run, offset))
        backward.push_back(RunText(run.GetRTObjectBody()) + "@" + std::to_string(offset));
    EXPECT_EQ(backward, (std::vector<std::string>{"xa@2", "aaa@2", "aaa@1"}));

    // The run and offset of a search that starts past a run's end: the next run.
    Load(Runs({"ab", "ab"}));
    run = QDStylizedText(Child(1));
    offset = 3;
    ASSERT_EQ(Top()->FindNextStr(QDString("ab"), 0, run, offset), 0u);
    EXPECT_EQ(run.GetRTObjectBody(), Child(2).GetRTObjectBody());
    EXPECT_EQ(offset, 1u);
}

TEST_F(RichTextQueryTest, OptionsTreatCaseAndAccentsAlikeInBothDirections)
{
    Load(Runs({"start"}));
    for (const char* word : {"Crème", "creme"}) {
        QDRTObject run(new QDStylizedTextBody(QDString(word)));
        ASSERT_EQ(Top()->AppendChild(&run), 0u);
    }
    struct Case {
        const char* pattern;
        DWORD options;
        std::string first, last;
    };
    const Case cases[] = {
        {"CREME", 0, "Crème", "creme"},
        {"CREME", QDRTSEARCH_CASE_SENSITIVE, "none", "none"},
        {"creme", QDRTSEARCH_ACCENT_SENSITIVE, "creme", "creme"},
        {"Crème", QDRTSEARCH_ACCENT_SENSITIVE | QDRTSEARCH_CASE_SENSITIVE, "Crème", "Crème"},
        {"C", 0, "Crème", "creme"},
        {"È", QDRTSEARCH_ACCENT_SENSITIVE, "Crème", "Crème"},
    };
    auto name = [](const QDStylizedText& run) {
        QDString text("");
        run.GetRTObjectBody()->GetText(&text);
        QDString host = text;
        return std::string(host.GetBuf());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        QDStylizedText run;
        DWORD offset = 0;
        EXPECT_EQ(Top()->FindFirstStr(QDString(c.pattern), c.options, run, offset) == 0 ? name(run) : "none",
                  c.first);
        EXPECT_EQ(Top()->FindLastStr(QDString(c.pattern), c.options, run, offset) == 0 ? name(run) : "none", c.last);
    }
    QDStylizedText run;
    QDString text("");
    DWORD offset = 0;
    QDString upper("R");
    ASSERT_EQ(Top()->FindLastChar(upper[0], 0, run, text, offset), 0u) << "the character is prepared too";
    EXPECT_EQ(name(run), "creme");
    EXPECT_EQ(offset, 2u);
}

TEST_F(RichTextQueryTest, CharactersAreFoundRunByRunInBothDirections)
{
    Load(Runs({"abca", "|", "xa"}));
    const QDString a("a");
    QDStylizedText run;
    QDString text("");
    DWORD offset = 0;
    std::vector<std::string> forward;
    for (QDRESULT s = Top()->FindFirstChar(a[0], 0, run, text, offset); s == 0;
         s = Top()->FindNextChar(a[0], 0, run, text, offset))
        forward.push_back(std::string(text.GetBuf()) + "@" + std::to_string(offset));
    EXPECT_EQ(forward, (std::vector<std::string>{"abca@1", "abca@4", "xa@2"}));
    EXPECT_TRUE(text.IsNull()) << "no match leaves no run text";

    struct Case {
        int child;
        DWORD offset;
        std::string found;
    };
    // Backwards from a character: those before it, then the runs before its own.
    const Case cases[] = {{4, 2, "abca@4"}, {4, 1, "abca@4"}, {4, 0, "abca@4"}, {1, 4, "abca@1"}, {1, 1, "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.child) + "@" + std::to_string(c.offset));
        run = QDStylizedText(Child(c.child));
        offset = c.offset;
        QDRESULT s = Top()->FindPreviousChar(a[0], 0, run, text, offset);
        EXPECT_EQ(s == 0 ? RunText(run.GetRTObjectBody()) + "@" + std::to_string(offset) : "none", c.found);
    }
    run = QDStylizedText();
    EXPECT_EQ(Top()->FindNextChar(a[0], 0, run, text, offset), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->FindPreviousStr(QDString("ab"), 0, run, offset), QDERR_INVALID_PARAMETER);
}

TEST_F(RichTextQueryTest, SearchRefusals)
{
    Load(Runs({"abc"}));
    QDStylizedText run;
    DWORD offset = 0;
    EXPECT_EQ(Top()->FindNextStr(QDString("ab"), 0, run, offset), QDERR_INVALID_PARAMETER) << "no run";
    EXPECT_EQ(Top()->FindFirstStr(QDString(""), 0, run, offset), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Top()->FindLastStr(QDString(""), 0, run, offset), QDERR_INVALID_PARAMETER);
    Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)));
    EXPECT_EQ(Top()->FindFirstStr(QDString("ab"), 0, run, offset), QDWARN_NOT_FOUND) << "no runs at all";
    EXPECT_EQ(Top()->FindLastStr(QDString("a"), 0, run, offset), QDWARN_NOT_FOUND);
}

}  // namespace
}  // namespace qdtest
