/*
 * userreview_graphics_test.cpp: hotspots, buttons, anchors, active objects and pictures used as an
 * application uses them: made in a note's rich text, saved, read again, changed and copied, with
 * the refusals that must leave a document as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "activerecords.h"
#include "qdformula.h"
#include "qdhotspt.h"
#include "qdrtapplt.h"
#include "qdrtgrph.h"
#include "qdrtparam.h"
#include "qdsimact.h"
#include "rtedit.h"
#include "thrown.h"

namespace qdtest {
namespace {

/* Long-form picture records: signature, 32-bit length, then the rest. */
std::string Long(unsigned sig, const std::string& rest) { return Le16(sig) + Le32(6 + (unsigned)rest.size()) + rest; }
// Builds a graphic record of 28 bytes: the 6-byte signature and length, then 22 bytes of fields.
// The flags go into a single byte, so a value above 255 would lose its upper bits.
std::string GraphicRecord(unsigned width, unsigned height, unsigned flags)
{
    return Long(0x99, Le16(width) + Le16(height) + std::string(12, 'r') + Le16(1) + char(1) + char(flags) + Le16(0));
}
// The header only announces its parts; the segments and the colour table are records of their own
// that must follow it. A caller keeps the counts true itself: BitmapHeader(2, 4) wants two
// BitmapSegment records and a ColourTable(4) after it.
std::string BitmapHeader(unsigned segments, unsigned colours)
{
    return Long(0x95, Le16(110) + Le16(62) + std::string(12, '\0') + Le16(8) + Le16(4) + Le16(4) + Le16(1) + Le16(4) +
                          Le16(segments) + Le16(colours) + Le16(0));
}
// The pixel count is stored in 16 bits behind 10 bytes of other fields, so 40 pixel bytes make a
// record of 6 + 12 + 40 = 58 bytes. No pad byte is added, which is why the tests use even pixel
// counts.
std::string BitmapSegment(const std::string& pixels)
{
    return Long(0x96, std::string(8, '\0') + Le16(2) + Le16((unsigned)pixels.size()) + pixels);
}
// Three bytes stand for each entry, so four entries hold 12 bytes of data and offset 12 is the
// first one past the table.
std::string ColourTable(unsigned entries) { return Long(0x97, std::string(3 * entries, '\x7f')); }
// Gives two records, a 22-byte header that counts one segment and the segment with the bytes. The
// header has the byte count in 32 bits but the segment in 16, so the bytes must stay below 65536;
// an even count keeps the next record on an even offset.
std::string WinMetafile(const std::string& bytes)
{
    return Long(0x9F, Le16(8) + Le16(2910) + Le16(1640) + Le16(1650) + Le16(930) + Le32((unsigned)bytes.size()) + Le16(1)) +
           Long(0x9B, Le16((unsigned)bytes.size()) + Le16((unsigned)bytes.size()) + bytes);
}

/* The bytes of a whole stored value as a string, to find records in. */
bool Holds(const std::string& stored, const std::string& record) { return stored.find(record) != std::string::npos; }

// The fixture for tests that change a document and look at the bytes left behind. A test loads a
// line or raw records, changes it through handles, calls SaveAndReload, and takes its handles and
// cursors anew, because those taken before belong to the tree that was replaced. Stored shows the
// bytes of the saved note, RecordOf and Counted the record held in memory.
class UserGraphicsTest : public RichTextEditTest {
protected:
    /* A note whose body is one paragraph holding "Click here now". */
    void LoadLine() { Load(Records().Paragraph().Raw(RefRecord(1)).Text("Click here now")); }
    /* The run of the line: its index among the top container's children. */
    int LineRun() const
    {
        // The paragraph and its style reference may come before the run, so the run is searched
        // for by type and not taken at a fixed index. Only the first eight children are looked at,
        // and the first run wins.
        for (int n = 0; n < 8; ++n)
            if (Child(n).IsType(QDRTTYPE_STYLIZED_TEXT))
                return n;
        // ADD_FAILURE marks the test as failed but lets it run on, so index 0 is returned as a
        // usable value and the printed tree shows what was loaded instead.
        ADD_FAILURE() << Tree();
        return 0;
    }
    /* Cursors around "here" of the line. */
    void AroundHere(QDRTCursor* start, QDRTCursor* end)
    {
        // "Click " is six characters and "Click here" is ten, so offsets 6 and 10 enclose the word
        // "here". The numbers hold only for text that starts with "Click here".
        int run = LineRun();
        *start = At(run, 6);
        *end = At(run, 10);
    }
    // Gives only the first stored value of the item. The call to at() throws if the note has no
    // Body at all. The note is read by its id, so a change has to be saved before it is looked for
    // here.
    std::string Stored() { return StoredValues(id, "Body").at(0); }
    /* What reading a note whose body holds the records reports. */
    QDRESULT ReadStatus(const Records& records)
    {
        // Makes a second note beside the fixture's own, so damaged records can be read without
        // touching the loaded document. The checks are EXPECT and not ASSERT because a fatal check
        // returns without a value and so can't stand in a function that gives a status.
        NOTEHANDLE handle = 0;
        WORD cls = NOTE_CLASS_DOCUMENT;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &handle));
        EXPECT_EQ(0, PcNoteInfoSet(handle, NOTE_CLASS, &cls));
        Append(handle, "Body", TYPE_COMPOSITE, records.bytes);
        QDNote opened = Opened(SaveAndClose(handle));
        QDRichTextBody* field = Field(opened, "Body");
        if (!field)
            return QDERR_NO_BODY;
        // The status comes from asking the reopened body for a cursor, so damage in the records
        // shows up here as an error code. QDERR_NO_BODY above means something else: no Body field
        // was found.
        QDRTCursor probe;
        return field->GetCursor(&probe);
    }
    /* The record as its length field gives it (the pad byte of an odd record left out). */
    static std::string Counted(const QDRTObject& object)
    {
        // The 16-bit length at offset 2 counts the bytes without padding. A pop-up text "ab" gives
        // 12 + 2 + 1 = 15, while the record in memory takes 16 bytes; comparing all 16 would make
        // a test depend on the pad byte.
        std::string bytes = RecordOf(object);
        return bytes.substr(0, Word(bytes, 2));
    }
    // Reads a 16-bit value stored low byte first, so the bytes 0x40 0x0B give 0x0B40 = 2880. Both
    // bytes must lie within the string, as nothing checks the position.
    static unsigned Word(const std::string& bytes, std::size_t at)
    {
        // Without the casts a byte of 0x80 or more could become a negative int where char is
        // signed, and its sign bits would spoil the whole result.
        return (unsigned char)bytes[at] | (unsigned char)bytes[at + 1] << 8;
    }
    /* The fields of a hotspot begin record. */
    struct BeginFields {
        // The length counts the whole record and dataLength only what follows the fixed 12 bytes.
        // In an undamaged record length is therefore 12 + dataLength, and tests compare the two to
        // see that both were updated.
        unsigned length, type, flags, dataLength;
    };
    static BeginFields BeginOf(const QDRTObject& object)
    {
        // The 32-bit flags lie at offset 6 and are put together from two words. For a URL link
        // with a border the words 0x1005 and 0x1001 give 0x10011005.
        std::string bytes = RecordOf(object);
        return {Word(bytes, 2), Word(bytes, 4), Word(bytes, 6) | Word(bytes, 8) << 16, Word(bytes, 10)};
    }
    static std::string RecordOf(const QDRTObject& object)
    {
        // The object must stand for a record, since its body is used without a null check.
        // RecordSize includes the pad byte, so the string has an even length even when the length
        // field in it is odd.
        const QDRTObjectBody* own = object.GetRTObjectBody();
        std::string bytes(own->RecordSize(), '\0');
        EXPECT_EQ(own->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
        return bytes;
    }
};

// ---- text pop-ups, URL links, formula pop-ups ----

TEST_F(UserGraphicsTest, TextPopupsAndURLLinksAroundTextAreSavedAndReadBack)
{
    // The cursors have to be made after the line is loaded and before the pop-up is put around the
    // word, because creating it changes the tree they point into.
    LoadLine();
    QDRTCursor start, end;
    AroundHere(&start, &end);
    QDTextPopup popup;
    ASSERT_EQ(top.CreateTextPopup(QDString("abc"), &start, &end, &popup), 0u);
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "abc");
    SaveAndReload();
    // The record is 12 fixed bytes and "abc" with its terminator, so the length is 16 and the data
    // length 4; type is 1 and flags are 0x00010005. The literal is split before "abc" because a
    // hex escape takes in all hex digits that follow, and a, b and c are hex digits.
    EXPECT_TRUE(Holds(Stored(), std::string("\xAD\xFF\x10\x00\x01\x00\x05\x00\x01\x00\x04\x00" "abc\0", 16)));
    popup = QDTextPopup(First(QDRTTYPE_TEXT_POPUP));
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "abc");
    // The leading line break stands for the paragraph. The pop-up's own text must not show up
    // among the words, as it lives in the begin record and not in the text.
    EXPECT_EQ(PlainText(), "\nClick here now");
    EXPECT_EQ(popup.GetShowBorder(), 1);

    // A longer and then a shorter text: the stored record follows each.
    ASSERT_EQ(popup.SetPopupText(QDString("a longer text")), 0u);
    SaveAndReload();
    popup = QDTextPopup(First(QDRTTYPE_TEXT_POPUP));
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "a longer text");
    // Shrinking is the case where old bytes could be left behind: the data goes from 14 bytes to
    // 3, and both the length and the data length have to follow.
    ASSERT_EQ(popup.SetPopupText(QDString("ab")), 0u);
    SaveAndReload();
    popup = QDTextPopup(First(QDRTTYPE_TEXT_POPUP));
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "ab");
    EXPECT_EQ(Counted(popup), std::string("\xAD\xFF\x0F\x00\x01\x00\x05\x00\x01\x00\x03\x00" "ab\0", 15));
    // An empty text is refused with a status and not taken as a wish to clear the pop-up, so the
    // old text must still be there.
    EXPECT_EQ(popup.SetPopupText(QDString("")), QDERR_NULL_POINTER);
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "ab");

    // A URL link around the same words elsewhere in the text: border off by default, on by choice.
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("Click here now"));
    // Load has replaced the note, so the earlier cursors no longer stand in the current text and
    // must be made again.
    AroundHere(&start, &end);
    QDURLLink url;
    ASSERT_EQ(top.CreateURLLink(QDString("abc"), &start, &end, &url), 0u);
    SaveAndReload();
    // Type 0x0B and flags 0x10011009 mark the URL link. The 0x8 bit in the lowest digit goes with
    // no border; switching the border on below clears it and sets 0x4, which turns the 9 into a 5.
    EXPECT_TRUE(Holds(Stored(), std::string("\xAD\xFF\x10\x00\x0B\x00\x09\x10\x01\x10\x04\x00" "abc\0", 16)));
    url = QDURLLink(First(QDRTTYPE_URL_LINK));
    EXPECT_STREQ(url.GetURL().GetBuf(), "abc");
    EXPECT_EQ(url.GetShowBorder(), 0);
    ASSERT_EQ(url.SetShowBorder(1), 0u);
    ASSERT_EQ(url.SetURL(QDString("http://example.invalid/page")), 0u);
    SaveAndReload();
    url = QDURLLink(First(QDRTTYPE_URL_LINK));
    EXPECT_STREQ(url.GetURL().GetBuf(), "http://example.invalid/page");
    EXPECT_EQ(url.GetShowBorder(), 1);
    EXPECT_EQ(BeginOf(url).flags, 0x10011005u);
    EXPECT_EQ(PlainText(), "\nClick here now");
}

// Checks both sides of the size limit. A refused value must leave the record byte for byte as it
// was, so the whole record is compared and not only the text read from it.
TEST_F(UserGraphicsTest, ValuesTheBeginRecordCannotHoldAreRefusedAndChangeNothing)
{
    LoadLine();
    QDRTCursor start, end;
    AroundHere(&start, &end);
    QDTextPopup popup;
    ASSERT_EQ(top.CreateTextPopup(QDString("short"), &start, &end, &popup), 0u);
    std::string before = RecordOf(popup);
    // 12 + n + 1 bytes: 65534 is the longest record an even-sized memory holds.
    const std::string fits(65521, 'p'), over(65522, 'p');
    // One character more gives 12 + 65522 + 1 = 65535. That would still fit the 16-bit length
    // field, but the even size in memory would be 65536, which does not.
    EXPECT_EQ(popup.SetPopupText(QDString(over.data(), (DWORD)over.size())), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(RecordOf(popup), before);
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "short");
    ASSERT_EQ(popup.SetPopupText(QDString(fits.data(), (DWORD)fits.size())), 0u);
    EXPECT_EQ(popup.GetPopupText().GetBufLength(), 65521u);
    // The record falls from 65534 bytes to 12 + 5 + 1 = 18 before it is saved, so the reload shows
    // that a large record shrinks to a small one that reads properly.
    ASSERT_EQ(popup.SetPopupText(QDString("short")), 0u);
    SaveAndReload();
    popup = QDTextPopup(First(QDRTTYPE_TEXT_POPUP));
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "short");

    // This link belongs to no document. The limit is kept by the object itself and does not wait
    // for the save.
    QDURLLink url(QDString("u"), QDString("link"));
    before = RecordOf(url);
    EXPECT_EQ(url.SetURL(QDString(over.data(), (DWORD)over.size())), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(RecordOf(url), before);
    EXPECT_STREQ(url.GetURL().GetBuf(), "u");
    // A constructor has no status to return, so the same refusal comes as an exception and Thrown
    // turns it back into its code.
    EXPECT_EQ(Thrown([&] { QDTextPopup p(QDString(over.data(), (DWORD)over.size())); }), QDERR_OUT_OF_RANGE);
}

// Compiled code is binary, so unlike a text it is stored without a terminator and its length is
// the only thing that says where it ends.
TEST_F(UserGraphicsTest, AFormulaPopupKeepsItsCompiledFormulaThroughSaving)
{
    LoadLine();
    QDRTCursor start, end;
    AroundHere(&start, &end);
    QDFormula formula(QDString("@Text(1 + 2)"));
    QDFormulaPopup popup;
    ASSERT_EQ(top.CreateFormulaPopup(formula, &start, &end, &popup), 0u);
    SaveAndReload();
    popup = QDFormulaPopup(First(QDRTTYPE_FORMULA_POPUP));
    // A text pop-up has type 1 as well. The flags tell the two apart: 0x00010015 is the text
    // pop-up's 0x00010005 with 0x10 added, so losing that bit would make the code read as text.
    BeginFields begin = BeginOf(popup);
    EXPECT_EQ(begin.type, 1u);
    EXPECT_EQ(begin.flags, 0x00010015u);
    EXPECT_EQ(begin.dataLength, formula.GetCodeLength());
    EXPECT_EQ(begin.length, 12u + formula.GetCodeLength());
    QDFormula read;
    ASSERT_EQ(popup.GetFormula(&read), 0u);
    ASSERT_EQ(read.GetCodeLength(), formula.GetCodeLength());
    // The code may hold zero bytes, so both strings are built with an explicit length; a
    // comparison as C strings could stop early and pass wrongly.
    EXPECT_EQ(std::string(read.GetCode(), read.GetCodeLength()), std::string(formula.GetCode(), formula.GetCodeLength()));
    EXPECT_EQ(popup.GetFormula(nullptr), QDERR_NULL_POINTER);
    // A text pop-up is no formula pop-up: the conversion is refused.
    EXPECT_EQ(Thrown([&] { QDTextPopup wrong(popup); }), QDERR_CONVERSION);
    // A shorter formula makes the stored record shorter.
    QDFormula shorter(QDString("1"));
    ASSERT_EQ(popup.SetFormula(shorter), 0u);
    SaveAndReload();
    popup = QDFormulaPopup(First(QDRTTYPE_FORMULA_POPUP));
    // Rounds 12 + n up to an even number: a code of 7 bytes gives 19 and so 20, and one of 8 bytes
    // gives 20 and stays 20.
    EXPECT_EQ(RecordOf(popup).size(), (12u + shorter.GetCodeLength() + 1) & ~1u);
    ASSERT_EQ(popup.GetFormula(&read), 0u);
    EXPECT_EQ(read.GetCodeLength(), shorter.GetCodeLength());
}

// ---- link hotspots ----

TEST_F(UserGraphicsTest, ALinkHotspotKeepsItsLinkAndDescriptionAndCopiesDeeply)
{
    // The link is first made in the note itself and then used as the pattern for a hotspot. The
    // hotspot stands on its own until Append puts a copy of it into the text.
    LoadLine();
    QDDatabaseLink link;
    ASSERT_EQ(body->CreateDatabaseLink(note.GetDatabase(), nullptr, &link), 0u);
    ASSERT_EQ(link.SetDescription(QDString("Sales")), 0u);
    // Built before the reload and appended after it, so the hotspot has to keep its link and text
    // by itself while the note it was modelled on is closed and read again.
    QDLinkHotspot hotspot(link, QDString("go to sales"));
    SaveAndReload();
    // Put the hotspot into the text after the line, save and read it back.
    QDRTObject copy;
    ASSERT_EQ(top.Append(hotspot, &copy), 0u);
    SaveAndReload();
    QDLinkHotspot read(First(QDRTTYPE_LINK_HOTSPOT));
    // Type 11 is shared with URL links; here the flags are just 5. The data is the link's
    // description with its terminator, so the length is 12 + 6 = 18.
    BeginFields begin = BeginOf(read);
    EXPECT_EQ(begin.type, 11u);
    EXPECT_EQ(begin.flags, 5u);
    EXPECT_EQ(begin.length, 18u);
    EXPECT_EQ(Counted(read).substr(12), std::string("Sales\0", 6));
    QDDatabaseLink got;
    ASSERT_EQ(read.GetLink(&got), 0u);
    EXPECT_STREQ(got.GetDescription().GetBuf(), "Sales");
    QDString text("");
    ASSERT_EQ(read.GetText(&text), 0u);
    EXPECT_NE(std::string(text.GetBuf()).find("go to sales"), std::string::npos);

    // A copy owns its link: changing it leaves the original alone, also after saving.
    QDRTObject second;
    ASSERT_EQ(top.Append(read, &second), 0u);
    QDLinkHotspot other(second);
    QDDatabaseLink changed;
    // The link is fetched from the copy, changed and set back. Only then does the copy's
    // description change, and the first hotspot must still say "Sales".
    ASSERT_EQ(other.GetLink(&changed), 0u);
    ASSERT_EQ(changed.SetDescription(QDString("Returns")), 0u);
    ASSERT_EQ(other.SetLink(changed), 0u);
    SaveAndReload();
    QDLinkHotspot firstRead(First(QDRTTYPE_LINK_HOTSPOT));
    ASSERT_EQ(firstRead.GetLink(&got), 0u);
    EXPECT_STREQ(got.GetDescription().GetBuf(), "Sales");
    QDRTObject next;
    // The search goes on from the first hotspot, so it finds the copy, which was appended later
    // and stands behind it.
    ASSERT_EQ(Top()->FindNext(firstRead, QDRTTYPE_LINK_HOTSPOT, next), 0u);
    ASSERT_EQ(QDLinkHotspot(next).GetLink(&got), 0u);
    EXPECT_STREQ(got.GetDescription().GetBuf(), "Returns");

    // An empty handle: SetLink makes a hotspot whose content is "link hotspot".
    QDLinkHotspot none;
    EXPECT_EQ(none.GetLink(&got), QDERR_NO_BODY);
    // The same empty handle that refused to give a link accepts one: setting makes the hotspot it
    // needs. The link used is the "Returns" one, as got was last filled from the copy.
    ASSERT_EQ(none.SetLink(got), 0u);
    ASSERT_EQ(none.GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "link hotspot");
}

// ---- buttons ----

TEST_F(UserGraphicsTest, AButtonsLabelWidthAndWrappingSurviveSaving)
{
    // Follows one button through three saves, so that a refusal or a change of units that damaged
    // the record would show in a later reading.
    LoadLine();
    QDButton button;
    ASSERT_EQ(body->CreateButton(QDString("OK"), QDFormula(QDString("1 + 1")), nullptr, &button), 0u);
    SaveAndReload();
    button = QDButton(First(QDRTTYPE_BUTTON));
    EXPECT_STREQ(button.GetLabel().GetBuf(), "OK");
    EXPECT_EQ(button.GetActionType(), QDACTIONTYPE_FORMULA);
    // The length 0x12 is 16 fixed bytes and the two letters of "OK", which have no terminator. The
    // bytes 0x40 0x0B are the width, 2880 twips.
    EXPECT_TRUE(Holds(Stored(), std::string("\xAB\xFF\x12\x00\x00\x00\x40\x0B\x00\x00\x05\x00\x01\x00\x00\x0A" "OK", 18)));
    // The width is stored in twips and only converted for the caller: 2880 / 1440 = 2 inches, and
    // 2 * 2.54 = 5.08 centimetres. Changing the units must not change the stored number.
    ASSERT_EQ(button.SetUnits(QDUNITS(0)), 0u);
    EXPECT_DOUBLE_EQ(button.GetWidth(), 2.0);
    ASSERT_EQ(button.SetUnits(QDUNITS(1)), 0u);
    EXPECT_DOUBLE_EQ(button.GetWidth(), 5.08);
    ASSERT_EQ(button.SetUnits(QDUNITS(0)), 0u);
    ASSERT_EQ(button.SetWidth(0.7), 0u);  // 1008 twips truncated
    ASSERT_EQ(button.SetWrapText(2), 0u);
    EXPECT_EQ(button.GetWrapText(), 0);
    ASSERT_EQ(button.SetLabel(QDString("Send")), 0u);
    SaveAndReload();
    button = QDButton(First(QDRTTYPE_BUTTON));
    // The units are set again because this is a new handle on a button just read. Unit 2 gives
    // plain twips, so the stored number can be compared without rounding.
    ASSERT_EQ(button.SetUnits(QDUNITS(2)), 0u);
    // 0.7 * 1440 comes out just under 1008 in binary arithmetic and the fraction is cut off, so
    // 1007 is the right value here.
    EXPECT_DOUBLE_EQ(button.GetWidth(), 1007.0);
    EXPECT_EQ(button.GetWrapText(), 0);
    EXPECT_STREQ(button.GetLabel().GetBuf(), "Send");

    // Refusals leave the button as it was, in memory and in the saved note.
    const struct {
        const char* what;
        // A plain function pointer, which only a lambda without captures converts to. That is why
        // the oversized label is made inside its lambda and not before the table.
        QDRESULT (*change)(QDButton&);
        QDRESULT status;
    } refusals[] = {
        {"negative width", [](QDButton& b) { return b.SetWidth(-1.0); }, QDERR_INVALID_PARAMETER},
        {"width past 16 bits", [](QDButton& b) { return b.SetWidth(65536.0); }, QDERR_INVALID_PARAMETER},
        {"width far past 16 bits", [](QDButton& b) { return b.SetWidth(70000.0); }, QDERR_INVALID_PARAMETER},
        {"empty label", [](QDButton& b) { return b.SetLabel(QDString("")); }, QDERR_NULL_POINTER},
        {"label past the record",
         [](QDButton& b) {
             // A button record has 16 fixed bytes, so this label would need 65546, more than a
             // 16-bit length can say.
             const std::string huge(65530, 'L');
             return b.SetLabel(QDString(huge.data(), (DWORD)huge.size()));
         },
         QDERR_OUT_OF_RANGE},
    };
    // All rows work on the same button, so a refusal that changed something would be caught in its
    // own row. The widths are in twips, since unit 2 was chosen above.
    for (const auto& refusal : refusals) {
        EXPECT_EQ(refusal.change(button), refusal.status) << refusal.what;
        EXPECT_DOUBLE_EQ(button.GetWidth(), 1007.0) << refusal.what;
        EXPECT_STREQ(button.GetLabel().GetBuf(), "Send") << refusal.what;
    }
    // The largest width 16 bits can hold, one below the 65536 that was just refused.
    ASSERT_EQ(button.SetWidth(65535.0), 0u);
    SaveAndReload();
    button = QDButton(First(QDRTTYPE_BUTTON));
    ASSERT_EQ(button.SetUnits(QDUNITS(2)), 0u);
    EXPECT_DOUBLE_EQ(button.GetWidth(), 65535.0);
    EXPECT_STREQ(button.GetLabel().GetBuf(), "Send");
}

// Each switch has to take out the records of the old action as well as write the new ones; a
// leftover would let the button read as the wrong kind after a reload.
TEST_F(UserGraphicsTest, AButtonSwitchedBetweenItsKindsKeepsEachActionThroughSaving)
{
    LoadLine();
    QDButton button;
    ASSERT_EQ(body->CreateButton(QDString("Run"), QDFormula(QDString("1 + 2")), nullptr, &button), 0u);
    // The object code is passed with its length because it is binary and not text; the length must
    // come back as 4.
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"), "CODE", 4);
    ASSERT_EQ(button.SetOrvaneScript(script), 0u);
    SaveAndReload();
    button = QDButton(First(QDRTTYPE_BUTTON));
    EXPECT_EQ(button.GetActionType(), QDACTIONTYPE_SCRIPT);
    QDOrvaneScript read;
    ASSERT_EQ(button.GetOrvaneScript(&read), 0u);
    EXPECT_STREQ(read.GetSource().GetBuf(), "Sub Click\nEnd Sub");
    EXPECT_EQ(read.GetObjectCodeLength(), 4u);
    QDFormula formula;
    // Asking for the action the button does not have gives a status, even though a fallback
    // formula record is stored beside the script.
    EXPECT_EQ(button.GetFormula(&formula), QDERR_WRONG_TYPE);
    // The fallback record that older readers evaluate is stored with the script.
    EXPECT_TRUE(Holds(Stored(), std::string("\xA9\xFF", 2)));
    EXPECT_TRUE(Holds(Stored(), std::string("\xB1\xFF\x10\x00", 4)));

    QDSimpleActions actions;
    ASSERT_EQ(actions.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    ASSERT_EQ(button.SetSimpleActions(actions), 0u);
    SaveAndReload();
    button = QDButton(First(QDRTTYPE_BUTTON));
    EXPECT_EQ(button.GetActionType(), QDACTIONTYPE_SIMPLE_ACTIONS);
    QDSimpleActions got;
    ASSERT_EQ(button.GetSimpleActions(&got), 0u);
    EXPECT_EQ(got.GetCount(), 1u);
    // With simple actions in place the script record must be gone from the saved bytes, not just
    // out of reach.
    EXPECT_FALSE(Holds(Stored(), std::string("\xB1\xFF", 2)));

    ASSERT_EQ(button.SetFormula(QDFormula(QDString("7 * 6"))), 0u);
    SaveAndReload();
    button = QDButton(First(QDRTTYPE_BUTTON));
    EXPECT_EQ(button.GetActionType(), QDACTIONTYPE_FORMULA);
    ASSERT_EQ(button.GetFormula(&formula), 0u);
    // The formula is compiled a second time from the same source to know the expected length, so
    // no number has to be written into the test.
    EXPECT_EQ(formula.GetCodeLength(), QDFormula(QDString("7 * 6")).GetCodeLength());
    EXPECT_STREQ(button.GetLabel().GetBuf(), "Run");

    // A copy of the button is independent of it.
    QDRTObject copy;
    ASSERT_EQ(top.Append(button, &copy), 0u);
    // The temporary handle refers to the same button as copy, so the new label reaches the one in
    // the document even though the handle is gone at the end of the line.
    ASSERT_EQ(QDButton(copy).SetLabel(QDString("Copy")), 0u);
    SaveAndReload();
    button = QDButton(First(QDRTTYPE_BUTTON));
    EXPECT_STREQ(button.GetLabel().GetBuf(), "Run");
    QDRTObject second;
    ASSERT_EQ(Top()->FindNext(button, QDRTTYPE_BUTTON, second), 0u);
    EXPECT_STREQ(QDButton(second).GetLabel().GetBuf(), "Copy");
    EXPECT_EQ(QDButton(second).GetActionType(), QDACTIONTYPE_FORMULA);
}

// The constructors report by throwing, so each row is run through Thrown. Most give
// QDERR_INVALID_PARAMETER; a script with neither source nor code is the one that gives
// QDERR_NULL_POINTER.
TEST_F(UserGraphicsTest, EveryKindOfNewButtonRefusesAnEmptyLabelOrActionAlike)
{
    QDSimpleActions actions;
    ASSERT_EQ(actions.Append(QDSimpleAction(QDSIMPLEACTIONTYPE_GENERIC_88)), 0u);
    QDOrvaneScript script(QDString("Sub Click\nEnd Sub"));
    const struct {
        const char* what;
        // A std::function and not a function pointer, because some rows capture the actions or the
        // script made above. They are captured by reference, so those objects must outlive the
        // loop.
        std::function<void()> make;
        QDRESULT status;
    } refusals[] = {
        {"formula, no label", [] { QDButton b(QDString(), QDFormula(QDString("1"))); }, QDERR_INVALID_PARAMETER},
        {"formula, no formula", [] { QDButton b(QDString("Go"), QDFormula()); }, QDERR_INVALID_PARAMETER},
        {"simple actions, no label", [&] { QDButton b(QDString(), actions); }, QDERR_INVALID_PARAMETER},
        {"simple actions, no list", [] { QDButton b(QDString("Go"), QDSimpleActions()); }, QDERR_INVALID_PARAMETER},
        {"one action, no action", [] { QDButton b(QDString("Go"), QDSimpleAction()); }, QDERR_INVALID_PARAMETER},
        {"script, no label", [&] { QDButton b(QDString(), script); }, QDERR_INVALID_PARAMETER},
        {"script, no source nor code", [] { QDButton b(QDString("Go"), QDOrvaneScript()); }, QDERR_NULL_POINTER},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(Thrown(refusal.make), refusal.status) << refusal.what;
    // Through the rich text the refusal is the same, and nothing is inserted.
    LoadLine();
    // The tree is kept as text beforehand, so a button inserted before the label was checked would
    // show as a difference.
    std::string before = Tree();
    QDButton out;
    EXPECT_EQ(Thrown([&] { return body->CreateButton(QDString(), QDFormula(QDString("1")), nullptr, &out); }),
              QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Tree(), before);
}

// ---- named anchors ----

TEST_F(UserGraphicsTest, ANamedAnchorIsSavedRenamedAndRefusesWhatItCannotHold)
{
    // An anchor's text has no terminator and its fixed part is 10 bytes, which gives limits
    // different from those of a hotspot's begin record.
    LoadLine();
    QDAnchorLocation anchor;
    ASSERT_EQ(body->CreateAnchorLocation(QDString("Intro"), nullptr, &anchor), 0u);
    SaveAndReload();
    anchor = QDAnchorLocation(First(QDRTTYPE_ANCHOR_LOCATION));
    EXPECT_STREQ(anchor.GetAnchorText().GetBuf(), "Intro");
    // Length 15 is 10 + 5, followed by the text length 5 and four zero bytes before the text.
    EXPECT_TRUE(Holds(Stored(), std::string("\xCB\xFF\x0F\x00\x05\x00\x00\x00\x00\x00" "Intro", 15)));
    ASSERT_EQ(anchor.SetAnchorText(QDString("Overview")), 0u);
    SaveAndReload();
    anchor = QDAnchorLocation(First(QDRTTYPE_ANCHOR_LOCATION));
    EXPECT_STREQ(anchor.GetAnchorText().GetBuf(), "Overview");
    CDANCHOR fixed{};
    ASSERT_EQ(anchor.GetCDAnchor(&fixed), 0u);
    // Both lengths in the fixed part must follow the new name: "Overview" has 8 letters, so the
    // record counts 10 + 8 = 18.
    EXPECT_EQ(fixed.Length, 18u);
    EXPECT_EQ(fixed.TextLength, 8u);

    std::string before = RecordOf(anchor);
    // 10 + 65525 = 65535 is odd, and with its pad byte the record would be 65536 bytes long. One
    // letter less, as tried at the end, gives 65534 and is accepted.
    const std::string over(65525, 'a');
    const struct {
        const char* what;
        QDString text;
        QDRESULT status;
    } refusals[] = {
        {"empty", QDString(""), QDERR_NULL_STRING},
        {"past the record", QDString(over.data(), (DWORD)over.size()), QDERR_OUT_OF_RANGE},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(anchor.SetAnchorText(refusal.text), refusal.status) << refusal.what;
        EXPECT_EQ(RecordOf(anchor), before) << refusal.what;
    }
    EXPECT_EQ(Thrown([&] { QDAnchorLocation a(QDString(over.data(), (DWORD)over.size())); }), QDERR_OUT_OF_RANGE);
    const std::string fits(65524, 'a');
    ASSERT_EQ(anchor.SetAnchorText(QDString(fits.data(), (DWORD)fits.size())), 0u);
    EXPECT_EQ(anchor.GetAnchorText().GetBufLength(), 65524u);
}

TEST_F(UserGraphicsTest, AStoredAnchorWithFurtherBytesKeepsThemAndADamagedOneIsRefused)
{
    // The text, then four bytes the anchor carries.
    std::string kept = Le16(0xFFCB) + Le16(10 + 4 + 4) + Le16(4) + Le32(0) + "Long" + "tail";
    // A text length past the data area.
    std::string damaged = Le16(0xFFCB) + Le16(10 + 3) + Le16(9) + Le32(0) + "abc";
    // The order matters: First finds the sound anchor and FindNext from there reaches the damaged
    // one. The damaged record claims 9 letters but holds only 3.
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(kept).Raw(damaged));
    QDAnchorLocation first(First(QDRTTYPE_ANCHOR_LOCATION));
    EXPECT_STREQ(first.GetAnchorText().GetBuf(), "Long");
    ASSERT_EQ(first.SetAnchorText(QDString("S")), 0u);
    SaveAndReload();
    first = QDAnchorLocation(First(QDRTTYPE_ANCHOR_LOCATION));
    EXPECT_STREQ(first.GetAnchorText().GetBuf(), "S");
    // The four carried bytes move up to stand right behind the shorter text: 10 + 1 + 4 = 15. If
    // they stayed where they were, parts of "Long" would remain between them.
    EXPECT_EQ(Counted(first), Le16(0xFFCB) + Le16(15) + Le16(1) + Le32(0) + "Stail");

    QDRTObject next;
    ASSERT_EQ(Top()->FindNext(first, QDRTTYPE_ANCHOR_LOCATION, next), 0u);
    QDAnchorLocation bad(next);
    std::string before = RecordOf(bad);
    EXPECT_EQ(Thrown([&] { bad.GetAnchorText(); }), QDERR_RICH_TEXT_OBJECT_INVALID);
    // Writing is refused as well as reading, because without a believable text length nobody can
    // tell where the carried bytes start.
    EXPECT_EQ(bad.SetAnchorText(QDString("fixed")), QDERR_RICH_TEXT_OBJECT_INVALID);
    EXPECT_EQ(RecordOf(bad), before);
    // The damaged record goes back to storage as it came.
    SaveAndReload();
    EXPECT_TRUE(Holds(Stored(), damaged));
}

// ---- active objects ----

TEST_F(UserGraphicsTest, AnAppletsPropertiesAndParametersAreSavedAndReadBack)
{
    // The applet is filled through its own class and read back through the general active object,
    // which shows that the values are in the stored record and not in the handle.
    LoadLine();
    QDRTJavaApplet applet;
    ASSERT_EQ(body->CreateJavaApplet(QDString("Clock.class"), nullptr, &applet), 0u);
    ASSERT_EQ(applet.SetWidth(320), 0u);
    ASSERT_EQ(applet.SetHeight(240), 0u);
    // Only the width units are set. The height units must stay 0, which is checked after the
    // reload.
    ASSERT_EQ(applet.SetWidthUnits(QDACTIVEOBJECTUNITTYPE(1)), 0u);
    ASSERT_EQ(applet.SetURL(QDString("http://example.invalid/")), 0u);
    ASSERT_EQ(applet.SetCodeBase(QDString("classes")), 0u);
    ASSERT_EQ(applet.SetAlternateText(QDString("a clock")), 0u);
    QDActiveObjectParameters parameters;
    ASSERT_EQ(parameters.CreateStringParameter(QDString("width"), QDString("100")), 0u);
    ASSERT_EQ(parameters.CreateFormulaParameter(QDString("f"), QDFormula(QDString("@Now"))), 0u);
    // A parameter may have an empty value; it must come back as a parameter named "n" and not be
    // dropped.
    ASSERT_EQ(parameters.CreateStringParameter(QDString("n"), QDString("")), 0u);
    ASSERT_EQ(applet.SetActiveObjectParameters(parameters), 0u);
    SaveAndReload();

    QDActiveObject read(First(QDRTTYPE_ACTIVE_OBJECT));
    EXPECT_EQ(read.GetActiveObjectType(), QDACTIVEOBJECTTYPE(1));
    EXPECT_EQ(read.GetWidth(), 320u);
    EXPECT_EQ(read.GetHeight(), 240u);
    EXPECT_EQ(read.GetWidthUnits(), QDACTIVEOBJECTUNITTYPE(1));
    EXPECT_EQ(read.GetHeightUnits(), QDACTIVEOBJECTUNITTYPE(0));
    EXPECT_STREQ(read.GetURL().GetBuf(), "http://example.invalid/");
    EXPECT_STREQ(read.GetCodeBase().GetBuf(), "classes");
    EXPECT_STREQ(read.GetAlternateText().GetBuf(), "a clock");
    EXPECT_STREQ(QDRTJavaApplet(read).GetBaseClassName().GetBuf(), "Clock.class");
    QDActiveObjectParameters got;
    ASSERT_EQ(read.GetActiveObjectParameters(&got), 0u);
    ASSERT_EQ(got.GetCount(), 3u);
    EXPECT_STREQ(got[0].GetParameterName().GetBuf(), "width");
    EXPECT_STREQ(got[0].GetValueString().GetBuf(), "100");
    // The size is a 6-byte head and the text "width=100" of 9 letters. For the empty value it is 6
    // + 2 = 8, as "n=" keeps its equals sign.
    EXPECT_EQ(got[0].GetSize(), 15u);
    EXPECT_STREQ(got[1].GetParameterName().GetBuf(), "f");
    EXPECT_TRUE(got[1].IsValueFormula());
    QDFormula formula;
    ASSERT_EQ(got[1].GetValueFormula(&formula), 0u);
    EXPECT_EQ(formula.GetCodeLength(), QDFormula(QDString("@Now")).GetCodeLength());
    EXPECT_STREQ(got[2].GetParameterName().GetBuf(), "n");
    EXPECT_STREQ(got[2].GetValueString().GetBuf(), "");
    EXPECT_EQ(got[2].GetSize(), 8u);
    // The two wrong questions fail in different ways: a value returned directly can only fail by
    // throwing, while the call with an output parameter returns a status.
    EXPECT_EQ(Thrown([&] { got[1].GetValueString(); }), QDERR_FIELD_CONTAINS_FORMULA);
    EXPECT_EQ(got[0].GetValueFormula(&formula), QDERR_FIELD_CONTAINS_STRING);

    // Changing a list taken from the object changes nothing until it is set back.
    ASSERT_EQ(got.Delete(0, 1), 0u);
    QDActiveObjectParameters again;
    ASSERT_EQ(read.GetActiveObjectParameters(&again), 0u);
    EXPECT_EQ(again.GetCount(), 3u);
    // Deleting past the end is refused and the list stays.
    EXPECT_EQ(again.Delete(0, 4), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(again.GetCount(), 3u);
    // A start at the count itself is a subscript error, whereas a valid start with too many
    // elements is out of range. Both leave the list at three.
    EXPECT_EQ(again.Delete(3, 1), QDERR_SUBSCRIPT_RANGE);
    ASSERT_EQ(again.Delete(2, 1), 0u);
    ASSERT_EQ(read.SetActiveObjectParameters(again), 0u);
    // Unit 1 is valid for the width but not for the height, so the two setters can't share one
    // check. Neither refusal may disturb the width unit 1 set earlier, as the reload shows.
    EXPECT_EQ(read.SetHeightUnits(QDACTIVEOBJECTUNITTYPE(1)), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(read.SetWidthUnits(QDACTIVEOBJECTUNITTYPE(2)), QDERR_INVALID_PARAMETER);
    SaveAndReload();
    read = QDActiveObject(First(QDRTTYPE_ACTIVE_OBJECT));
    ASSERT_EQ(read.GetActiveObjectParameters(&got), 0u);
    EXPECT_EQ(got.GetCount(), 2u);
    EXPECT_EQ(read.GetWidthUnits(), QDACTIVEOBJECTUNITTYPE(1));

    // A copy of the applet elsewhere in the text carries everything.
    QDRTObject copy;
    ASSERT_EQ(top.Append(read, &copy), 0u);
    SaveAndReload();
    read = QDActiveObject(First(QDRTTYPE_ACTIVE_OBJECT));
    QDRTObject next;
    ASSERT_EQ(Top()->FindNext(read, QDRTTYPE_ACTIVE_OBJECT, next), 0u);
    QDActiveObject second(next);
    EXPECT_STREQ(second.GetURL().GetBuf(), "http://example.invalid/");
    EXPECT_STREQ(second.GetAlternateText().GetBuf(), "a clock");
    ASSERT_EQ(second.GetActiveObjectParameters(&got), 0u);
    EXPECT_EQ(got.GetCount(), 2u);
}

// Every refusal is followed by a look at the stored record or the list, because a setter that
// rebuilt the record before checking would leave it half changed.
TEST_F(UserGraphicsTest, ParametersAndStringsTheObjectCannotStoreAreRefusedAndChangeNothing)
{
    LoadLine();
    QDRTJavaApplet applet;
    ASSERT_EQ(body->CreateJavaApplet(QDString("Clock.class"), nullptr, &applet), 0u);
    ASSERT_EQ(applet.SetURL(QDString("u")), 0u);
    std::string before = Counted(applet);

    // A name holding "=" would read back as another name and value.
    QDActiveObjectParameters named;
    EXPECT_EQ(named.CreateStringParameter(QDString("a=b"), QDString("c")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(named.GetCount(), 0u);
    // A string parameter renamed so afterwards is refused when the object would store it.
    QDActiveObjectParameter renamed(QDString("a"));
    ASSERT_EQ(renamed.SetValueString(QDString("c")), 0u);
    // Renaming by itself is accepted, as the parameter does not know yet that it will be stored as
    // text. The object has to check again when it takes the list.
    ASSERT_EQ(renamed.SetParameterName(QDString("a=b")), 0u);
    ASSERT_EQ(named.Append(renamed), 0u);
    EXPECT_EQ(applet.SetActiveObjectParameters(named), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Counted(applet), before);
    QDActiveObjectParameters list;
    ASSERT_EQ(applet.GetActiveObjectParameters(&list), 0u);
    EXPECT_EQ(list.GetCount(), 0u);
    // A formula parameter's whole text is its name: there "=" is stored and read back.
    QDActiveObjectParameters formulas;
    ASSERT_EQ(formulas.CreateFormulaParameter(QDString("x=y"), QDFormula(QDString("1"))), 0u);
    ASSERT_EQ(applet.SetActiveObjectParameters(formulas), 0u);
    ASSERT_EQ(applet.GetActiveObjectParameters(&list), 0u);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_STREQ(list[0].GetParameterName().GetBuf(), "x=y");
    // Setting an empty list removes the formula parameter, and the record must then match the one
    // from before it byte for byte.
    ASSERT_EQ(applet.SetActiveObjectParameters(QDActiveObjectParameters()), 0u);
    EXPECT_EQ(Counted(applet), before);

    // Strings and parameters that the 16-bit record lengths cannot describe.
    const std::string huge(65500, 'u');
    // The URL's length field alone lies at offset 36 of the begin record, so 38 bytes come before
    // any string. 38 + 65500 = 65538 is past 16 bits although the text by itself would fit.
    EXPECT_EQ(applet.SetURL(QDString(huge.data(), (DWORD)huge.size())), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(applet.SetCodeBase(QDString(huge.data(), (DWORD)huge.size())), QDERR_OUT_OF_RANGE);
    QDActiveObjectParameters big;
    ASSERT_EQ(big.CreateStringParameter(QDString("v"), QDString(huge.data(), (DWORD)huge.size())), 0u);
    EXPECT_EQ(applet.SetActiveObjectParameters(big), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Counted(applet), before);
    EXPECT_STREQ(applet.GetURL().GetBuf(), "u");
    ASSERT_EQ(applet.GetActiveObjectParameters(&list), 0u);
    EXPECT_EQ(list.GetCount(), 0u);
    // The same 65500 letters are accepted here because the alternate text is stored in a text
    // record of its own, with 8 fixed bytes: 65508 fits, but 65530 letters would make 65538.
    EXPECT_EQ(applet.SetAlternateText(QDString(huge.data(), (DWORD)huge.size())), 0u);
    const std::string over(65530, 't');
    EXPECT_EQ(applet.SetAlternateText(QDString(over.data(), (DWORD)over.size())), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(applet.GetAlternateText().GetBufLength(), 65500u);
    SaveAndReload();
    QDActiveObject read(First(QDRTTYPE_ACTIVE_OBJECT));
    EXPECT_STREQ(read.GetURL().GetBuf(), "u");
    EXPECT_EQ(read.GetAlternateText().GetBufLength(), 65500u);
}

TEST_F(UserGraphicsTest, StoredActiveObjectsReadAsTheirKindAndDamagedOnesAreRefused)
{
    // The records are written by hand to hold values the setters would refuse, such as unit 3,
    // which reads as unit 1, and unit 5, which is refused when asked for.
    Active plain;
    plain.objectType = 2;
    plain.url = "http://a.invalid";
    // A parameter is divided at its first equals sign: "a=b=c" gives the name "a" and the value
    // "b=c", and "=rest" gives an empty name.
    plain.parameters = {Parameter("a=b=c"), Parameter("=rest")};
    plain.links = {"one.bin", "two.bin"};
    plain.widthUnit = 3;
    // Starts as a copy and then differs in its type, its width unit and its empty parameter list.
    // Having no alternate text record, it also shows that a group without one is read.
    Active odd = plain;
    odd.objectType = 7;
    odd.widthUnit = 5;
    odd.parameters = {};
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(Begin(plain)).Raw(Alternate("alt")).Raw(End())
             .Raw(Begin(odd)).Raw(End()));
    QDActiveObject object(First(QDRTTYPE_ACTIVE_OBJECT));
    EXPECT_FALSE(object.IsType(QDRTTYPE_JAVA_APPLET));
    EXPECT_EQ(object.GetActiveObjectType(), QDACTIVEOBJECTTYPE(2));
    EXPECT_EQ(object.GetWidthUnits(), QDACTIVEOBJECTUNITTYPE(1));
    EXPECT_STREQ(object.GetAlternateText().GetBuf(), "alt");
    QDActiveObjectParameters list;
    ASSERT_EQ(object.GetActiveObjectParameters(&list), 0u);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list[0].GetParameterName().GetBuf(), "a");
    EXPECT_STREQ(list[0].GetValueString().GetBuf(), "b=c");
    EXPECT_STREQ(list[1].GetParameterName().GetBuf(), "");
    EXPECT_STREQ(list[1].GetValueString().GetBuf(), "rest");
    QDRTObject next;
    ASSERT_EQ(Top()->FindNext(object, QDRTTYPE_ACTIVE_OBJECT, next), 0u);
    QDActiveObject unknown(next);
    // The unknown type does not stop the note from being read; only the question for the type
    // fails. That lets the record be written back unchanged below.
    EXPECT_EQ(Thrown([&] { unknown.GetActiveObjectType(); }), QDERR_TYPE_ACTIVE_OBJECT_UNKNOWN);
    EXPECT_EQ(Thrown([&] { unknown.GetWidthUnits(); }), QDERR_RICH_TEXT_OBJECT_INVALID);
    // Both written back as they came.
    std::string stored = Rewritten();
    EXPECT_TRUE(Holds(stored, Begin(plain)));
    EXPECT_TRUE(Holds(stored, Begin(odd)));
}

TEST_F(UserGraphicsTest, AnActiveObjectWhoseParametersAreDamagedIsRefusedWhenRead)
{
    // Each parameter starts with a text length, a formula length and one more word. The rows claim
    // 200 letters where 3 follow, or 90 formula bytes where none do; the first lacks the equals
    // sign a string parameter needs.
    const struct {
        const char* what;
        std::string parameter;
    } damages[] = {
        {"string parameter without =", Parameter("novalue")},
        {"text past the record", Le16(200) + Le16(0) + Le16(0) + "a=b"},
        {"formula past the record", Le16(1) + Le16(90) + Le16(0) + "f"},
    };
    for (const auto& damage : damages) {
        Active object;
        object.objectType = 2;
        object.parameters = {damage.parameter};
        // This damage makes the body as a whole unreadable, so the status comes from ReadStatus
        // and no object is ever reached.
        EXPECT_EQ(ReadStatus(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(Begin(object)).Raw(End())),
                  QDERR_RICH_TEXT_OBJECT_INVALID)
            << damage.what;
    }
}

// ---- graphics, bitmaps, metafiles ----

TEST_F(UserGraphicsTest, APictureReadFromANoteReportsItsPartsAndTravelsIntoAHotspot)
{
    // The two segments differ in length and filling, so a reading that mixed them up would be
    // noticed by size and by content.
    const std::string pixels1(60, '\x11'), pixels2(40, '\x22');
    // The records stand in a fixed order: each header comes directly before the parts it counts,
    // and the bitmap's two segments and four colours match its header.
    const std::string picture = GraphicRecord(1650, 930, 3) + WinMetafile(std::string(30, 'm')) + BitmapHeader(2, 4) +
                                BitmapSegment(pixels1) + BitmapSegment(pixels2) + ColourTable(4);
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("Click here now").Raw(picture).Text("after"));
    QDGraphic graphic(First(QDRTTYPE_GRAPHIC));
    int flag = 0;
    EXPECT_EQ(graphic.GetDestinationWidth(&flag), 1650);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(graphic.GetDestinationHeight(&flag), 930);
    EXPECT_EQ(graphic.GetGraphicFormat(), 1);
    EXPECT_EQ(Thrown([&] { graphic.GetDestinationWidth(nullptr); }), QDERR_NULL_POINTER);
    // The tree's searches do not reach inside the picture.
    QDRTObject hidden;
    // To reach a part the caller has to ask the graphic for it, as done below; a search from the
    // top gives a warning and not an error.
    EXPECT_EQ(Top()->FindFirst(QDRTTYPE_BITMAP, hidden), QDWARN_NOT_FOUND);

    QDMetafile metafile;
    ASSERT_EQ(graphic.GetMetafile(&metafile), 0u);
    EXPECT_EQ(metafile.GetMetafileType(), QDMETAFILETYPE_WIN);
    QDWinMetafile win(metafile);
    EXPECT_EQ(win.GetOriginalWidth(), 1650u);
    EXPECT_EQ(win.GetMetafileSize(), 30u);
    QDBitmap bitmap;
    ASSERT_EQ(graphic.GetBitmap(&bitmap), 0u);
    EXPECT_EQ(bitmap.GetWidth(), 8u);
    EXPECT_EQ(bitmap.GetSegmentCount(), 2u);
    // Indexes start at 0, so this is the second segment, the one with 40 bytes.
    QDBitmapSegment segment = bitmap[1];
    EXPECT_EQ(segment.GetDataSize(), 40u);
    std::string buffer(40, '\0');
    ASSERT_EQ(segment.Read(40, buffer.data(), 0), 0u);
    EXPECT_EQ(buffer, pixels2);
    EXPECT_EQ(segment.Read(41, buffer.data(), 0), QDERR_OUT_OF_RANGE);
    // Offset 40 is the first byte past the segment, so reading even one byte there is refused. The
    // row above fails on the length, this one on the start.
    EXPECT_EQ(segment.Read(1, buffer.data(), 40), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Thrown([&] { bitmap[2]; }), QDERR_SUBSCRIPT_RANGE);
    QDBitmap owner;
    ASSERT_EQ(segment.GetBitmap(&owner), 0u);
    EXPECT_TRUE(owner == bitmap);
    QDBitmapColorTable colours;
    ASSERT_EQ(bitmap.GetColorTable(&colours), 0u);
    EXPECT_EQ(colours.GetCount(), 4u);
    EXPECT_EQ(colours.Read(1, buffer.data(), 12), QDERR_OUT_OF_RANGE);
    QDBitmapPatternTable patterns;
    // A bitmap without a pattern table is not damaged: the status is a warning and the handle
    // given in stays null.
    EXPECT_EQ(bitmap.GetPatternTable(&patterns), QDWARN_NOT_FOUND);
    EXPECT_TRUE(patterns.IsNull());
    EXPECT_EQ(Thrown([&] { QDBitmap wrong(segment); }), QDERR_CONVERSION);

    // The picture put into a text pop-up around "here": saved, read back whole.
    QDRTCursor start, end;
    // The run found is the one before the picture, since LineRun takes the first. "after" is a
    // separate run and is left alone.
    AroundHere(&start, &end);
    QDTextPopup popup;
    ASSERT_EQ(top.CreateTextPopup(QDString("pic"), &start, &end, &popup), 0u);
    ASSERT_EQ(popup.SetValue(graphic), 0u);
    SaveAndReload();
    // The picture stands where it stood and, copied whole, inside the pop-up.
    std::string stored = Stored();
    ASSERT_NE(stored.find(picture), std::string::npos);
    // The first and the last place found differ, so the picture is stored at least twice. If it
    // had been moved into the pop-up and not copied, both searches would give the same place.
    EXPECT_NE(stored.find(picture), stored.rfind(picture));
    popup = QDTextPopup(First(QDRTTYPE_TEXT_POPUP));
    QDRTObject inside;
    // The picture is the pop-up's first child, so it has taken the place of the word "here" that
    // the pop-up was put around.
    ASSERT_EQ(popup.GetRTContainerBody()->GetFirstChild(&inside), 0u);
    ASSERT_TRUE(inside.IsType(QDRTTYPE_GRAPHIC));
    QDBitmap copied;
    ASSERT_EQ(QDGraphic(inside).GetBitmap(&copied), 0u);
    EXPECT_EQ(copied.GetSegmentCount(), 2u);
    std::string first(60, '\0');
    ASSERT_EQ(copied[0].Read(60, first.data(), 0), 0u);
    EXPECT_EQ(first, pixels1);
}

// ---- what stored rich text may hold ----

std::string BeginRecord(unsigned sig, unsigned type, unsigned flags, const std::string& data, int dataLength = -1)
{
    // A negative dataLength means the true size. A given value is only written into the data
    // length field, while the record length stays correct, so a test can make a record whose data
    // length claims too much.
    unsigned n = dataLength < 0 ? (unsigned)data.size() : (unsigned)dataLength;
    return Le16(sig) + Le16(12 + (unsigned)data.size()) + Le16(type) + Le32(flags) + Le16(n) + data;
}
// The short form has one byte for the signature and one for the length, which is 2. The braces
// make a string of these two characters and not one of repeated characters.
std::string EndRecord(unsigned sig) { return std::string{char(sig), char(2)}; }
// Nothing is padded here: TextRecord("a") has 9 bytes. A test that looks for the stored form of an
// odd record has to add the '\0' itself before the record that follows.
std::string TextRecord(const std::string& text) { return Le16(0xFF85) + Le16(8 + (unsigned)text.size()) + Le32(QDFONTID_DEFAULT) + text; }
std::string ButtonRecord(const std::string& label)
{
    // The width is written as 2880 twips, or 2 inches, and the label follows the 16 fixed bytes
    // without a terminator.
    return Le16(0xFFAB) + Le16(16 + (unsigned)label.size()) + Le16(0) + Le16(2880) + Le16(0) + Le16(5) + Le32(0x0A000001) + label;
}

TEST_F(UserGraphicsTest, StoredHotspotsReadAsTheirKindAndGoBackAsTheyCame)
{
    // These records differ from what the setters write: a signature of 0xFFA9 where 0xFFAD is
    // usual, a text without terminator, 40 bytes claimed where 2 exist, and a type that is not
    // known.
    const std::string signed9 = BeginRecord(0xFFA9, 1, 0x00010005, std::string("old\0", 4));
    const std::string unterminated = BeginRecord(0xFFAD, 1, 0x00010005, "whole");
    const std::string overlong = BeginRecord(0xFFAD, 11, 0x10011009, std::string("u\0", 2), 40);
    const std::string section = BeginRecord(0xFFAD, 12, 0x10000009, "");
    const std::string unknown = BeginRecord(0xFFAD, 99, 0x00000009, "zz");
    const std::string stray = EndRecord(0xAE);
    Records records = Records().Paragraph().Raw(RefRecord(1)).Text("x");
    records.Raw(signed9).Raw(TextRecord("a")).Raw(EndRecord(0xAE));
    records.Raw(unterminated).Raw(TextRecord("b")).Raw(EndRecord(0xAE));
    records.Raw(overlong).Raw(TextRecord("c")).Raw(EndRecord(0xAE));
    // The unknown begin record opens no group, so the end record behind it belongs to nothing.
    // Both must still be kept, and in the same order.
    records.Raw(section).Raw(TextRecord("d")).Raw(EndRecord(0xAE)).Raw(unknown).Raw(stray);
    Load(records);

    QDTextPopup first(First(QDRTTYPE_TEXT_POPUP));
    // The search accepts the 0xFFA9 form as a text pop-up, but its text can be neither read nor
    // set. The refusal keeps the record in its stored form.
    EXPECT_EQ(Thrown([&] { first.GetPopupText(); }), QDERR_CONVERSION);
    EXPECT_EQ(first.SetPopupText(QDString("new")), QDERR_CONVERSION);
    QDRTObject next;
    ASSERT_EQ(Top()->FindNext(first, QDRTTYPE_TEXT_POPUP, next), 0u);
    // All five letters are given although no terminator is stored, so the last letter must not be
    // cut off as if it were one.
    EXPECT_STREQ(QDTextPopup(next).GetPopupText().GetBuf(), "whole");
    QDURLLink url(First(QDRTTYPE_URL_LINK));
    EXPECT_EQ(Thrown([&] { url.GetURL(); }), QDERR_RICH_TEXT_OBJECT_INVALID);

    std::string stored = Rewritten();
    for (const std::string& record : {signed9, unterminated, overlong, section, unknown})
        EXPECT_TRUE(Holds(stored, record)) << Word(record, 4);
    EXPECT_TRUE(Holds(stored, unknown + stray));
    // The text record of "a" is 9 bytes long, so one pad byte stands between it and the end
    // record.
    EXPECT_TRUE(Holds(stored, signed9 + TextRecord("a") + '\0' + EndRecord(0xAE)));
}

TEST_F(UserGraphicsTest, AStoredLinkHotspotTakesItsMembersAndTheLinksDescription)
{
    // The stored description "older text" disagrees with the link in the group, whose description
    // is "d"; the link wins when the hotspot is read.
    const std::string begin = BeginRecord(0xFFAD, 11, 0x00010005, std::string("older text\0", 11));
    // A run stands on each side of the link. Both are kept, but the hotspot's text is only the run
    // after the link, "shown".
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(begin).Raw(TextRecord("member")).Link(1)
             .Raw(TextRecord("shown")).Raw(EndRecord(0xAE)));
    QDLinkHotspot hotspot(First(QDRTTYPE_LINK_HOTSPOT));
    // The begin record now carries the link's description, without flag 0x10000.
    EXPECT_EQ(Counted(hotspot), BeginRecord(0xFFAD, 11, 0x00000005, std::string("d\0", 2)));
    QDString text("");
    ASSERT_EQ(hotspot.GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "shown");
    QDDatabaseLink link;
    ASSERT_EQ(hotspot.GetLink(&link), 0u);
    EXPECT_STREQ(link.GetDescription().GetBuf(), "d");
    std::string stored = Rewritten();
    // The shortened begin record has 12 + 2 = 14 bytes, so the first member follows directly
    // without a pad byte. The reload after it shows that the rewritten form reads the same way.
    EXPECT_TRUE(Holds(stored, BeginRecord(0xFFAD, 11, 5, std::string("d\0", 2)) + TextRecord("member")));
    SaveAndReload();
    hotspot = QDLinkHotspot(First(QDRTTYPE_LINK_HOTSPOT));
    ASSERT_EQ(hotspot.GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "shown");
}

TEST_F(UserGraphicsTest, AHotspotWhoseEndNeverCameIsReportedTruncated)
{
    // The records stop inside the group with no 0xAE end record, and the whole body is refused;
    // the hotspot is not closed silently at the end of the data.
    EXPECT_EQ(ReadStatus(Records().Paragraph().Raw(RefRecord(1)).Text("x")
                             .Raw(BeginRecord(0xFFAD, 1, 0x00010005, std::string("p\0", 2)))
                             .Raw(TextRecord("inside"))),
              QDERR_CANNOT_INITIALIZE_RICH_TEXT);
}

TEST_F(UserGraphicsTest, StoredButtonsAreToldApartBySignatureAndAButtonWithoutItsRecordIsSafe)
{
    // The compiled formula is used as the data of all three begin records, so only what lies
    // inside the groups tells the buttons apart.
    QDFormula formula(QDString("1"));
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    const std::string first = BeginRecord(0xFFA9, 3, 0x10010009, code);
    const std::string second = BeginRecord(0xFFA9, 3, 0x10010009, code);
    const std::string bare = BeginRecord(0xFFA9, 3, 0x10010009, code);
    // Buttons use the signature 0xFFA9 and are closed by 0xAA, where the pop-ups and links end
    // with 0xAE. The second group carries an additional run and the third has no button record.
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(first).Raw(ButtonRecord("One")).Raw(EndRecord(0xAA))
             .Raw(second).Raw(ButtonRecord("Two")).Raw(TextRecord("kept")).Raw(EndRecord(0xAA))
             .Raw(bare).Raw(EndRecord(0xAA)));
    QDButton one(First(QDRTTYPE_BUTTON));
    EXPECT_STREQ(one.GetLabel().GetBuf(), "One");
    QDRTObject next;
    ASSERT_EQ(Top()->FindNext(one, QDRTTYPE_BUTTON, next), 0u);
    QDButton two(next);
    EXPECT_STREQ(two.GetLabel().GetBuf(), "Two");
    ASSERT_EQ(Top()->FindNext(two, QDRTTYPE_BUTTON, next), 0u);
    QDButton none(next);
    // No button record: nothing reaches through it; a status says so, and the group goes back.
    EXPECT_NE(Thrown([&] { none.GetLabel(); }), 0u);
    // Label, width and wrapping all live in the button record, so with none present each getter
    // and setter has to fail. Which code they give is left open; only success would be wrong.
    EXPECT_NE(none.SetLabel(QDString("L")), 0u);
    EXPECT_NE(none.SetWidth(1.0), 0u);
    EXPECT_NE(none.SetWrapText(1), 0u);
    EXPECT_NE(Thrown([&] { none.GetWidth(); }), 0u);
    EXPECT_NE(Thrown([&] { none.GetWrapText(); }), 0u);
    // The kind of action is told by the begin record, which this group does have, so this one
    // question is still answered.
    EXPECT_EQ(none.GetActionType(), QDACTIONTYPE_FORMULA);
    std::string stored = Rewritten();
    EXPECT_TRUE(Holds(stored, second + ButtonRecord("Two") + '\0' + TextRecord("kept") + EndRecord(0xAA)));
    EXPECT_TRUE(Holds(stored, bare + EndRecord(0xAA)));
    // A copy of it is refused or is as safe as the original.
    QDRTObject copy;
    QDRESULT copied = top.Append(none, &copy);
    // Both outcomes of the copy are allowed. If one was made it must lack a label as the original
    // does, and not have gained a button record on the way.
    if (copied == 0) {
        EXPECT_NE(Thrown([&] { QDButton(copy).GetLabel(); }), 0u);
    }
}

TEST_F(UserGraphicsTest, DamagedActiveObjectGroupsAreRefusedWhenRead)
{
    Active longURL;
    longURL.objectType = 2;
    longURL.url = "abc";
    std::string begin = Begin(longURL);
    // Turns the low byte of the URL length from 3 into 200 while the record length stays as it
    // was, so only the inner length is wrong.
    begin[12 + 24] = char(200);  // the URL length runs past the record
    const struct {
        const char* what;
        std::string records;
    } damages[] = {
        {"string past the record", begin + End()},
        {"a third text record", Begin(Active{}) + TextRecord("12") + TextRecord("34") + TextRecord("56") + End()},
    };
    // Every damage is read in a note of its own, so the status of one row can't come from the row
    // before.
    for (const auto& damage : damages) {
        Records records = Records().Paragraph().Raw(RefRecord(1)).Text("x");
        records.Raw(damage.records);
        EXPECT_EQ(ReadStatus(records), QDERR_RICH_TEXT_OBJECT_INVALID) << damage.what;
    }
}

TEST_F(UserGraphicsTest, AMetafilesSegmentsAreFoundByPositionWithinItsCount)
{
    // The byte total is computed from the count at 4 bytes a segment, as each segment made below
    // holds 4. A count of 3 gives a total of 12, whether or not three segments follow.
    auto header = [](unsigned count) {
        return Long(0x9F, Le16(8) + Le16(10) + Le16(10) + Le16(10) + Le16(10) + Le32(4 * count) + Le16(count));
    };
    auto segment = [](char fill) { return Long(0x9B, Le16(4) + Le16(4) + std::string(4, fill)); };
    // A picture whose header counts more segments than follow it is refused by the reader.
    EXPECT_TRUE(QDIsError(ReadStatus(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(GraphicRecord(10, 10, 0)).Raw(header(3))
                             .Raw(segment('a')).Raw(segment('b')).Text("after"))));
    const std::string three = header(3) + segment('a') + segment('b') + segment('c');
    // Puts an empty metafile before the one with three segments, so one note covers both a count
    // of zero and a full one.
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(GraphicRecord(10, 10, 0)).Raw(header(0))
             .Raw(GraphicRecord(10, 10, 0)).Raw(three).Text("after"));
    QDRTObject empty = First(QDRTTYPE_GRAPHIC);
    QDRTObject next;
    ASSERT_EQ(Top()->FindNext(empty, QDRTTYPE_GRAPHIC, next), 0u);
    QDMetafile metafile;
    ASSERT_EQ(QDGraphic(next).GetMetafile(&metafile), 0u);
    QDWinMetafile win(metafile);
    std::string bytes(4, '\0');
    ASSERT_EQ(win[2].Read(4, bytes.data(), 0), 0u);
    EXPECT_EQ(bytes, "cccc");
    EXPECT_EQ(Thrown([&] { win[3]; }), QDERR_SUBSCRIPT_RANGE);
    ASSERT_EQ(QDGraphic(empty).GetMetafile(&metafile), 0u);
    // With a count of 0 even index 0 is outside. The cast only tells the compiler that the result
    // is dropped on purpose.
    EXPECT_EQ(Thrown([&] { (void)QDWinMetafile(metafile)[0]; }), QDERR_SUBSCRIPT_RANGE);
    EXPECT_TRUE(Holds(Rewritten(), three));

    // A header made by a program that counts three segments but holds two.
    CDWINMETAHEADER fixed{0x9F, 22, 8, 10, 10, 10, 10, 8, 3};
    // Building the metafile in memory allows a count that the reader would refuse: the header says
    // 3 and the loop adds only two segments.
    QDWinMetafile made(new QDWinMetafileBody(fixed));
    for (char fill : {'x', 'y'}) {
        CDWINMETASEG part{0x9B, 14, 4, 4};
        auto* held = new QDWinMetafileSegmentBody(part);
        QDRTObject child(held);
        // The data starts at offset 10, behind the signature, the 32-bit length and the two 16-bit
        // sizes. The temporary string lives until the whole statement is done, so its pointer is
        // good for the call.
        ASSERT_EQ(held->Write(4, std::string(4, fill).data(), 10, 0), 0u);
        ASSERT_EQ(made.GetRTBaseContainerBody()->AppendChild(&child), 0u);
    }
    ASSERT_EQ(made[1].Read(4, bytes.data(), 0), 0u);
    EXPECT_EQ(bytes, "yyyy");
    // Index 2 lies within the count but has no record, which is reported as corrupt; an index at
    // or past the count is a subscript error as above.
    EXPECT_EQ(Thrown([&] { made[2]; }), QDERR_CORRUPT);
}

TEST_F(UserGraphicsTest, AHotspotsContentsAreReplacedAndGivenAsRichText)
{
    const std::string picture = GraphicRecord(20, 10, 0) + WinMetafile("mm");
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("Click here now").Raw(picture));
    QDGraphic graphic(First(QDRTTYPE_GRAPHIC));
    // This pop-up is built around a copy of the picture and stands outside the document until it
    // is appended further down.
    QDTextPopup popup(QDString("tip"), graphic);
    QDRichText contents;
    // A pop-up made from its text alone has no contents to give. The tip text in the begin record
    // does not count as contents.
    EXPECT_EQ(QDTextPopup(QDString("bare")).GetRichText(&contents), QDERR_CORRUPT);
    EXPECT_EQ(popup.GetRichText(nullptr), QDERR_NULL_POINTER);
    // Text in place of the picture: exactly the text remains.
    ASSERT_EQ(popup.SetValue(QDString("words"), 0), 0u);
    QDString text("");
    ASSERT_EQ(popup.GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "words");
    QDRTObject found;
    // The picture must be gone and not merely stand beside the new words, since setting a value
    // replaces all that was inside.
    EXPECT_EQ(popup.GetRTContainerBody()->FindFirst(QDRTTYPE_GRAPHIC, found), QDWARN_NOT_FOUND);
    EXPECT_EQ(popup.SetValue(QDString(""), 0), QDERR_NULL_POINTER);
    ASSERT_EQ(popup.GetRichText(&contents), 0u);
    QDRTCursor cursor;
    ASSERT_EQ(contents.GetCursor(&cursor), 0u);
    QDString given("");
    // The contents are given as a rich text with a body of its own, so the text is read from that
    // body and not from the pop-up.
    ASSERT_EQ(contents.GetRichTextBody()->GetRTContainer()->GetText(&given), 0u);
    EXPECT_NE(std::string(given.GetBuf()).find("words"), std::string::npos);
    // The pop-up with its new contents goes into the document and comes back.
    QDRTObject copy;
    ASSERT_EQ(top.Append(popup, &copy), 0u);
    SaveAndReload();
    popup = QDTextPopup(First(QDRTTYPE_TEXT_POPUP));
    EXPECT_STREQ(popup.GetPopupText().GetBuf(), "tip");
    ASSERT_EQ(popup.GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "words");
    // An empty hotspot handle is refused in both styles: the getter throws because it returns a
    // plain value, and SetValue returns the status.
    EXPECT_EQ(Thrown([&] { QDHotspot().GetShowBorder(); }), QDERR_NO_BODY);
    EXPECT_EQ(QDHotspot().SetValue(QDString("x"), 0), QDERR_NO_BODY);
}

// A formula pop-up stored under the 0xFFA9 signature is found as its kind but can't be read or
// changed as a formula, like the text pop-up stored that way.
TEST_F(UserGraphicsTest, StoredFormulaPopupsAndLinkGroupsWithoutATextRecordGoBackAsTheyCame)
{
    QDFormula formula(QDString("1 + 1"));
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    const std::string signed9 = BeginRecord(0xFFA9, 1, 0x00010015, code);
    const std::string link = BeginRecord(0xFFAD, 11, 0x00000005, std::string("d\0", 2));
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("x").Raw(signed9).Raw(TextRecord("f!")).Raw(EndRecord(0xAE))
             .Raw(link).Link(1).Raw(TextRecord("child")).Raw(EndRecord(0xAE)));
    QDFormulaPopup popup(First(QDRTTYPE_FORMULA_POPUP));
    QDFormula read;
    EXPECT_EQ(popup.GetFormula(&read), QDERR_CONVERSION);
    EXPECT_EQ(popup.SetFormula(formula), QDERR_CONVERSION);
    QDLinkHotspot hotspot(First(QDRTTYPE_LINK_HOTSPOT));
    QDString text("");
    ASSERT_EQ(hotspot.GetText(&text), 0u);
    EXPECT_STREQ(text.GetBuf(), "child");
    std::string stored = Rewritten();
    EXPECT_TRUE(Holds(stored, signed9 + TextRecord("f!") + EndRecord(0xAE)));
    // The two bytes after the begin record are the start of the link record. Finding them directly
    // behind it shows that the link is written first in the group, before the run "child".
    EXPECT_TRUE(Holds(stored, link + Le16(0xFF91)));
    // "child" makes a record of 8 + 5 = 13 bytes, so a pad byte is expected before the end record;
    // "f!" above makes 10 and needs none.
    EXPECT_TRUE(Holds(stored, TextRecord("child") + '\0' + EndRecord(0xAE)));
}

}  // namespace
}  // namespace qdtest
