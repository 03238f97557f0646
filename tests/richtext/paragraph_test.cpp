/*
 * Tests of paragraph definitions, references and style names: records read from a note into the
 * object tree, changed through their bodies and handles and written back; margins, indentation,
 * tabs and hide-when flags in the caller's units; references rewritten between their two kinds
 * and the paragraph breaks that may be removed; style names with their font and user name, and
 * the limits of the records refused before anything changes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "qdpabdef.h"
#include "qdparstl.h"
#include "qdpabref.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtparse.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

/* A stored definition: the given margins (twips), flags and tabs (position, kind). */
std::string Definition(unsigned pab, unsigned left, unsigned first, unsigned flags,
                       const std::vector<std::pair<int, unsigned>>& tabs = {})
{
    std::string tabBytes;
    unsigned types = 0;
    // All twenty slots are written whatever the tab count, so the record keeps its fixed length of
    // 70 bytes. A negative position is masked to its 16-bit pattern before Le16 stores it.
    for (size_t i = 0; i < 20; ++i) {
        tabBytes += Le16(i < tabs.size() ? (unsigned)(tabs[i].first & 0xFFFF) : 0);
        // Kinds take two bits per tab, so 32 bits have room for the first sixteen. A seventeenth
        // tab keeps its position but has no kind, and shifting further would go past the width of
        // the word. Kind 2 at index 1 becomes 2 << 2, that is 8.
        if (i < tabs.size() && i < 16)
            types |= tabs[i].second << (2 * i);
    }
    // Byte offsets the tests rely on: paragraph id at 4, alignment at 6, left margin at 14, right
    // margin at 16, first line at 18, tab count at 20, tab positions from 22. After the tabs come
    // flags at 62 and kinds at 64, which with the last word makes 70.
    return Le16(0xFF82) + Le16(70) + Le16(pab) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le16(left) + Le16(0) +
           Le16(first) + Le16((unsigned)tabs.size()) + tabBytes + Le16(flags) + Le32(types) + Le16(0);
}

/* A stored style name; flag 0x1 adds the font id, 0x4 the user name. */
std::string StyleName(unsigned flags, unsigned pab, const std::string& name, const std::string& user = "",
                      unsigned font = 0x0C020001)
{
    // The fixed part is 4 + 2 + 36 bytes, 44 with the header. A name longer than 36 bytes would
    // make the padding count wrap round, so callers pass shorter ones.
    std::string body = Le32(flags) + Le16(pab) + name + std::string(36 - name.size(), '\0');
    if (flags & 1)
        body += Le32(font);
    // The user name stands behind the font id when both are there. Its length word counts the
    // closing zero: "abc" is stored as 4 and three letters and a zero, six bytes in all.
    if (flags & 4)
        body += Le16((unsigned)user.size() + 1) + user + '\0';
    // The length byte counts the two header bytes too but not the filler added below: a user name
    // "ab" without a font gives 44 + 2 + 3 = 49 in the length byte and 50 bytes in the string.
    std::string record = std::string{char(0xA6), char(2 + body.size())} + body;
    if (record.size() & 1)
        record += '\0';  // the filler byte behind a record of odd length
    return record;
}

/* A style name that claims a font in its flags but ends with its fixed part. */
std::string NoRoomForItsFont(const std::string& name)
{
    std::string record = StyleName(0, 2, name);
    // Byte 2 is the low byte of the flags, right behind the header. Setting it once the record is
    // built leaves the length byte at 44, so flag and length disagree.
    record[2] = 1;
    return record;
}

// Fixture around one note, one item body and one object tree. Parsed fills them from raw record
// bytes, Child, Def and Name reach into the tree, and WriteBack, Record and Bytes turn it back
// into something to compare. A test that parses more than once has to call TearDown, zero open and
// clear locked in between.
class ParagraphTest : public RichTextTest {
protected:
    // The pools are unlocked before the note they came from is closed. Neither open nor locked is
    // reset here, so a test that calls this itself must reset both, or the call gtest makes at the
    // end would unlock and close a second time.
    void TearDown() override
    {
        for (auto& v : locked)
            PcMemUnlock(v.ID.pool);
        if (open)
            PcNoteClose(open);
    }

    /* Saves the records as the one value of item "Body" of a note, opens it and parses it. */
    void Parsed(const std::string& records)
    {
        // The ASSERT macros leave just this helper, not the test that called it. A caller that
        // must not go on with a half-read tree checks HasFailure afterwards.
        NOTEID id = SavedComposite({{"Body", records}});
        ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &open));
        BLOCKID item{}, value{};
        DWORD length = 0;
        ASSERT_EQ(PcItemInfo(open, "Body", 4, &item, nullptr, &value, &length), NOERROR);
        // The lock is held until TearDown, since the value block handed to the parser points
        // straight into the locked memory.
        const char* base = static_cast<const char*>(PcMemLock(value.pool));
        locked.push_back({value, base + value.offset, length});
        // A new top container for each call, so child numbers start at 0 again and nothing of an
        // earlier tree is left in it.
        top = QDRTContainer(new QDRTContainerBody(0));
        ASSERT_EQ(top.SetTopContainer(item_.GetRichTextBody()), 0u);
        parser = std::make_unique<QDRTInputParser>(item_.GetRichTextBody());
        parser->SetTopContainer(top);
        // The parser gets one block, the first in the vector. That is why locked must be empty
        // before a second Parsed: otherwise the entry of the earlier, already closed note would be
        // parsed instead of the new one.
        ASSERT_EQ(parser->Parse(locked.data(), 1, QDFontTable(), nullptr), 0u);
    }

    // Walks the siblings from the first child, with n counted from 0. Past the last child the
    // result is a null handle, which RandomBreaksAndStylesSurviveSaving uses to find the end.
    QDRTObject Child(int n) const
    {
        QDRTObject child;
        top.GetRTBaseContainerBody()->GetFirstChild(&child);
        while (n-- > 0 && !child.IsNull()) {
            // A fresh handle per round, so that a last child without a sibling leaves it null and
            // ends the loop instead of returning the same child again.
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return child;
    }
    // The cast is unchecked: the caller must know from the records it parsed that child n is a
    // definition. n counts children of all kinds, not definitions.
    QDPABDefinitionBody* Def(int n) const { return static_cast<QDPABDefinitionBody*>(Child(n).GetRTObjectBody()); }
    // Unchecked like Def, and n again counts all children: behind one definition the first style
    // name is Name(1).
    QDPABStyleNameBody* Name(int n) const { return static_cast<QDPABStyleNameBody*>(Child(n).GetRTObjectBody()); }

    /* The records as the output stream writes them back. */
    std::string WriteBack()
    {
        QDRichTextBody* body = item_.GetRichTextBody();
        QDRTOutputStream out(body);
        out.SetTopContainer(top);
        // Brings the memory blocks of the item body up to date with the tree. The loop below reads
        // those blocks, so it has to come after this call.
        EXPECT_EQ(out.UpdateCDRECORDS(), 0u);
        std::string all;
        for (DWORD i = 0; i < body->GetMemoryBlockCount(); ++i) {
            DWORD used = 0;
            const QDMemoryBlock* block = body->GetMemoryBlock(i, &used);
            std::string bytes(used, '\0');
            EXPECT_EQ(block->Read(used, bytes.data(), 0), 0u);
            // Each block opens with two bytes that belong to no record. They are dropped, so that
            // the joined blocks compare directly with strings made by Definition, StyleName and
            // the like.
            all += bytes.substr(2);
        }
        return all;
    }

    // The definition as a structure, for checks of single fields. If the body refuses, the failure
    // is noted and the caller sees a zeroed record.
    static CDPABDEFINITION Record(const QDPABDefinitionBody* body)
    {
        CDPABDEFINITION record{};
        EXPECT_EQ(body->GetCDPABDefinition(&record), 0u);
        return record;
    }

    // The raw record held by one body, header included, without going through the output stream.
    // Tests take it before a refused call and compare afterwards, which catches a change in any
    // byte and not just in the fields they name.
    static std::string Bytes(const QDRTObjectBody* body)
    {
        std::string bytes(body->GetSize(), '\0');
        EXPECT_EQ(body->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
        return bytes;
    }

    // Members are destroyed in reverse order: the parser goes first, then the tree, and the item
    // body both were given goes last.
    QDRichText item_{new QDRichTextBody()};
    NOTEHANDLE open = 0;
    std::vector<QDRTValueBlock> locked;
    QDRTContainer top;
    std::unique_ptr<QDRTInputParser> parser;
};

/* ---- definitions read, changed and written back ---- */

TEST_F(ParagraphTest, ParsedDefinitionChangedThroughItsBodyIsWrittenBack)
{
    // The style name behind the definition shows that a change to the first record neither shifts
    // nor alters its neighbour.
    Parsed(Definition(4, 1440, 1440, 0x0100) + StyleName(0, 4, "Body"));
    QDPABDefinitionBody* def = Def(0);
    ASSERT_TRUE(def->IsType(QDRTTYPE_PAB_DEFINITION));
    EXPECT_EQ(def->GetPABID(), 4);
    EXPECT_EQ(WriteBack(), Definition(4, 1440, 1440, 0x0100) + StyleName(0, 4, "Body"));

    // Without this the 2000 below would be read in the body's default unit instead of twips.
    ASSERT_EQ(def->SetTabUnits(QDUNITS_TWIPS), 0u);
    ASSERT_EQ(def->SetAlignment(3), 0u);
    ASSERT_EQ(def->AddTab(2000, 1), 0u);
    std::string written = WriteBack();
    std::string expected = Definition(4, 1440, 1440, 0x0100, {{2000, 1}});
    expected[6] = 3;  // the alignment word
    // A definition stays 70 bytes long however many tabs it has, so the style name begins at byte
    // 70 after the change as before.
    EXPECT_EQ(written.substr(0, 70), expected);
    EXPECT_EQ(written.substr(70), StyleName(0, 4, "Body"));
}

TEST_F(ParagraphTest, NewIdsStayAboveTheIdsRead)
{
    // The higher id comes first on purpose: the next id must follow the highest one read, 9, and
    // not the last one read, 3.
    Parsed(Definition(9, 1440, 1440, 0x0100) + Definition(3, 1440, 1440, 0x0100));
    QDRTObject fresh(new QDPABDefinitionBody(SIG_CDPABDEFINITION));
    // The body is put into the container before it asks for an id, because the ids in use are
    // known there and not in the body.
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&fresh), 0u);
    auto* body = static_cast<QDPABDefinitionBody*>(fresh.GetRTObjectBody());
    ASSERT_EQ(body->SetDefaults(TRUE), 0u);
    EXPECT_EQ(body->GetPABID(), 10);
    EXPECT_EQ(Record(body).PABID, 10);
}

TEST_F(ParagraphTest, NoNewDefinitionOnceEveryIdIsTaken)
{
    // 0xFFFF is the largest value a 16-bit id can hold; one more would come out as 0.
    Parsed(Definition(0xFFFF, 1440, 1440, 0x0100));
    QDRTObject fresh(new QDPABDefinitionBody(SIG_CDPABDEFINITION));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&fresh), 0u);
    auto* body = static_cast<QDPABDefinitionBody*>(fresh.GetRTObjectBody());
    // Moves the margin off its default, so that a SetDefaults which reset the record first and
    // refused afterwards would show up in the byte comparison.
    ASSERT_EQ(body->SetLeftMargin(2.0), 0u);
    std::string before = Bytes(body);
    EXPECT_EQ(body->SetDefaults(TRUE), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(body->GetPABID(), 0) << "the id did not wrap round to one in use";
    EXPECT_EQ(Bytes(body), before) << "refused before the record changed";
}

/* ---- defaults, flags ---- */

TEST_F(ParagraphTest, NewDefinitionHasTheDefaults)
{
    QDPABDefinitionBody body(SIG_CDPABDEFINITION);
    CDPABDEFINITION r = Record(&body);
    EXPECT_EQ(r.Length, 70);
    EXPECT_EQ(r.LeftMargin, 1440);
    EXPECT_EQ(r.FirstLineMargin, 1440);
    EXPECT_EQ(r.RightMargin, 0);
    EXPECT_EQ(r.TabCount, 0);
    // The first slot is filled with 720 although the tab count is 0, so it is no tab yet.
    // DefinitionDefaultsKeepTheId meets the same leftover when it compares whole records.
    EXPECT_EQ(r.TabPositions[0], 720);
    EXPECT_EQ(r.Flags, 0x0100);
    EXPECT_EQ(body.GetPABID(), 0);
    // The kind of indentation follows from the two margins: both are 1440 here, so there is none
    // and its value is 0.
    EXPECT_EQ(body.GetFirstLineIndentation(), QDINDENTATION_NONE);
    EXPECT_EQ(body.GetFirstLineIndentationValue(), 0.0);
    EXPECT_EQ(body.GetSize(), 70u);
}

// One setter call on a parsed definition, with the flag word before and after it. The name is also
// the test's name, so it must be unique and made of letters and digits.
struct FlagCase {
    const char* name;
    WORD before;
    std::function<void(QDPABDefinitionBody&)> change;
    WORD after;
};

class DefinitionFlags : public ParagraphTest, public testing::WithParamInterface<FlagCase> {};

// Without 0x0100 in the flags, the preview states follow the plain hide flags 0x0010 and 0x0020. A
// setter that writes adds 0x0100, which ends that rule, so it must first turn what the rule
// implied into the explicit preview flags 0x2000 and 0x4000. Otherwise old text hidden in preview
// would reappear there.
TEST_P(DefinitionFlags, SettersKeepThePreviewStatesOfOldRecords)
{
    Parsed(Definition(1, 1440, 1440, GetParam().before));
    GetParam().change(*Def(0));
    EXPECT_EQ(Record(Def(0)).Flags, GetParam().after);
}

// Worked through: 0x0010 with reading unhidden loses 0x0010 but keeps its preview state as 0x2000,
// and with 0x0100 gives 0x2100. 0x0020 with lines kept together gives 0x0020 + 0x0004 + 0x0100 +
// 0x4000 = 0x4124. A call that changes nothing does not add 0x0100 either, and the raw setter
// stores its argument untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionFlags,
    testing::Values(
        FlagCase{"AlreadyHiddenWritesNothing", 0x0010, [](auto& d) { d.SetHideWhenReading(1); }, 0x0010},
        FlagCase{"HideOnAPlainRecord", 0x0000, [](auto& d) { d.SetHideWhenReading(1); }, 0x0110},
        FlagCase{"UnhideKeepsTheReadingPreview", 0x0010, [](auto& d) { d.SetHideWhenReading(0); }, 0x2100},
        FlagCase{"EditingPreviewKeptByAnyWrite", 0x0020, [](auto& d) { d.SetKeepLinesTogether(1); }, 0x4124},
        FlagCase{"NumberedReplacesBullet", 0x0500, [](auto& d) { ASSERT_EQ(d.SetListStyle(QDLISTSTYLE_NUMBERED), 0u); },
                 0x1100},
        FlagCase{"RawFlagsAreWrittenAsGiven", 0x0010, [](auto& d) { d.SetCDPABDefinitionFlags(0x0030); }, 0x0030},
        FlagCase{"RawSecondFlagsLeaveTheFlags", 0x0010, [](auto& d) { d.SetCDPABDefinitionFlags2(0x0001); }, 0x0010}),
    [](const testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

TEST_F(ParagraphTest, FlagGettersFollowTheOldPreviewRule)
{
    // Both records hide when reading and editing (0x0010 and 0x0020); they differ just in 0x0100.
    // Its absence makes the preview getters answer from the plain flags, its presence makes them
    // look at the explicit preview flags, which are clear here.
    Parsed(Definition(1, 1440, 1440, 0x0030) + Definition(2, 1440, 1440, 0x0130));
    EXPECT_EQ(Def(0)->GetHideWhenReadingPreview(), 1);
    EXPECT_EQ(Def(0)->GetHideWhenEditingPreview(), 1);
    EXPECT_EQ(Def(0)->GetHideWhenPrinting(), 1) << "hidden when reading is hidden when printing";
    EXPECT_EQ(Def(1)->GetHideWhenReadingPreview(), 0);
    EXPECT_EQ(Def(1)->GetHideWhenEditingPreview(), 0);
}

/* ---- margins and indentation ---- */

struct MarginCase {
    const char* name;
    unsigned left, first;  // the stored record, twips
    double newLeft;        // twips
    QDRESULT status;
    unsigned wantLeft, wantFirst;
};

class LeftMargin : public ParagraphTest, public testing::WithParamInterface<MarginCase> {};

// The distance between left margin and first line is taken from the stored record and added to the
// new left margin. Two limits apply: a left margin outside 0 to 64800 twips is an invalid
// parameter, while a good left margin that pushes the first line outside that range gives the
// paragraph margin error.
TEST_P(LeftMargin, TheFirstLineMovesWithTheStoredIndentation)
{
    const MarginCase& c = GetParam();
    Parsed(Definition(1, c.left, c.first, 0x0100));
    QDPABDefinitionBody* def = Def(0);
    ASSERT_EQ(def->SetUnits(QDUNITS_TWIPS), 0u);
    // Taken after SetUnits, so the comparison covers SetLeftMargin alone.
    std::string before = Bytes(def);
    EXPECT_EQ(def->SetLeftMargin(c.newLeft), c.status);
    CDPABDEFINITION r = Record(def);
    EXPECT_EQ(r.LeftMargin, c.wantLeft);
    EXPECT_EQ(r.FirstLineMargin, c.wantFirst);
    // A refused call must leave the whole record as it was, not just the two margins checked
    // above.
    if (c.status != 0) {
        EXPECT_EQ(Bytes(def), before);
    }
}

// Worked through: 1440 and 1800 are 360 apart, so a left margin of 2880 puts the first line at
// 3240. An outdent of 360 with a new margin of 180 would need a first line at -180. An indent of
// 1440 on 64000 gives 65440, which still fits 16 bits but lies past 64800.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftMargin,
    testing::Values(
        MarginCase{"IndentKeepsItsDistance", 1440, 1800, 2880, 0, 2880, 3240},
        // The stored indentation is 720, not the 360 a new definition starts with: a first line
        // that happens to land where it was is still a change of the left margin.
        MarginCase{"WideIndentFromTheRecord", 1440, 2160, 1800, 0, 1800, 2520},
        MarginCase{"OutdentKeepsItsDistance", 1440, 1080, 720, 0, 720, 360},
        MarginCase{"NoIndentation", 1440, 1440, 100, 0, 100, 100},
        MarginCase{"UnchangedWritesNothing", 1440, 1800, 1440, 0, 1440, 1800},
        MarginCase{"OutdentWiderThanTheNewMargin", 360, 0, 180, QDERR_RICH_TEXT_PARAGRAPH_MARGIN, 360, 0},
        MarginCase{"FirstLinePastTheLimit", 1440, 2880, 64000, QDERR_RICH_TEXT_PARAGRAPH_MARGIN, 1440, 2880},
        MarginCase{"PastTheLimit", 1440, 1440, 64801, QDERR_INVALID_PARAMETER, 1440, 1440},
        MarginCase{"Negative", 1440, 1440, -1, QDERR_INVALID_PARAMETER, 1440, 1440}),
    [](const testing::TestParamInfo<MarginCase>& info) { return info.param.name; });

TEST_F(ParagraphTest, UnitsConvertByTruncation)
{
    QDPABDefinitionBody def(SIG_CDPABDEFINITION);
    ASSERT_EQ(def.SetUnits(QDUNITS_CENTIMETERS), 0u);
    ASSERT_EQ(def.SetRightMargin(1.0), 0u);
    // One centimetre is 1440 / 2.54 = 566.9 twips; the fraction is cut off, so 566 and not 567.
    EXPECT_EQ(Record(&def).RightMargin, 566);
    ASSERT_EQ(def.SetUnits(QDUNITS_INCHES), 0u);
    ASSERT_EQ(def.SetRightMargin(0.5), 0u);
    EXPECT_EQ(Record(&def).RightMargin, 720);
    EXPECT_DOUBLE_EQ(def.GetRightMargin(), 0.5);
    ASSERT_EQ(def.SetUnits(QDUNITS_TWIPS), 0u);
    // The limit itself, 64800 twips or 45 inches, is still accepted; one twip more is not.
    EXPECT_EQ(def.SetRightMargin(64800), 0u);
    EXPECT_EQ(def.SetRightMargin(64801), QDERR_INVALID_PARAMETER);
}

TEST_F(ParagraphTest, IndentationKindsNeedRoomForTheFirstLine)
{
    QDPABDefinitionBody def(SIG_CDPABDEFINITION);
    ASSERT_EQ(def.SetUnits(QDUNITS_TWIPS), 0u);
    // A left margin of 300 is narrower than the 360 twips a newly chosen indentation starts with.
    // An outdent would put the first line at -60 and is refused, while an indent gives 300 + 360 =
    // 660.
    ASSERT_EQ(def.SetMargins(300, 0), 0u);
    EXPECT_EQ(def.SetFirstLineIndentation(QDINDENTATION_OUTDENT), QDERR_RICH_TEXT_PARAGRAPH_MARGIN);
    ASSERT_EQ(def.SetFirstLineIndentation(QDINDENTATION_INDENT), 0u);
    EXPECT_EQ(Record(&def).FirstLineMargin, 660);
    // Changes the distance and keeps the kind: still an indent, now of 100, so the first line
    // stands at 300 + 100.
    ASSERT_EQ(def.SetFirstLineIndentationValue(100), 0u);
    EXPECT_EQ(Record(&def).FirstLineMargin, 400);
    EXPECT_EQ(def.GetFirstLineIndentationValue(), 100.0);
    // 70000 cut down to 16 bits would be 4464, a margin that looks perfectly valid, so the range
    // has to be checked before the value is stored.
    EXPECT_EQ(def.SetMargins(70000, 0), QDERR_INVALID_PARAMETER) << "never narrowed into the 16-bit field";
}

/* ---- tab stops ---- */

TEST_F(ParagraphTest, TabsAreKeptSortedWithTheirKinds)
{
    QDPABDefinitionBody def(SIG_CDPABDEFINITION);
    ASSERT_EQ(def.SetTabUnits(QDUNITS_INCHES), 0u);
    // Added out of order on purpose: the second tab has to be inserted before the first, and the
    // kind bits must move along with the positions.
    ASSERT_EQ(def.AddTab(1.0, 1), 0u);
    ASSERT_EQ(def.AddTab(0.5, 2), 0u);
    ASSERT_EQ(def.AddTab(2.0, 3), 0u);
    CDPABDEFINITION r = Record(&def);
    EXPECT_EQ(r.TabCount, 3);
    EXPECT_EQ((std::vector<int>{r.TabPositions[0], r.TabPositions[1], r.TabPositions[2]}),
              (std::vector<int>{720, 1440, 2880}));
    // In sorted order the kinds are 2, 1 and 3, two bits each from the low end: 2 + 4 + 48 = 0x36.
    EXPECT_EQ(r.TabTypes, 2u | 1u << 2 | 3u << 4);
    EXPECT_EQ(def.AddTab(0.5, 0), QDWARN_INPUT_TAB_STOP_ALREADY);
    ASSERT_EQ(def.SetTabUnits(QDUNITS_TWIPS), 0u);
    // Tabs one twip apart count as the same stop, which absorbs the truncation when units are
    // converted. 721 meets 720 and 1441 below finds 1440, but 2882 is two away from 2880 and finds
    // nothing.
    EXPECT_EQ(def.AddTab(721, 0), QDWARN_INPUT_TAB_STOP_ALREADY);
    EXPECT_EQ(def.RemoveTab(2882), QDWARN_NOT_FOUND);
    EXPECT_EQ(def.RemoveTab(1441), 0u);
    // 9 is no tab kind, so a call that succeeded without filling it in would be noticed.
    QDTABALIGNMENT kind = 9;
    EXPECT_EQ(def.GetTabAlignment(2880, &kind), 0u);
    EXPECT_EQ(kind, 3) << "the kind moved down with its tab";
    // Two tabs are left, at 0 and 1, so index 2 is the first one out of range.
    EXPECT_EQ(Thrown([&] { def.GetNthTab(2); }), QDERR_SUBSCRIPT_RANGE);
}

TEST_F(ParagraphTest, TabLimits)
{
    QDPABDefinitionBody def(SIG_CDPABDEFINITION);
    ASSERT_EQ(def.SetTabUnits(QDUNITS_TWIPS), 0u);
    std::string before = Bytes(&def);
    // Past 32760 the signed field would read back negative.
    EXPECT_EQ(def.AddTab(32761, 0), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(def.AddTab(-1, 0), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Bytes(&def), before);
    EXPECT_EQ(def.AddTab(32760, 0), 0u);
    EXPECT_EQ(def.GetNthTab(0), 32760.0);

    ASSERT_EQ(def.SetTabUnits(QDUNITS_INCHES), 0u);
    // Replaces the tab at 32760 with a regular row. Half an inch is 720 twips, and the row stops
    // when the twenty slots are full, at 20 * 720 = 14400. Kind 1 in all sixteen two-bit fields
    // gives 0x55555555.
    ASSERT_EQ(def.SetTabInterval(0.5, 1), 0u);
    CDPABDEFINITION r = Record(&def);
    EXPECT_EQ(r.TabCount, 20);
    EXPECT_EQ(r.TabPositions[19], 14400);
    EXPECT_EQ(r.TabTypes, 0x55555555u);
    // 11 inches is 15840 twips, a position not yet in the row, so it would need a twenty-first
    // slot.
    EXPECT_EQ(def.AddTab(11.0, 0), QDERR_TAB_ARRAY_ALREADY_FULL);
    // Here the position limit ends the row before the slots do: 2.5 inches is 3600 twips, nine of
    // them reach 32400, and a tenth would pass 32760.
    ASSERT_EQ(def.SetTabInterval(2.5, 0), 0u);
    EXPECT_EQ(Record(&def).TabCount, 9);
}

TEST_F(ParagraphTest, SeventeenthTabShiftsKindsAndDropsTheSixteenth)
{
    // Seventeen tabs from 1000 to 2600 with kinds 0, 1, 2, 3 repeating. Definition stores a kind
    // for the first sixteen, so the last one starts without any.
    std::vector<std::pair<int, unsigned>> tabs;
    for (int i = 0; i < 17; ++i)
        tabs.push_back({1000 + 100 * i, (unsigned)(i % 4)});
    Parsed(Definition(1, 1440, 1440, 0x0100, tabs));
    QDPABDefinitionBody* def = Def(0);
    ASSERT_EQ(def->SetTabUnits(QDUNITS_TWIPS), 0u);
    // Goes in front of all the others, so each position and kind moves up one slot. Slot i then
    // holds the kind that was in i - 1, and the kind from slot 15 has no bits left to move into.
    ASSERT_EQ(def->AddTab(500, 3), 0u);
    CDPABDEFINITION r = Record(def);
    EXPECT_EQ(r.TabCount, 18);
    EXPECT_EQ(r.TabTypes & 3u, 3u);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ((r.TabTypes >> (2 * i)) & 3u, (unsigned)((i - 1) % 4)) << i;
}

TEST_F(ParagraphTest, EqualityIgnoresNothingButTheHeaderAndUnusedTabs)
{
    QDPABDefinitionBody a(SIG_CDPABDEFINITION), b(SIG_CDPABDEFINITION);
    // The right-hand side of a body comparison is a pointer, the left-hand side the object itself.
    EXPECT_EQ(a == &b, 1);
    ASSERT_EQ(b.SetUnits(QDUNITS_TWIPS), 0u);
    ASSERT_EQ(a.SetUnits(QDUNITS_TWIPS), 0u);
    // Margins and tabs have separate units, and both take part in the comparison. The margin units
    // were made equal above, so this difference comes from the tab units alone.
    ASSERT_EQ(b.SetTabUnits(QDUNITS_CENTIMETERS), 0u);
    EXPECT_EQ(a == &b, 0) << "units differ";
    ASSERT_EQ(b.SetTabUnits(a.GetTabUnits()), 0u);
    ASSERT_EQ(b.SetPABID(2), 0u);
    EXPECT_EQ(a == &b, 0) << "ids differ";
}

/* ---- the definition handle and its tabs ---- */

TEST_F(ParagraphTest, EmptyDefinitionHandleMakesItsBodyOnlyForSetters)
{
    QDPABDefinition def;
    EXPECT_EQ(Thrown([&] { def.GetLeftMargin(); }), QDERR_NO_BODY);
    // A handle without a body refuses an id but accepts units, margins and flags, for which it
    // makes a new definition. That definition has id 0 until it gets one from a container or a
    // caller.
    EXPECT_EQ(def.SetPABID(5), QDERR_NO_BODY);
    QDTabs tabs;
    EXPECT_EQ(def.GetTabs(&tabs), QDERR_NO_BODY);
    CDPABDEFINITION record{};
    EXPECT_EQ(def.GetCDPABDefinition(&record), QDERR_NO_BODY);
    EXPECT_TRUE(def.IsNull()) << "no body was made by the refused calls";

    ASSERT_EQ(def.SetUnits(QDUNITS_INCHES), 0u);
    ASSERT_EQ(def.SetLeftMargin(2.0), 0u);
    EXPECT_EQ(def.GetPABID(), 0);
    EXPECT_EQ(def.GetLeftMargin(), 2.0);
    EXPECT_EQ(def.GetFirstLineMargin(), 2.0) << "a first line without indentation follows the margin";

    // The flag setters return nothing, so an empty handle has no way to report a missing body
    // here; the getters afterwards show that one was made.
    QDPABDefinition flags;
    flags.SetHideWhenReading(1);
    EXPECT_EQ(flags.GetHideWhenReading(), 1);
    EXPECT_EQ(flags.GetHideWhenPrinting(), 1);
}

TEST_F(ParagraphTest, DefinitionDefaultsKeepTheId)
{
    Parsed(Definition(7, 2880, 3240, 0x0104));
    QDPABDefinition def(Child(0));
    ASSERT_EQ(def.SetDefaults(), 0u);
    EXPECT_EQ(def.GetPABID(), 7);
    CDPABDEFINITION r{};
    ASSERT_EQ(def.GetCDPABDefinition(&r), 0u);
    EXPECT_EQ(r.PABID, 7);
    EXPECT_EQ(r.LeftMargin, 1440);
    EXPECT_EQ(r.Flags, 0x0100);
    // The reset leaves 720 in the first tab slot with a count of 0. Definition can write that
    // position only for a counted tab, so the expected record is made with one tab and its count,
    // at byte 20, is then set back to 0.
    EXPECT_EQ(WriteBack(), Definition(7, 1440, 1440, 0x0100, {{720, 0}}).replace(20, 2, Le16(0)));
}

TEST_F(ParagraphTest, DefinitionHandleTakesOnlyDefinitions)
{
    Parsed(Records().Text("abc").bytes + Definition(2, 1440, 1440, 0x0100));
    QDPABDefinition def(Child(1));
    // The type is checked before the handle lets go of its old body, which the next line confirms.
    EXPECT_EQ(Thrown([&] { def = Child(0); }), QDERR_CONVERSION);
    EXPECT_EQ(def.GetPABID(), 2) << "a refused assignment leaves the handle as it was";
    EXPECT_EQ(Thrown([&] { QDPABDefinition bad(Child(0)); }), QDERR_CONVERSION);
    // A null object is not a wrong type: assigning it empties the handle instead of throwing.
    def = QDRTObject();
    EXPECT_TRUE(def.IsNull());
}

TEST_F(ParagraphTest, DefinitionHandlesCompareTheirRecords)
{
    Parsed(Definition(2, 1440, 1440, 0x0100) + Definition(2, 1440, 1440, 0x0100) + Definition(3, 1440, 1440, 0x0100));
    QDPABDefinition a(Child(0)), same(Child(0)), twin(Child(1)), other(Child(2)), empty;
    // The members are references, so the handles are compared as they are. The unnamed ones in the
    // list live as long as the array because it is brace-initialized.
    struct {
        const char* what;
        const QDPABDefinition& left;
        const QDRTObject& right;
        int equal;
    } cases[] = {
        {"one body", a, same, 1},
        {"identical records", a, twin, 1},
        {"another id", a, other, 0},
        {"both empty", empty, QDPABDefinition(), 1},
        {"empty and full", empty, a, 0},
        {"full and empty", a, empty, 0},
        {"another kind", a, QDRTObject(new QDPABStyleNameBody(SIG_CDSTYLENAME)), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
    // The units belong to the body and are no field of the stored record, so two definitions with
    // identical records can still differ.
    ASSERT_EQ(twin.SetUnits(QDUNITS_TWIPS), 0u);
    ASSERT_EQ(a.SetUnits(QDUNITS_CENTIMETERS), 0u);
    EXPECT_EQ(a == twin, 0) << "units are part of a definition";
    EXPECT_EQ(a != twin, 1);
}

TEST_F(ParagraphTest, TabsHandleEditsTheDefinition)
{
    Parsed(Definition(2, 1440, 1440, 0x0100));
    QDPABDefinition def(Child(0));
    QDTabs tabs;
    // The tabs handle shares the definition's body instead of copying its tabs: the tab added
    // below is seen through Def(0) and in the written item.
    ASSERT_EQ(def.GetTabs(&tabs), 0u);
    ASSERT_EQ(tabs.SetUnits(QDUNITS_INCHES), 0u);
    ASSERT_EQ(tabs.Add(0.5, 2), 0u);
    EXPECT_EQ(Record(Def(0)).TabCount, 1);
    EXPECT_EQ(tabs[0], 0.5);
    EXPECT_EQ(tabs.GetCount(), 1u);
    EXPECT_EQ(Thrown([&] { tabs[1]; }), QDERR_SUBSCRIPT_RANGE);
    EXPECT_EQ(WriteBack(), Definition(2, 1440, 1440, 0x0100, {{720, 2}}));

    // Given units instead of a definition, the handle makes a new definition of its own to hold
    // its tabs.
    QDTabs own(QDUNITS_TWIPS);
    EXPECT_EQ(own.GetUnits(), QDUNITS_TWIPS);
    EXPECT_EQ(own.GetCount(), 0u);
    EXPECT_NE(own.GetPABDefinitionBody(), Def(0)) << "a definition of its own";

    QDTabs empty;
    EXPECT_EQ(empty.Remove(1.0), QDERR_NO_BODY);
    EXPECT_EQ(empty.RemoveAll(), QDERR_NO_BODY);
    QDTABALIGNMENT kind = 0;
    EXPECT_EQ(empty.GetAlignment(1.0, &kind), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetCount(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetUnits(); }), QDERR_NO_BODY);
    {
        // While this object lives, the error that SetInterval would return arrives as an
        // exception. The block ends it, so nothing after it is affected.
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return empty.SetInterval(1.0, 0); }), QDERR_NO_BODY);
    }
}

/* ---- paragraph references ---- */

TEST_F(ParagraphTest, ReferenceRecordsAsTheHandleMakesThem)
{
    QDPABReference plain(7);
    EXPECT_EQ(plain.GetType(), QDRTTYPE_PAB_REFERENCE);
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first one.
    EXPECT_EQ(Bytes(plain.GetRTObjectBody()), std::string("\x83\x04\x07\x00", 4));

    // The constructor takes the paragraph id and then the source, but the record stores the source
    // first: 9 stands at byte 2 and 5 at byte 4.
    QDPABFormulaReference formula(5, 9);
    EXPECT_EQ(formula.GetType(), QDRTTYPE_PAB_FORMULA_REFERENCE);
    EXPECT_EQ(Bytes(formula.GetRTObjectBody()), std::string("\xBC\x06\x09\x00\x05\x00", 6));
    EXPECT_EQ(formula.GetPABID(), 5);
    EXPECT_EQ(formula.GetSourcePABID(), 9);

    // The handle's class decides which id it touches.
    QDPABReference first(formula);
    EXPECT_EQ(first.GetPABID(), 9);
    ASSERT_EQ(first.SetPABID(3), 0u);
    EXPECT_EQ(Bytes(formula.GetRTObjectBody()), std::string("\xBC\x06\x03\x00\x05\x00", 6));

    QDPABReference made;
    ASSERT_EQ(made.SetPABID(4), 0u);
    EXPECT_EQ(Bytes(made.GetRTObjectBody()), std::string("\x83\x04\x04\x00", 4));
    EXPECT_EQ(made.IsRemovable(), 1) << "in no container";
    QDPABFormulaReference source;
    // An empty formula handle makes its record from the one id it is given and puts it in both
    // places.
    ASSERT_EQ(source.SetSourcePABID(6), 0u);
    EXPECT_EQ(Bytes(source.GetRTObjectBody()), std::string("\xBC\x06\x06\x00\x06\x00", 6));

    EXPECT_EQ(Thrown([&] { QDPABReference().GetPABID(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { QDPABFormulaReference bad(plain); }), QDERR_CONVERSION);
    QDPABFormulaReference target;
    EXPECT_EQ(Thrown([&] { target = plain; }), QDERR_CONVERSION);
    EXPECT_EQ(Thrown([&] { QDPABReference bad(QDRTObject(new QDPABDefinitionBody(SIG_CDPABDEFINITION))); }),
              QDERR_CONVERSION);
}

// A stored reference, the two ids given to ResetPABIDs and the record and type expected
// afterwards.
struct ResetCase {
    const char* name;
    bool formulaHandle;  // the handle class that resets
    std::string before;  // the record
    WORD id, source;
    std::string after;
    QDRTTYPE type;
};

class ResetIDs : public ParagraphTest, public testing::WithParamInterface<ResetCase> {};

// Two equal ids need just the four-byte plain record, two different ones the six-byte formula
// record. The body changes its own signature, size and type in place, so handles already pointing
// to it see the new kind.
TEST_P(ResetIDs, RecordsSwitchKindWhenTheIdsDoOrDoNotAgree)
{
    const ResetCase& c = GetParam();
    Parsed(c.before + Records().Text("x").bytes);
    // A separate general handle to the same object: it shows that the change reaches the tree and
    // not just the handle that made it.
    QDRTObject stored = Child(0);
    if (c.formulaHandle) {
        QDPABFormulaReference ref(stored);
        ASSERT_EQ(ref.ResetPABIDs(c.id, c.source), 0u);
    } else {
        QDPABReference ref(stored);
        ASSERT_EQ(ref.ResetPABIDs(c.id, c.source), 0u);
    }
    EXPECT_EQ(Bytes(stored.GetRTObjectBody()), c.after);
    EXPECT_EQ(stored.GetType(), c.type);
    EXPECT_EQ(WriteBack().substr(0, c.after.size()), c.after) << "written back at its new size";
}

// For id 4 and source 8 the result is BC 06, then 08 00 for the source, then 04 00 for the id,
// whichever handle class did it. For 6 and 6 it is 83 04 06 00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResetIDs,
    testing::Values(
        ResetCase{"PlainStaysPlain", false, std::string("\x83\x04\x01\x00", 4), 4, 4,
                  std::string("\x83\x04\x04\x00", 4), QDRTTYPE_PAB_REFERENCE},
        ResetCase{"PlainGrowsToFormula", false, std::string("\x83\x04\x01\x00", 4), 4, 8,
                  std::string("\xBC\x06\x08\x00\x04\x00", 6), QDRTTYPE_PAB_FORMULA_REFERENCE},
        ResetCase{"FormulaTakesBothIds", true, std::string("\xBC\x06\x01\x00\x02\x00", 6), 4, 8,
                  std::string("\xBC\x06\x08\x00\x04\x00", 6), QDRTTYPE_PAB_FORMULA_REFERENCE},
        ResetCase{"FormulaShrinksToPlain", true, std::string("\xBC\x06\x01\x00\x02\x00", 6), 6, 6,
                  std::string("\x83\x04\x06\x00", 4), QDRTTYPE_PAB_REFERENCE}),
    [](const testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

TEST_F(ParagraphTest, ShrunkFormulaReferenceNoLongerReadsAsOne)
{
    QDPABFormulaReference ref(1, 2);
    ASSERT_EQ(ref.ResetPABIDs(6, 6), 0u);
    EXPECT_EQ(ref.GetSize(), 4u);
    // The handle keeps its class although its body has turned into a plain reference. There is no
    // second id to read any more, so getter and setter check the record on each call instead of
    // relying on the check made at construction.
    EXPECT_EQ(Thrown([&] { ref.GetPABID(); }), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_EQ(ref.SetPABID(3), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_EQ(Thrown([&] { QDPABFormulaReference again(QDRTObject(ref.GetRTObjectBody())); }), QDERR_CONVERSION);
    QDPABReference plain(QDRTObject(ref.GetRTObjectBody()));
    EXPECT_EQ(plain.GetPABID(), 6);

    QDPABReference grown;
    // An empty plain handle makes a body here, and since the ids differ it becomes a formula
    // reference at once.
    ASSERT_EQ(grown.ResetPABIDs(4, 8), 0u);
    EXPECT_EQ(grown.GetPABID(), 8) << "a plain handle reads the first id, now the source";
}

/* A tree built in a top container: each character one object. 'r' a reference, 'p' a paragraph
 * separator, 't' text, '[' a table with one cell opening, ']' closing it, 'h' a hotspot holding
 * the rest. Returns the references in order. */
class Removable : public ParagraphTest {
protected:
    std::vector<QDRTObject> Build(const std::string& shape)
    {
        // Parsing no records at all gives an empty top container that is set up like that of a
        // read item.
        Parsed(std::string());
        // The stack of containers being filled, innermost last; it hides the fixture's note handle
        // of the same name inside this function.
        std::vector<QDRTBaseContainerBody*> open{top.GetRTBaseContainerBody()};
        std::vector<QDRTObject> refs;
        WORD id = 1;
        for (char c : shape) {
            QDRTObject object;
            QDRTBaseContainerBody* container = nullptr;
            switch (c) {
            case 'r':
                object = QDPABReference(id++);
                // The handle is kept as well as appended, so the test can ask the reference later
                // where it stands in the tree.
                refs.push_back(object);
                break;
            case 'p': {
                QDNewParagraph paragraph;
                EXPECT_EQ(paragraph.SetDefaults(), 0u);
                object = paragraph;
                break;
            }
            case 't':
                object = QDStylizedText(QDString("x"));
                break;
            case '[':
            case 'h': {
                auto* outer = new QDRTContainerBody(0);
                outer->SetRTType(c == 'h' ? QDRTTYPE_HOTSPOT : QDRTTYPE_TABLE);
                object = outer;
                container = outer;
                break;
            }
            // Leaves the cell and the table, which '[' put on the stack together. There is no
            // object to append, so the rest of the round is skipped. A ']' must have its '['
            // before it.
            case ']':
                open.pop_back();
                open.pop_back();
                continue;
            }
            EXPECT_EQ(open.back()->AppendChild(&object), 0u) << c;
            // The new container is hung into its parent first and then becomes the place for what
            // follows. A table also gets its single cell, and the characters after '[' go into
            // that. A hotspot stays open to the end of the shape.
            if (container) {
                open.push_back(container);
                if (c == '[') {
                    auto* cell = new QDRTContainerBody(0);
                    cell->SetRTType(QDRTTYPE_TABLE_CELL);
                    QDRTObject held(cell);
                    EXPECT_EQ(container->AppendChild(&held), 0u);
                    open.push_back(cell);
                }
            }
        }
        return refs;
    }
};

TEST_F(Removable, ParagraphBreaksThatMayGo)
{
    // A break may go when a paragraph separator stands directly between two references of the same
    // container with no table in the way. In "rtp[rtprt]prt" that holds for the third reference
    // alone: the second opens the cell, and the fourth looks back into the table.
    struct {
        const char* shape;
        std::vector<int> removable;  // for each reference in order
        const char* why;
    } cases[] = {
        {"rtprt", {0, 1}, "the first paragraph stays; a break between two paragraphs may go"},
        {"rtrt", {0, 0}, "no paragraph separator before the second reference"},
        {"rtp[]prt", {0, 0}, "a table lies between the two references"},
        {"rtp[rtprt]prt", {0, 0, 1, 0}, "the first reference of a cell stays; so does the first behind a "
                                        "table, whose previous reference lies in the table's last cell"},
        {"rtp[rt]rt", {0, 0, 0}, "no paragraph separator between the table and the reference"},
    };
    for (const auto& c : cases) {
        std::vector<QDRTObject> refs = Build(c.shape);
        ASSERT_EQ(refs.size(), c.removable.size()) << c.shape;
        for (size_t i = 0; i < refs.size(); ++i)
            EXPECT_EQ(QDPABReference(refs[i]).IsRemovable(), c.removable[i]) << c.shape << " #" << i << ": " << c.why;
        // The fixture is emptied by hand for the next shape, since Build parses anew and Parsed
        // hands the parser the first locked block.
        TearDown();
        open = 0;
        locked.clear();
    }
}

TEST_F(Removable, InAHotspotOnlyTheSeparatorDecides)
{
    // A hotspot that stands alone is its references' outermost container: its first reference
    // has no separator before it, its second has one.
    auto* hotspot = new QDRTContainerBody(0);
    hotspot->SetRTType(QDRTTYPE_HOTSPOT);
    // Holds the hotspot for the whole test, while the raw pointer above is used to fill it.
    QDRTContainer held(hotspot);
    QDPABReference first(1), second(2);
    QDNewParagraph separator;
    ASSERT_EQ(separator.SetDefaults(), 0u);
    for (QDRTObject object : {QDRTObject(first), QDRTObject(separator), QDRTObject(second)})
        ASSERT_EQ(hotspot->AppendChild(&object), 0u);
    EXPECT_EQ(first.IsRemovable(), 0);
    EXPECT_EQ(second.IsRemovable(), 1);
}

/* ---- starting a new paragraph ---- */

const std::string kSeparator("\x81\x02", 2);
std::string Reference(unsigned id) { return std::string{char(0x83), 4} + Le16(id); }
// Arguments in the order of the handle's constructor; the bytes go out source first.
std::string FormulaReference(unsigned id, unsigned source) { return std::string{char(0xBC), 6} + Le16(source) + Le16(id); }
std::string TextRun(const std::string& text, unsigned font = QDFONTID_DEFAULT) { return Records().Text(text, font).bytes; }

// One break: the item before, where the cursor is put, the item after, and where the cursor must
// end up. Children are counted from 0 and characters from 1.
struct NewParagraphCase {
    const char* name;
    std::string records;
    int run;            // the child that holds the cursor
    DWORD offset;       // the character, 1-based
    // 0 puts the cursor before the character, 1 behind it, which is how the end of a run is
    // reached.
    int after;
    std::string expected;
    int cursorChild;    // where the cursor stands afterwards
    DWORD cursorOffset;
};

class NewParagraph : public ParagraphTest, public testing::WithParamInterface<NewParagraphCase> {};

TEST_P(NewParagraph, TheParagraphBreaksWhereTheCursorStands)
{
    const NewParagraphCase& c = GetParam();
    Parsed(c.records);
    QDRTCursor cursor;
    // The cast is unchecked, so run must name a child that is text; the head alone takes children
    // 0 to 2.
    ASSERT_EQ(cursor.Assign(static_cast<QDStylizedTextBody*>(Child(c.run).GetRTObjectBody()), c.offset, c.after), 0u);
    ASSERT_EQ(top.GetRTContainerBody()->StartNewParagraph(&cursor), 0u);
    EXPECT_EQ(WriteBack(), c.expected);
    QDRTCursorBody* place = cursor.GetCursorBody();
    // Compares the bodies themselves, not their contents: the cursor must stand in the very run
    // that is now in the tree.
    EXPECT_EQ(place->Position.GetRTObjectBody(), Child(c.cursorChild).GetRTObjectBody());
    EXPECT_EQ(place->Position.GetOffset(), c.cursorOffset);
}

// Three children, so the first run behind it is child 3. It is built from kSeparator above and
// used by the cases below; such constants are initialized in the order they are written, which
// must be kept.
const std::string kHead = Definition(1, 1440, 1440, 0x0100) + kSeparator + Reference(1);

// In InsideARun the cursor before character 4 splits "abcdef" into "abc" and "def"; children 3 to
// 6 become "abc", separator, reference and "def", and the cursor moves to character 1 of child 6.
// The new reference repeats the nearest one before the cursor with all its ids: in the last case
// that is 7, not the 8 further on. With no reference at all, id 1 is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewParagraph,
    testing::Values(
        NewParagraphCase{"InsideARun", kHead + TextRun("abcdef"), 3, 4, 0,
                         kHead + TextRun("abc") + kSeparator + Reference(1) + TextRun("def"), 6, 1},
        // The empty run takes the default font, not the font of the text before it.
        NewParagraphCase{"AtTheEnd", kHead + TextRun("abc", 0x0C020001), 3, 3, 1,
                         kHead + TextRun("abc", 0x0C020001) + kSeparator + Reference(1) + TextRun(""), 6, 1},
        NewParagraphCase{"AtTheStartWithoutAnyReference", TextRun("abc"), 0, 1, 0,
                         TextRun("") + kSeparator + Reference(1) + TextRun("abc"), 3, 1},
        NewParagraphCase{"FormulaReferenceInForce",
                         Definition(4, 1440, 1440, 0x0100) + kSeparator + FormulaReference(4, 9) + TextRun("ab"), 3, 2, 0,
                         Definition(4, 1440, 1440, 0x0100) + kSeparator + FormulaReference(4, 9) + TextRun("a") +
                             kSeparator + FormulaReference(4, 9) + TextRun("b"),
                         6, 1},
        // After an object that is not text an empty run closes the paragraph that ends.
        NewParagraphCase{"AfterAnObjectBeforeText", kHead + Records().Link(0).bytes + TextRun("cd"), 4, 1, 0,
                         kHead + Records().Link(0).bytes + TextRun("") + kSeparator + Reference(1) + TextRun("cd"), 7,
                         1},
        NewParagraphCase{"NearestReferenceBeforeTheCursor",
                         kHead + TextRun("a") + kSeparator + Reference(7) + TextRun("bc") + kSeparator + Reference(8), 6, 2, 0,
                         kHead + TextRun("a") + kSeparator + Reference(7) + TextRun("b") + kSeparator + Reference(7) +
                             TextRun("c") + kSeparator + Reference(8),
                         9, 1}),
    [](const testing::TestParamInfo<NewParagraphCase>& info) { return info.param.name; });

TEST_F(ParagraphTest, NewParagraphNeedsACursorInTheContainer)
{
    Parsed(kHead + TextRun("abc"));
    std::string before = WriteBack();
    EXPECT_EQ(top.GetRTContainerBody()->StartNewParagraph(nullptr), QDERR_INVALID_PARAMETER);
    // A valid cursor in text that belongs to no part of this container, so the refusal must come
    // from checking where it stands.
    QDStylizedText elsewhere{QDString("xyz")};
    QDRTCursor outside;
    ASSERT_EQ(outside.Assign(elsewhere.GetStylizedTextBody(), 2, 0), 0u);
    EXPECT_EQ(top.GetRTContainerBody()->StartNewParagraph(&outside), QDERR_RICH_TEXT_CURSOR_INVALID);
    EXPECT_EQ(WriteBack(), before) << "refused before anything changed";

    QDRTCursor cursor;
    ASSERT_EQ(cursor.Assign(static_cast<QDStylizedTextBody*>(Child(3).GetRTObjectBody()), 2, 0), 0u);
    ASSERT_EQ(top.GetRTContainerBody()->StartNewParagraph(&cursor), 0u);
    // The item has just id 1, and the break repeats it in the new reference instead of taking a
    // new one, so 2 is still the next free id.
    EXPECT_EQ(top.GetNewPABID(), 2) << "no id was drawn";
}

/* Random breaks and restylings applied both to an item and to a list of paragraphs; after each
 * step the item is saved, read again, and must hold the same paragraphs. */
TEST_F(ParagraphTest, RandomBreaksAndStylesSurviveSaving)
{
    struct Paragraph {
        unsigned pab;
        std::string text;
        bool operator==(const Paragraph&) const = default;
    };
    // The expected paragraphs, changed step by step alongside the item. Ids 1 and 2 are the two
    // definitions written below; steps switch between them and never add a third.
    std::vector<Paragraph> model{{1, "alpha beta"}, {2, "gamma"}, {1, "delta epsilon zeta"}};
    std::string records = Definition(1, 1440, 1440, 0x0100) + Definition(2, 2880, 2880, 0x0100);
    for (const Paragraph& p : model)
        records += kSeparator + Reference(p.pab) + TextRun(p.text);

    /* The paragraphs as the tree holds them, with each one's run and reference. */
    struct Found {
        std::vector<Paragraph> paragraphs;
        std::vector<QDRTObject> runs, references;
    };
    // A separator opens a new entry, and the reference and text after it fill that entry in. Both
    // write to the last entry, so the item must have a separator before its first reference or
    // text; definitions fall through all branches.
    auto read = [&] {
        Found found;
        for (int i = 0; !Child(i).IsNull(); ++i) {
            QDRTObject child = Child(i);
            if (child.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
                found.paragraphs.push_back({0, ""});
            } else if (child.IsType(QDRTTYPE_PAB_REFERENCE)) {
                found.paragraphs.back().pab = QDPABReference(child).GetPABID();
                found.references.push_back(child);
            } else if (child.IsType(QDRTTYPE_STYLIZED_TEXT)) {
                QDString text;
                EXPECT_EQ(child.GetText(&text), 0u);
                found.paragraphs.back().text += text.GetBuf();
                found.runs.push_back(child);
            }
        }
        return found;
    };

    // A fixed seed, and plain remainders instead of library distributions, so each run goes
    // through the same forty steps and a failing one can be repeated by its number.
    std::mt19937 random(14);
    Parsed(records);
    for (int step = 0; step < 40; ++step) {
        Found found = read();
        // Runs and paragraphs are matched by index below, so their counts must agree. An empty
        // paragraph counts too, because a break leaves an empty run there.
        ASSERT_EQ(found.runs.size(), model.size()) << "one run per paragraph, step " << step;
        size_t i = random() % model.size();
        if (random() % 3 == 0) {
            unsigned pab = model[i].pab == 1 ? 2 : 1;
            ASSERT_EQ(QDPABReference(found.references[i]).SetPABID((WORD)pab), 0u);
            model[i].pab = pab;
        } else {
            auto* run = static_cast<QDStylizedTextBody*>(found.runs[i].GetRTObjectBody());
            DWORD length = (DWORD)model[i].text.size();
            // The number of characters that stay in the first paragraph, from none to all of them.
            DWORD k = length ? (DWORD)(random() % (length + 1)) : 0;
            QDRTCursor cursor;
            // The same split point needs three forms, since a cursor stands before or behind a
            // character. For "gamma" and k = 2 it goes before character 3 and leaves "ga" and
            // "mma"; at k = 5 there is no sixth character, so it goes behind the fifth. An empty
            // run takes the first form.
            if (k == 0)
                ASSERT_EQ(cursor.Assign(run, 1, 0), 0u);
            else if (k == length)
                ASSERT_EQ(cursor.Assign(run, length, 1), 0u);
            else
                ASSERT_EQ(cursor.Assign(run, k + 1, 0), 0u);
            ASSERT_EQ(top.GetRTContainerBody()->StartNewParagraph(&cursor), 0u) << "step " << step;
            // The tail is copied before the next line cuts it off, and the new paragraph inherits
            // the id, as the break repeats the reference.
            Paragraph rest{model[i].pab, model[i].text.substr(k)};
            model[i].text.resize(k);
            model.insert(model.begin() + (long)i + 1, rest);
        }
        std::string saved = WriteBack();
        // The next round reads what was saved, not the tree in memory, so faults in writing add up
        // and show. The old note is released first because Parsed opens a new one.
        TearDown();
        open = 0;
        locked.clear();
        Parsed(saved);
        // A failed assertion inside Parsed returns here as if nothing had happened; without this
        // check the next line would compare a broken tree.
        ASSERT_FALSE(HasFailure()) << "the saved records parse, step " << step;
        ASSERT_EQ(read().paragraphs, model) << "step " << step;
    }
}

/* ---- style names ---- */

TEST_F(ParagraphTest, NewStyleNameHasTheDefaults)
{
    QDPABStyleNameBody name(SIG_CDSTYLENAME);
    EXPECT_STREQ(name.GetName().GetBuf(), "NoName");
    EXPECT_EQ(name.GetPABID(), 0);
    EXPECT_EQ(name.HasFontStyle(), 0);
    EXPECT_EQ(name.IsOnCycleList(), 0);
    EXPECT_EQ(name.GetUserName().GetBufLength(), 0u);
    // Header 2, flags 4, id 2 and the name field of 36 make 44; neither font nor user name is
    // present.
    EXPECT_EQ(name.GetSize(), 44u);
    EXPECT_EQ(name.SetIsAvailableToAllDocuments(1), QDERR_NOT_IMPLEMENTED);
}

struct NameCase {
    const char* name;
    std::string given;   // platform text
    std::string stored;  // what the field keeps
};

class StyleNames : public ParagraphTest, public testing::WithParamInterface<NameCase> {};

TEST_P(StyleNames, NamesAreStoredAsPlatformTextCutAtACharacter)
{
    QDString text(QDPlatformText(GetParam().given.c_str()));
    QDPABStyleNameBody name(3, text);
    std::string field(36, '\0');
    // The name field starts at byte 8, behind the header, the flags and the id. It is read raw, so
    // the stored form is checked apart from GetName.
    ASSERT_EQ(name.Read(36, field.data(), 8), 0u);
    EXPECT_EQ(field.substr(0, field.find('\0')), GetParam().stored);
    EXPECT_EQ(std::string(name.GetName().GetBuf()), GetParam().stored);
}

// The field keeps 35 bytes and a closing zero. 34 letters and a two-byte character would need 36,
// so the character goes; with 33 letters it ends exactly at 35 and stays. The literal after \x9C
// is split because the "b" that follows would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleNames,
    testing::Values(NameCase{"Short", "Heading", "Heading"},
                    NameCase{"Exactly35", std::string(35, 'n'), std::string(35, 'n')},
                    NameCase{"Longer", std::string(40, 'n'), std::string(35, 'n')},
                    NameCase{"NonAscii", "\xC3\x9C" "berschrift", "\xC3\x9C" "berschrift"},
                    // A two-byte character across the 35-byte boundary is dropped whole.
                    NameCase{"CutBeforeAWideCharacter", std::string(34, 'n') + "\xC3\xA9" "x", std::string(34, 'n')},
                    NameCase{"CutAfterAWideCharacter", std::string(33, 'n') + "\xC3\xA9" "xy",
                             std::string(33, 'n') + "\xC3\xA9"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST_F(ParagraphTest, EmptyNameIsRefusedAndTheOldOneStays)
{
    QDPABStyleNameBody name(1, QDString("Old"));
    EXPECT_EQ(name.SetName(QDString("")), QDERR_INVALID_PARAMETER);
    EXPECT_STREQ(name.GetName().GetBuf(), "Old");
    EXPECT_EQ(Thrown([] { QDPABStyleNameBody bad(1, QDString("")); }), QDERR_INVALID_PARAMETER);
}

TEST_F(ParagraphTest, FontComesAndGoesAroundTheUserName)
{
    // Flags 5 are font and user name together. The three records cover a font followed by a name,
    // a font alone, and a font that is announced but missing.
    Parsed(StyleName(5, 2, "Shared", "abc") + StyleName(1, 2, "Font") + NoRoomForItsFont("NoRoom"));
    QDPABStyleNameBody* shared = Name(0);
    EXPECT_STREQ(shared->GetUserName().GetBuf(), "abc");
    EXPECT_EQ(shared->HasFontStyle(), 1);
    // The getter returns the flag bit itself, 4, and not 1; callers should test it for nonzero.
    EXPECT_EQ(shared->GetIsAvailableToAllDocuments(), 4);
    EXPECT_EQ(shared->GetSize(), 54u);
    // A font style without a font takes the font out. The four bytes of its id go, from 54 to 50,
    // and the user name behind them has to move down intact. Setting one again below opens the gap
    // once more.
    ASSERT_EQ(shared->SetFontStyle(QDFontStyle()), 0u);
    EXPECT_EQ(shared->HasFontStyle(), 0);
    EXPECT_EQ(shared->GetSize(), 50u);
    EXPECT_STREQ(shared->GetUserName().GetBuf(), "abc");
    QDFontStyle font(0x0A000003u, (const QDFontTable*)nullptr);
    ASSERT_EQ(shared->SetFontStyle(font), 0u);
    EXPECT_EQ(shared->GetSize(), 54u);
    EXPECT_STREQ(shared->GetUserName().GetBuf(), "abc");

    // A record that claims a font without room for one gets the default font.
    QDPABStyleNameBody* noRoom = Name(2);
    QDFontStyle got;
    ASSERT_EQ(noRoom->GetFontStyle(&got), 0u);
    EXPECT_EQ(got.GetFontID(), QDSTYLENAME_DEFAULT_FONTID);

    std::string written = WriteBack();
    // The middle record was not touched and comes back as read. The last one now really has its
    // four font bytes, so it is written with 48 bytes instead of 44.
    std::string expected = StyleName(5, 2, "Shared", "abc", 0x0A000003) + StyleName(1, 2, "Font") +
                           StyleName(1, 2, "NoRoom", "", QDSTYLENAME_DEFAULT_FONTID);
    EXPECT_EQ(written, expected);
}

TEST_F(ParagraphTest, UnchangedFontIsWrittenBackAsRead)
{
    // Face 7 is not in any font table here: the style falls back, the record must not.
    Parsed(StyleName(1, 2, "Font", "", 0x0C020007));
    EXPECT_EQ(WriteBack(), StyleName(1, 2, "Font", "", 0x0C020007));
}

TEST_F(ParagraphTest, RecordThatWouldPassItsLengthByteIsRefused)
{
    // 44 + 2 + 205 = 251 bytes without a font; the font would make it 255, whose length byte
    // 0xFF would turn the header into a two-byte signature with a word length.
    Parsed(StyleName(4, 2, "Long", std::string(204, 'u')) + StyleName(4, 2, "Fits", std::string(203, 'u')));
    QDPABStyleNameBody* name = Name(0);
    std::string before = Bytes(name);
    QDFontStyle font(0x0A000001u, (const QDFontTable*)nullptr);
    EXPECT_EQ(name->SetFontStyle(font), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(Bytes(name), before);
    EXPECT_EQ(name->HasFontStyle(), 0);
    // One letter less makes 250 bytes, and the font brings it to 254, the longest record the
    // length byte can describe here.
    ASSERT_EQ(Name(1)->SetFontStyle(font), 0u);
    EXPECT_EQ(Name(1)->GetSize(), 254u);
    EXPECT_EQ(Name(1)->GetUserName().GetBufLength(), 203u);
    std::string written = WriteBack();
    // The first record has an odd length of 251 and is followed by a filler byte, so the second is
    // taken from the end of the output.
    EXPECT_EQ(written.substr(written.size() - 254), StyleName(5, 2, "Fits", std::string(203, 'u'), 0x0A000001));
}

TEST_F(ParagraphTest, StyleNameEqualityAndFlags)
{
    Parsed(StyleName(4, 2, "Same", "one") + StyleName(4, 2, "Same", "two") + StyleName(6, 2, "Same", "one"));
    EXPECT_EQ(*Name(0) == Name(1), 1) << "user names are not compared";
    EXPECT_EQ(*Name(0) == Name(2), 0);
    // Adds flag 2 to the 4 already there, which makes the flags 6 like those of the third record.
    ASSERT_EQ(Name(0)->AssignToCycleList(), 0u);
    EXPECT_EQ(*Name(0) == Name(2), 1);
    EXPECT_EQ(Name(0)->IsOnCycleList(), 2);
    // Takes the name off the cycle list but leaves flag 4, which announces the user name stored in
    // the record.
    ASSERT_EQ(Name(2)->SetDefaults(), 0u);
    EXPECT_EQ(Name(2)->IsOnCycleList(), 0);
    EXPECT_EQ(Name(2)->GetIsAvailableToAllDocuments(), 4);

    QDPABStyleName handle;
    EXPECT_EQ(handle == QDRTObject(), 1);
    EXPECT_EQ(Thrown([&] { handle = Child(0); }), 0u);
    EXPECT_EQ(Thrown([&] { QDPABStyleName wrong(QDRTObject(new QDPABDefinitionBody(SIG_CDPABDEFINITION))); }),
              QDERR_CONVERSION);
}

TEST_F(ParagraphTest, CopiesTakeTheRecordAndTheUnits)
{
    Parsed(Definition(6, 1440, 2160, 0x0100) + StyleName(1, 6, "Font"));
    ASSERT_EQ(Def(0)->SetUnits(QDUNITS_TWIPS), 0u);
    QDRTObject copy;
    ASSERT_EQ(copy.Copy(Child(0)), 0u);
    auto* def = static_cast<QDPABDefinitionBody*>(copy.GetRTObjectBody());
    // Units are part of the comparison, so this fails unless the copy took over twips along with
    // the record.
    EXPECT_EQ(*def == Def(0), 1);
    EXPECT_EQ(def->GetFirstLineIndentationValue(), 720.0);
    QDRTObject name;
    ASSERT_EQ(name.Copy(Child(1)), 0u);
    EXPECT_EQ(*static_cast<QDPABStyleNameBody*>(name.GetRTObjectBody()) == Name(1), 1);
}


TEST_F(ParagraphTest, NamedStyleOverTheRecordsOfAnItem)
{
    Parsed(Definition(5, 2160, 2160, 0x0100) + StyleName(0, 5, "Body"));
    QDPABDefinition def(Child(0));
    QDPABStyleName name(Child(1));
    // The style works on the two handles' records, which it shares with the item instead of
    // copying.
    QDNamedStyle found(new QDNamedStyleBody(&def, &name));
    EXPECT_STREQ(found.GetName().GetBuf(), "Body");
    // 2160 twips divided by 1440 is 1.5 inches, the unit a named style answers in here.
    EXPECT_EQ(found.GetLeftMargin(), 1.5);

    // A style made apart from the item matches the records whatever their ids.
    QDParagraphStyle formatting;
    ASSERT_EQ(formatting.SetLeftMargin(1.5), 0u);
    QDNamedStyle apart(QDString("Body"), formatting);
    EXPECT_EQ(apart.IsEqual(def, name), 1);
    EXPECT_TRUE(apart == found);
    ASSERT_EQ(apart.AssignToCycleList(), 0u);
    EXPECT_EQ(apart.IsEqual(def, name), 0) << "the flags are part of the name record";

    // The style shares the item's records: changes reach the item, refusals leave it alone.
    ASSERT_EQ(found.SetName(QDString("Renamed")), 0u);
    ASSERT_EQ(found.SetRightMargin(0.5), 0u);
    // A style over these two records has no place for a hide-when formula, so it refuses, and the
    // output below shows that no further record was added.
    EXPECT_EQ(found.SetHideIfFormula(QDFormula(QDString("1"))), QDERR_INAPPROPRIATE_FUNCTION);
    std::string expected = Definition(5, 2160, 2160, 0x0100) + StyleName(0, 5, "Renamed");
    expected.replace(16, 2, Le16(720));  // the right margin
    EXPECT_EQ(WriteBack(), expected);
    EXPECT_EQ(Thrown([] { QDNamedStyleBody bad(nullptr, nullptr); }), QDERR_INVALID_PARAMETER);
}

/* ---- hide-when records and paragraph separators ---- */

TEST_F(ParagraphTest, HideWhenRecordHoldsExactlyItsFormula)
{
    QDFormula longer, shorter;
    ASSERT_EQ(Thrown([&] { longer = QDFormula(QDString("Form = \"Memo\" | Status = \"Draft\"")); }), 0u);
    ASSERT_EQ(Thrown([&] { shorter = QDFormula(QDString("1")); }), 0u);
    ASSERT_EQ(Thrown([&] { QDPABHide h(3, longer); }), 0u);
    QDPABHide hide(3, longer);
    EXPECT_EQ(hide.GetPABID(), 3);
    // Fourteen fixed bytes and the compiled code, rounded up to an even size: 7 bytes of code give
    // 21 and so 22, and 8 give 22 as well.
    EXPECT_EQ(hide.GetSize(), (14 + longer.GetCodeLength() + 1) & ~1u);
    // The first formula is the longer one so that the record has to shrink; leftover code would
    // show in the size.
    ASSERT_EQ(hide.SetHideIfFormula(shorter), 0u);
    EXPECT_EQ(hide.GetSize(), (14 + shorter.GetCodeLength() + 1) & ~1u) << "the old formula's tail is gone";
    QDFormula back;
    ASSERT_EQ(hide.GetHideIfFormula(&back), 0u);
    EXPECT_EQ(QDStringCompare(back.GetText(), shorter.GetText(), 0), 0);
    ASSERT_EQ(hide.SetPABID(8), 0u);
    EXPECT_EQ(hide.GetPABID(), 8);
    ASSERT_EQ(hide.GetHideIfFormula(&back), 0u);
    EXPECT_EQ(QDStringCompare(back.GetText(), shorter.GetText(), 0), 0) << "renumbering keeps the formula";

    QDPABHide same(8, shorter), other(9, shorter);
    EXPECT_EQ(hide == same, 1);
    EXPECT_EQ(hide == other, 0);
    EXPECT_EQ(Thrown([&] { QDPABHide wrong(QDRTObject(new QDPABStyleNameBody(SIG_CDSTYLENAME))); }),
              QDERR_CONVERSION);
}

TEST_F(ParagraphTest, FormulaPastTheRecordLengthIsRefused)
{
    // A text constant whose compiled code lands between what the record's length can carry
    // and what the engine compiles at most: the code grows with the constant.
    auto compiled = [](size_t n) {
        QDFormula f;
        QDString text(("\"" + std::string(n, 'x') + "\"").c_str());
        return f.SetText(text) == 0 ? f : QDFormula();
    };
    DWORD at100 = compiled(100).GetCodeLength(), at200 = compiled(200).GetCodeLength();
    ASSERT_GT(at200, at100);
    double perByte = (at200 - at100) / 100.0;
    // Two samples give the growth per letter, and from that the length at which the code should
    // land just above the limit.
    size_t guess = (size_t)(100 + (CDPABHIDE_MAX_FORMULA + 7 - at100) / perByte);
    QDFormula huge;
    // The estimate may be a little off, so lengths within twenty of it are tried until one
    // compiles and is too long for the record. The start is kept from going below 0, which would
    // wrap in an unsigned type.
    for (size_t n = guess > 20 ? guess - 20 : 0; n < guess + 20 && huge.IsNull(); ++n) {
        QDFormula f = compiled(n);
        if (!f.IsNull() && f.GetCodeLength() > CDPABHIDE_MAX_FORMULA)
            huge = f;
    }
    ASSERT_FALSE(huge.IsNull());
    ASSERT_GT(huge.GetCodeLength(), CDPABHIDE_MAX_FORMULA);
    EXPECT_EQ(Thrown([&] { QDPABHide made(1, huge); }), QDERR_STRING_TOO_LONG);
    QDFormula small(QDString("0"));
    QDPABHide hide(1, small);
    // The whole record is saved, so that a refusal which had already changed the length or the
    // flags would be caught.
    std::string before(hide.GetSize(), '\0');
    ASSERT_EQ(hide.GetRTObjectBody()->Read((DWORD)before.size(), before.data(), 0), 0u);
    EXPECT_EQ(hide.SetHideIfFormula(huge), QDERR_STRING_TOO_LONG);
    EXPECT_EQ(Bytes(hide.GetRTObjectBody()), before);

    // A style refuses it too, and keeps its flag in step with the record it does not get.
    QDParagraphStyle style;
    EXPECT_EQ(style.SetHideIfFormula(huge), QDERR_STRING_TOO_LONG);
    // A flag set without a formula record would announce a formula that cannot be found, so flag
    // and record have to change together or not at all.
    EXPECT_EQ(style.GetHideIfFormulaFlag(), 0);
    QDFormula none;
    EXPECT_EQ(style.GetHideIfFormula(&none), QDWARN_NOT_FOUND);
}

TEST_F(ParagraphTest, NewParagraphIsTheTwoByteSeparator)
{
    QDNewParagraph paragraph;
    ASSERT_EQ(paragraph.SetDefaults(), 0u);
    EXPECT_EQ(paragraph.GetType(), QDRTTYPE_NEW_PARAGRAPH);
    EXPECT_EQ(Bytes(paragraph.GetRTObjectBody()), std::string("\x81\x02", 2));
    // The separator read from an item must be accepted by the handle just like the one made above.
    Parsed(Records().Paragraph().bytes);
    EXPECT_EQ(Thrown([&] { QDNewParagraph p(Child(0)); }), 0u);
}

}  // namespace
}  // namespace qdtest
