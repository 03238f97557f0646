/*
 * Agent search criteria and Java agent code as a program uses them: the defaults a search takes
 * when a setter first gives it a body, the pairs of a fields-in-form search, lists of searches at
 * their edges, and a Java program's file list as it is stored, emptied and read back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "designfixture.h"
#include "qdagent.h"
#include "qdsearch.h"

namespace qdtest {
namespace {

using List = std::vector<std::string>;

// Copies a text list into plain strings for comparison. The body is tested before GetCount on each
// pass, so a list without a body yields no entries, and the explicit length keeps each entry
// whole.
List Entries(const QDText& list)
{
    List entries;
    for (DWORD i = 0; list.GetTextBody() && i < list.GetCount(); ++i) {
        QDString entry = list[i];
        entries.emplace_back(entry.GetBuf(), entry.GetBufLength());
    }
    return entries;
}

// Builds the list entry by entry; an empty vector appends nothing and returns the list just as it
// was constructed.
QDText Names(const List& entries)
{
    QDText list;
    for (const std::string& entry : entries)
        list << QDString(entry.c_str());
    return list;
}

class SearchUseTest : public SessionTest {};

/* A list field of a new search holds one empty entry, which counts one. */
TEST_F(SearchUseTest, DefaultListsHoldOneEmptyEntry)
{
    // Each function reaches the list by another way, through a setter on a null handle or from a
    // new body. The search is local to the function, so the returned list has to outlive it.
    struct Case {
        const char* kind;
        std::function<QDText()> list;
    };
    const Case cases[] = {
        {"author search given a contains flag",
         [] {
             QDSearchByAuthor search;
             search.SetContains(FALSE);
             EXPECT_FALSE(search.GetContains());
             return search.GetAuthorList();
         }},
        {"text terms search given its any flag",
         [] {
             QDSearchByTextTerms search;
             search.SetIsAny(FALSE);
             EXPECT_FALSE(search.GetIsAny());
             return search.GetSearchStrings();
         }},
        {"new text terms body",
         [] {
             QDSearchByTextTermsBody body;
             EXPECT_TRUE(body.GetIsAny());
             return body.GetSearchStrings();
         }},
        {"new form-used body", [] { return QDSearchByFormUsedBody().GetFormNames(); }},
        {"new author body", [] { return QDSearchByAuthorBody().GetAuthorList(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QDText list = c.list();
        EXPECT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(Entries(list), List{""});
    }
    // The exception to the cases above: the setter gives this search a body too, but its lists
    // count 0, not 1.
    QDSearchByFieldsInForm fields;
    ASSERT_EQ(fields.SetFormName(QDString("Order")), 0u);
    EXPECT_EQ(fields.GetFieldNames().GetCount(), 0u) << "the field lists start with no entries";
}

TEST_F(SearchUseTest, FieldsInFormKeepNamesAndValuesInStep)
{
    QDSearchByFieldsInForm search;
    QDString value;
    // Even a getter that finds nothing creates the body of a null handle, so IsNull is false
    // afterwards.
    EXPECT_EQ(search.GetFieldSearchString(QDString("A"), &value), 0xC0000003u);
    EXPECT_FALSE(search.IsNull()) << "asking gave the handle a body";
    ASSERT_EQ(search.SetField(QDString("A"), QDString("1")), 0u);
    ASSERT_EQ(search.SetField(QDString("B"), QDString("2")), 0u);
    // Setting a known name replaces its value in place: the names stay A, B and the value of A
    // goes from 1 to 3, with no second A added.
    ASSERT_EQ(search.SetField(QDString("A"), QDString("3")), 0u);
    EXPECT_EQ(Entries(search.GetFieldNames()), (List{"A", "B"}));
    ASSERT_EQ(search.GetFieldSearchString(QDString("A"), &value), 0u);
    EXPECT_EQ(std::string(value.GetBuf()), "3");
    // An empty name or an empty value is refused before either list changes; adding just one half
    // would put names and values out of step.
    EXPECT_EQ(search.SetField(QDString(""), QDString("4")), 0xC0000019u);
    EXPECT_EQ(search.SetField(QDString("C"), QDString("")), 0xC0000019u);
    EXPECT_EQ(Entries(search.GetFieldNames()), (List{"A", "B"}));

    // The copy has lists of its own, so removing A from it leaves the source with both pairs.
    QDSearchByFieldsInForm copy(search);
    ASSERT_EQ(copy.RemoveField(QDString("A")), 0u);
    EXPECT_EQ(Entries(copy.GetFieldNames()), List{"B"});
    EXPECT_EQ(copy.GetFieldSearchString(QDString("A"), &value), 0xC0000003u);
    EXPECT_EQ(Entries(search.GetFieldNames()), (List{"A", "B"})) << "the source keeps its pairs";
    // Removing a name that isn't there counts as success.
    EXPECT_EQ(copy.RemoveField(QDString("Z")), 0u);
}

TEST_F(SearchUseTest, ListsAtTheirEdges)
{
    auto plain = [](const char* text) { return QDSearchByPlainText(QDString(text)); };
    // Reads each search back as plain text. GetCount throws on a list without a body, so this may
    // be called only once the list has one.
    auto texts = [](const QDSearches& list) {
        List out;
        for (DWORD i = 0; i < list.GetCount(); ++i) {
            QDSearchByPlainText s(list[i]);
            out.push_back(s.GetSearchString().GetBuf());
        }
        return out;
    };
    QDSearches list;
    // A list without a body refuses to be counted, deleted from or copied; the first Append below
    // gives it one.
    EXPECT_EQ(Thrown([&] { (void)list.GetCount(); }), 0xC000001Eu);
    EXPECT_EQ(list.Delete(0, 1), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { QDSearches copy(list); }), 0xC000001Eu);
    ASSERT_EQ(list.Append(plain("a")), 0u);
    ASSERT_EQ(list.Append(plain("b")), 0u);
    ASSERT_EQ(list.Insert(0, plain("s")), 0u);
    // An index past the end is no error for Insert: with three searches in the list, index 100
    // puts "t" last. The subscript is strict, and index 4 of four entries throws.
    ASSERT_EQ(list.Insert(100, plain("t")), 0u);
    EXPECT_EQ(texts(list), (List{"s", "a", "b", "t"}));
    EXPECT_EQ(Thrown([&] { (void)list[4]; }), 0xC000001Bu);

    struct Case {
        DWORD start, count;
        QDRESULT status;
        List left;
    };
    // Deletes from a, b, c. Start 2 with count 5 removes only c and returns a warning; start 3
    // equals the count and is still allowed when nothing is to be deleted; start 4 is beyond the
    // end and leaves the list alone.
    const Case cases[] = {
        {1, 1, 0, {"a", "c"}},
        {2, 5, 0xD0000110, {"a", "b"}},
        {3, 0, 0, {"a", "b", "c"}},
        {4, 1, 0xC000001B, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        QDSearches abc;
        for (const char* t : {"a", "b", "c"})
            ASSERT_EQ(abc.Append(plain(t)), 0u);
        EXPECT_EQ(abc.Delete(c.start, c.count), c.status) << c.start << "," << c.count;
        EXPECT_EQ(texts(abc), c.left) << c.start << "," << c.count;
    }

    QDSearches many;
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(many.Append(plain("x")), 0u);
    EXPECT_EQ(many.GetCount(), 25u);
    // Pins how the body grows: 25 single appends must end with room for 30, so another growth step
    // fails here even if the count is right.
    EXPECT_EQ(many.GetSearchesBody()->GetCapacity(), 30u);
    // An assignment that let go of the old body before taking the new one could lose the searches
    // here.
    many = many;
    EXPECT_EQ(many.GetCount(), 25u) << "assigning a list to itself changes nothing";

    // Unlike a default-constructed list, one made from a null pointer has an empty body, so it can
    // be counted and copied.
    QDSearches fromNull(nullptr);
    EXPECT_EQ(fromNull.GetCount(), 0u);
    QDSearches copy(fromNull);
    EXPECT_EQ(copy.GetCount(), 0u);
}

class JavaUseTest : public DesignTest {
protected:
    // Creates the directory on first use; create_directories accepts one that exists, so repeated
    // calls give the same path.
    std::string CodeDir()
    {
        std::filesystem::path dir = temp.dir().path() / "code";
        std::filesystem::create_directories(dir);
        return dir.string();
    }
    // Each file contains its own name. The temporary stream is destroyed at the end of the
    // statement, which closes the file before an agent imports it.
    void WriteCode(const char* name) { std::ofstream(std::filesystem::path(CodeDir()) / name) << name; }
    /* The stored "$AssistAction" behind its type word, or "" when the note has none. */
    std::string Record(NOTEID id)
    {
        std::vector<std::string> values = StoredValues(id, "$AssistAction");
        return values.empty() ? std::string() : values[0];
    }
    // Reads a little-endian word: bytes 0x93, 0xFF give 0xFF93. The casts stop a byte above 0x7F
    // from being sign-extended. Both bytes must exist, so the callers assert the record's size
    // first.
    static unsigned Word(const std::string& bytes, size_t at)
    {
        return (unsigned char)bytes[at] | ((unsigned char)bytes[at + 1] << 8);
    }
    NOTEID SaveAndClose(QDAgent& agent)
    {
        EXPECT_EQ(agent.Save(), 0u);
        NOTEID id = agent.GetNoteID();
        EXPECT_EQ(agent.Close(), 0u);
        return id;
    }
};

TEST_F(JavaUseTest, TheFileListAsStoredEmptiedAndReadBack)
{
    WriteCode("A");
    WriteCode("B");
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Applet"), TRUE, &agent), 0u);
    QDAgentJava program;
    ASSERT_EQ(agent.CreateJavaCode(QDString("K"), QDString(CodeDir().c_str()), Names({"A", "B"}), &program), 0u);
    ASSERT_EQ(program.SetCodePath(QDString("P")), 0u);
    NOTEID id = SaveAndClose(agent);
    program = QDAgentJava();

    std::string record = Record(id);
    ASSERT_EQ(record.size(), 27u) << "29 bytes with the type word";
    EXPECT_EQ(Word(record, 2), 0xFF93u);
    EXPECT_EQ(Word(record, 4), 25u) << "record length";
    // This word and the next are the lengths of "K" and "P", and the third is that of the file
    // list: "A" and "B" with a zero each, plus a closing zero, make 5. After 20 fixed bytes that
    // gives 20 + 1 + 1 + 5 = 27.
    EXPECT_EQ(Word(record, 6), 1u);
    EXPECT_EQ(Word(record, 8), 1u);
    EXPECT_EQ(Word(record, 10), 5u);
    // The length 7 is passed because the text contains zero bytes, at the first of which a plain C
    // string would end.
    EXPECT_EQ(record.substr(20), std::string("KPA\0B\0\0", 7));

    /* Every file removed: the record holds the two zero bytes alone, and reads back as a list of
     * one empty name, which is stored again the same way. */
    QDAgent again(Db(), id);
    ASSERT_EQ(again.Open(0), 0u);
    ASSERT_EQ(again.GetJavaCode(&program), 0u);
    ASSERT_EQ(program.RemoveAllFiles(), 0u);
    EXPECT_EQ(program.GetFilenames().GetCount(), 0u);
    {
        ThrowAllErrors on;
        // With no files left, reimporting gives a warning status that is returned even in throwing
        // mode, while exporting nothing is plain success.
        EXPECT_EQ(program.ReimportAllFiles(QDString("")), 0xD0000117u) << "a warning, never thrown";
        EXPECT_EQ(program.ExportAllFiles(QDString(CodeDir().c_str())), 0u);
    }
    // Removing the files from the list also took the attachments out of the agent.
    EXPECT_FALSE(again.HasAttachment(QDString("A")));
    program = QDAgentJava();
    id = SaveAndClose(again);
    record = Record(id);
    // 20 fixed bytes, "K", "P" and the two zeros: 20 + 1 + 1 + 2 = 24.
    ASSERT_EQ(record.size(), 24u);
    EXPECT_EQ(Word(record, 10), 2u);
    EXPECT_EQ(record.substr(22), std::string("\0\0", 2));

    QDAgent third(Db(), id);
    ASSERT_EQ(third.Open(0), 0u);
    ASSERT_EQ(third.GetJavaCode(&program), 0u);
    QDText names = program.GetFilenames();
    EXPECT_EQ(names.GetCount(), 1u);
    EXPECT_EQ(Entries(names), List{""});
    // The list was only read this time, so the record is written explicitly; otherwise the checks
    // below could be met by the bytes of the previous save.
    ASSERT_EQ(program.SaveJavaCodeInfo(), 0u);
    program = QDAgentJava();
    id = SaveAndClose(third);
    record = Record(id);
    ASSERT_EQ(record.size(), 24u) << "one empty name is stored as the empty list";
    EXPECT_EQ(Word(record, 10), 2u);
}

TEST_F(JavaUseTest, ProgramsWithoutAnAgentOrABody)
{
    QDAgentJava none;
    // Without a body even a method that returns a status throws; the program made from an agent
    // body below returns the same code instead.
    EXPECT_EQ(Thrown([&] { return none.ImportFile(QDString("A"), QDString("")); }), 0xC000001Eu);
    QDAgent agent;
    ASSERT_EQ(db.CreateAgent(QDString("Plain"), TRUE, &agent), 0u);
    QDAgentJava bare(agent.GetAgentBody());
    EXPECT_EQ(bare.ImportFile(QDString("A"), QDString(CodeDir().c_str())), 0xC000001Eu)
        << "the list has no value until a record is loaded";
    // Noted beforehand so that the check holds whether or not a new agent already has the item;
    // only a change made by the refused save would show.
    BOOL had = agent.HasItem(QDString("$AssistAction"));
    EXPECT_EQ(bare.SaveJavaCodeInfo(), 0xC0000019u);
    EXPECT_EQ(agent.HasItem(QDString("$AssistAction")), had) << "a refused record writes nothing";
    QDAgentJava shared;
    // Assignment and copy construction differ: GetAgent can be called on the assigned handle
    // without an exception, while on the constructed copy it gives a null agent.
    shared = bare;
    shared.GetAgent();
    QDAgentJava copy(bare);
    EXPECT_TRUE(copy.GetAgent().IsNull()) << "a copy has no agent";
    agent.Close();
}

}  // namespace
}  // namespace qdtest
