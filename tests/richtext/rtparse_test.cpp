/*
 * Tests of the rich-text record reader and writer: record streams saved in a note are parsed into
 * the object tree and written back byte for byte, damaged records are refused before they are
 * read, and the session's parse error handler decides whether a damaged item still parses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qdrtcont.h"
#include "qdrtparse.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

/* Records of kinds that the writers in the tests do not have a helper for. */
std::string Word(unsigned sig, const std::string& body) { return Le16(sig) + Le16(4 + (unsigned)body.size()) + body; }
// Builds a record with a two-byte header: the signature, then one length byte that counts the
// header too. Byte(0x83, Le16(1)) gives length 4. The body may be 253 bytes at most, since 255 is
// the largest value the length byte holds. An odd total gets no filler byte here.
std::string Byte(unsigned sig, const std::string& body)
{
    // The braces select the initializer-list constructor, giving a string of exactly these two
    // characters. Parentheses would read the values as a count and a fill character.
    return std::string{char(sig), char(2 + body.size())} + body;
}
// Here the header is six bytes, a two-byte signature and a four-byte length, so a 300-byte body is
// stored with length 306, more than a byte header can express.
std::string Long(unsigned sig, const std::string& body) { return Le16(sig) + Le32(6 + (unsigned)body.size()) + body; }
std::string Colour(unsigned font) { return Le16(0xFFC3) + Le16(8) + Le32(font); }
/* A style-name record: flags, PAB id, name, the font id with flag 0x1, the user name with 0x4;
 * `cut` bytes fewer in its length byte than it has (or the given length) make it damaged. */
std::string StyleName(unsigned flags, unsigned pab, const std::string& name, const std::string& user,
                      unsigned cut = 0)
{
    // The fixed part is 4 + 2 + 36 = 42 bytes. The name must not exceed 36 characters: the
    // subtraction is unsigned and would wrap to a huge padding count.
    std::string body = Le32(flags) + Le16(pab) + name + std::string(36 - name.size(), '\0');
    if (flags & 1)
        body += Le32(0x0C020001);
    // The stored length of the user name includes its terminating zero, so "owner" is written as 6
    // followed by six bytes.
    if (flags & 4)
        body += Le16((unsigned)user.size() + 1) + user + '\0';
    // With the two header bytes, "Plain" without a font comes to 44, "Heading" with one to 48, and
    // "Shared" with a font and the user "owner" to 56.
    unsigned length = 2 + (unsigned)body.size();
    // A cut above 40 is the total record length wanted, not a number of bytes to drop. For 46 the
    // body is resized to 44 bytes: the 42 fixed ones and just two of the font's four. A small cut
    // is subtracted instead, so "Mine" with user "user" goes from 51 to 49. In both branches the
    // body shrinks along with the length, so the record still frames correctly and the damage lies
    // inside it.
    if (cut > 40)
        length = cut, body.resize(cut - 2);
    else
        length -= cut, body.resize(body.size() - cut);
    return std::string{char(0xA6), char(length)} + body;
}
std::string Field(unsigned flags, unsigned type) { return Word(0xFF8A, Le16(flags) + Le16(type) + std::string(20, 'f')); }

/* A corpus of every record kind the parser knows, and some it does not. */
Records Corpus()
{
    // The order of the records matters as much as their kinds. A colour record is placed once
    // before its text, once before a paragraph and once at the very end, and an extended-field
    // record once before a field with flag 4 and once before one without. Inserting a record
    // between such neighbours changes what is being tested.
    Records r;
    r.Raw(Word(0xFF82, std::string(66, '\x01')))         // paragraph definition
        .Raw(Byte(0x83, Le16(1)))                          // its reference
        .Raw(Byte(0xBC, Le16(1)))                          // formula reference
        .Raw(Word(0xFFBB, "@False"))                       // hide-when
        .Raw(Long(0xA6, std::string(40, 's')))             // style name, long header
        .Raw(Word(0xFF82, Le16(2) + std::string(64, '\x00')))  // a definition read as one
        .Raw(Word(0xFF82, Le16(3) + std::string(10, 'd')))   // too short for one: raw
        .Raw(StyleName(0, 2, "Plain", ""))                  // style names: without a font,
        .Raw(StyleName(1, 2, "Heading", ""))                // with one,
        .Raw(StyleName(5, 2, "Shared", "owner"))            // with a font and a user name,
        .Raw(StyleName(4, 2, "Mine", "user", 2))            // a user name past its record: raw
        .Raw(StyleName(1, 2, "Cut", "", 46))                // a font cut short: raw
        .Paragraph()
        .Text("plain")
        .Raw(Colour(0x0A02B001))
        .Text("coloured", 0x0A020001)
        .Raw(Colour(0x0A03B001))                           // colour before no text: raw
        .Paragraph()
        .Text("odd")                                       // odd length, filler byte
        .Raw(Word(0xFFCB, std::string("anchor\0", 7)))     // anchor location
        .Link(0)
        .Raw(Word(0xFF92, "export"))
        .Icon("file.txt")
        .Text("in icon")
        .HotspotEnd()
        .Hotspot(11, "doclink")
        .HotspotEnd()
        .Raw(Word(0xFFAD, Le16(3) + Le32(0) + Le16(0)))   // button begin
        .Raw(Word(0xFFAB, std::string(20, 'b')))
        .Raw(Byte(0xAE, ""))
        .Raw(Byte(0xA3, std::string(30, 't')))             // table, cells, end
        .Raw(Byte(0xA4, std::string(24, 'c')))
        .Text("cell")
        .Raw(Byte(0xA5, std::string(6, 'e')))
        .Raw(Word(0xFFB0, std::string(10, 'x')))           // extended field, then its field
        .Raw(Field(0x0004, 0x0501))
        .Raw(Word(0xFFB0, std::string(10, 'y')))           // extended field with no field
        .Raw(Field(0, 0x0001))
        .Raw(Byte(0x99, std::string(20, 'g')))             // graphic, bitmap
        .Raw(Byte(0x95, std::string(26, 'h') + Le16(1) + Le16(0) + Le16(0)))  // one segment
        .Raw(Long(0x96, std::string(300, 'S')))
        .OLEBegin("ole")
        .Raw(Byte(0x99, std::string(20, 'G')))
        .Text("ole text")
        .OLEEnd()
        .OLEEnd()                                          // a stray end
        .Raw(Word(0xFF99, "unknown kind"))
        .Raw(Byte(0x42, "?"))
        .Raw(Long(0x77, ""))
        .Raw(Colour(0x0A04B001));                          // colour at the very end
    return r;
}

// Returning 0 accepts the damage: the parse then ends with success and keeps what it has built.
QDRESULT AcceptAll(const QDRTPARSERERRORDATA&) { return 0; }
// Swaps QDERR_CORRUPT for a status of its own, so a test can tell whether the caller received the
// handler's result or the parser's. Other errors are handed back unchanged, which also refuses
// them.
QDRESULT Refuse(const QDRTPARSERERRORDATA& data) { return data.Error == QDERR_CORRUPT ? 0xC0000100u : data.Error; }

// What the last handler call was given. The handler is a plain function with no context argument,
// so it reports through this one shared object; a test that checks the values must assign a fresh
// Seen() first, or it counts calls from an earlier test or case.
struct Seen {
    int calls = 0;
    DWORD offset = 0;
    WORD signature = 0;
    DWORD length = 0;
    QDRESULT error = 0;
    bool hadText = false;
} seen;

// Accepts like AcceptAll, but first copies the error data into `seen` for the test to compare
// after the parse.
QDRESULT Record(const QDRTPARSERERRORDATA& data)
{
    ++seen.calls;
    seen.offset = data.Offset;
    seen.signature = data.Signature;
    seen.length = data.Length;
    seen.error = data.Error;
    seen.hadText = data.RichText && data.RichText->GetRichTextBody();
    return 0;
}

// Carries a stream through a full cycle: Store saves and locks the values, Parse builds the tree
// in `top` from the locked bytes, and WriteBack serialises that tree into memory blocks. Store has
// to come before Parse, and Parse or a hand-built `top` before WriteBack.
class RTParseTest : public RichTextTest {
protected:
    // Each entry of `locked` stands for one PcMemLock call and is undone by one unlock. The
    // unlocking comes before the note is closed, while the pools of its values still belong to an
    // open note. `open` stays 0 in tests that do not call Store.
    void TearDown() override
    {
        for (auto& v : locked)
            PcMemUnlock(v.ID.pool);
        if (open)
            PcNoteClose(open);
    }

    /* Saves the values as items "Body" of one note and opens it; the values stay locked. */
    void Store(const std::vector<std::string>& values)
    {
        std::vector<std::pair<std::string, std::string>> items;
        for (const auto& v : values)
            items.push_back({"Body", v});
        NOTEID id = SavedComposite(items);
        // A failing ASSERT returns from this helper alone, not from the test that called it. It
        // also requires the helper to return void.
        ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &open));
        BLOCKID item{}, value{};
        DWORD length = 0;
        STATUS status = PcItemInfo(open, "Body", 4, &item, nullptr, &value, &length);
        while (status == NOERROR) {
            // The block identifier gives a pool and an offset; locking the pool yields its base
            // address, to which the offset is added. The pointer is good only while the lock is
            // held, which is why nothing is unlocked until TearDown.
            const char* base = static_cast<const char*>(PcMemLock(value.pool));
            locked.push_back({value, base + value.offset, length});
            // The item just found is both the starting point of the search and the variable that
            // receives the next one, so the loop walks on through equally named items until a
            // status other than NOERROR ends it.
            status = PcItemInfoNext(open, item, "Body", 4, &item, nullptr, &value, &length);
        }
        // Catches a lookup that stopped early, which would otherwise let a test pass on part of
        // its data.
        ASSERT_EQ(locked.size(), values.size());
    }

    /* Parses the stored values into a fresh tree of the fixture's rich text. */
    QDRESULT Parse(QDRichTextBody* body = nullptr)
    {
        if (!body)
            body = item.GetRichTextBody();
        // A new container for each call, so that children from an earlier parse cannot mix with
        // the new ones.
        top = QDRTContainer(new QDRTContainerBody(0));
        EXPECT_EQ(top.SetTopContainer(body), 0u);
        // Kept in the fixture rather than as a local, because tests ask Refused() after the parse
        // has returned.
        parser = std::make_unique<QDRTInputParser>(body);
        parser->SetTopContainer(top);
        return parser->Parse(locked.data(), (DWORD)locked.size(), QDFontTable(), nullptr);
    }

    /* Writes the tree back; every block's records behind its type word, one string per block. */
    std::vector<std::string> WriteBack(QDRichTextBody* body = nullptr)
    {
        if (!body)
            body = item.GetRichTextBody();
        QDRTOutputStream out(body);
        out.SetTopContainer(top);
        EXPECT_EQ(out.UpdateCDRECORDS(), 0u);
        std::vector<std::string> blocks;
        // Each block is read in full from offset 0, checked for its size limit and its leading
        // type word, and returned without that word. The strings can therefore be compared
        // directly with the records that were stored.
        for (DWORD i = 0; i < body->GetMemoryBlockCount(); ++i) {
            DWORD used = 0;
            const QDMemoryBlock* block = body->GetMemoryBlock(i, &used);
            std::string bytes(used, '\0');
            EXPECT_EQ(block->Read(used, bytes.data(), 0), 0u);
            EXPECT_EQ(bytes.substr(0, 2), Le16(TYPE_COMPOSITE));
            EXPECT_LE(used, QDRICHTEXT_BLOCK_SIZE);
            blocks.push_back(bytes.substr(2));
        }
        return blocks;
    }

    // Drops the block boundaries, for tests that care about the bytes and not about where the
    // writer began a new block.
    static std::string Joined(const std::vector<std::string>& blocks)
    {
        std::string all;
        for (const auto& b : blocks)
            all += b;
        return all;
    }


    QDRichText item{new QDRichTextBody()};
    NOTEHANDLE open = 0;
    // Filled by Store or by the handler fixture's NoteBody. Parse hands the whole array to the
    // parser, one entry per stored value, in the order found.
    std::vector<QDRTValueBlock> locked;
    QDRTContainer top;
    std::unique_ptr<QDRTInputParser> parser;
};

/* ---- round trips ---- */

TEST_F(RTParseTest, EveryRecordKindIsWrittenBackByteForByte)
{
    Records corpus = Corpus();
    Store({corpus.bytes});
    ASSERT_EQ(Parse(), 0u);
    // Damage inside a record whose framing is sound, such as the cut style names, does not count
    // as a refusal: those records are kept raw and the parse succeeds.
    EXPECT_EQ(parser->Refused(), 0);
    std::vector<std::string> blocks = WriteBack();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], corpus.bytes);
    // A second pass over the unchanged tree writes the same records again from the start.
    EXPECT_EQ(Joined(WriteBack()), corpus.bytes);
    // Parsing and writing must not mark the tree as changed.
    EXPECT_EQ(top.IsDirty(), 0);
}

TEST_F(RTParseTest, RecordsAcrossTheBlockBoundaryRoundTrip)
{
    // Enough records for three blocks, stored as two values split at a record boundary.
    Records all;
    std::vector<std::string> records;
    for (int i = 0; all.bytes.size() < 2 * QDRICHTEXT_BLOCK_SIZE + 5000; ++i) {
        Records one;
        // Cycles through a plain text, a colour record with its text, and a long record. The
        // lengths are often odd, for example 6 + 2001 = 2007 for the long one, so filler bytes
        // also turn up near block boundaries.
        if (i % 3 == 0)
            one.Text(std::string(1000 + i, char('a' + i % 26)));
        else if (i % 3 == 1)
            one.Raw(Colour(0x0A02B001)).Text(std::string(777, 'c'), 0x0A020001);
        else
            one.Raw(Long(0x77, std::string(2001, 'S')));
        all.Raw(one.bytes);
        // A colour record and its text are stored as one string, so the split into two values
        // below cannot separate them.
        records.push_back(one.bytes);
    }
    std::string first, second;
    // The limit leaves two bytes for the type word. Once one record has gone to `second`, all
    // later ones must follow it, even a shorter one that would still fit into `first`; without the
    // second.empty() test the order of the records would change and the comparison with `all`
    // would fail.
    for (const auto& r : records)
        (first.size() + r.size() <= QDRICHTEXT_BLOCK_SIZE - 2 && second.empty() ? first : second) += r;
    Store({first, second});
    ASSERT_EQ(Parse(), 0u);
    std::vector<std::string> blocks = WriteBack();
    // The records exceed two full blocks by at least 5000 bytes, and no block may be larger than
    // the limit, so two blocks cannot hold them.
    EXPECT_GE(blocks.size(), 3u);
    EXPECT_EQ(Joined(blocks), all.bytes);
    // No record is split between two blocks: each block parses on its own.
    for (const auto& b : blocks) {
        for (DWORD at = 0; at < b.size();) {
            WORD sig = 0;
            DWORD len = 0;
            std::string value = Le16(TYPE_COMPOSITE) + b;
            // The offset passed is `at` + 2 because `b` lacks the type word that `value` has
            // again. The check must be an ASSERT: after a refusal `len` may still be 0, and the
            // loop would then stay on the same record for ever.
            ASSERT_EQ(QDRTInputParser::CheckCDRecord(value.data(), (DWORD)value.size(), at + 2, &sig, &len), 0u);
            // An odd record is followed by one filler byte that its length does not count: a
            // length of 2007 moves the offset by 2008.
            at += len + (len & 1);
        }
    }
}

TEST_F(RTParseTest, ColourRecordGoesToTheTextBehindItOnlyInTheSameOrNextBlock)
{
    // The colour record ends the first value; its text starts the second.
    Records a, b;
    a.Text("one").Raw(Colour(0x0A02B001));
    b.Text("two", 0x0A020001);
    Store({a.bytes, b.bytes});
    ASSERT_EQ(Parse(), 0u);
    // Three records give two children, since the colour record is not a child of the container.
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_STYLIZED_TEXT}));
    QDRTObject second;
    top.GetRTBaseContainerBody()->GetLastChild(&second);
    // The colour record hangs below the text it belongs to, although the two came from different
    // values.
    EXPECT_EQ(ChildTypes(second), (std::vector<int>{QDRTTYPE_COLOR_RECORD}));
    EXPECT_EQ(Joined(WriteBack()), a.bytes + b.bytes);
}

/* ---- what the records become ---- */

struct ShapeCase {
    // Becomes part of the generated test name, so it must be unique within the suite and made of
    // letters and digits.
    const char* name;
    Records records;
    // The direct children of the top container in order. Whatever is nested deeper, such as the
    // text within a table cell, is not listed.
    std::vector<int> types;
};

class RTParseShape : public RTParseTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(RTParseShape, RecordsBecomeTheseChildren)
{
    Store({GetParam().records.bytes});
    ASSERT_EQ(Parse(), 0u);
    EXPECT_EQ(ChildTypes(top), GetParam().types);
    // Records kept raw have to survive as exactly as those that became objects.
    EXPECT_EQ(Joined(WriteBack()), GetParam().records.bytes);
}

// Several cases differ in one detail to pin down a rule. A colour record with font 0x0A02B001
// before a text with 0x0A020001 yields a single text child; give the colour record 0x0A020001 as
// well and it stays a raw record of its own. The four table records collapse into one child.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RTParseShape,
    testing::Values(
        ShapeCase{"Empty", Records(), {}},
        ShapeCase{"ParagraphRecords",
                  Records().Paragraph().Raw(Byte(0x83, Le16(2))).Raw(Byte(0xBC, Le16(2))).Raw(Word(0xFFBB, "1")),
                  {QDRTTYPE_NEW_PARAGRAPH, QDRTTYPE_PAB_REFERENCE, QDRTTYPE_PAB_FORMULA_REFERENCE, QDRTTYPE_PAB_HIDE}},
        ShapeCase{"ColourTakenByText", Records().Raw(Colour(0x0A02B001)).Text("x", 0x0A020001), {QDRTTYPE_STYLIZED_TEXT}},
        ShapeCase{"ColourBeforeOtherRecordIsRaw", Records().Raw(Colour(0x0A02B001)).Paragraph(),
                  {QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_NEW_PARAGRAPH}},
        ShapeCase{"ColourWithoutTextEffectIsRaw", Records().Raw(Colour(0x0A020001)).Text("x", 0x0A020001),
                  {QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_STYLIZED_TEXT}},
        ShapeCase{"ColourAtTheEndIsRaw", Records().Text("x").Raw(Colour(0x0A02B001)),
                  {QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_COMPOSITE_DATA}},
        ShapeCase{"Anchor", Records().Raw(Word(0xFFCB, std::string("a\0", 2))), {QDRTTYPE_ANCHOR_LOCATION}},
        ShapeCase{"FieldWithExtension", Records().Raw(Word(0xFFB0, "ext")).Raw(Field(4, 0x0501)),
                  {QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA}},
        ShapeCase{"ExtensionWithoutField", Records().Raw(Word(0xFFB0, "ext")).Text("x"),
                  {QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_STYLIZED_TEXT}},
        ShapeCase{"StrayOLEEndIsKept", Records().Text("x").OLEEnd(), {QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_COMPOSITE_DATA}},
        ShapeCase{"TableRecordsMakeATable",
                  Records()
                      .Raw(Byte(0xA3, std::string(12, 't')))
                      .Raw(Byte(0xA4, std::string(16, '\0')))
                      .Text("cell")
                      .Raw(Byte(0xA5, std::string(4, 'e'))),
                  {QDRTTYPE_TABLE}},
        ShapeCase{"DefinitionAndStyleNames",
                  Records()
                      .Raw(Word(0xFF82, Le16(2) + std::string(64, '\x00')))
                      .Raw(StyleName(0, 2, "Plain", ""))
                      .Raw(StyleName(5, 2, "Shared", "owner")),
                  {QDRTTYPE_PAB_DEFINITION, QDRTTYPE_PAB_STYLE_NAME, QDRTTYPE_PAB_STYLE_NAME}},
        ShapeCase{"DamagedParagraphFormattingStaysRaw",
                  Records()
                      .Raw(Word(0xFF82, Le16(3) + std::string(10, 'd')))
                      .Raw(Long(0xA6, std::string(40, 's')))
                      .Raw(StyleName(4, 2, "Mine", "user", 2))
                      .Raw(StyleName(1, 2, "Cut", "", 46)),
                  {QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA}},
        ShapeCase{"UnknownKinds", Records().Raw(Word(0xFF99, "u")).Raw(Byte(0x42, "")).Raw(Long(0x11, "long")),
                  {QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

/* ---- damaged records ---- */

struct DamageCase {
    const char* name;
    std::string value; /* behind the type word */
};

class RTParseDamage : public RTParseTest, public testing::WithParamInterface<DamageCase> {};

// Calls the static check directly, without a note or a parser, stepping from record to record
// until one is refused or the value ends. Reaching the end with status 0 fails the test.
TEST_P(RTParseDamage, CheckRefusesARecordThatDoesNotFitItsValue)
{
    // An exact-size buffer, so that any read past the value is caught.
    std::string stored = Le16(TYPE_COMPOSITE) + GetParam().value;
    std::unique_ptr<char[]> value(new char[stored.size()]);
    std::memcpy(value.get(), stored.data(), stored.size());
    // The first record starts behind the two-byte type word.
    DWORD at = 2;
    QDRESULT status = 0;
    while (status == 0 && at < stored.size()) {
        WORD sig = 0;
        DWORD len = 0;
        status = QDRTInputParser::CheckCDRecord(value.get(), (DWORD)stored.size(), at, &sig, &len);
        at += len + (len & 1);
    }
    EXPECT_EQ(status, QDERR_CORRUPT);
}

TEST_P(RTParseDamage, ParseFailsWith0xC0000024AndLeavesTheEarlierRecords)
{
    // A sound text record comes first, so the parser has already built something when it meets the
    // damaged one.
    Store({Records().Text("before").bytes + GetParam().value});
    EXPECT_EQ(Parse(), QDERR_CORRUPT);
    EXPECT_EQ(parser->Refused(), 1);
}

// Each value breaks one rule of framing. "LengthPastTheValue" claims 200 bytes where 12 are
// present, and "LengthBelowHeader" claims 2 although its header alone takes 4. In
// "OddLastRecordWithoutFiller" all 7 claimed bytes are there, but the filler that must follow an
// odd record is not, so the padded size of 8 no longer fits.
INSTANTIATE_TEST_SUITE_P(
    Records, RTParseDamage,
    testing::Values(DamageCase{"OneByteLeft", std::string("\x85", 1) + std::string(1, '\0')},
                    DamageCase{"WordHeaderCut", Le16(0xFF85) + std::string("\x08", 1) + std::string(1, '\0')},
                    DamageCase{"LongHeaderCut", Le16(0x0096) + Le16(10)},
                    DamageCase{"LengthBelowHeader", Le16(0xFF99) + Le16(2)},
                    DamageCase{"LengthZero", Le16(0x0096) + Le32(0)},
                    DamageCase{"TextShorterThanFixedPart", Le16(0xFF85) + Le16(6) + Le16(0)},
                    DamageCase{"LinkShorterThanFixedPart", Le16(0xFF91) + Le16(4)},
                    DamageCase{"HotspotShorterThanFixedPart", Le16(0xFFA9) + Le16(10) + std::string(6, '\0')},
                    DamageCase{"FieldShorterThanFixedPart", Le16(0xFF8A) + Le16(6) + Le16(4)},
                    DamageCase{"ColourShorterThanFixedPart", Le16(0xFFC3) + Le16(6) + Le16(0)},
                    DamageCase{"LengthPastTheValue", Le16(0xFF85) + Le16(200) + Le32(QDFONTID_DEFAULT) + "abc" +
                                                         std::string(1, '\0')},
                    DamageCase{"LongLengthPastTheValue", Le16(0x0096) + Le32(0x7FFFFFF0) + "xy"},
                    DamageCase{"OddLastRecordWithoutFiller", Le16(0xFF99) + Le16(7) + "abc"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

/* ---- the session's parse error handler ---- */

class RTParseHandler : public RTParseTest {
protected:
    // The handler is set on the session, not on one parser, so it has to be removed here for a
    // test that ended early at an ASSERT as well. Otherwise it would still be installed for
    // whatever parses next in that session.
    void TearDown() override
    {
        session.SetRTParserErrorHandler(nullptr);
        RTParseTest::TearDown();
    }

    /* A note of the records whose "Body" is read through a note-bound rich-text body. */
    QDRichTextBody* NoteBody(const std::string& records)
    {
        NOTEID id = SavedComposite({{"Body", records}});
        note = Opened(id);
        QDRichTextBody* body = RichTextTest::Field(note, "Body");
        BLOCKID value = body->GetValueBlockID();
        const char* base = static_cast<const char*>(PcMemLock(value.pool));
        // The qualified call bypasses virtual dispatch and takes QDItemBody's own version of the
        // size, whatever the rich-text class may override. The entry also makes the base TearDown
        // release the lock taken just above.
        locked.push_back({value, base + value.offset, body->QDItemBody::GetValueSize()});
        return body;
    }

    QDNote note;
};

TEST_F(RTParseHandler, WithoutAHandlerADamagedRecordFailsTheParse)
{
    std::string good = Records().Text("kept").Paragraph().bytes;
    // The link record claims 5 bytes, and all of them are present with their filler. What gets it
    // refused is being too short for a link, not running past the value.
    QDRichTextBody* body = NoteBody(good + Le16(0xFF91) + Le16(5) + "x" + std::string(1, '\0'));
    EXPECT_EQ(Parse(body), QDERR_CORRUPT);
    EXPECT_EQ(parser->Refused(), 1);
}

/* A parse that fails with throw-all-errors on leaves the field's pieces as it found them: each piece
 * is locked for the parse alone, and unlocked when the failure is thrown to the caller too. */
TEST_F(RTParseHandler, AFailedParseThrownToTheCallerLeavesNoPieceLocked)
{
    std::string good = Records().Text("kept").Paragraph().bytes;
    const std::string damaged = good + Le16(0xFF91) + Le16(5) + "x" + std::string(1, '\0');
    // Covers both ways a parse can fail: with no handler, and with one that refuses under its own
    // status.
    for (QDRTPARSERERRORHANDLER handler : {QDRTPARSERERRORHANDLER(nullptr), QDRTPARSERERRORHANDLER(Refuse)}) {
        session.SetRTParserErrorHandler(handler);
        note = Opened(SavedComposite({{"Body", damaged}}));
        QDRichText text;
        ASSERT_EQ(note.GetItem(QDString("Body"), &text), 0u);
        QDRichTextBody* body = text.GetRichTextBody();
        const BLOCKID value = body->GetValueBlockID();
        // The count is compared with its value before the parse rather than with zero, so the test
        // does not depend on other locks the pool may have.
        const WORD before = PcMemLockCount(value.pool);
        QDRESULT thrown = 0;
        {
            // Errors are thrown only within this block; the scope ends before the checks that
            // follow it.
            QDThrowAllErrorsScope all;
            try {
                QDString plain;
                (void)body->GetText(&plain);  // called for what it throws
            } catch (QDRESULT status) {
                thrown = status;
            }
        }
        // Without a handler the parser's own status is thrown, with Refuse the status which that
        // handler returned.
        EXPECT_EQ(thrown, handler ? 0xC0000100u : QDERR_CORRUPT) << "the parse failed and was thrown";
        EXPECT_EQ(PcMemLockCount(value.pool), before) << "and the piece it read is unlocked again";
    }
}

TEST_F(RTParseHandler, AnAcceptingHandlerKeepsTheTreeBuiltSoFar)
{
    std::string good = Records().Text("kept").Paragraph().bytes;
    QDRichTextBody* body = NoteBody(good + Le16(0xFF91) + Le16(5) + "x" + std::string(1, '\0'));
    seen = Seen();
    session.SetRTParserErrorHandler(Record);
    EXPECT_EQ(Parse(body), 0u);
    EXPECT_EQ(parser->Refused(), 0);
    EXPECT_EQ(seen.calls, 1);
    // The offset counts from the first record: the type word in front of it is not included.
    EXPECT_EQ(seen.offset, (DWORD)good.size());
    EXPECT_EQ(seen.signature, 0xFF91);
    // The length as the record's header states it, without the filler byte.
    EXPECT_EQ(seen.length, 5u);
    EXPECT_EQ(seen.error, QDERR_CORRUPT);
    EXPECT_TRUE(seen.hadText);
    // The two sound records stay, and the damaged link leaves no child behind.
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_NEW_PARAGRAPH}));
}

TEST_F(RTParseHandler, AColourRecordLeftPendingByAnAcceptedDamageIsKeptRaw)
{
    // The colour record waits for a text record that turns out to be damaged.
    std::string stream = Records().Raw(Colour(0x0A02B001)).bytes + Le16(0xFF85) + Le16(6) + Le16(0);
    QDRichTextBody* body = NoteBody(stream);
    session.SetRTParserErrorHandler(AcceptAll);
    EXPECT_EQ(Parse(body), 0u);
    // The colour record had not yet been added when the damage was met. Accepting the damage must
    // not lose it, so it appears as a raw record, while the damaged text adds nothing.
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_COMPOSITE_DATA}));
}

TEST_F(RTParseHandler, TheHandlersOwnStatusReplacesTheParsersAndRefuses)
{
    // A length of 2 is less than the four bytes of the record's header.
    QDRichTextBody* body = NoteBody(Records().Text("x").bytes + Le16(0xFF85) + Le16(2));
    session.SetRTParserErrorHandler(Refuse);
    EXPECT_EQ(Parse(body), 0xC0000100u);
    EXPECT_EQ(parser->Refused(), 1);
}

TEST_F(RTParseHandler, AFailedAppendIsAnErrorShownToTheHandler)
{
    QDRichTextBody* body = NoteBody(Records().Text("x").bytes);
    seen = Seen();
    session.SetRTParserErrorHandler(Record);
    top = QDRTContainer(new QDRTContainerBody(0));
    ASSERT_EQ(top.SetTopContainer(body), 0u);
    // The record itself is sound; closing the container is what makes appending to it fail. The
    // tree is set up by hand here because Parse() would create a new, open container.
    top.GetRTObjectBody()->Close();
    QDRTInputParser closed(body);
    closed.SetTopContainer(top);
    EXPECT_EQ(closed.Parse(locked.data(), (DWORD)locked.size(), QDFontTable(), nullptr), 0u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.error, QDERR_ALREADY_CLOSED);
    // The handler is told which record was being added when the append failed.
    EXPECT_EQ(seen.signature, SIG_CDTEXT);
}

/* Containers of a kind, as the parser opens them: appended to what is open, then pushed. */
QDRTObject OpenOnStack(QDRTInputParser& parser, QDRTTYPE type)
{
    QDRTContainerBody* body = new QDRTContainerBody(0);
    body->SetRTType(type);
    QDRTObject object(body);
    // The object is added while its parent is still the open container; pushing first would make
    // the object its own target.
    EXPECT_EQ(parser.AddObject(&object), 0u);
    parser.Push(object);
    return object;
}

TEST_F(RTParseHandler, AGraphicDamageIsShownOnlyWithAGraphicOpenAndNoOLEObject)
{
    QDRichTextBody* body = NoteBody(Records().Text("x").bytes);
    top = QDRTContainer(new QDRTContainerBody(0));
    ASSERT_EQ(top.SetTopContainer(body), 0u);
    session.SetRTParserErrorHandler(Record);
    // `open` lists the container types from the bottom of the stack to its top, `asked` is the
    // type passed to the handler call, and `shown` says how often the session's handler must run.
    // A result of 0 means that the handler was asked and accepted.
    struct Case {
        const char* name;
        std::vector<QDRTTYPE> open;
        QDRTTYPE asked;
        int shown;
        QDRESULT result;
    } cases[] = {
        {"graphic on top", {QDRTTYPE_GRAPHIC}, QDRTTYPE_GRAPHIC, 1, 0},
        {"metafile kind matches its parent", {QDRTTYPE_GRAPHIC, QDRTTYPE_PM_METAFILE}, QDRTTYPE_METAFILE, 1, 0},
        {"top of another type", {QDRTTYPE_GRAPHIC, QDRTTYPE_BITMAP}, QDRTTYPE_METAFILE, 0,
         QDERR_RICH_TEXT_PARSER_ENCOUNTERED},
        {"inside an OLE object", {QDRTTYPE_OLE_OBJECT, QDRTTYPE_GRAPHIC}, QDRTTYPE_GRAPHIC, 0,
         QDERR_RICH_TEXT_PARSER_ENCOUNTERED},
        {"no graphic", {QDRTTYPE_TABLE}, QDRTTYPE_TABLE, 0, QDERR_RICH_TEXT_PARSER_ENCOUNTERED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A parser per case, so that neither the stack nor GraphicValid carries over from the case
        // before.
        QDRTInputParser graphic(body);
        graphic.SetTopContainer(top);
        for (QDRTTYPE type : c.open)
            OpenOnStack(graphic, type);
        seen = Seen();
        EXPECT_EQ(graphic.GraphicErrorHandler(40, 0x96, 12, c.asked), c.result);
        EXPECT_EQ(seen.calls, c.shown);
        if (c.shown) {
            EXPECT_EQ(seen.offset, 40u);
            EXPECT_EQ(seen.signature, 0x96);
            EXPECT_EQ(seen.length, 12u);
            EXPECT_EQ(seen.error, QDERR_RICH_TEXT_PARSER_ENCOUNTERED);
        }
        // The graphic is marked as not valid whether or not the handler was shown the error.
        EXPECT_EQ(graphic.GraphicValid, 0);
        // The cases share one tree, so the containers this case appended are removed before the
        // next one starts.
        top.GetRTBaseContainerBody()->RemoveAllChildren();
    }
}

TEST_F(RTParseHandler, AReportedGraphicLeavesTheTreeWhenItCloses)
{
    QDRichTextBody* body = NoteBody(Records().Text("x").bytes);
    top = QDRTContainer(new QDRTContainerBody(0));
    ASSERT_EQ(top.SetTopContainer(body), 0u);
    session.SetRTParserErrorHandler(AcceptAll);
    QDRTInputParser graphic(body);
    graphic.SetTopContainer(top);
    QDRTObject kept = OpenOnStack(graphic, QDRTTYPE_GRAPHIC);
    // Closed without reported damage, so this graphic stays in the tree.
    graphic.Pop();
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_GRAPHIC}));
    OpenOnStack(graphic, QDRTTYPE_GRAPHIC);
    ASSERT_EQ(graphic.GraphicErrorHandler(0, 0x96, 12, QDRTTYPE_GRAPHIC), 0u);
    // Closed at the end: the damaged graphic goes, the earlier one stays.
    EXPECT_EQ(graphic.Term(100), 0u);
    // Removing the damaged graphic sets the flag back, so a later graphic would not be dropped
    // because of this one.
    EXPECT_EQ(graphic.GraphicValid, 1);
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_GRAPHIC}));
    QDRTObject first;
    top.GetRTBaseContainerBody()->GetFirstChild(&first);
    // Comparing types alone would not show which of the two graphics was removed.
    EXPECT_TRUE(first == kept);
}

TEST_F(RTParseHandler, ObjectsOpenAtTheEndGoWhenTheHandlerAccepts)
{
    QDRichTextBody* body = NoteBody(Records().Text("x").bytes);
    top = QDRTContainer(new QDRTContainerBody(0));
    ASSERT_EQ(top.SetTopContainer(body), 0u);
    seen = Seen();
    session.SetRTParserErrorHandler(Record);
    QDRTInputParser open(body);
    open.SetTopContainer(top);
    QDRTObject before(new QDRTContainerBody(0));
    ASSERT_EQ(open.AddObject(&before), 0u);
    OpenOnStack(open, QDRTTYPE_TABLE);
    OpenOnStack(open, QDRTTYPE_TABLE_CELL);
    EXPECT_EQ(open.Term(77), 0u);
    // Two containers are open, the cell within the table, yet the handler is asked once for the
    // whole stack.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.offset, 77u);
    // The error belongs to the end of the input and not to a record, so signature and length are
    // both 0.
    EXPECT_EQ(seen.signature, 0);
    EXPECT_EQ(seen.length, 0u);
    EXPECT_EQ(seen.error, QDERR_CANNOT_INITIALIZE_RICH_TEXT);
    // The unfinished table goes together with its cell. The container added before it was not on
    // the stack and remains.
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_CONTAINER}));
}

/* ---- the parser's stack and end ---- */

TEST_F(RTParseTest, TheStackHoldsTenAndRefusesAnEleventhWhateverTheFlag)
{
    QDRTInputParser stack(item.GetRichTextBody());
    for (int i = 0; i < 10; ++i) {
        QDRTObject object(new QDRTContainerBody(0));
        stack.Push(object);
    }
    // Ten objects are the limit, so a full stack already reports that it can take no more.
    EXPECT_EQ(stack.IsStackOK(), 0);
    QDRTObject one(new QDRTContainerBody(0));
    QDRESULT thrown = 0;
    try {
        stack.Push(one);
    } catch (QDRESULT status) {
        thrown = status;
    }
    // The error arrives as an exception although no QDThrowAllErrorsScope is active in this test.
    EXPECT_EQ(thrown, QDERR_RICH_TEXT_PARSER_STACK);
}

TEST_F(RTParseTest, TermWithAnOpenContainerFailsWithoutAHandler)
{
    top = QDRTContainer(new QDRTContainerBody(0));
    ASSERT_EQ(top.SetTopContainer(item.GetRichTextBody()), 0u);
    QDRTInputParser open(item.GetRichTextBody());
    open.SetTopContainer(top);
    QDRTObject container(new QDRTContainerBody(0));
    ASSERT_EQ(open.AddObject(&container), 0u);
    open.Push(container);
    EXPECT_EQ(open.Term(0), QDERR_CANNOT_INITIALIZE_RICH_TEXT);
    // With nothing pushed there is nothing left unfinished, even for a parser that was given no
    // top container.
    QDRTInputParser none(item.GetRichTextBody());
    EXPECT_EQ(none.Term(0), 0u);
}

/* ---- raw records ---- */

TEST_F(RTParseTest, RawRecordWritesFollowTheRecordsSize)
{
    QDCompositeData empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    char bytes[16] = {};
    // A write may start at the record's end at the latest. An empty record ends at 0, so offset 1
    // is refused, and the handle must still be null afterwards.
    EXPECT_EQ(empty.Write(4, bytes, 1), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.Write(4, nullptr, 0), QDERR_INVALID_PARAMETER);

    struct Case {
        const char* name;
        unsigned firstWord;
        QDRESULT atZero;
    } cases[] = {{"text", 0xFF85, QDWARN_CD_RECORD_PART_ANOTHER},
                 {"unknown", 0xFF86, 0},
                 {"paragraph", 0x0281, QDWARN_CD_RECORD_PART_ANOTHER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDCompositeData raw;
        std::string record = Le16(c.firstWord) + Le16(12) + std::string(8, 'r');
        EXPECT_EQ(raw.Write((DWORD)record.size(), record.data(), 0), c.atZero);
        EXPECT_EQ(raw.GetSize(), 12u);
        // With 0xFF in the high byte the whole word is the signature. Otherwise the high byte is a
        // length and the signature is the low byte alone: 0x0281 gives 0x81.
        EXPECT_EQ(raw.GetCDSignature(), c.firstWord >> 8 == 0xFF ? c.firstWord : (c.firstWord & 0xFF));
        // Offset 12 is exactly the end, so the four bytes are appended and the size becomes 16.
        // Offset 17 would leave a gap and is refused, while three bytes at 15 overwrite one and
        // add two, giving 18.
        EXPECT_EQ(raw.Write(4, bytes, 12), 0u);
        EXPECT_EQ(raw.GetSize(), 16u);
        EXPECT_EQ(raw.Write(1, bytes, 17), QDERR_INVALID_PARAMETER);
        EXPECT_EQ(raw.Write(3, bytes, 15), 0u);
        EXPECT_EQ(raw.GetSize(), 18u);
        CDTEXT text{0xFF85, 8, QDFONTID_DEFAULT};
        // Both calls pass the same structure at the same offset; only the type named in the first
        // argument differs, and the returned status follows it.
        EXPECT_EQ(raw.WriteODS(ODS_CDTEXT, &text, 2), QDWARN_CD_RECORD_PART_ANOTHER);
        EXPECT_EQ(raw.WriteODS(ODS_CDLINK, &text, 2), 0u);
    }
}

TEST_F(RTParseTest, RawRecordHeaderStaysInStepWithItsBytes)
{
    // A header that claims more than was written is cut to the record's bytes.
    QDCompositeData claims;
    std::string big = Le16(0xFF86) + Le16(400) + "abcd";
    EXPECT_EQ(claims.Write((DWORD)big.size(), big.data(), 0), 0u);
    EXPECT_EQ(claims.GetSize(), 8u);
    // A byte header cannot carry more than 255 bytes: the write is refused and the record unchanged.
    QDCompositeData small;
    std::string rec = Byte(0x42, "xy");
    ASSERT_EQ(small.Write((DWORD)rec.size(), rec.data(), 0), 0u);
    std::string more(300, 'm');
    // The result would be 4 + 300 = 304 bytes. Since the write is refused as a whole, the size
    // below is still 4.
    EXPECT_EQ(small.Write((DWORD)more.size(), more.data(), 4), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(small.GetSize(), 4u);
    // Grown records written back read again record by record.
    EXPECT_EQ(small.Write(3, "zzz", 4), 0u);
    top = QDRTContainer(new QDRTContainerBody(0));
    ASSERT_EQ(top.SetTopContainer(item.GetRichTextBody()), 0u);
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&small), 0u);
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&claims), 0u);
    std::string written = Joined(WriteBack());
    // Both headers carry corrected lengths: 7 for the grown record, and 8 in place of the 400
    // first claimed.
    std::string expected = Byte(0x42, "xyzzz") + std::string(1, '\0') + Le16(0xFF86) + Le16(8) + "abcd";
    EXPECT_EQ(written, expected);
    // An element that is a raw record gets no text runs around it.
    EXPECT_EQ(small.GetRTObjectBody()->InsertSiblingRecords(1, 1, nullptr), 0u);
    EXPECT_EQ(ChildTypes(top), (std::vector<int>{QDRTTYPE_COMPOSITE_DATA, QDRTTYPE_COMPOSITE_DATA}));
}

TEST_F(RTParseTest, RawRecordsHandlesRefuseOtherKinds)
{
    QDRTObject run(new QDStylizedTextBody(QDString("x")));
    QDCompositeData constructed(run);  // construction checks no type
    EXPECT_FALSE(constructed.IsNull());
    QDCompositeData assigned;
    QDRESULT thrown = 0;
    try {
        // Assignment does check the type, unlike construction, and throws for a text run.
        assigned = run;
    } catch (QDRESULT status) {
        thrown = status;
    }
    EXPECT_EQ(thrown, QDERR_CONVERSION);
    EXPECT_THROW(QDCompositeData().GetCDSignature(), QDRESULT);
}

/* ---- the output stream ---- */

TEST_F(RTParseTest, OutputStreamOnAClosedItemWritesNothing)
{
    Store({Records().Text("x").bytes});
    ASSERT_EQ(Parse(), 0u);
    QDRichText closedItem(new QDRichTextBody());
    closedItem.GetRichTextBody()->Close();
    QDRTOutputStream out(closedItem.GetRichTextBody());
    out.SetTopContainer(top);
    EXPECT_EQ(out.UpdateCDRECORDS(), QDERR_ALREADY_CLOSED);
    // The error has to come before any block is created, so the closed item is left as it was.
    EXPECT_EQ(closedItem.GetRichTextBody()->GetMemoryBlockCount(), 0u);
    // The size is still that of the tree's records, although none of them could be stored.
    EXPECT_EQ(out.GetSize(), Records().Text("x").bytes.size());
}

}  // namespace
}  // namespace qdtest
