/*
 * rtstext_test.cpp: styled text runs written back with their colour records and read again from
 * the written blocks, their size limits, edits that keep character handles in step, the character
 * array, the text object list and the container handle.
 */
#include <functional>

#include "rttree.h"

namespace qdtest {
namespace {

/* A font id whose attribute byte carries a text effect (0x80) with both effect bits. */
constexpr DWORD kEffectFont = 0x0A00B101u;

using TextRunTest = RichTextTreeTest;

TEST_F(TextRunTest, AnEffectFontIsWrittenAsAColourRecordAheadOfTheTextRecord)
{
    QDRTContainer top = Tree();
    QDStylizedText run(QDString("Hi"));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&run), 0u);
    ASSERT_EQ(run.SetFontStyle(QDFontStyle(kEffectFont, static_cast<const QDFontTable*>(nullptr))), 0u);
    EXPECT_EQ(run.GetSize(), 10u + 8u) << "the colour record is counted before it exists";

    std::string written = WrittenBack(top);
    std::string colour = Le16(SIG_CDCOLOR) + Le16(8) + Le32(kEffectFont);
    EXPECT_EQ(written, colour + Records().Text("Hi", kEffectFont & ~0xB000u).bytes);

    // Read back as a parser does: the colour record's font id replaces the text record's.
    BLOCKID block{};
    ASSERT_EQ(item.GetRichTextBody()->GetMemoryBlock(0, nullptr)->GetBlockID(&block), 0u);
    QDRTObject record(new QDRTObjectBody(SIG_CDCOLOR, block.pool, block.offset + 2, 8));
    QDStylizedText again(new QDStylizedTextBody(SIG_CDTEXT, block.pool, block.offset + 10, 10, QDFontTable(), &record));
    QDFontStyle style;
    ASSERT_EQ(again.GetFontStyle(&style), 0u);
    EXPECT_EQ(style.GetFontID(), kEffectFont);
    EXPECT_EQ(RunText(again), "Hi");

    // Without the effect the colour record goes.
    ASSERT_EQ(run.SetFontStyle(QDFontStyle(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr))), 0u);
    EXPECT_EQ(WrittenBack(top), Records().Text("Hi").bytes);
    EXPECT_EQ(run.GetStylizedTextBody()->GetChildCount(), 0u);
}

TEST_F(TextRunTest, ARunFromTheParserReadsItsRecordInPlace)
{
    Load(Records().Text(std::string("A\0B", 3)).Text("odd"));
    QDRTContainer top = Tree();
    QDStylizedText run = Child(top, 0);
    EXPECT_EQ(run.GetByteCount(), 3u);
    EXPECT_EQ(run.GetCharacterCount(), 3u);
    QDString text;
    ASSERT_EQ(run.GetStylizedTextBody()->GetText(&text), 0u);
    EXPECT_EQ(NativeText(text), "A\nB") << "a line break is a NUL byte in the record";
    DWORD font = 0;
    ASSERT_EQ(run.GetStylizedTextBody()->GetFontID(&font), 0u);
    EXPECT_EQ(font, QDFONTID_DEFAULT);
    EXPECT_EQ(Thrown([&] { QDStylizedTextBody(0xFF86, Pool(), Offset(0), 11, QDFontTable(), nullptr); }),
              QDERR_DIFFERENT_RICH_TEXT_TYPE);

    // Text between cursors, end exclusive.
    QDStylizedText letters(QDString("ABCDEF"));
    QDStylizedTextBody* body = letters.GetStylizedTextBody();
    QDRTCursor start, end;
    ASSERT_EQ(start.Assign(body, 2, 0), 0u);
    ASSERT_EQ(end.Assign(body, 5, 0), 0u);
    ASSERT_EQ(body->GetText(start, end, &text), 0u);
    EXPECT_EQ(Text(text), "BCD");
    ASSERT_EQ(body->GetText(start, start, &text), 0u);
    EXPECT_EQ(Text(text), "");
    EXPECT_EQ(body->GetText(end, start, &text), QDERR_INVALID_PARAMETER);
}

TEST_F(TextRunTest, AnEmptyRunHasNoTextRecordYet)
{
    QDStylizedText run(new QDStylizedTextBody((WORD)0));
    QDStylizedTextBody* body = run.GetStylizedTextBody();
    EXPECT_EQ(run.GetCharacterCount(), 0u);
    EXPECT_EQ(run.GetByteCount(), 0u);
    QDString text;
    EXPECT_EQ(body->GetText(&text), QDERR_DIFFERENT_RICH_TEXT_TYPE);
    DWORD font = 0;
    EXPECT_EQ(body->GetFontID(&font), QDERR_DIFFERENT_RICH_TEXT_TYPE);
    EXPECT_EQ(body->SetValue(QDString("x"), 0), QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTCursor end;
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    EXPECT_EQ(end.GetOffset(), 1u);
    EXPECT_FALSE(end.IsAfter());
    QDRTObject last;
    ASSERT_EQ(body->FindLast(QDRTTYPE_CHAR, last), 0u);
    EXPECT_EQ(last.GetOffset(), 1u);
    EXPECT_EQ(body->Close(), 0u);
    EXPECT_EQ(body->Close(), QDWARN_NOT_OPEN);
}

TEST_F(TextRunTest, InsertionIsRefusedAbove40KBAndWarnsAbove20KB)
{
    struct Case {
        DWORD bytes;
        QDRESULT status;
    };
    const Case cases[] = {
        {20472, 0},
        {20473, QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20},
        {20474, QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20},
        {40952, QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20},
        {40953, QDERR_QDSTYLIZEDTEXT_OBJECT_CANNOT_EXCEED},
    };
    for (const Case& c : cases) {
        QDStylizedText run(new QDStylizedTextBody((WORD)0));
        QDString text(std::string(c.bytes, 'x').c_str());
        EXPECT_EQ(run.GetStylizedTextBody()->InsertText(0, text), c.status) << c.bytes;
        EXPECT_EQ(run.GetByteCount(), QDIsError(c.status) ? 0u : c.bytes) << c.bytes;
    }
}

TEST_F(TextRunTest, SettingTheValueChecksTheSizeBeforeChangingAnything)
{
    struct Case {
        DWORD bytes;
        QDRESULT status;
    };
    const Case cases[] = {
        {30000, QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20},
        {40953, QDERR_QDSTYLIZEDTEXT_OBJECT_CANNOT_EXCEED},
        {65530, QDERR_QDSTYLIZEDTEXT_OBJECT_CANNOT_EXCEED},  // would wrap the 16-bit length field
    };
    for (const Case& c : cases) {
        QDStylizedText run(QDString("ABCDEF"));
        QDRTObject sixth(run.GetStylizedTextBody(), 6);
        EXPECT_EQ(run.SetValue(QDString(std::string(c.bytes, 'y').c_str()), 0), c.status) << c.bytes;
        if (QDIsError(c.status)) {
            EXPECT_EQ(RunText(run), "ABCDEF") << c.bytes;
            EXPECT_EQ(sixth.GetOffset(), 6u) << "positions stay when the value is refused";
        } else {
            EXPECT_EQ(run.GetByteCount(), c.bytes);
        }
    }
    QDStylizedText run(QDString("ABCDEF"));
    QDRTObject third(run.GetStylizedTextBody(), 3), fifth(run.GetStylizedTextBody(), 5);
    ASSERT_EQ(run.SetValue(QDString("xyz"), 0), 0u);
    EXPECT_EQ(RunText(run), "xyz");
    EXPECT_EQ(third.GetOffset(), 3u);
    EXPECT_TRUE(fifth.IsNull()) << "a position beyond the new text is detached";
    EXPECT_EQ(run.SetValue(QDString("a\nb"), 1), QDERR_CANNOT_CONVERT_NULLS_STYLIZED);
    EXPECT_EQ(RunText(run), "xyz");
}

TEST_F(TextRunTest, InsertedTextMovesThePositionsBehindIt)
{
    QDStylizedText run(QDString("ABCDEF"));
    QDStylizedTextBody* body = run.GetStylizedTextBody();
    std::vector<QDRTObject> positions;
    for (DWORD i = 1; i <= 6; ++i)
        positions.emplace_back(body, i);
    ASSERT_EQ(body->InsertText(3, QDString("XY")), 0u);
    EXPECT_EQ(RunText(run), "ABCXYDEF");
    const DWORD moved[] = {1, 2, 3, 6, 7, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(positions[i].GetOffset(), moved[i]) << i;
    EXPECT_EQ(body->InsertText(9, QDString("!")), QDERR_INVALID_PARAMETER);
    ASSERT_EQ(body->InsertText(8, QDString("!")), 0u);
    EXPECT_EQ(RunText(run), "ABCXYDEF!");

    // At a cursor: after the last character it appends and stays behind the new end; before a
    // character it stays before that character.
    QDRTCursor end;
    ASSERT_EQ(body->GetEndCursor(&end), 0u);
    ASSERT_EQ(run.Insert(QDString("ZZ"), &end, 0), 0u);
    EXPECT_EQ(RunText(run), "ABCXYDEF!ZZ");
    EXPECT_EQ(end.GetOffset(), 12u);
    QDRTCursor before;
    ASSERT_EQ(before.Assign(body, 2, 0), 0u);
    ASSERT_EQ(run.Insert(QDString("--"), &before, 0), 0u);
    EXPECT_EQ(RunText(run), "A--BCXYDEF!ZZ");
    EXPECT_EQ(before.GetOffset(), 4u) << "still before B";
    EXPECT_EQ(run.Insert(QDString("a\nb"), &before, 1), QDERR_CANNOT_CONVERT_NULLS_STYLIZED);
    ASSERT_EQ(run.Insert(QDString("a\nb"), &before, 0), 0u);
    EXPECT_EQ(NativeText(QDString(QDPlatformText(RunBytes(run).data()), 16)), "A--a\nbBCXYDEF!ZZ");
    EXPECT_EQ(RunBytes(run), std::string("A--a\0bBCXYDEF!ZZ", 16)) << "stored as a NUL byte";
    QDStylizedText other(QDString("q"));
    EXPECT_EQ(other.Insert(QDString("x"), &before, 0), QDERR_RICH_TEXT_CURSOR_INVALID);
}

TEST_F(TextRunTest, SplittingMovesThePositionsIntoTheNewRun)
{
    QDRTContainer top = Tree();
    QDStylizedText run(QDString("ABCDEF"));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&run), 0u);
    QDStylizedTextBody* body = run.GetStylizedTextBody();
    QDRTObject second(body, 2), fourth(body, 4);
    for (DWORD offset : {0u, 1u, 7u})
        EXPECT_EQ(run.SplitText(offset), QDERR_INVALID_PARAMETER) << offset;
    ASSERT_EQ(run.SplitText(3), 0u);
    QDStylizedText rest = Child(top, 1);
    EXPECT_EQ(RunText(run), "AB");
    EXPECT_EQ(RunText(rest), "CDEF");
    EXPECT_EQ(second.GetRTObjectBody(), body);
    EXPECT_EQ(fourth.GetRTObjectBody(), rest.GetRTObjectBody());
    EXPECT_EQ(fourth.GetOffset(), 2u);
    EXPECT_TRUE(run.IsLeftOf(rest));
    ASSERT_EQ(rest.SplitText(4), 0u);
    EXPECT_EQ(RunText(Child(top, 2)), "F");
    QDStylizedText single = Child(top, 2);
    EXPECT_EQ(single.SplitText(2), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(WrittenBack(top), Records().Text("AB").Text("CDE").Text("F").bytes);
}

TEST_F(TextRunTest, ARangeStyleSplitsOnlyWhereTheRangeEnds)
{
    QDRTContainer top = Tree();
    QDStylizedText run(QDString("ABCDEF"));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&run), 0u);
    QDStylizedTextBody* body = run.GetStylizedTextBody();
    QDRTCursor start, end;
    ASSERT_EQ(start.Assign(body, 2, 0), 0u);  // before B
    ASSERT_EQ(end.Assign(body, 5, 0), 0u);    // before E
    const DWORD bold = 0x0C000101u;
    QDFontStyle style(bold, static_cast<const QDFontTable*>(nullptr));
    ASSERT_EQ(body->SetFontStyle(start, end, style, 0xFFFFFFFFu), 0u);
    ASSERT_EQ(top.GetRTBaseContainerBody()->GetChildCount(), 3u);
    EXPECT_EQ(WrittenBack(top),
              Records().Text("A").Text("BCD", bold).Text("EF").bytes);

    // A range outside the run changes nothing and leaves it clean.
    QDStylizedText first = Child(top, 0);
    QDRTCursor later;
    ASSERT_EQ(later.Assign(static_cast<QDStylizedTextBody*>(Child(top, 2).GetRTObjectBody()), 1, 0), 0u);
    QDRTCursor laterEnd;
    ASSERT_EQ(laterEnd.Assign(static_cast<QDStylizedTextBody*>(Child(top, 2).GetRTObjectBody()), 2, 1), 0u);
    ASSERT_EQ(first.GetStylizedTextBody()->SetFontStyle(later, laterEnd, style, 0xFFFFFFFFu), 0u);
    EXPECT_FALSE(first.IsDirty());
}

TEST_F(TextRunTest, ARunTakesNoChildButItsColourRecord)
{
    QDStylizedText run(QDString("ABC"));
    QDStylizedTextBody* body = run.GetStylizedTextBody();
    QDRTObject paragraph(new QDRTObjectBody());
    paragraph.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
    EXPECT_EQ(body->AppendChild(&paragraph), QDERR_USERS_CANNOT_ACCESS_RICH);
    EXPECT_EQ(run.Append(QDRTObject(new QDRTObjectBody()), nullptr), QDERR_CANNOT_INSERT_TYPE);
    EXPECT_EQ(body->CopyRTObject(body, QDRTCOPYOPTIONS_DEEP), QDERR_INVALID_PARAMETER);
    QDRTContainer table(new QDRTContainerBody(0));
    EXPECT_EQ(body->CopyRTObject(table.GetRTObjectBody(), QDRTCOPYOPTIONS_DEEP), QDERR_INAPPROPRIATE_FUNCTION);

    QDRTObject first, last;
    ASSERT_EQ(body->FindFirst(QDRTTYPE_CHAR, first), 0u);
    ASSERT_EQ(body->FindLast(QDRTTYPE_CHAR, last), 0u);
    EXPECT_EQ(first.GetOffset(), 1u);
    EXPECT_EQ(last.GetOffset(), 3u);
    ASSERT_EQ(body->FindFirst(QDRTTYPE_CONTAINER, first), 0u);
    EXPECT_FALSE(first.HasOffset());
    EXPECT_EQ(body->FindFirst(QDRTTYPE_TABLE, first), QDWARN_NOT_FOUND);

    QDStylizedText empty;
    ASSERT_EQ(empty.Append(QDString("new"), 0), 0u);
    EXPECT_EQ(RunText(empty), "new");
    EXPECT_EQ(Thrown([&] { QDStylizedText wrong(table); }), QDERR_CONVERSION);
    EXPECT_EQ(Thrown([&] { QDStylizedText wrong(first); }), 0u);
}

/* ---- the character array ---- */

TEST_F(TextRunTest, TheFirstThirtyPositionsNeedNoHeapStorage)
{
    QDStylizedText run(QDString(std::string(40, 'c').c_str()));
    QDStylizedTextBody* body = run.GetStylizedTextBody();
    std::vector<QDRTObject> positions;
    positions.reserve(31);
    for (DWORD i = 1; i <= 30; ++i)
        positions.emplace_back(body, i);
    EXPECT_EQ(body->GetRTCharArray().GetCapacity(), 30u);
    positions.emplace_back(body, 31);
    EXPECT_EQ(body->GetRTCharArray().GetCapacity(), 60u);
    EXPECT_EQ(body->GetRTCharArray().Get(30)->GetOffset(), 31u);
    EXPECT_EQ(Thrown([&] { body->GetRTCharArray().Get(31); }), QDERR_SUBSCRIPT_RANGE);

    run = QDStylizedText();
    ASSERT_EQ(body->Close(), 0u);
    for (const QDRTObject& position : positions)
        EXPECT_TRUE(position.IsNull());
    EXPECT_EQ(body->GetRTCharArray().GetCount(), 0u);
    EXPECT_EQ(body->GetRTCharArray().GetCapacity(), 30u);
}

/* ---- the text object list ---- */

TEST_F(TextRunTest, TheTextObjectListMapsJoinedPositionsBackToRuns)
{
    QDStylizedText ab(QDString("ab")), none(QDString("")), cd(QDString("cd"));
    QDString abText("ab"), noText(""), cdText("cd");
    QDRTTextObjectList list;
    DWORD position = 0;
    EXPECT_EQ(list.GetLength(), 0u);
    EXPECT_EQ(list.FindString(QDString("a"), position), QDWARN_NOT_FOUND);
    EXPECT_EQ(list.GetCurrent(position), nullptr);

    list.AppendObject(ab, abText);
    list.AppendObject(none, noText);
    list.AppendObject(cd, cdText);
    EXPECT_EQ(Text(list.GetBaseString()), "abcd");
    position = 2;
    ASSERT_EQ(list.GetCurrent(position), list.GetLast()) << "never the empty run";
    EXPECT_EQ(list.GetCurrentObjectOffset(), 0u);
    position = 4;
    EXPECT_EQ(list.GetCurrent(position), list.GetLast()) << "beyond the end changes nothing";

    position = 0;
    ASSERT_EQ(list.FindString(QDString("bc"), position), 0u);
    EXPECT_EQ(position, 1u);
    ASSERT_EQ(list.GetCurrent(position), list.GetFirst());
    EXPECT_EQ(list.GetCurrentObjectOffset() + 1, 2u);
    position = 3;
    EXPECT_EQ(list.FindStringPrevious(QDString("cd"), position), QDWARN_NOT_FOUND);
    position = 2;
    EXPECT_EQ(list.FindStringPrevious(QDString("cd"), position), 0u);
    position = 3;
    ASSERT_EQ(list.FindCharacterPrevious(QDString("b")[0], position), 0u);
    EXPECT_EQ(position, 1u);
    position = 3;
    EXPECT_EQ(list.FindCharacterPrevious(QDString("z")[0], position), QDWARN_NOT_FOUND);
    EXPECT_EQ(position, 0u);

    QDStylizedText xy(QDString("xy"));
    QDString xyText("xy");
    list.PrependObject(xy, xyText);
    EXPECT_EQ(Text(list.GetBaseString()), "xyabcd");
    list.DeleteFirst();
    EXPECT_EQ(list.GetLength(), 6u) << "the joined text waits for CreateBaseString";
    list.CreateBaseString();
    EXPECT_EQ(Text(list.GetBaseString()), "abcd");
}

TEST_F(TextRunTest, TrimmingKeepsTheRunsThatHoldTheCountedCharacters)
{
    QDStylizedText a(QDString("abc")), b(QDString("de")), c(QDString("f"));
    QDString at("abc"), bt("de"), ct("f");
    auto filled = [&](QDRTTextObjectList& list) {
        list.AppendObject(a, at);
        list.AppendObject(b, bt);
        list.AppendObject(c, ct);
    };
    QDRTTextObjectList next;
    filled(next);
    DWORD position = 99;
    next.UpdateNext(3, position);
    EXPECT_EQ(Text(next.GetBaseString()), "def");
    EXPECT_EQ(position, 0u);
    QDRTTextObjectList previous;
    filled(previous);
    previous.UpdatePrevious(4, position);
    EXPECT_EQ(Text(previous.GetBaseString()), "abcde");
    EXPECT_EQ(position, 1u);
    QDRTTextObjectList one;
    one.AppendObject(a, at);
    one.DeleteFirst();
    EXPECT_EQ(one.GetFirst(), nullptr);
    EXPECT_EQ(one.GetLast(), nullptr);
}

/* ---- the container handle ---- */

using ContainerHandleTest = RichTextTreeTest;

TEST_F(ContainerHandleTest, AnEmptyHandleGainsABodyOnItsFirstAppend)
{
    QDRTContainer container;
    ASSERT_EQ(container.Append(QDString("one"), 0), 0u);
    QDRTContainer copy(container);
    EXPECT_EQ(copy.GetRTObjectBody(), container.GetRTObjectBody());
    EXPECT_EQ(RunText(Child(copy, 0)), "one");

    QDRTContainer viaInsert;
    ASSERT_EQ(viaInsert.Insert(QDString("two"), nullptr, 0), 0u);
    EXPECT_FALSE(viaInsert.IsNull());
    QDRTContainer viaValue;
    ASSERT_EQ(viaValue.SetValue(QDString("a\nb"), 1), 0u);
    EXPECT_EQ(viaValue.GetRTBaseContainerBody()->GetChildCount(), 4u) << "run, paragraph, its reference, run";
    EXPECT_TRUE(Child(viaValue, 1).IsType(QDRTTYPE_NEW_PARAGRAPH));
    ASSERT_EQ(viaValue.SetValue(QDString("c"), 0), 0u);
    EXPECT_EQ(viaValue.GetRTBaseContainerBody()->GetChildCount(), 1u);

    QDRTContainer viaCursor;
    QDRTCursor cursor;
    ASSERT_EQ(viaCursor.GetCursor(&cursor), 0u);
    EXPECT_FALSE(viaCursor.IsNull());
    EXPECT_TRUE(cursor.IsValid(viaCursor.GetRTBaseContainerBody()));
    ASSERT_EQ(viaCursor.Insert(QDString("at"), &cursor, 0), 0u);
    EXPECT_EQ(RunText(Child(viaCursor, 0)), "at");
}

TEST_F(ContainerHandleTest, EveryOtherOperationOfAnEmptyHandleReportsIt)
{
    QDRTContainer empty;
    QDRTCursor cursor;
    QDRTObject object;
    struct Case {
        const char* name;
        std::function<QDRESULT()> call;
    };
    const Case cases[] = {
        {"Delete", [&] { return empty.Delete(&object); }},
        {"Insert at a cursor", [&] { return empty.Insert(QDString("x"), &cursor, 0); }},
        {"ConvertLinks", [&] { return empty.ConvertLinks(QDRichText(), QDRichText()); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), QDERR_NO_BODY) << c.name;
        {
            qdtest::ThrowAllErrors on;
            EXPECT_EQ(Thrown([&] { c.call(); }), QDERR_NO_BODY) << c.name;
        }
    }
    EXPECT_EQ(Thrown([&] { empty.GetNewPABID(); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.ClearHotspot(nullptr), QDERR_NULL_POINTER);
    EXPECT_TRUE(empty.IsNull());
}

TEST_F(ContainerHandleTest, OnlyContainersPassTheHandlesTypeCheck)
{
    QDRTContainer container;
    QDStylizedText run(QDString("r"));
    container = run;
    EXPECT_EQ(container.GetRTObjectBody(), run.GetRTObjectBody());
    QDRTObject reference(new QDRTObjectBody());
    reference.GetRTObjectBody()->SetRTType(QDRTTYPE_PAB_REFERENCE);
    EXPECT_EQ(Thrown([&] { container = reference; }), QDERR_CONVERSION);
    EXPECT_EQ(container.GetRTObjectBody(), run.GetRTObjectBody()) << "a refusal changes nothing";
    EXPECT_EQ(Thrown([&] { QDRTContainer made(reference); }), QDERR_CONVERSION);

    // The stream operator throws any status but success, warnings included.
    QDRTContainer target;
    EXPECT_EQ(Thrown([&] { target << QDString(std::string(20473, 'w').c_str()); }),
              QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20);
    EXPECT_EQ(target.Append(QDString(std::string(20473, 'w').c_str()), 0), QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20);

    QDRTContainer top = Tree();
    EXPECT_EQ(top.GetNewPABID(), 1);
    QDRTContainer inner(new QDRTContainerBody(0));
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&inner), 0u);
    EXPECT_EQ(inner.GetNewPABID(), 2) << "the top container numbers paragraph definitions";
    QDRichText owner;
    ASSERT_EQ(inner.GetRTObjectBody()->GetRichTextItem(&owner), 0u);
    EXPECT_EQ(owner.GetRichTextBody(), item.GetRichTextBody());
}

TEST_F(ContainerHandleTest, ClearingAHotspotKeepsItsContentInItsPlace)
{
    QDRTContainer top = Tree();
    QDRTContainer hotspot(new QDRTContainerBody(0));
    hotspot.GetRTObjectBody()->SetRTType(QDRTTYPE_HOTSPOT);
    ASSERT_EQ(top.Append(QDString("before"), 0), 0u);
    ASSERT_EQ(top.GetRTBaseContainerBody()->AppendChild(&hotspot), 0u);
    ASSERT_EQ(hotspot.Append(QDString("inside"), 0), 0u);
    ASSERT_EQ(top.Append(QDString("after"), 0), 0u);
    ASSERT_EQ(top.ClearHotspot(&hotspot), 0u);
    EXPECT_EQ(WrittenBack(top), Records().Text("before").Text("inside").Text("after").bytes);
    QDRTObject parent;
    EXPECT_EQ(hotspot.GetParentContainer(&parent), QDWARN_NOT_FOUND);
}

}  // namespace
}  // namespace qdtest
