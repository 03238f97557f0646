/*
 * fontstyle_test.cpp: font styles: the attribute word and the font id's attribute byte, merges
 * under a mask, the setters and their refusals, faces of a table kept across notes, comparison,
 * and the record that carries a style being marked changed.
 */
#include <cstring>
#include <string>

#include "qdrtcont.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

// The id comes first and the name last here, with the family between them and no default for it.
CDFACE Face(int id, int family, const char* name)
{
    CDFACE face{};
    face.Face = (BYTE)id;
    face.Family = (BYTE)family;
    std::strncpy(face.Name, name, sizeof face.Name - 1);
    return face;
}

// Returning a std::string copies the characters at once, so no caller keeps a pointer into the
// QDString's buffer.
std::string Name(const QDFontStyle& style) { return style.GetFaceName().GetBuf(); }

using FontStyleTest = RichTextTest;

TEST_F(FontStyleTest, AttributeWordAndByteConvertBothWays)
{
    // The cast settles which overload is meant, and the null pointer means that no table is given.
    // The handle on the next line shares the body, so the raw pointer can be used while that
    // handle lives.
    QDFontStyleBody* style = new QDFontStyleBody(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
    QDFontStyle hold(style);
    struct Case {
        // The low four bits pass through unchanged and may be combined, while the high half of the
        // byte is a code for a single effect. In 0x010F the 0x0F stays and the effect 0x0100
        // becomes 0x90, which gives 0x9F.
        WORD word;
        BYTE byte;
        WORD back; /* the word the byte gives again */
    } cases[] = {
        {0x000F, 0x0F, 0x000F}, {0x0010, 0x10, 0x0010}, {0x0025, 0x25, 0x0025}, {0x0080, 0x80, 0x0080},
        {0x0085, 0x85, 0x0085}, {0x010F, 0x9F, 0x010F}, {0x0200, 0xA0, 0x0200},
        {0x0230, 0x20, 0x0020}, /* the first effect found wins, the others are dropped */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Without the cast, a result of 0x80 or more held in a signed char would compare as
        // negative: 0x9F would be -97 against 159.
        EXPECT_EQ((BYTE)style->ConvertAttributesToFontID(c.word), c.byte);
        EXPECT_EQ(style->ConvertFontIDToAttributes((char)c.byte), c.back);
    }
    // The argument type picks the overload: a WORD is checked as an attribute word, a char as the
    // byte of the font id. 0x0030 joins superscript and subscript and 0x0180 joins shadow and
    // emboss, while 0x020F is one effect with all four basic bits.
    EXPECT_FALSE(style->IsValidAttributes((WORD)0x0030));
    EXPECT_FALSE(style->IsValidAttributes((WORD)0x0180));
    EXPECT_TRUE(style->IsValidAttributes((WORD)0x020F));
    EXPECT_FALSE(style->IsValidAttributes((char)0x30));
    EXPECT_FALSE(style->IsValidAttributes((char)0xB0));
    EXPECT_TRUE(style->IsValidAttributes((char)0xA0));
}

/* The named bits of the attribute word land in the font id where the stored form keeps them, and a
 * font id made from its parts is the one the library reads apart again. */
TEST_F(FontStyleTest, NamedAttributesAndPartsMakeTheStoredFontId)
{
    // From the high byte down, a font id holds point size, colour, attributes and face. 0x0A00A201
    // is thus 10 points, colour 0, extrude (0xA0) with italic (0x02), and face 1.
    struct Case {
        WORD attributes;
        DWORD fontID;
    } cases[] = {
        {QDFONTATTRIB_BOLD, 0x0A000101u},
        {QDFONTATTRIB_BOLD | QDFONTATTRIB_ITALIC | QDFONTATTRIB_UNDERLINE | QDFONTATTRIB_STRIKEOUT, 0x0A000F01u},
        {QDFONTATTRIB_SUPERSCRIPT, 0x0A001001u},
        {QDFONTATTRIB_SUBSCRIPT | QDFONTATTRIB_BOLD, 0x0A002101u},
        {QDFONTATTRIB_SHADOW, 0x0A008001u},
        {QDFONTATTRIB_EMBOSS, 0x0A009001u},
        {QDFONTATTRIB_EXTRUDE | QDFONTATTRIB_ITALIC, 0x0A00A201u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        QDFontStyle style(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
        ASSERT_EQ(style.SetAttributes(c.attributes), 0u);
        EXPECT_EQ(style.GetFontID(), c.fontID);
        EXPECT_EQ(style.GetAttributes(), c.attributes);
    }
    EXPECT_EQ(QDMAKEFONTID(1, QDFONTATTRIB_BOLD, 0, 10), 0x0A000101u);
    // The parts are given in the reverse of the order in which the hexadecimal number shows them:
    // face, attributes, colour, size. These four make 0x0C030204.
    QDFontStyle made(QDMAKEFONTID(4, QDFONTATTRIB_ITALIC, 3, 12), static_cast<const QDFontTable*>(nullptr));
    EXPECT_EQ(made.GetFaceID(), 4);
    EXPECT_EQ(made.GetAttributes(), QDFONTATTRIB_ITALIC);
    EXPECT_EQ(made.GetColor(), 3);
    EXPECT_EQ(made.GetPointSize(), 12u);
}

TEST_F(FontStyleTest, SettersChangeOneByteAndRefuseWhatTheFontIdCannotHold)
{
    QDFontStyle style;
    ASSERT_EQ(style.SetDefaults(), 0u) << "a setter gives an empty handle the default style";
    EXPECT_EQ(style.GetFontID(), QDFONTID_DEFAULT);
    EXPECT_EQ(Name(style), std::string("Helv"));
    EXPECT_EQ(style.GetPitch(), 2);
    EXPECT_EQ(style.GetFamily(), 0x20);

    EXPECT_EQ(style.SetAttributes(0x0030), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(style.SetAttributes(0x0180), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(style.SetAttributes(0x010F), 0u);
    EXPECT_EQ((style.GetFontID() >> 8) & 0xFF, 0x9Fu);
    EXPECT_EQ(style.GetAttributes(), 0x010F);
    // Too large a colour is cut and not refused: 0x1203 succeeds and leaves 0x03, unlike the
    // attribute words above, which fail when they join two effects.
    ASSERT_EQ(style.SetColor(0x1203), 0u);
    EXPECT_EQ(style.GetColor(), 0x03) << "the colour is one byte";
    ASSERT_EQ(style.SetPointSize(28), 0u);
    EXPECT_EQ(style.GetFontID(), 0x1C039F01u);
    // The offset is 0 while the effect is emboss. Once the attributes are replaced by shadow
    // alone, it depends on the point size: 3 at 28 points, 1 at 10.
    EXPECT_EQ(style.GetShadowOffset(), 0u);
    ASSERT_EQ(style.SetAttributes(0x0080), 0u);
    EXPECT_EQ(style.GetShadowOffset(), 3u);
    ASSERT_EQ(style.SetPointSize(10), 0u);
    EXPECT_EQ(style.GetShadowOffset(), 1u);

    EXPECT_EQ(style.SetFaceID(5), QDERR_INVALID_PARAMETER);
    // An accepted id need not name a face. 2 is stored without complaint, but reading the name or
    // pitch then throws, whereas 4 is known as Courier. The id 5 is refused because no face entry
    // comes with it.
    ASSERT_EQ(style.SetFaceID(2), 0u);
    EXPECT_EQ(Thrown([&] { style.GetFaceName(); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([&] { style.GetPitch(); }), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(style.SetFaceID(4), 0u);
    EXPECT_EQ(Name(style), std::string("Courier"));
    EXPECT_EQ(style.GetPitch(), 1);

    EXPECT_EQ(style.SetCDFace(Face(3, 0x22, "Low")), QDERR_INVALID_PARAMETER);
    // 0x2E is 0x22 with the bits 0x04 and 0x08 added, and these two make the face both TrueType
    // and monospaced. The entry comes along with the id, so 9 is accepted here without any table.
    ASSERT_EQ(style.SetCDFace(Face(9, 0x2E, "Verdana")), 0u);
    EXPECT_EQ(style.GetFaceID(), 9);
    EXPECT_EQ(Name(style), std::string("Verdana"));
    EXPECT_TRUE(style.IsTrueType());
    EXPECT_TRUE(style.IsMonospaced());
    // A font id brings no face of a table: refused under the face mask, kept under another.
    DWORD before = style.GetFontID();
    EXPECT_EQ(style.SetFontID(0x0C000007u, QDFONTSTYLEMASK_FACE), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(style.GetFontID(), before);
    ASSERT_EQ(style.SetFontID(0x0C000007u, QDFONTSTYLEMASK_POINT_SIZE), 0u);
    EXPECT_EQ(style.GetPointSize(), 12u);
    EXPECT_EQ(Name(style), std::string("Verdana"));

    QDFontTable table;
    // The order of the checks shows in the codes: a null argument is reported before the missing
    // support, and an empty handle before either matters.
    EXPECT_EQ(style.GetFontTable(&table), QDERR_NOT_IMPLEMENTED);
    EXPECT_EQ(style.GetFontTable(nullptr), QDERR_INVALID_PARAMETER);
    QDFontStyle empty;
    EXPECT_EQ(Thrown([&] { empty.GetAttributes(); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.GetFontTable(&table), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([] { QDFontStyleBody(); }), QDERR_INAPPROPRIATE_FUNCTION);
}

TEST_F(FontStyleTest, AMergeTakesWhatTheMaskChooses)
{
    QDFontTable table;
    ASSERT_EQ(table.Append(Face(7, 0x22, "Verdana")), 0u);
    const QDFontStyle source(0x18040507u, &table); /* Verdana, attributes 0x05, colour 4, 24 pt */
    struct Case {
        const char* name;
        // The mask is not laid out like a font id. Its low bits are those of the attribute word,
        // so 0x0001 takes bold from the source and leaves the face byte alone, turning 0x0A000001
        // into 0x0A000101.
        DWORD mask;
        DWORD fontID;
        const char* face;
    } cases[] = {
        {"attributes only", QDFONTSTYLEMASK_ATTRIBUTES, 0x0A000501u, "Helv"},
        {"one attribute bit", 0x0001, 0x0A000101u, "Helv"},
        {"colour", QDFONTSTYLEMASK_COLOR, 0x0A040001u, "Helv"},
        {"size", QDFONTSTYLEMASK_POINT_SIZE, 0x18000001u, "Helv"},
        {"face with its entry", QDFONTSTYLEMASK_FACE, 0x0A000007u, "Verdana"},
        {"everything", QDFONTSTYLEMASK_ALL, 0x18040507u, "Verdana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new default style without a table, so Verdana can be read
        // afterwards only if the merge brought the face entry along with id 7.
        QDFontStyle style(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
        ASSERT_EQ(style.SetFontStyle(source, c.mask), 0u);
        EXPECT_EQ(style.GetFontID(), c.fontID);
        EXPECT_EQ(Name(style), std::string(c.face));
    }
    // A merge that would join two exclusive effects is refused.
    QDFontStyle shadow;
    ASSERT_EQ(shadow.SetAttributes(0x0080), 0u);
    QDFontStyle super;
    ASSERT_EQ(super.SetAttributes(0x0010), 0u);
    // The mask covers only the superscript bit, so the shadow already set would stay and the
    // result would be 0x0090, two effects at once.
    EXPECT_EQ(shadow.SetFontStyle(super, 0x0010), QDERR_INVALID_PARAMETER);
    DWORD out = 0;
    EXPECT_EQ(shadow.GetFontStyleBody()->ComputeNewFontID(0, 0, 0, nullptr), QDERR_INVALID_PARAMETER);
    // A mask of 0 takes nothing from the second id, so the first one comes out unchanged, even
    // though size and face differ.
    ASSERT_EQ(shadow.GetFontStyleBody()->ComputeNewFontID(0x0A000001u, 0x0C0000FFu, 0, &out), 0u);
    EXPECT_EQ(out, 0x0A000001u);
}

TEST_F(FontStyleTest, StylesCompareByTheirFacesNotTheirIds)
{
    QDFontTable mine, theirs;
    ASSERT_EQ(mine.Append(Face(6, 0x22, "Verdana")), 0u);
    ASSERT_EQ(theirs.Append(Face(9, 0x22, "Verdana")), 0u);
    ASSERT_EQ(theirs.Append(Face(10, 0x22, "Helv")), 0u);
    // Both ids mean 12 points, bold, colour 0. Only the face bytes differ, 6 and 9, and each is
    // looked up in its own table, where both lead to Verdana.
    QDFontStyle a(0x0C000106u, &mine), b(0x0C000109u, &theirs);
    EXPECT_TRUE(a == b) << "one face under the ids of two notes";
    ASSERT_EQ(b.SetColor(2), 0u);
    EXPECT_TRUE(a != b);
    QDFontStyle builtin(0x0C000001u, static_cast<const QDFontTable*>(nullptr));
    // Face 0x0A is the table entry 10, while the style above uses the built-in face 1. Size,
    // attributes and colour are equal, so only the origin of the face tells the two apart.
    QDFontStyle tableHelv(0x0C00000Au, &theirs);
    EXPECT_FALSE(builtin == tableHelv) << "the built-in face is not a table face of the same name";
    EXPECT_TRUE(QDFontStyle() == QDFontStyle());
    EXPECT_FALSE(QDFontStyle() == builtin);

    // Copies have bodies of their own; a handle made from a body shares it.
    QDFontStyle copy = a;
    ASSERT_EQ(copy.SetPointSize(30), 0u);
    EXPECT_EQ(a.GetPointSize(), 12u);
    QDFontStyle shared(a.GetFontStyleBody());
    ASSERT_EQ(shared.SetPointSize(30), 0u);
    EXPECT_EQ(a.GetPointSize(), 30u);
    // Assignment copies the values into the target's own body.
    QDFontStyleBody* own = copy.GetFontStyleBody();
    // Keeping the body matters to whoever shares it: the pointer taken above stays the handle's
    // body, and other handles on it would see the new values.
    copy = b;
    EXPECT_EQ(copy.GetFontStyleBody(), own);
    EXPECT_TRUE(copy == b);
    copy = QDFontStyle(0x0E000004u, static_cast<const QDFontTable*>(nullptr));
    EXPECT_EQ(copy.GetFontStyleBody(), own) << "a passing style too is copied into the own body";
    EXPECT_EQ(copy.GetFontID(), 0x0E000004u);
    // A passing style hands its body to an empty handle, unless something else holds it.
    QDFontStyle taken;
    taken = QDFontStyle(0x0E000004u, static_cast<const QDFontTable*>(nullptr));
    EXPECT_EQ(taken.GetFontID(), 0x0E000004u);
    QDFontStyle fresh;
    // The passing style shares its body with a, so taking it over would tie fresh to a, and a
    // later setter on one would change both. The values go into a separate body instead.
    fresh = QDFontStyle(a.GetFontStyleBody());
    EXPECT_NE(fresh.GetFontStyleBody(), a.GetFontStyleBody());
    QDFontStyle moved(std::move(fresh));
    EXPECT_TRUE(fresh.IsNull());
    EXPECT_TRUE(moved == a);
}

TEST_F(FontStyleTest, BindingReadsTheColourRecordAndMarksTheCarrier)
{
    // The colour record is 8 bytes long: two 16-bit words, the second holding that length, and the
    // 32-bit font id. It begins 2 bytes into the value, which puts the text record at offset 10.
    NOTEID id = SavedComposite({{"Body", Records().Raw(Le16(0xFFC3) + Le16(8) + Le32(0x0A02B001u)).Text("t").bytes}});
    QDNote note = Opened(id);
    QDRichTextBody* field = Field(note, "Body");
    BLOCKID value = field->GetValueBlockID();
    QDRTObject colour(new QDRTObjectBody(SIG_CDCOLOR, value.pool, value.offset + 2, 8));
    QDRTObject text(new QDRTObjectBody(SIG_CDTEXT, value.pool, value.offset + 10, 9));

    // The third argument is the carrier to be marked, the fourth the record from which the font id
    // is read. That id is kept as stored: its attribute byte 0xB0 is one that IsValidAttributes
    // refuses.
    QDFontStyle style(new QDFontStyleBody(QDFONTID_DEFAULT, nullptr, text.GetRTObjectBody(), colour.GetRTObjectBody()));
    EXPECT_EQ(style.GetFontID(), 0x0A02B001u) << "the colour record's font id replaces the given one";
    EXPECT_TRUE(text.IsDirty()) << "taking the carrier marks it";
    // The mark is cleared before each step, so that the next check speaks for that one call alone.
    ASSERT_EQ(text.SetDirty(0), 0u);
    ASSERT_EQ(style.SetColor(5), 0u);
    EXPECT_TRUE(text.IsDirty()) << "every change reaches the record that holds the style";
    ASSERT_EQ(text.SetDirty(0), 0u);
    QDFontStyle other(0x0C000001u, static_cast<const QDFontTable*>(nullptr));
    ASSERT_EQ(style.Copy(other), 0u);
    EXPECT_FALSE(text.IsDirty()) << "a copy of values is not a change of the carrier";

    QDFontStyleBody* body = style.GetFontStyleBody();
    // The third argument of Assign is the colour record, not the carrier as in the constructor
    // above, so the same text record is refused here.
    EXPECT_EQ(body->Assign(QDFONTID_DEFAULT, nullptr, text.GetRTObjectBody()), QDERR_DIFFERENT_RICH_TEXT_TYPE)
        << "a text record is no colour record";
    // A face id the table lacks is kept with the fallback entry; one without a table and without
    // an entry falls back to the built-in face.
    QDFontTable table;
    ASSERT_EQ(table.Append(Face(6, 0x22, "Verdana")), 0u);
    // Face 0x14 is 20 and the table holds only 6, so the assignment succeeds with a fallback
    // entry. The next Assign relies on this one, since the entry left here is what lets 0x15 stand
    // without a table.
    ASSERT_EQ(style.Assign(0x0A000014u, &table), 0u);
    EXPECT_EQ(Name(style), std::string("MS_SERIF"));
    EXPECT_EQ(style.GetFamily(), 0);
    ASSERT_EQ(style.Assign(0x0A000015u, static_cast<const QDFontTable*>(nullptr)), 0u);
    EXPECT_EQ(style.GetFaceID(), 0x15) << "a style that kept a face entry keeps it";
    // Assigning an empty style drops the body, whereas assigning a filled one copies values into
    // it.
    style = QDFontStyle();
    EXPECT_TRUE(style.IsNull());
}

}  // namespace
}  // namespace qdtest
