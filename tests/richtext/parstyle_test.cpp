/*
 * Tests of paragraph styles and named styles: styles are values whose copies share nothing with
 * their source, compare with PAB ids set aside, keep the hide-by-formula flag in step with their
 * hide-when record, and a named style keeps its name through copies and never takes a hide
 * formula, whose paragraphs would lose the name when the rich text is read again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qdparstl.h"
#include "qdpabref.h"
#include "qdrtcont.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

// The helpers reach past the style handle to the records in its body, so a test can check ids,
// body pointers and raw bytes as well as what the handle's own getters report.
class StyleTest : public RichTextTest {
protected:
    // The null check here matters because SetHideIfFormula accepts an empty formula and returns 0,
    // so a text that failed to compile would otherwise pass as "no formula".
    static QDFormula Formula(const char* text)
    {
        QDFormula formula{QDString(text)};
        EXPECT_FALSE(formula.IsNull()) << text;
        return formula;
    }

    /* A plain style: margins in twips, with a hide formula when one is given. */
    static QDParagraphStyle Plain(unsigned left, const char* hide = nullptr)
    {
        QDParagraphStyle style;
        // Units go in before the margin, because the margin is read in the units then in force:
        // 2000 set here comes back from GetLeftMargin as 2000.0.
        EXPECT_EQ(style.SetUnits(QDUNITS_TWIPS), 0u);
        EXPECT_EQ(style.SetLeftMargin(left), 0u);
        if (hide) {
            EXPECT_EQ(style.SetHideIfFormula(Formula(hide)), 0u);
        }
        return style;
    }

    static QDPABDefinition DefinitionOf(const QDParagraphStyle& style)
    {
        QDPABDefinition def;
        EXPECT_EQ(style.GetParagraphStyleBody()->GetPABDefinition(&def), 0u);
        return def;
    }

    // The result code is dropped on purpose: a style without a hide-when record leaves the handle
    // null, and callers test that with IsNull.
    static QDPABHide HideOf(const QDParagraphStyle& style)
    {
        QDPABHide hide;
        style.GetParagraphStyleBody()->GetPABHide(&hide);
        return hide;
    }

    static std::string Bytes(const QDRTObject& object)
    {
        std::string bytes(object.GetSize(), '\0');
        EXPECT_EQ(object.GetRTObjectBody()->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
        return bytes;
    }
};

/* ---- plain styles ---- */

TEST_F(StyleTest, EmptyStyleGetsADefaultBodyOnlyFromSetters)
{
    QDParagraphStyle style;
    // GetLeftMargin and IsNamed return the value itself, so a missing body can only show as a
    // throw, which Thrown turns into a code. GetTabs and GetHideIfFormula return a result code and
    // report the same error through it.
    EXPECT_EQ(Thrown([&] { style.GetLeftMargin(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { style.IsNamed(); }), QDERR_NO_BODY);
    QDTabs tabs;
    EXPECT_EQ(style.GetTabs(&tabs), QDERR_NO_BODY);
    QDFormula formula;
    EXPECT_EQ(style.GetHideIfFormula(&formula), QDERR_NO_BODY);
    // The four failed reads above must not have created a body as a side effect.
    EXPECT_TRUE(style.IsNull());

    // No units were set, so 2.0 goes in and comes back in the default units.
    ASSERT_EQ(style.SetLeftMargin(2.0), 0u);
    EXPECT_EQ(style.GetLeftMargin(), 2.0);
    EXPECT_EQ(DefinitionOf(style).GetPABID(), 0);
    EXPECT_NE(style.GetUnits(), QDUNITS_DEFAULT) << "the default units are resolved";
    EXPECT_EQ(style.IsNamed(), 0);

    QDParagraphStyle other;
    EXPECT_EQ(other.SetDefaults(), 0u);
    EXPECT_FALSE(other.IsNull());
}

TEST_F(StyleTest, CopiesShareNothingWithTheirSource)
{
    // The source carries a formula so that a hide-when record exists on both sides when the bodies
    // of the records are compared below.
    QDParagraphStyle source = Plain(2000, "Form = \"Memo\"");
    QDParagraphStyle copy(source);
    QDParagraphStyle assigned;
    assigned = source;
    for (QDParagraphStyle* target : {&copy, &assigned}) {
        // The pointers must differ at three levels, the style body, the definition and the
        // hide-when record, while the contents stay equal. Sharing any one of them would let a
        // change in one style leak into the other.
        EXPECT_NE(target->GetParagraphStyleBody(), source.GetParagraphStyleBody());
        EXPECT_NE(DefinitionOf(*target).GetRTObjectBody(), DefinitionOf(source).GetRTObjectBody());
        EXPECT_NE(HideOf(*target).GetRTObjectBody(), HideOf(source).GetRTObjectBody());
        EXPECT_TRUE(*target == source);
    }
    ASSERT_EQ(source.SetLeftMargin(3000), 0u);
    EXPECT_EQ(copy.GetLeftMargin(), 2000.0);
    EXPECT_EQ(assigned.GetLeftMargin(), 2000.0);
    EXPECT_FALSE(copy == source);

    // Assigning an empty style empties the target, while Copy from an empty style fails with
    // QDERR_NO_BODY. The target is already empty when Copy runs, so the second null check shows
    // that the failed Copy made no body.
    assigned = QDParagraphStyle();
    EXPECT_TRUE(assigned.IsNull()) << "assigned from an empty style";
    EXPECT_EQ(assigned.Copy(QDParagraphStyle()), QDERR_NO_BODY);
    EXPECT_TRUE(assigned.IsNull());

    QDParagraphStyle shared(source.GetParagraphStyleBody());
    EXPECT_EQ(shared.GetParagraphStyleBody(), source.GetParagraphStyleBody()) << "the body form shares";
}

TEST_F(StyleTest, EqualitySetsPABIdsAside)
{
    QDParagraphStyle a = Plain(1800), b = Plain(1800), hidden = Plain(1800, "1"), hiddenToo = Plain(1800, "1");
    // The id is set through the body, which also moves the id of the hide-when record if there is
    // one. So b differs from a only in its definition, and hiddenToo differs from hidden in both
    // records.
    ASSERT_EQ(b.GetParagraphStyleBody()->SetPABID(9), 0u);
    ASSERT_EQ(hiddenToo.GetParagraphStyleBody()->SetPABID(4), 0u);
    QDNamedStyle named(QDString("Body"), a);
    struct {
        const char* what;
        // The empty styles in the table are temporaries bound to these references. Brace
        // initialization of an aggregate extends their life to that of the table, so they are
        // still valid in the loop.
        const QDParagraphStyle& left;
        const QDParagraphStyle& right;
        bool equal;
    } cases[] = {
        {"definitions differing in their ids only", a, b, true},
        {"hide-when records differing in their ids only", hidden, hiddenToo, true},
        {"a hide-when record on one side", a, hidden, false},
        {"named and plain", named, a, false},
        {"plain and named", a, named, false},
        {"two empty styles", QDParagraphStyle(), QDParagraphStyle(), true},
        {"empty and full", QDParagraphStyle(), a, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
        EXPECT_EQ(c.left != c.right, !c.equal) << c.what;
    }
    // An empty QDPABHide stands for "no hide-when record": it matches a, which has none, but not
    // hidden, even though the definition passed with it would match.
    EXPECT_EQ(a.IsEqual(DefinitionOf(b), QDPABHide()), 1);
    EXPECT_EQ(hidden.IsEqual(DefinitionOf(hiddenToo), HideOf(hiddenToo)), 1);
    EXPECT_EQ(hidden.IsEqual(DefinitionOf(hiddenToo), QDPABHide()), 0);
    EXPECT_EQ(DefinitionOf(b).GetPABID(), 9) << "the comparison renumbers copies, not the style";
}

TEST_F(StyleTest, HideFormulaAndItsFlagGoTogether)
{
    QDParagraphStyle style = Plain(1440);
    // A non-zero id is set before the formula, so the 3 found in the new record below can only
    // have come from the definition.
    ASSERT_EQ(style.GetParagraphStyleBody()->SetPABID(3), 0u);
    QDFormula out;
    // A full plain style without a formula answers with a warning, which sets it apart from the
    // error given by a style that has no body.
    EXPECT_EQ(style.GetHideIfFormula(&out), QDWARN_NOT_FOUND);
    EXPECT_TRUE(out.IsNull());

    QDFormula hide = Formula("Status = \"Draft\"");
    ASSERT_EQ(style.SetHideIfFormula(hide), 0u);
    EXPECT_EQ(style.GetHideIfFormulaFlag(), 1);
    EXPECT_EQ(HideOf(style).GetPABID(), 3) << "the record takes the definition's id";
    ASSERT_EQ(style.GetHideIfFormula(&out), 0u);
    EXPECT_EQ(QDStringCompare(out.GetText(), hide.GetText(), 0), 0);

    // One call must renumber both records, here from 3 to 8, or the definition and its hide-when
    // record would no longer carry the same id.
    ASSERT_EQ(style.GetParagraphStyleBody()->SetPABID(8), 0u);
    EXPECT_EQ(DefinitionOf(style).GetPABID(), 8);
    EXPECT_EQ(HideOf(style).GetPABID(), 8);

    ASSERT_EQ(style.SetHideIfFormula(QDFormula()), 0u);
    EXPECT_EQ(style.GetHideIfFormulaFlag(), 0);
    EXPECT_TRUE(HideOf(style).IsNull());
    EXPECT_EQ(style.SetHideIfFormula(QDFormula()), 0u) << "also without a record";

    // The formula and a margin of 3000 twips are put back so that SetDefaults has something to
    // undo. It resets the units too, so the margin reads 1.0, but the id 8 survives.
    ASSERT_EQ(style.SetHideIfFormula(hide), 0u);
    ASSERT_EQ(style.SetLeftMargin(3000), 0u);
    ASSERT_EQ(style.SetDefaults(), 0u);
    EXPECT_EQ(style.GetHideIfFormulaFlag(), 0);
    EXPECT_TRUE(HideOf(style).IsNull());
    EXPECT_EQ(style.GetLeftMargin(), 1.0) << "default margin, back in the default units";
    EXPECT_EQ(DefinitionOf(style).GetPABID(), 8);
}

TEST_F(StyleTest, RecordConstructorsSetTheFlagFromTheFormula)
{
    QDPABDefinition source;
    ASSERT_EQ(source.SetLeftMargin(1.5), 0u);
    // The flag is set although no formula exists, so the record handed to both constructors makes
    // a false claim. The one without a formula must clear the flag, not trust it.
    source.SetHideIfFormulaFlag(1);
    ASSERT_EQ(source.SetPABID(6), 0u);
    CDPABDEFINITION record{};
    ASSERT_EQ(source.GetCDPABDefinition(&record), 0u);

    QDParagraphStyle without(record, QDUNITS_INCHES);
    EXPECT_EQ(without.GetHideIfFormulaFlag(), 0) << "no formula, no flag";
    EXPECT_EQ(without.GetLeftMargin(), 1.5);
    EXPECT_TRUE(HideOf(without).IsNull());

    // The id 6 in the record must reach the hide-when record that the constructor builds from the
    // formula.
    QDParagraphStyle with(record, Formula("1"), QDUNITS_INCHES);
    EXPECT_EQ(with.GetHideIfFormulaFlag(), 1);
    EXPECT_EQ(HideOf(with).GetPABID(), 6);
}

TEST_F(StyleTest, BodyRefusesToCopyItselfOrIntoRichText)
{
    QDParagraphStyle style = Plain(1440);
    QDParagraphStyleBody* body = style.GetParagraphStyleBody();
    EXPECT_EQ(body->Copy(body), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(body->Copy(nullptr), QDERR_INVALID_PARAMETER);
    {
        // While this object lives, errors are thrown instead of returned. The block ends that
        // mode, since the Copy call on the style over rich text further down expects a returned
        // code.
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { body->Copy(body); }), QDERR_INVALID_PARAMETER);
    }
    // A constructor has no result to return, so it throws even with the throw-all mode off.
    EXPECT_EQ(Thrown([] { QDParagraphStyleBody bad(nullptr, nullptr); }), QDERR_INVALID_PARAMETER);

    // A style over a definition that stands in rich text would copy into that rich text.
    QDRTContainer top(new QDRTContainerBody(0));
    QDPABDefinition def;
    // The flag starts at 1 so that the 0 seen below can only come from the body constructor, which
    // is given no hide-when record.
    def.SetHideIfFormulaFlag(1);
    QDRTObject child(def);
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&child), 0u);
    QDParagraphStyle over(new QDParagraphStyleBody(&def, nullptr));
    EXPECT_EQ(def.GetHideIfFormulaFlag(), 0) << "the caller's definition sees the flag";
    // The bytes are taken after the style is built, because building it clears the flag in def. An
    // earlier snapshot would differ even if both refused copies left def alone.
    std::string before = Bytes(def);
    EXPECT_EQ(over.Copy(Plain(3000)), QDERR_RICH_TEXT_OBJECT_ALREADY);
    EXPECT_EQ(Thrown([&] { over = Plain(3000); }), QDERR_RICH_TEXT_OBJECT_ALREADY);
    EXPECT_EQ(Bytes(def), before);
}

/* ---- named styles ---- */

TEST_F(StyleTest, NewNamedStyleHasItsNameAndDefaults)
{
    QDNamedStyle named(QDString("Heading"));
    EXPECT_STREQ(named.GetName().GetBuf(), "Heading");
    EXPECT_EQ(named.IsNamed(), 1);
    EXPECT_EQ(named.HasFontStyle(), 0);
    EXPECT_EQ(named.IsOnCycleList(), 0);
    EXPECT_EQ(named.GetLeftMargin(), 1.0);
    QDPABStyleName name;
    ASSERT_EQ(named.GetParagraphStyleBody()->GetPABStyleName(&name), 0u);
    EXPECT_EQ(name.GetPABID(), 0);
    QDFormula formula;
    EXPECT_EQ(named.GetHideIfFormula(&formula), 0u) << "a named style hands out an empty formula";
    EXPECT_TRUE(formula.IsNull());
    EXPECT_EQ(named.GetHideIfFormula(nullptr), QDERR_INVALID_PARAMETER) << "no place to put it: refused, never 0";
    EXPECT_EQ(named.IsEqual(DefinitionOf(named), QDPABHide()), 0) << "never equal to a bare definition";

    // Each of these constructors is refused for a single empty argument: the name, the style, the
    // style again beside a usable font, and last the font beside a usable style.
    EXPECT_EQ(Thrown([] { QDNamedStyle bad(QDString("")); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDNamedStyle bad(QDString("x"), QDParagraphStyle()); }), QDERR_INVALID_PARAMETER);
    QDFontStyle font(0x0A000001u, (const QDFontTable*)nullptr);
    EXPECT_EQ(Thrown([&] { QDNamedStyle bad(QDString("x"), QDParagraphStyle(), font); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([&] { QDNamedStyle bad(QDString("x"), named, QDFontStyle()); }), QDERR_INVALID_PARAMETER);
    // An empty named handle gets no body from SetDefaults, unlike a plain style. SetName creates
    // one, since it supplies the name that such a body needs.
    QDNamedStyle empty;
    EXPECT_EQ(Thrown([&] { empty.GetName(); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetDefaults(), QDERR_NO_BODY);
    EXPECT_EQ(empty.AssignToCycleList(), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { return empty.SetLeftMargin(1.0); }), QDERR_NO_BODY) << "no plain body in a named handle";
    ASSERT_EQ(empty.SetName(QDString("Late")), 0u);
    EXPECT_STREQ(empty.GetName().GetBuf(), "Late");
}

TEST_F(StyleTest, CopiesOfNamedStylesKeepTheName)
{
    QDFontStyle font(0x0C020001u, (const QDFontTable*)nullptr);
    QDNamedStyle source(QDString("Quote"), Plain(2000), font);
    ASSERT_EQ(source.AssignToCycleList(), 0u);

    // Copy construction through the plain type keeps the body named, with its name, font and cycle
    // list entry. That is why the result can be turned back into a QDNamedStyle.
    QDParagraphStyle copy(source);
    ASSERT_EQ(copy.IsNamed(), 1);
    QDNamedStyle asNamed(copy);
    EXPECT_STREQ(asNamed.GetName().GetBuf(), "Quote") << "never the placeholder";
    EXPECT_EQ(asNamed.HasFontStyle(), 1);
    // Membership is reported as 2, not 1, so code that compares the answer with 1 would miss it.
    EXPECT_EQ(asNamed.IsOnCycleList(), 2);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(asNamed.GetLeftMargin(), 2000.0);

    QDParagraphStyle plain = Plain(500);
    // Assignment to a style that already has a plain body takes over the formatting only: the
    // margin goes from 500 to 2000, and no name comes along.
    plain = source;
    EXPECT_EQ(plain.IsNamed(), 0) << "a plain style stays plain";
    EXPECT_EQ(plain.GetLeftMargin(), 2000.0);

    QDNamedStyle renamed(QDString("Other"), source);
    EXPECT_STREQ(renamed.GetName().GetBuf(), "Other");
    EXPECT_EQ(renamed.HasFontStyle(), 0) << "only the formatting of a named source";
    EXPECT_EQ(renamed.IsOnCycleList(), 0);
    EXPECT_EQ(renamed.GetLeftMargin(), 2000.0);

    // A plain style with a body cannot become a named one by construction or assignment, as there
    // is no name to give it. An empty plain style converts without error to an empty named handle.
    EXPECT_EQ(Thrown([&] { QDNamedStyle bad(Plain(1)); }), QDERR_CONVERSION);
    EXPECT_EQ(Thrown([&] { renamed = Plain(1); }), QDERR_CONVERSION);
    EXPECT_TRUE(QDNamedStyle(QDParagraphStyle()).IsNull());

    QDNamedStyle redefined, copied;
    // On an empty handle Redefine takes only the formatting and falls back to the placeholder name
    // "a", while Copy brings the name along. On a full handle Redefine keeps the name it finds, so
    // the last case below stays "Quote" while its margin goes from 2000 to 700.
    ASSERT_EQ(redefined.Redefine(source), 0u);
    EXPECT_STREQ(redefined.GetName().GetBuf(), "a");
    EXPECT_EQ(redefined.GetLeftMargin(), 2000.0);
    ASSERT_EQ(copied.Copy(source), 0u);
    EXPECT_STREQ(copied.GetName().GetBuf(), "Quote");
    EXPECT_EQ(QDNamedStyle().Copy(Plain(1)), QDERR_NO_BODY) << "an empty handle needs a named source";
    EXPECT_EQ(copied.Redefine(copied), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(copied.Redefine(Plain(700)), 0u);
    EXPECT_STREQ(copied.GetName().GetBuf(), "Quote");
    EXPECT_EQ(copied.GetLeftMargin(), 700.0);
}

TEST_F(StyleTest, NamedStylesMatchRecordsWithAnyId)
{
    QDNamedStyle style(QDString("Body"), Plain(1800));
    QDNamedStyle same(style);
    // The id 7 must reach the name record as well as the definition; style keeps its own id, and
    // the two must still compare equal.
    ASSERT_EQ(same.GetParagraphStyleBody()->SetPABID(7), 0u);
    QDPABStyleName name;
    ASSERT_EQ(same.GetParagraphStyleBody()->GetPABStyleName(&name), 0u);
    EXPECT_EQ(name.GetPABID(), 7);
    EXPECT_EQ(DefinitionOf(same).GetPABID(), 7);
    EXPECT_EQ(style.IsEqual(DefinitionOf(same), name), 1);
    EXPECT_TRUE(style == same);
    // This handle refers to the name record inside same, so renaming it renames that style too.
    // That is where the "Other" expected after SetDefaults comes from.
    ASSERT_EQ(name.SetName(QDString("Other")), 0u);
    EXPECT_EQ(style.IsEqual(DefinitionOf(same), name), 0);

    ASSERT_EQ(same.SetDefaults(), 0u);
    EXPECT_STREQ(same.GetName().GetBuf(), "Other") << "defaults keep the name";
    EXPECT_EQ(same.GetLeftMargin(), 1.0);
}

TEST_F(StyleTest, NamedStyleNeverTakesAHideFormula)
{
    // The margin of 2500 differs from the 1800 of the named style, so a refused copy that had
    // already moved some of the formatting would show.
    QDParagraphStyle hidden = Plain(2500, "Form = \"Memo\"");
    QDNamedStyle named(QDString("Body"), Plain(1800));
    std::string before = Bytes(DefinitionOf(named));
    QDParagraphStyle holder(named);  // a plain handle on a named body
    struct {
        const char* what;
        // Each attempt yields a result code, so one loop can judge them all. Assignment throws and
        // is wrapped in Thrown. It targets holder because assigning a plain style to a
        // QDNamedStyle already fails with QDERR_CONVERSION, before the formula could matter.
        std::function<QDRESULT()> attempt;
    } cases[] = {
        {"a hide formula set", [&] { return named.SetHideIfFormula(Formula("1")); }},
        {"through a plain handle", [&] { return holder.SetHideIfFormula(Formula("1")); }},
        {"redefined from a hidden style", [&] { return named.Redefine(hidden); }},
        {"copied from a hidden style", [&] { return named.Copy(hidden); }},
        {"assigned a hidden style", [&] { return Thrown([&] { holder = hidden; }); }},
    };
    // The cases run on the same two styles, so each must leave them untouched for the next. Both
    // are checked because holder has a body of its own, copied from named.
    for (const auto& c : cases) {
        EXPECT_EQ(c.attempt(), QDERR_INAPPROPRIATE_FUNCTION) << c.what;
        EXPECT_TRUE(HideOf(named).IsNull()) << c.what;
        EXPECT_EQ(Bytes(DefinitionOf(named)), before) << c.what << ": nothing changed";
        EXPECT_EQ(holder.GetLeftMargin(), 1800.0) << c.what;
    }
    EXPECT_EQ(Thrown([&] { QDNamedStyle made(QDString("Hidden"), hidden); }), QDERR_INAPPROPRIATE_FUNCTION);
    EXPECT_EQ(named.SetHideIfFormula(QDFormula()), 0u) << "an empty formula hides nothing";
    // The same hidden source copies without trouble into a plain style, so the refusals above come
    // from the target being named, not from the formula.
    QDParagraphStyle plain(hidden);
    EXPECT_EQ(plain.GetHideIfFormulaFlag(), 1) << "a plain style takes the formula";
}

}  // namespace
}  // namespace qdtest
