/*
 * A program's view of starting and ending the library: what Term answers while the program still
 * holds handles, what those handles are afterwards, and that the same process starts again; the
 * counted start and stop beneath it; and formulas compiled and evaluated as a program uses them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pellum.h"
#include "qddb.h"
#include "qddoc.h"
#include "qdformula.h"
#include "qdnum.h"
#include "qdsearch.h"
#include "qdsession.h"
#include "qdtext.h"
#include "session.h"
#include "thrown.h"

namespace qdtest {
namespace {

std::string Text(const QDString& text) { return text.IsNull() ? std::string() : std::string(text.GetBuf()); }

QDRESULT Start(QDPellumSession& session, const TempDataDir& dir)
{
    return session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, dir.settingsFile().c_str());
}

/* A status returned or thrown, 0 when the call did its work. */
QDRESULT Outcome(const std::function<QDRESULT()>& call)
{
    QDRESULT status = 0;
    QDRESULT thrown = Thrown([&] { status = call(); });
    return thrown ? thrown : status;
}

/* What a program may still hold when it ends its session, and a use of it afterwards that must be
 * refused (a closed object) rather than crash. */
struct HeldKind {
    const char* name;
    /* Makes the held handle(s) in the open database; the use runs after Term. */
    std::function<std::function<void()>(QDDatabase&)> hold;
};

std::vector<HeldKind> HeldKinds()
{
    return {
        {"database",
         [](QDDatabase& db) {
             auto kept = std::make_shared<QDDatabase>(db);
             return [kept] {
                 EXPECT_FALSE(kept->IsOpen());
                 EXPECT_NE(Outcome([&] { return kept->Close(); }), 1u) << "a close of a closed database";
             };
         }},
        {"document with a text item",
         [](QDDatabase& db) {
             auto doc = std::make_shared<QDDocument>();
             EXPECT_EQ(db.CreateDocument(doc.get()), 0u);
             auto text = std::make_shared<QDText>();
             EXPECT_EQ(doc->CreateItem(QDString("Subject"), text.get(), 0, QDITEMOPTION_REPLACE), 0u);
             EXPECT_EQ(text->SetValue(QDString("kept")), 0u);
             return [doc, text] {
                 EXPECT_FALSE(doc->IsOpen());
                 EXPECT_NE(Outcome([&] { return doc->Save(); }), 0u) << "a closed note saves nothing";
                 EXPECT_NE(Outcome([&] { return text->SetValue(QDString("after")); }), 0u)
                     << "the item of a closed note takes no value";
             };
         }},
        {"standalone text, numbers and a formula",
         [](QDDatabase&) {
             auto text = std::make_shared<QDText>();
             EXPECT_EQ(text->SetValue(QDString("alone")), 0u);
             auto formula = std::make_shared<QDFormula>(QDString("1+2"));
             return [text, formula] {
                 /* Values that belong to no note are closed with the rest; using them must not
                  * reach freed memory. */
                 (void)Outcome([&] { return (QDRESULT)text->GetCount(); });
                 QDItem result;
                 (void)Outcome([&] { return formula->Evaluate(&result); });
             };
         }},
        {"search criteria",
         [](QDDatabase&) {
             auto search = std::make_shared<QDSearchByAuthor>();
             search->SetContains(FALSE);
             return [search] { (void)Outcome([&] { return (QDRESULT)search->GetContains(); }); };
         }},
    };
}

class HeldAtTermTest : public ::testing::TestWithParam<int> {};

/* Term answers 0 without the leak report and 0xD00000FE with it, whatever is held; each round
 * starts a new session in the same process, so a round that left the library half down shows in
 * the next one. */
TEST_P(HeldAtTermTest, TermAnswersTheSameWhateverIsHeldAndTheProcessStartsAgain)
{
    const int report = GetParam();
    for (int throwAll = 0; throwAll < 2; ++throwAll) {
        for (const HeldKind& kind : HeldKinds()) {
            SCOPED_TRACE(std::string(kind.name) + (throwAll ? ", throw-all-errors on" : ""));
            TempDataDir dir;
            std::function<void()> afterwards;
            {
                QDPellumSession session;
                ASSERT_EQ(Start(session, dir), 0u);
                ASSERT_EQ(0, PcDbCreate("held.vdx", 0, FALSE, 0, 0, 0));
                QDDatabase db;
                ASSERT_EQ(db.CreateDatabaseBody(&session, QDString("held.vdx"), QDString("")), 0u);
                ASSERT_EQ(db.Open(0), 0u);
                afterwards = kind.hold(db);
                ThrowAllErrors scope(throwAll);
                QDRESULT ended = Thrown([&] { EXPECT_EQ(session.Term(report), report ? 0xD00000FEu : 0u); });
                EXPECT_EQ(ended, 0u) << "Term returns, it does not throw";
                EXPECT_FALSE(QDIsPellumInitialized());
            }
            afterwards();
            afterwards = nullptr;  // the last handles go here, after the library is down

            /* A second session of the same process works as the first did. */
            QDPellumSession again;
            ASSERT_EQ(Start(again, dir), 0u);
            QDDatabase db;
            ASSERT_EQ(db.CreateDatabaseBody(&again, QDString("held.vdx"), QDString("")), 0u);
            ASSERT_EQ(db.Open(0), 0u);
            QDDocument doc;
            ASSERT_EQ(db.CreateDocument(&doc), 0u);
            QDText text;
            ASSERT_EQ(doc.CreateItem(QDString("Subject"), &text, 0, QDITEMOPTION_REPLACE), 0u);
            EXPECT_EQ(text.SetValue(QDString("second")), 0u);
            EXPECT_EQ(doc.Save(), 0u);
            doc = QDDocument();
            text = QDText();
            EXPECT_EQ(db.Close(), 0u);
            db = QDDatabase();
            EXPECT_EQ(again.Term(1), 0u) << "nothing is left once the program let go of everything";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLeakReport, HeldAtTermTest, ::testing::Values(0, 1));

TEST(LibraryCountTest, CountedStartAndStop)
{
    EXPECT_EQ(QDTerminateAPI(), 0xC000000Bu) << "nothing to terminate in a fresh process";
    EXPECT_EQ(QDInitializeAPI(200), 0xC000000Au);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_EQ(QDInitializeAPI(201), 0u);
    EXPECT_EQ(QDInitializeAPI(5), 0u) << "later starts do not look at the version";
    EXPECT_TRUE(QDIsPellumInitialized());
    EXPECT_EQ(QDTerminateAPI(), 0u);
    EXPECT_TRUE(QDIsPellumInitialized()) << "one start is still counted";
    EXPECT_EQ(QDTerminateAPI(), 0u);
    EXPECT_FALSE(QDIsPellumInitialized());
    EXPECT_EQ(QDTerminateAPI(), 0xC000000Bu);
    EXPECT_EQ(QDInitializeAPI(201), 0u) << "the library starts again after its last stop";
    EXPECT_EQ(QDTerminateAPI(), 0u);
}

TEST(LibraryCountTest, RecordHeaders)
{
    struct Case {
        std::vector<unsigned char> bytes;
        WORD signature;
        DWORD length;
    };
    const Case cases[] = {
        {{0x85, 0x2A}, 0x85, 0x2A},
        {{0x85, 0xFF, 0x00, 0x00}, 0xFF85, 4},
        {{0x85, 0xFF, 0x10, 0x00}, 0xFF85, 0x10},
        {{0x07, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x07, 6},
        {{0x07, 0x00, 0x20, 0x01, 0x00, 0x00}, 0x07, 0x120},
    };
    for (const Case& c : cases) {
        DWORD length = 99;
        EXPECT_EQ(QDGetCDSignatureAndLength(c.bytes.data(), &length), c.signature);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(QDGetCDSignatureAndLength(c.bytes.data(), nullptr), c.signature);
    }
    DWORD length = 99;
    EXPECT_EQ(QDGetCDSignatureAndLength(nullptr, &length), 0);
    EXPECT_EQ(length, 0u);
}

class FormulaUseTest : public SessionTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, PcDbCreate("formula.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(db.CreateDatabaseBody(&session, QDString("formula.vdx"), QDString("")), 0u);
        ASSERT_EQ(db.Open(0), 0u);
    }
    QDDatabase db;
};

TEST_F(FormulaUseTest, CompileFailuresLeaveTheFormulaEmpty)
{
    QDFormula formula(QDString("1+1"));
    EXPECT_EQ(formula.SetText(QDString("")), 0xC0000025u);
    EXPECT_TRUE(formula.IsNull()) << "a failed replacement empties the handle";
    EXPECT_EQ(Text(formula.GetText()), "");

    DWORD offset = 77, length = 77;
    QDRESULT status = formula.SetText(QDString("1 + + )"), &offset, &length);
    EXPECT_NE(status, 0u);
    EXPECT_NE(status & 0xC0000000u, 0xC0000000u) << "the compiler's own status, not a library one";
    EXPECT_NE(offset, 77u);
    EXPECT_NE(length, 77u);
    EXPECT_TRUE(formula.IsNull());
    QDItem result;
    EXPECT_EQ(formula.Evaluate(&result), 0xC000001Eu);

    EXPECT_EQ(formula.SetCode("x", 0, 0), 0xC0000019u);
}

TEST_F(FormulaUseTest, SharedFormulasSplitOnChange)
{
    QDFormula first(QDString("1+1"));
    QDFormula second = first;
    ASSERT_EQ(second.SetText(QDString("\"two\"")), 0u);
    EXPECT_EQ(Text(first.GetText()), "1+1");
    EXPECT_EQ(Text(second.GetText()), "\"two\"");
    QDItem value;
    ASSERT_EQ(first.Evaluate(&value), 0u);
    QDNumbers numbers(value);
    ASSERT_EQ(numbers.GetCount(), 1u);
    EXPECT_EQ(double(numbers[0]), 2.0);
}

TEST_F(FormulaUseTest, ResultsGoOnlyIntoHandlesThatFit)
{
    QDFormula number(QDString("6*7"));
    QDText asText;
    ASSERT_EQ(asText.SetValue(QDString("before")), 0u);
    EXPECT_EQ(number.Evaluate(&asText), 0xC0000042u);
    EXPECT_EQ(asText.GetCount(), 1u) << "the result handle is left as it was";
    QDItem plain;
    EXPECT_EQ(number.Evaluate(&plain), 0u);
    EXPECT_FALSE(plain.IsNull());

    QDFormula text(QDString("\"a\" : \"b\""));
    QDText list;
    ASSERT_EQ(text.Evaluate(&list), 0u);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Text(QDString(list[1])), "b");

    QDFormula empty(QDString("\"\""));
    QDItem none;
    ASSERT_EQ(empty.Evaluate(&none), 0u);
    EXPECT_TRUE(none.IsNull()) << "an empty value leaves the result without a value";
}

TEST_F(FormulaUseTest, EvaluationOnANoteSeesItsPendingItems)
{
    QDDocument doc;
    ASSERT_EQ(db.CreateDocument(&doc), 0u);
    QDText subject;
    ASSERT_EQ(doc.CreateItem(QDString("Subject"), &subject, 0, QDITEMOPTION_REPLACE), 0u);
    ASSERT_EQ(subject.SetValue(QDString("hello")), 0u);
    QDFormula formula(QDString("Subject + \"!\""));
    QDText result;
    WORD flags = 0xFFFF;
    ASSERT_EQ(formula.Evaluate(&result, doc, &flags), 0u);
    ASSERT_EQ(result.GetCount(), 1u);
    EXPECT_EQ(Text(QDString(result[0])), "hello!");
    EXPECT_EQ(flags & 0x0004, 0) << "reading does not modify the note";

    QDNote unbound;
    EXPECT_EQ(formula.Evaluate(&result, unbound, nullptr), 0xC000001Fu) << "a handle without a body";
}

}  // namespace
}  // namespace qdtest
