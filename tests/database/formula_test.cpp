/*
 * Formulas: compiling with the compile error's position, sharing and replacing bodies, stored code,
 * merging and item names, and evaluation alone and against documents of a real database into text,
 * number and date-time values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "dbfixture.h"
#include "qddts.h"
#include "qdformula.h"
#include "qdnum.h"
#include "qdnote.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

// Takes QDFormula handles, and the QDFormulaBody objects they share, through compiling, copying,
// merging and evaluating. Text or stored code goes in, and Evaluate puts a value into the caller's
// result handle; given an open note, it also reports flags for matching and modification. SetText,
// SetCode and Evaluate return their errors by default, while the constructor from text, assignment
// from text and Init throw them. After a failed SetText or SetCode the handle has no body, and
// evaluating it gives QDERR_NO_BODY.
std::string Str(const QDString& s)
{
    return s.GetBuf();
}

// SetUp opens the database before each test, including the tests that evaluate without a note.
// Only MakeDocument and OpenNote use it, and the notes they hand out depend on it staying open.
class FormulaTest : public DatabaseTest {
protected:
    void SetUp() override { db = MakeOpen("formulas.vdx"); }

    /* A saved document with a text "Subject" and a number "Count". */
    NOTEID MakeDocument(const char* subject, double count)
    {
        DBHANDLE handle = db.GetDatabaseBody()->GetDbHandle();
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(handle, &note));
        EXPECT_EQ(0, PcItemSetText(note, "Subject", subject, 0xFFFF));
        // The value is passed as the raw bytes of a double, the same form in which NumberOf reads
        // it back; 5 is the length of "Count".
        EXPECT_EQ(0, PcItemAppend(note, ITEM_SUMMARY, "Count", 5, TYPE_NUMBER, &count, sizeof count));
        return qdtest::SaveAndClose(note);
    }

    // The returned handle must still refer to the opened note, because callers read items and
    // evaluate against it without opening it again.
    QDNote OpenNote(NOTEID id)
    {
        QDNote note(db.GetDatabaseBody(), id);
        EXPECT_EQ(0u, note.Open());
        return note;
    }

    /* The entries of a text result joined by "|". */
    static std::string Joined(const QDText& text)
    {
        QDString out;
        EXPECT_EQ(0u, text.GetText(&out, QDString("|")));
        return Str(out);
    }

    // The double starts two bytes into the locked value, an address that need not be aligned for a
    // double, hence memcpy. The lock lasts until the function returns, so the pointer stays valid
    // during the copy.
    static double NumberOf(const QDItem& item)
    {
        QDItemValueLock lock(item.GetItemBody());
        double value = 0;
        std::memcpy(&value, lock.get() + 2, sizeof value);
        return value;
    }

    QDDatabase db;
};

TEST_F(FormulaTest, CompileErrorsCarryTheCompilersStatusAndPosition)
{
    // Offsets count from 0 in the text. "@Nowhere" starts at 5 and is 8 characters long; the
    // unclosed parenthesis at 4 covers the 6 characters to the end; a missing operand is placed at
    // the end of the text, 3, with length 0.
    struct Case {
        const char* text;
        QDRESULT status;
        DWORD offset;
        DWORD length;
    } cases[] = {
        {"x := @Nowhere(1)", ERR_FORMULA_UNKNOWN_FUNCTION, 5, 8},
        {"\"open", ERR_FORMULA_UNTERMINATED_TEXT, 0, 5},
        {"1 + (2 * 3", ERR_FORMULA_PARENTHESIS, 4, 6},
        {"1 +", ERR_FORMULA_OPERAND_EXPECTED, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from a formula that compiles is what makes IsNull meaningful below: the failure
        // has to drop an existing body.
        QDFormula formula(QDString("1"));
        // No case expects 99, so an output that SetText failed to write would show up.
        DWORD offset = 99, length = 99;
        EXPECT_EQ(c.status, formula.SetText(QDString(c.text), &offset, &length));
        EXPECT_EQ(c.offset, offset);
        EXPECT_EQ(c.length, length);
        /* A failed compile leaves the formula empty. */
        EXPECT_TRUE(formula.IsNull());
        EXPECT_EQ("", Str(formula.GetText()));
        QDItem result;
        EXPECT_EQ(QDERR_NO_BODY, formula.Evaluate(&result));
    }
    /* Thrown by the throwing forms whatever the setting, by SetText only with it on. */
    EXPECT_EQ((QDRESULT)ERR_FORMULA_OPERAND_EXPECTED, Thrown([] { QDFormula f(QDString("1 +")); }));
    QDFormula formula;
    EXPECT_EQ((QDRESULT)ERR_FORMULA_OPERAND_EXPECTED, Thrown([&] { formula = QDString("1 +"); }));
    // Throwing stays on until the end of the test, so this comes last; the SetText calls in the
    // loop rely on errors being returned.
    QDThrowAllErrorsScope on;
    EXPECT_EQ((QDRESULT)ERR_FORMULA_OPERAND_EXPECTED, Thrown([&] { return formula.SetText(QDString("1 +")); }));
}

TEST_F(FormulaTest, EmptyTextIsRefused)
{
    QDFormula formula(QDString("1"));
    // The same empty text is returned as an error by SetText but thrown by Init, and both drop the
    // old body.
    EXPECT_EQ(QDERR_NULL_STRING, formula.SetText(QDString("")));
    EXPECT_TRUE(formula.IsNull());
    /* Init from a failing text throws and leaves no body. */
    QDFormula other(QDString("2"));
    EXPECT_EQ(QDERR_NULL_STRING, Thrown([&] { other.Init(QDString("")); }));
    EXPECT_TRUE(other.IsNull());
}

TEST_F(FormulaTest, SharedBodyIsCopiedOnChange)
{
    QDFormula first(QDString("\"one\""));
    QDFormula second = first;
    // Copying a handle shares the body. The copy is put off until SetText, which must leave the
    // other handle's text and result alone.
    EXPECT_EQ(first.GetFormulaBody(), second.GetFormulaBody());
    EXPECT_EQ(0u, second.SetText(QDString("\"two\"")));
    EXPECT_NE(first.GetFormulaBody(), second.GetFormulaBody());
    EXPECT_EQ("\"one\"", Str(first.GetText()));
    EXPECT_EQ("\"two\"", Str(second.GetText()));
    QDText a, b;
    EXPECT_EQ(0u, first.Evaluate(&a));
    EXPECT_EQ(0u, second.Evaluate(&b));
    EXPECT_EQ("one", Joined(a));
    EXPECT_EQ("two", Joined(b));
    /* A body this handle alone holds is changed in place. */
    QDFormulaBody* alone = second.GetFormulaBody();
    EXPECT_EQ(0u, second.SetText(QDString("\"three\"")));
    EXPECT_EQ(alone, second.GetFormulaBody());
}

TEST_F(FormulaTest, StoredCodeBringsItsText)
{
    QDFormula source(QDString("SELECT Subject = \"a\""));
    // Built from code alone, so the text checked below must have been recovered from the code
    // itself. The differing code handles show that the two formulas do not share storage.
    QDFormula copy(source.GetCode(), source.GetCodeLength(), 1);
    EXPECT_NE(source.GetCodeHandle(), copy.GetCodeHandle());
    EXPECT_EQ(source.GetCodeLength(), copy.GetCodeLength());
    EXPECT_EQ(0, std::memcmp(source.GetCode(), copy.GetCode(), source.GetCodeLength()));
    EXPECT_EQ("SELECT Subject = \"a\"", Str(copy.GetText()));

    QDFormula formula(QDString("1"));
    // Even a call refused for its zero length empties the formula.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, formula.SetCode(source.GetCode(), 0, 0));
    EXPECT_TRUE(formula.IsNull());
    EXPECT_EQ(QDERR_NULL_POINTER, formula.SetCode(nullptr, 4, 0));
    /* Damaged code is the platform's failure, and the formula is left empty. */
    const char junk[16] = {1, 2, 3, 4};
    // Gives the formula a body again, so that IsNull below shows that the damaged code dropped it.
    formula = QDString("1");
    EXPECT_EQ((QDRESULT)ERR_FORMULA_BAD_CODE, formula.SetCode(junk, sizeof junk, 0));
    EXPECT_TRUE(formula.IsNull());
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { formula.GetCode(); }));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { formula.GetCodeLength(); }));
    // Without a body this getter returns a null handle, whereas the two above throw.
    EXPECT_EQ(NULLHANDLE, formula.GetCodeHandle());
}

TEST_F(FormulaTest, StoredCodeCutShortIsRefusedWithoutReadingPastIt)
{
    QDFormula source(QDString("SELECT @Contains(Subject; \"report\")"));
    DWORD whole = source.GetCodeLength();
    struct Case {
        const char* what;
        DWORD length;
    };
    // The cuts fall after the first 8 bytes, in the middle and one byte before the end, so a check
    // of the start alone would not catch them all.
    const Case cases[] = {
        {"header only", 8},
        {"half", whole / 2},
        {"last byte missing", whole - 1},
    };
    for (const Case& c : cases) {
        // Exactly the bytes given, as a damaged design note hands them over.
        std::unique_ptr<char[]> cut(new char[c.length]);
        std::memcpy(cut.get(), source.GetCode(), c.length);
        QDFormula formula(QDString("1"));
        EXPECT_EQ((QDRESULT)ERR_FORMULA_BAD_CODE, formula.SetCode(cut.get(), c.length, 1)) << c.what;
        EXPECT_TRUE(formula.IsNull()) << c.what;
    }
    // The whole code still evaluates from a copy of exactly its length.
    std::unique_ptr<char[]> exact(new char[whole]);
    std::memcpy(exact.get(), source.GetCode(), whole);
    QDFormula copy(QDString("1"));
    ASSERT_EQ(0u, copy.SetCode(exact.get(), whole, 1));
    // The buffer is freed before the evaluation, so the formula has to run from its own copy of
    // the code.
    exact.reset();
    NOTEID id = MakeDocument("quarterly report", 1);
    QDNote note = OpenNote(id);
    QDItem result;
    WORD flags = 0;
    ASSERT_EQ(0u, copy.Evaluate(&result, note, &flags));
    // The subject "quarterly report" contains "report", so the selection is true and the match bit
    // must be set.
    EXPECT_EQ(QDFORMULA_MATCHES, flags & QDFORMULA_MATCHES);
}

TEST_F(FormulaTest, ResultKindsFollowTheResultClass)
{
    // A plain item accepts each kind of value, while a text or date-time handle accepts only its
    // own. An empty expected text skips the text comparison, as in the second row, where the list
    // goes to the plain item instead.
    struct Case {
        const char* text;
        QDCLASSID resultclass;
        QDRESULT status;
        const char* expect; /* text entries joined by "|", or "" */
    } cases[] = {
        {"\"a\" : \"b\"", QDCLASSID_QDTEXT, 0, "a|b"},
        {"\"a\" : \"b\"", QDCLASSID_QDITEM, 0, ""},
        {"\"a\"", QDCLASSID_QDDATETIMES, QDERR_INCORRECT_ITEM_TYPE_SPECIFIED, ""},
        {"1 + 2", QDCLASSID_QDITEM, 0, ""},
        {"1 + 2", QDCLASSID_QDTEXT, QDERR_INCORRECT_ITEM_TYPE_SPECIFIED, ""},
        {"1 + 2", QDCLASSID_QDDATETIMES, QDERR_INCORRECT_ITEM_TYPE_SPECIFIED, ""},
        {"@Date(2021; 3; 4)", QDCLASSID_QDDATETIMES, 0, ""},
        {"@Date(2021; 3; 4)", QDCLASSID_QDTEXT, QDERR_INCORRECT_ITEM_TYPE_SPECIFIED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.resultclass);
        QDFormula formula(QDString(c.text));
        QDItem item;
        QDText text;
        QDDatetimes times;
        // Evaluate receives a base pointer, so it has to learn from the object itself which kinds
        // of value it may hold.
        QDItem* result = c.resultclass == QDCLASSID_QDTEXT        ? &text
                         : c.resultclass == QDCLASSID_QDDATETIMES ? static_cast<QDItem*>(&times)
                                                                  : &item;
        /* A result handle that cannot take the kind keeps what it held. */
        QDText kept;
        ASSERT_EQ(0u, kept.SetValue(QDString("kept")));
        *result = kept;
        // Kept to compare after a refusal: the body must be the very same object, not an equal
        // one.
        QDItemBody* before = result->GetItemBody();
        ASSERT_EQ(c.status, formula.Evaluate(result));
        if (c.status) {
            EXPECT_EQ(before, result->GetItemBody());
            continue;
        }
        ASSERT_NE(nullptr, result->GetItemBody());
        // The value stands on its own and does not belong to a note.
        EXPECT_FALSE(result->IsNoteItem());
        if (*c.expect) {
            EXPECT_EQ(c.expect, Joined(text));
        }
    }

    QDItem number;
    // The temporary formula is gone after this statement, so the result must outlive the formula
    // that produced it.
    ASSERT_EQ(0u, QDFormula(QDString("1 + 2")).Evaluate(&number));
    EXPECT_EQ(TYPE_NUMBER, number.GetItemBody()->GetDataType());
    EXPECT_EQ(3.0, NumberOf(number));
    QDNumbers numbers;
    ASSERT_EQ(0u, QDFormula(QDString("1 : 2.5 : 4")).Evaluate(&numbers));
    ASSERT_EQ(3u, numbers.GetCount());
    // Indexes start at 0, so this is the middle entry. Exact comparison works because 2.5 has an
    // exact binary form.
    EXPECT_EQ(2.5, (double)numbers[1]);

    QDDatetimes times;
    ASSERT_EQ(0u, QDFormula(QDString("@Date(2021; 3; 4)")).Evaluate(&times));
    ASSERT_EQ(1u, times.GetCount());
    QDDatetime date = times[0];
    EXPECT_EQ(2021u, date.GetYear());
    EXPECT_EQ(3u, date.GetMonth());
    EXPECT_EQ(4u, date.GetDay());

    QDItem list;
    ASSERT_EQ(0u, QDFormula(QDString("\"x\" : \"y\" : \"z\"")).Evaluate(&list));
    // The handle is a plain item, yet the body made for it has the text class, which is why a
    // QDText can be built from it on the next line.
    EXPECT_EQ(QDCLASSID_QDTEXTBODY, list.GetItemBody()->GetClassID());
    EXPECT_EQ(3u, QDText(list).GetCount());
}

TEST_F(FormulaTest, EvaluatesAgainstANote)
{
    NOTEID id = MakeDocument("alpha", 7);
    QDNote note = OpenNote(id);
    // SELECT decides the match flag and the last expression gives the value. With "alpha" and 7 >
    // 5 the note matches, and the result is its subject.
    QDFormula select(QDString("SELECT Subject = \"alpha\" & Count > 5; Subject"));
    QDText text;
    // Starts with all bits set; since the result must equal the match flag exactly, Evaluate has
    // to overwrite the flags, and the modified bit must be clear.
    WORD flags = 0xFFFF;
    ASSERT_EQ(0u, select.Evaluate(&text, note, &flags));
    EXPECT_EQ(QDFORMULA_MATCHES, flags);
    EXPECT_EQ("alpha", Joined(text));

    /* A change made through the item cache is what the formula sees. */
    QDText subject;
    ASSERT_EQ(0u, note.GetItem(QDString("Subject"), &subject));
    // Nothing is saved between this change and the evaluation. The note no longer matches, but the
    // formula still returns the subject, now "beta".
    ASSERT_EQ(0u, subject.SetValue(QDString("beta")));
    ASSERT_EQ(0u, select.Evaluate(&text, note, &flags));
    EXPECT_EQ(0, flags & QDFORMULA_MATCHES);
    EXPECT_EQ("beta", Joined(text));

    /* A formula that writes the note: the item cache is read again from the note. */
    QDFormula writes(QDString("FIELD Status := \"done\"; FIELD Count := Count * 2; 1"));
    QDItem ignored;
    ASSERT_EQ(0u, writes.Evaluate(&ignored, note, &flags));
    EXPECT_EQ(QDFORMULA_MODIFIED, flags & QDFORMULA_MODIFIED);
    EXPECT_TRUE(note.HasItem(QDString("Status")));
    QDText status;
    ASSERT_EQ(0u, note.GetItem(QDString("Status"), &status));
    EXPECT_EQ("done", Joined(status));
    QDItem count;
    ASSERT_EQ(0u, note.GetItem(QDString("Count"), &count));
    EXPECT_EQ(14.0, NumberOf(count));

    /* Values the note holds already, one of them a change made through the item cache: the
     * formula changes nothing, says so, and the cache keeps what it holds. */
    ASSERT_EQ(0u, subject.SetValue(QDString("gamma")));
    // Each assignment repeats a current value: Status is "done", Subject was just set to "gamma"
    // and Count is 14 from the formula before.
    QDFormula same(QDString("FIELD Status := \"done\"; FIELD Subject := \"gamma\"; @SetField(\"Count\"; 14); 1"));
    flags = 0xFFFF;
    ASSERT_EQ(0u, same.Evaluate(&ignored, note, &flags));
    // Equality, not a mask, so the modified bit must be off. It also shows that a formula without
    // SELECT counts as a match.
    EXPECT_EQ(QDFORMULA_MATCHES, flags);
    ASSERT_EQ(0u, note.GetItem(QDString("Subject"), &subject));
    EXPECT_EQ("gamma", Joined(subject));
    ASSERT_EQ(0u, note.GetItem(QDString("Status"), &status));
    EXPECT_EQ("done", Joined(status));

    /* Without a note every field is unavailable: the formula still runs. */
    ASSERT_EQ(0u, select.Evaluate(&text));
}

TEST_F(FormulaTest, NoteMustBeOpen)
{
    QDFormula formula(QDString("Subject"));
    QDItem result;
    QDNote unbound;
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, formula.Evaluate(&result, unbound));
    QDNote note = OpenNote(MakeDocument("x", 1));
    // Closes the note underneath a handle that stays bound, which gives a different error from the
    // handle above that was never bound.
    note.GetNoteBody()->Close();
    EXPECT_EQ(QDERR_NOTE_NOT_OPEN, formula.Evaluate(&result, note));
    // Called on the body because this form takes pointers, so a null result can be passed; a null
    // note and null flags are allowed elsewhere.
    EXPECT_EQ(QDERR_NULL_POINTER, formula.GetFormulaBody()->Evaluate(nullptr, nullptr, nullptr));
    QDFormula empty;
    EXPECT_EQ(QDERR_NO_BODY, empty.Evaluate(&result));
}

TEST_F(FormulaTest, ComputeContextIsKeptUntilTheCodeChanges)
{
    QDFormula formula(QDString("@Uppercase(Subject)"));
    QDFormulaBody* body = formula.GetFormulaBody();
    // Compiling alone creates no compute context; the first evaluation does.
    EXPECT_EQ(0u, body->GetComputeHandle());
    QDNote first = OpenNote(MakeDocument("one", 1));
    QDNote second = OpenNote(MakeDocument("two", 2));
    QDText text;
    ASSERT_EQ(0u, formula.Evaluate(&text, first));
    HCOMPUTE started = body->GetComputeHandle();
    EXPECT_NE(0u, started);
    ASSERT_EQ(0u, formula.Evaluate(&text, second));
    // The context is reused for another note, and the text below must come from that second note,
    // not from values left over from the first.
    EXPECT_EQ(started, body->GetComputeHandle());
    EXPECT_EQ("TWO", Joined(text));

    // Adding a name changes the code, so the context built from the old code must go. The formula
    // stays compiled, and the next evaluation starts a new context.
    ASSERT_EQ(0u, body->AddItemName(QDString("Extra")));
    EXPECT_EQ(0u, body->GetComputeHandle());
    EXPECT_TRUE(body->IsCompiled());
    ASSERT_EQ(0u, formula.Evaluate(&text, first));
    EXPECT_NE(0u, body->GetComputeHandle());
    EXPECT_EQ("ONE", Joined(text));
}

TEST_F(FormulaTest, MergeRunsBothInOrder)
{
    QDFormula target(QDString("x := 20"));
    QDFormula source(QDString("x + 1"));
    QDItem result;
    // Evaluated before the merge so that there is a compute context for Merge to discard.
    ASSERT_EQ(0u, target.Evaluate(&result));
    DWORD before = target.GetCodeLength();
    ASSERT_EQ(0u, target.GetFormulaBody()->Merge(source.GetFormulaBody()));
    EXPECT_EQ(0u, target.GetFormulaBody()->GetComputeHandle());
    EXPECT_GT(target.GetCodeLength(), before);
    // The source reads the variable that the target sets, so 20 + 1 = 21 comes out only if the
    // target's part runs first.
    ASSERT_EQ(0u, target.Evaluate(&result));
    EXPECT_EQ(21.0, NumberOf(result));
    /* The merged code gives back both texts. */
    QDFormula copy(target.GetCode(), target.GetCodeLength(), 0);
    EXPECT_NE(std::string::npos, Str(copy.GetText()).find("x + 1"));

    // A body that never received text or code is a bad argument when used as the source, but a
    // missing body when it is the target.
    QDFormulaBody never;
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, target.GetFormulaBody()->Merge(&never));
    EXPECT_EQ(QDERR_NULL_POINTER, target.GetFormulaBody()->Merge(nullptr));
    EXPECT_EQ(QDERR_NO_BODY, never.Merge(target.GetFormulaBody()));
    EXPECT_EQ(QDERR_NO_BODY, never.AddItemName(QDString("x")));
}

TEST_F(FormulaTest, FailedMergeLeavesTheBodyNotCompiled)
{
    /* Merging a formula into itself twice over grows it past the code limit. */
    std::string text = "x := \"" + std::string(12000, 'a') + "\"";
    QDFormula big(QDString(text.c_str()));
    QDFormula copy(QDString(text.c_str()));
    // The checks below go through the body, because the handle keeps it after a failed merge,
    // unlike after a failed SetText.
    QDFormulaBody* body = big.GetFormulaBody();
    ASSERT_EQ(0u, body->Merge(copy.GetFormulaBody()));
    QDRESULT status = body->Merge(copy.GetFormulaBody());
    ASSERT_TRUE(QDIsError(status));
    // The failed merge does not fall back to the earlier code that worked. From here on,
    // evaluating, merging and adding a name all report that there is no formula.
    EXPECT_FALSE(body->IsCompiled());
    QDItem result;
    EXPECT_EQ(QDERR_NO_BODY, body->Evaluate(&result, nullptr, nullptr));
    EXPECT_EQ(QDERR_NO_BODY, body->Merge(copy.GetFormulaBody()));
    EXPECT_EQ(QDERR_NO_BODY, body->AddItemName(QDString("y")));
}

}  // namespace
