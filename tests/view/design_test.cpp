/*
 * View design storage over a real engine database: the exact stored form of "$ViewFormat" and the
 * collations, designs that are read back and written again byte for byte (also by another
 * process), refused stored designs, the limits of a save and the renaming of folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "childcase.h"
#include "parentnote.h"
#include "viewfixture.h"

namespace qdtest {
namespace {

using ViewDesignTest = ViewTest;

/* The stored forms of a new design's view-level records. */
void PutTable2Defaults(Bytes& out)
{
    // The record starts with its own length: 38 bytes, this word included. A stored record that
    // gives another length is refused when the design is opened.
    Put16(out, 38);
    Put16(out, 1);
    Put16(out, 0);
    Put32(out, 0x08000101u);
    Put32(out, 0x0A000001u);
    Put32(out, 0x0A0E0101u);
    Put16(out, 0);
    Put16(out, 1);
    // What follows this signature is read only if the signature is present: the lines per row in
    // the first byte and, after one more byte, the background colour in a word. Both are 1 in a
    // new design.
    Put16(out, 0x2BAD);
    out.push_back(1);
    out.push_back(0);
    Put16(out, 1);
    out.push_back(1);
    out.push_back(0);
    out.insert(out.end(), 8, 0);
}

void PutColumn2Defaults(Bytes& out)
{
    // One such record is written per column, behind the second table record: the signature, the
    // font of the title and 40 zero bytes, 46 bytes in all.
    Put16(out, 0x4357);
    Put32(out, 0x08000101u);
    out.insert(out.end(), 16 + 2 + 2 + 20, 0);
}

/* A view whose one column shows the item "Subject" under the title "Topic", sorted. */
QDVFColumn MakeSubjectColumn(QDViewFolder& view)
{
    // EXPECT is used because this helper returns a value, which gtest's ASSERT macros do not
    // allow. The returned handle lets a caller change the column further, for example to take the
    // sort away again.
    EXPECT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
    QDVFColumn column;
    EXPECT_EQ(0u, view.AppendColumn(&column));
    EXPECT_EQ(0u, column.SetFieldName(QDString("Subject")));
    EXPECT_EQ(0u, column.SetTitle(QDString("Topic")));
    EXPECT_EQ(0u, column.SetSortOption(QDVFSORTOPTION_ASCENDING));
    return column;
}

// The expected bytes are built by hand and not through the library, so a change to the stored
// layout cannot go unnoticed by changing the writer and the reader alike. Designs already stored
// depend on this layout.
TEST_F(ViewDesignTest, SavedViewFormatAndCollationHaveTheExactStoredForm)
{
    QDViewFolder view = NewView("Simple");
    MakeSubjectColumn(view);
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();

    Bytes format;
    // StoredValue gives the item's type word in front of the value, so the expected bytes begin
    // with it too.
    Put16(format, TYPE_VIEW_FORMAT);
    format.insert(format.end(), {0x01, 0x00});  // version, header flags
    Put16(format, 1);                           // columns
    Put16(format, 0);                           // no formula column was named
    Put16(format, 0x0008);                      // replication conflicts shown
    Put16(format, 0);
    Put16(format, 0x4356);
    Put16(format, 0x0001);  // sorted
    // The lengths of the item name and of the title, 7 for "Subject" and 5 for "Topic". They are
    // what divides the packed text further down.
    Put16(format, 7);
    Put16(format, 5);
    Put16(format, 0);
    Put16(format, 0);
    Put16(format, 80);
    Put32(format, 0x0A000001u);
    Put16(format, 0);
    format.insert(format.end(), {0, 0, 0, 0, 0, 0, 0, 2});
    Put16(format, 2);
    Put16(format, 0);
    // The texts of the column lie one behind the other without separators or end marks: 7 + 5 = 12
    // bytes.
    PutText(format, "SubjectTopic");
    PutTable2Defaults(format);
    PutColumn2Defaults(format);
    EXPECT_EQ(StoredValue(handle, id, "$ViewFormat"), format);

    Bytes collation;
    Put16(collation, TYPE_COLLATION);
    // The length counts the header of 6 bytes, one key descriptor of 7 and the 7 bytes of the name
    // "Subject", 20 in all. The type word in front is not counted.
    Put16(collation, 6 + 7 + 7);
    Put16(collation, 1);
    collation.insert(collation.end(), {0x00, 0x44, 0x00, 0x66, 0x00});
    // The key's name is given by its offset in the text behind the descriptors and by its length:
    // 0 and 7.
    Put16(collation, 0);
    Put16(collation, 7);
    PutText(collation, "Subject");
    EXPECT_EQ(StoredValue(handle, id, "$Collation"), collation);
    EXPECT_EQ(StoredText(id, "$Totals"), "-");
    EXPECT_EQ(StoredText(id, "$TITLE"), "Simple");
    EXPECT_FALSE(StoredValue(handle, id, "$Formula").empty());
}

/* A design that uses most of what the stored form holds. */
void BuildRichDesign(QDViewFolder& view)
{
    // A failed ASSERT leaves this helper but not the test that called it; the test would go on
    // with a half-built design.
    ASSERT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
    ASSERT_EQ(0u, view.AppendColumns(4));
    QDVFColumn category, subject, size, date;
    ASSERT_EQ(0u, view.GetColumn(0, &category));
    ASSERT_EQ(0u, view.GetColumn(1, &subject));
    ASSERT_EQ(0u, view.GetColumn(2, &size));
    ASSERT_EQ(0u, view.GetColumn(3, &date));
    ASSERT_EQ(0u, category.SetFieldName(QDString("Categories")));
    category.SetIsCategorized(1);
    ASSERT_EQ(0u, category.SetSortOption(QDVFSORTOPTION_DESCENDING));
    category.SetUseCaseSensitiveSort(0);
    ASSERT_EQ(0u, subject.SetFormula(QDFormula(QDString("Subject"))));
    ASSERT_EQ(0u, subject.SetTitle(QDString("Subject")));
    // Sorting both ways by the heading needs two extra collations, one for each direction.
    // Together with the ascending date heading below, this design therefore stores $Collation1 to
    // $Collation3 besides the $Collation of the sorted category.
    ASSERT_EQ(0u, subject.SetHeadingSortOption(QDVFHEADINGSORTOPTION_BOTH));
    // The secondary key of the subject is column 2, the size. Naming the column first and giving
    // the direction afterwards keeps that choice.
    ASSERT_EQ(0u, subject.SetSecondarySortColumn(2));
    ASSERT_EQ(0u, subject.SetSecondarySortOption(QDVFSORTOPTION_DESCENDING));
    ASSERT_EQ(0u, size.SetFieldName(QDString("Size")));
    ASSERT_EQ(0u, size.SetTotalsOption(QDVFTOTALSOPTION_1));
    ASSERT_EQ(0u, size.SetJustification(QDVFJUSTIFICATION_2));
    ASSERT_EQ(0u, size.SetExactWidth(123));
    ASSERT_EQ(0u, date.SetFormula(QDFormula(QDString("@Created"))));
    ASSERT_EQ(0u, date.SetHeadingSortOption(QDVFHEADINGSORTOPTION_ASCENDING));
    ASSERT_EQ(0u, date.SetSeparator(QDVFSEPARATOR_2));
    ASSERT_EQ(0u, view.SetBackgroundColor(17));
    ASSERT_EQ(0u, view.SetLinesPerRow(3));
    ASSERT_EQ(0u, view.SetComment(QDString("all parts")));
    view.SetGenerateUniqueKeys(1);
    view.SetExtendLastColumn(1);
}

/* The stored items a design's full save writes. */
const char* const kDesignItems[] = {"$ViewFormat", "$Collation", "$Collation1", "$Collation2", "$Collation3",
                                    "$Totals",     "$Comment",   "$TITLE",      "$Flags"};

// The values come in the order of kDesignItems, and callers rely on the positions: 2 to 4 are the
// numbered collations and the last one is $Flags. A missing item gives an empty value, so
// comparing two lists also shows items that were added or removed.
std::vector<Bytes> DesignValues(DBHANDLE db, NOTEID id)
{
    std::vector<Bytes> values;
    for (const char* name : kDesignItems)
        values.push_back(StoredValue(db, id, name));
    return values;
}

/* Opens the design, marks it changed in every part without changing a value, and saves it. */
void ResaveUnchanged(QDViewFolder& view)
{
    // Assigning a value to itself still marks the design as changed. Without that, a save could
    // leave the stored items as they are, and comparing bytes afterwards would prove nothing about
    // reading and writing them.
    ASSERT_EQ(0u, view.SetComment(view.GetComment()));
    view.SetGenerateUniqueKeys(view.GetGenerateUniqueKeys());
    ASSERT_EQ(0u, view.Save());
}

TEST_F(ViewDesignTest, RichDesignIsReadBackAndWrittenAgainByteForByte)
{
    QDViewFolder view = NewView("Rich");
    BuildRichDesign(view);
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();
    // The design is closed before its items are taken and opened anew further down, so the second
    // save works from what was read back and not from the state the first handle built up.
    ASSERT_EQ(0u, view.Close());
    std::vector<Bytes> written = DesignValues(handle, id);
    EXPECT_EQ(StoredText(id, "$Totals"), "1");
    EXPECT_FALSE(written[2].empty()) << "the subject heading resorts ascending";
    EXPECT_FALSE(written[3].empty()) << "and descending";
    EXPECT_FALSE(written[4].empty()) << "the date heading resorts ascending";

    QDViewFolder again = Reopen(id);
    EXPECT_EQ(again.GetColumnCount(), 4u);
    EXPECT_EQ(Text(again.GetColumnTitle(1)), "Subject");
    EXPECT_EQ(again.GetBackgroundColor(), 17);
    EXPECT_EQ(again.GetLinesPerRow(), 3u);
    EXPECT_EQ(again.GetGenerateUniqueKeys(), 1);
    EXPECT_EQ(again.IsCategorized(), 1);
    ResaveUnchanged(again);
    EXPECT_EQ(DesignValues(handle, id), written);
}

// This is the child's half of AnotherProcessReadsAndWritesTheDesignByteForByte, which starts it as
// a separate process and passes the directory and the note ID through the environment. In an
// ordinary run those settings are absent and the case is skipped.
TEST(DesignProcess, ReadsAndResavesTheDesignOfTheParent)
{
    std::string dir;
    DWORD id = 0;
    if (!ChildSettings("QD_VIEW_CHILD_DIR", "QD_VIEW_CHILD_ID", &dir, &id))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    {
        // The database and the view live in an inner block so that both are destroyed before the
        // session is terminated below. The view is declared after the database and therefore goes
        // first.
        QDDatabase db;
        // The helper can fail with an ASSERT of its own, which returns only from the helper. This
        // wrapper ends the case here as well, before the database is used.
        ASSERT_NO_FATAL_FAILURE(OpenParentDatabase(session, dir, "views.vdx", db));
        QDViewFolder view(db.GetDatabaseBody(), id);
        ASSERT_EQ(view.Open(), 0u);
        // The expected values are those that BuildRichDesign sets in the parent; the two have to
        // be changed together.
        EXPECT_EQ(view.GetColumnCount(), 4u);
        EXPECT_EQ(std::string(view.GetComment().GetBuf()), "all parts");
        QDVFColumn size;
        ASSERT_EQ(view.GetColumn(2, &size), 0u);
        EXPECT_EQ(size.GetExactWidth(), 123u);
        EXPECT_EQ(size.GetTotalsOption(), QDVFTOTALSOPTION_1);
        ResaveUnchanged(view);
        view.Close();
        db.Close();
    }
    ASSERT_EQ(0u, session.Term());
}

TEST_F(ViewDesignTest, AnotherProcessReadsAndWritesTheDesignByteForByte)
{
    QDViewFolder view = NewView("Shared");
    BuildRichDesign(view);
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();
    ASSERT_EQ(0u, view.Close());
    std::vector<Bytes> written = DesignValues(handle, id);
    // The child opens the same database file, so the parent closes its own first and opens it
    // again once the child has finished.
    ASSERT_EQ(0u, db.Close());
    // The child case is chosen by its full name, and its settings by the variable names it asks
    // for. Renaming either of them on one side alone would make the child skip or find no case,
    // without the design being read there.
    RunChildCase("DesignProcess.ReadsAndResavesTheDesignOfTheParent",
                 {"QD_VIEW_CHILD_DIR=" + temp.dir().path().string(), "QD_VIEW_CHILD_ID=" + std::to_string(id)});
    ASSERT_EQ(0u, db.Open(0));
    // The handle the fixture got at the first opening belongs to the closed database. It must be
    // fetched again before stored items are read.
    handle = db.GetDatabaseBody()->GetDbHandle();
    EXPECT_EQ(DesignValues(handle, id), written);
    QDViewFolder reread = Reopen(id);
    EXPECT_EQ(reread.GetColumnCount(), 4u);
}

TEST_F(ViewDesignTest, StoredDesignWithoutFormatShowsTheDocumentNumber)
{
    // MakeDesign stores a design note with just the items listed, here none, so opening has no
    // format to read and supplies one column with a formula.
    NOTEID id = MakeDesign("Bare", "", {});
    QDViewFolder view = Reopen(id);
    ASSERT_EQ(view.GetColumnCount(), 1u);
    QDVFColumn column;
    ASSERT_EQ(0u, view.GetColumn(0, &column));
    QDFormula formula;
    EXPECT_EQ(0u, column.GetFormula(&formula));
    EXPECT_FALSE(view.IsModified()) << "the column stands in for a missing format; nothing changed";
    // Saved once, the column gets a generated name and the design its format.
    ASSERT_EQ(0u, view.SetComment(QDString("x")));
    // The change of the comment makes the design modified, and the save then writes everything.
    // The column has a formula and no name of its own, so it gets the first number of the design's
    // counter, 0.
    ASSERT_EQ(0u, view.Save());
    EXPECT_EQ(Text(column.GetInternalName()), "$0");
    EXPECT_FALSE(StoredValue(handle, id, "$ViewFormat").empty());
}

/* The stored form of a one-column format, with parts to spoil. */
struct FormatParts {
    // The defaults make up a format that opens, the case "whole". A test spoils single parts of
    // it, so that a refusal can be traced to the part that was changed.
    BYTE version = 1;
    BYTE headerFlags = 0;
    WORD columnSignature = 0x4356;
    // The length must agree with `packed`. Raising it to 5 while the text stays "Name" makes the
    // packed data one byte short.
    WORD nameLength = 4;
    std::string packed = "Name";
    bool table2 = true;
    WORD table2Length = 38;
    WORD table2Signature = 0x2BAD;
    DWORD borderFont = 0x08000101u;
    bool column2 = true;
};

Bytes FormatValue(const FormatParts& p)
{
    // The value begins with the version and not with a type word, because the type is handed over
    // separately when the item is stored.
    Bytes v{p.version, p.headerFlags};
    Put16(v, 1);
    Put16(v, 0);
    Put16(v, 0x0008);
    Put16(v, 0);
    Put16(v, p.columnSignature);
    Put16(v, 0);
    Put16(v, p.nameLength);
    Put16(v, 0);
    Put16(v, 0);
    Put16(v, 0);
    Put16(v, 80);
    Put32(v, 0x0A000001u);
    Put16(v, 0);
    v.insert(v.end(), {0, 0, 0, 0, 0, 0, 0, 2});
    Put16(v, 2);
    Put16(v, 0);
    PutText(v, p.packed);
    if (p.table2) {
        Put16(v, p.table2Length);
        // The record holds two different colours, 5 here and 9 behind the signature, so a test can
        // tell from the background which of the two places was read. The lines per row, 4,
        // likewise differ from the default of 1.
        Put16(v, 5);
        Put16(v, 0);
        Put32(v, p.borderFont);
        Put32(v, 0x0A000001u);
        Put32(v, 0x0A0E0101u);
        Put16(v, 0);
        Put16(v, 1);
        Put16(v, p.table2Signature);
        v.insert(v.end(), {4, 2});
        Put16(v, 9);
        v.insert(v.end(), {3, 0});
        v.insert(v.end(), 8, 0);
    }
    if (p.column2) {
        Put16(v, 0x4357);
        // This title font differs from the default 0x08000101, so reading it back shows whether
        // the second column record was used.
        Put32(v, 0x0A000101u);
        v.insert(v.end(), 40, 0);
    }
    return v;
}

// Each case spoils a fresh set of parts, stores it directly as a note and opens that note. Damage
// in the header, the column record or a length is refused; records missing at the end are not, and
// their settings take defaults.
TEST_F(ViewDesignTest, StoredFormatsAreReadOrRefused)
{
    struct Case {
        const char* what;
        std::function<void(FormatParts&)> spoil;
        const char* flags;
        QDRESULT open;
    };
    const Case cases[] = {
        {"whole", [](FormatParts&) {}, "", 0},
        {"version 2", [](FormatParts& p) { p.version = 2; }, "", QDERR_UNSUPPORTED_VIEW_FOLDER_VERSION},
        {"header flags", [](FormatParts& p) { p.headerFlags = 1; }, "", QDERR_UNSUPPORTED_VIEW_FOLDER_VERSION},
        {"column signature of the second record", [](FormatParts& p) { p.columnSignature = 0x4357; }, "",
         QDERR_INVALID_VIEW_FOLDER},
        {"packed data one byte short",
         [](FormatParts& p) {
             // Both trailing records are left out as well. With them in place the missing fifth
             // byte would be taken from the record that follows, and the data would not be too
             // short.
             p.nameLength = 5;
             p.table2 = p.column2 = false;
         },
         "", QDERR_INVALID_VIEW_FOLDER},
        {"second table record of a wrong length", [](FormatParts& p) { p.table2Length = 37; }, "",
         QDERR_INVALID_VIEW_FOLDER},
        {"ends behind the packed data", [](FormatParts& p) { p.table2 = p.column2 = false; }, "", 0},
        {"second table record without its signature", [](FormatParts& p) { p.table2Signature = 0; }, "", 0},
        {"second column records missing", [](FormatParts& p) { p.column2 = false; }, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormatParts parts;
        c.spoil(parts);
        NOTEID id = MakeDesign("Stored", c.flags, {{"$ViewFormat", TYPE_VIEW_FORMAT, FormatValue(parts)}});
        QDViewFolder view(db.GetDatabaseBody(), id);
        EXPECT_EQ(view.Open(), c.open);
        // A refused design has no columns or settings to look at, so the checks below are for
        // designs that open.
        if (c.open != 0)
            continue;
        ASSERT_EQ(view.GetColumnCount(), 1u);
        QDVFColumn column;
        ASSERT_EQ(0u, view.GetColumn(0, &column));
        EXPECT_EQ(Text(column.GetFieldName()), "Name") << "a column without formula shows its item";
        if (!parts.table2) {
            // Without the second table record both settings fall back to what a new design has.
            EXPECT_EQ(view.GetLinesPerRow(), 1u);
            EXPECT_EQ(view.GetBackgroundColor(), 1);
        } else if (parts.table2Signature != 0x2BAD) {
            // A record of the right length without its signature is used in part: the fields in
            // front of the signature count, those behind it do not. The background then comes from
            // the early word 5 and the lines per row from the default.
            EXPECT_EQ(view.GetBorderFontStyle().GetFontID(), 0x08000101u) << "the first fields are kept";
            EXPECT_EQ(view.GetBackgroundColor(), 5) << "the background is the mapped colour";
            EXPECT_EQ(view.GetLinesPerRow(), 1u);
        } else {
            EXPECT_EQ(view.GetBackgroundColor(), 9);
            EXPECT_EQ(view.GetLinesPerRow(), 4u);
        }
        DWORD titleFont = column.GetTitleFontStyle().GetFontID();
        // The title font comes from the second column record, which is reached only behind a
        // second table record. A missing signature in the table record does not prevent this: that
        // case still gives 0x0A000101.
        EXPECT_EQ(titleFont, parts.table2 && parts.column2 ? 0x0A000101u : 0x08000101u);
        // Whatever was read, a save writes all five parts.
        ASSERT_EQ(0u, view.SetComment(QDString("resaved")));
        ASSERT_EQ(0u, view.Save());
        // Type word 2, header 10, column record 32, text "Name" 4, second table record 38 and
        // second column record 46, together 132 bytes. The records that some of the stored values
        // lacked are added.
        EXPECT_EQ(StoredValue(handle, id, "$ViewFormat").size(), 2u + 10 + 32 + 4 + 38 + 46);
    }
}

TEST_F(ViewDesignTest, RefusedStoredItemsOtherThanTheFormat)
{
    // 58 bytes is the full length of a calendar record without its type word, as the calendar test
    // below builds it. The length is right, so the refusal comes from the version.
    Bytes calendar(58, 0);  // version 0
    NOTEID badCalendar = MakeDesign("Cal", "c", {{"$CalendarFormat", TYPE_CALENDAR_FORMAT, calendar}});
    QDViewFolder view(db.GetDatabaseBody(), badCalendar);
    EXPECT_EQ(view.Open(), QDERR_INVALID_CALENDAR_VIEW_FOLDER);

    // The bytes are those of a whole format; the type of the item alone is wrong.
    NOTEID wrongType = MakeDesign("Odd", "", {{"$ViewFormat", TYPE_COMPOSITE, FormatValue(FormatParts{})}});
    QDViewFolder odd(db.GetDatabaseBody(), wrongType);
    EXPECT_EQ(odd.Open(), QDERR_INVALID_VIEW_FOLDER);

    // Three bytes end inside the header of 10, so the length has to be checked before the fields
    // are read.
    NOTEID shortFormat = MakeDesign("Short", "", {{"$ViewFormat", TYPE_VIEW_FORMAT, Bytes{1, 0, 0}}});
    QDViewFolder cut(db.GetDatabaseBody(), shortFormat);
    EXPECT_EQ(cut.Open(), QDERR_INVALID_VIEW_FOLDER);
    // After a failed open every accessor reports why.
    EXPECT_EQ(Thrown([&] { cut.GetViewFolderBody(); }), QDERR_VIEW_FOLDER_OPEN_ORDER);
}

TEST_F(ViewDesignTest, ABodyWhoseDesignFailedToLoadReportsWhy)
{
    NOTEID id = MakeDesign("Spoiled", "", {{"$ViewFormat", TYPE_VIEW_FORMAT, FormatValue(FormatParts{})}});
    QDViewFolder first = Reopen(id);
    // The copy shares the design with `first`. After `first` is closed, opening `second` must read
    // the stored note again, and it then finds what was written in between.
    QDViewFolder second = first;
    ASSERT_EQ(0u, first.Close());
    // Another writer leaves a format of a version this library does not read.
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteOpen(handle, id, 0, &note));
    // 11 is the length of "$ViewFormat". The old item is deleted first because PcItemAppend adds
    // an item and does not replace one.
    ASSERT_EQ(0, PcItemDelete(note, "$ViewFormat", 11));
    FormatParts newer;
    newer.version = 2;
    Bytes value = FormatValue(newer);
    ASSERT_EQ(0, PcItemAppend(note, 0, "$ViewFormat", 11, TYPE_VIEW_FORMAT, value.data(), (DWORD)value.size()));
    ASSERT_EQ(0, PcNoteUpdate(note, 0));
    PcNoteClose(note);

    EXPECT_EQ(second.Open(), QDERR_UNSUPPORTED_VIEW_FOLDER_VERSION);
    // The reason for the failed load is kept and given by later calls too: SetComment and Save
    // return it, GetColumnCount throws it. The refused save also keeps the stored newer format
    // from being overwritten by a design that was never read.
    EXPECT_EQ(second.SetComment(QDString("x")), QDERR_UNSUPPORTED_VIEW_FOLDER_VERSION);
    EXPECT_EQ(Thrown([&] { second.GetColumnCount(); }), QDERR_UNSUPPORTED_VIEW_FOLDER_VERSION);
    EXPECT_EQ(second.Save(), QDERR_UNSUPPORTED_VIEW_FOLDER_VERSION);
    EXPECT_FALSE(second.IsOpen()) << "the note opened for the design is closed again";
}

TEST_F(ViewDesignTest, ColumnsThatComeAndGoTakeTheStoredCollationAlong)
{
    QDViewFolder view = NewView("Sorted");
    MakeSubjectColumn(view);
    QDVFColumn from;
    ASSERT_EQ(0u, view.AppendColumn(&from));
    ASSERT_EQ(0u, from.SetFieldName(QDString("From")));
    ASSERT_EQ(0u, from.SetSortOption(QDVFSORTOPTION_ASCENDING));
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();
    ASSERT_EQ(0u, view.Close());
    Bytes both = StoredValue(handle, id, "$Collation");
    // Type word 2, header 6, two descriptors of 7 and the names "Subject" and "From", 7 + 4 bytes:
    // 33 in all.
    ASSERT_EQ(both.size(), 2u + 6 + 2 * 7 + 7 + 4);

    // Deleting a sort key after a reopen: the collation no longer names it.
    QDViewFolder again = Reopen(id);
    // The cast is needed because a plain 0 is also a null pointer constant, and the call would be
    // ambiguous with the overload that takes a column handle.
    ASSERT_EQ(0u, again.DeleteColumn((DWORD)0));
    ASSERT_EQ(0u, again.Save());
    Bytes one = StoredValue(handle, id, "$Collation");
    ASSERT_EQ(one.size(), 2u + 6 + 7 + 4);
    // The names stand at the end of the value, so its last four bytes show which key is left.
    EXPECT_EQ(std::string(one.end() - 4, one.end()), "From");

    // Inserting a copy of a sort key adds it again.
    QDVFColumn key;
    ASSERT_EQ(0u, again.GetColumn(0, &key));
    ASSERT_EQ(0u, again.InsertColumn(0, key));
    ASSERT_EQ(0u, again.Save());
    // Copied columns bring their sort along. Two keys of the same name are stored as two
    // descriptors, and the name is stored twice: 4 + 4 = 8 bytes.
    EXPECT_EQ(StoredValue(handle, id, "$Collation").size(), 2u + 6 + 2 * 7 + 8);

    // Without a sorted column there is no collation at all.
    ASSERT_EQ(0u, again.DeleteColumns(0, 2));
    ASSERT_EQ(0u, again.InsertColumns(0, 1));
    ASSERT_EQ(0u, again.Save());
    // The earlier saves stored a collation, so the item must be removed; leaving it would keep an
    // order that no column asks for.
    EXPECT_TRUE(StoredValue(handle, id, "$Collation").empty());
}

TEST_F(ViewDesignTest, AlternateCollationsAreNumberedInColumnOrder)
{
    QDViewFolder view = NewView("Resort");
    ASSERT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
    ASSERT_EQ(0u, view.AppendColumns(4));
    const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
    std::vector<QDVFColumn> columns(4);
    for (DWORD i = 0; i < 4; ++i) {
        ASSERT_EQ(0u, view.GetColumn(i, &columns[i]));
        ASSERT_EQ(0u, columns[i].SetFieldName(QDString(names[i])));
    }
    ASSERT_EQ(0u, columns[0].SetHeadingSortOption(QDVFHEADINGSORTOPTION_BOTH));
    // Giving the direction first makes the column pick some other column as its secondary key. The
    // call below then names column 2 in its place, and the direction stays descending.
    ASSERT_EQ(0u, columns[0].SetSecondarySortOption(QDVFSORTOPTION_DESCENDING));
    ASSERT_EQ(0u, columns[0].SetSecondarySortColumn(2));
    // The accent setting belongs to column 2, yet its effect is seen in the collations of column
    // 0, where column 2 is the secondary key.
    columns[2].SetUseAccentSensitiveSort(0);
    ASSERT_EQ(0u, columns[3].SetHeadingSortOption(QDVFHEADINGSORTOPTION_ASCENDING));
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();

    // Builds the value shared by the two collations of the first heading. Its length is 6 + 2 * 7
    // + 10 = 30, with the names packed as "AlphaGamma", so the second key starts at offset 5. The
    // flag of the first key is the sole difference between them.
    auto expected = [](BYTE firstFlags) {
        Bytes v;
        Put16(v, TYPE_COLLATION);
        Put16(v, 6 + 2 * 7 + 10);
        Put16(v, 2);
        v.insert(v.end(), {0x00, 0x44, firstFlags, 0x66, 0x00});
        Put16(v, 0);
        Put16(v, 5);
        v.insert(v.end(), {0x05, 0x66, 0x00});  // descending secondary key, accent-insensitive
        Put16(v, 5);
        Put16(v, 5);
        PutText(v, "AlphaGamma");
        return v;
    };
    // The ascending collation comes before the descending one. The secondary key stays descending
    // in both; it does not turn round with the heading.
    EXPECT_EQ(StoredValue(handle, id, "$Collation1"), expected(0x00));
    EXPECT_EQ(StoredValue(handle, id, "$Collation2"), expected(0x01));
    Bytes third = StoredValue(handle, id, "$Collation3");
    // Columns 1 and 2 do not sort by their headings and take no number, so the fourth column gets
    // the third collation: 2 + 6 + 7 + 5 = 20 bytes.
    ASSERT_EQ(third.size(), 2u + 6 + 7 + 5);
    EXPECT_EQ(std::string(third.end() - 5, third.end()), "Delta");
    EXPECT_TRUE(StoredValue(handle, id, "$Collation4").empty());
    EXPECT_TRUE(StoredValue(handle, id, "$Collation").empty()) << "no column sorts the view itself";
}

/* The item flags of the first item of the name (0xFFFF without one). */
WORD StoredFlags(DBHANDLE db, NOTEID id, const char* name)
{
    // A note that cannot be opened and an item that is not there both give 0xFFFF, so the caller's
    // comparison fails with a visible value. The note is closed whether or not the item was found.
    NOTEHANDLE note = 0;
    if (PcNoteOpen(db, id, 0, &note) != NOERROR)
        return 0xFFFF;
    BLOCKID item{};
    WORD flags = 0xFFFF;
    if (PcItemInfo(note, name, (WORD)std::strlen(name), &item, nullptr, nullptr, nullptr) == NOERROR) {
        EXPECT_EQ(0, PcItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr));
    }
    PcNoteClose(note);
    return flags;
}

// A short selection formula is stored as a signed summary item. A long one loses the summary flag
// and must keep the signing flag.
TEST_F(ViewDesignTest, LongSelectionFormulasLeaveTheSummary)
{
    struct Case {
        size_t literal;
        WORD flags;
    };
    for (const Case& c : {Case{10, ITEM_SUMMARY | ITEM_SIGN}, Case{1100, ITEM_SIGN}}) {
        SCOPED_TRACE(c.literal);
        QDViewFolder view = NewView(("Select" + std::to_string(c.literal)).c_str());
        // The literal sets the size of the formula, and the same number goes into the view's name
        // so that the two designs do not share one.
        std::string text = "SELECT Subject = \"" + std::string(c.literal, 's') + "\"";
        ASSERT_EQ(0u, view.SetSelectionFormula(QDFormula(QDString(text.c_str()))));
        ASSERT_EQ(0u, view.Save());
        EXPECT_EQ(StoredFlags(handle, view.GetNoteID(), "$Formula"), c.flags);
    }
}

TEST_F(ViewDesignTest, TotalsListTheColumnsThatTotal)
{
    struct Case {
        std::vector<QDVFTOTALSOPTION> options;
        std::vector<std::string> totals;
    };
    // Columns without totals leave no gap in the list: three columns of which the first and the
    // third total give two entries, "1" and "5", not three. A design without totals has no entries
    // at all.
    const Case cases[] = {
        {{QDVFTOTALSOPTION_NONE, QDVFTOTALSOPTION_NONE}, {}},
        {{QDVFTOTALSOPTION_NONE, QDVFTOTALSOPTION_3}, {"3"}},
        {{QDVFTOTALSOPTION_1, QDVFTOTALSOPTION_NONE, QDVFTOTALSOPTION_5}, {"1", "5"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        QDViewFolder view = NewView(("Totals" + std::to_string(++n)).c_str());
        ASSERT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
        for (QDVFTOTALSOPTION option : c.options) {
            QDVFColumn column;
            ASSERT_EQ(0u, view.AppendColumn(&column));
            ASSERT_EQ(0u, column.SetTotalsOption(option));
        }
        ASSERT_EQ(0u, view.Save());
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteOpen(handle, view.GetNoteID(), 0, &note));
        std::vector<std::string> stored;
        // The entries are copied out while the note is open, since the note handle is closed
        // before they are compared.
        for (WORD i = 0, count = PcItemTextCount(note, "$Totals"); i < count; ++i) {
            char buf[16] = {0};
            PcItemTextEntry(note, "$Totals", i, buf, sizeof buf);
            stored.push_back(buf);
        }
        PcNoteClose(note);
        EXPECT_EQ(stored, c.totals);
    }
}

// The setting can be read back from the open design in both runs, but it is stored as part of the
// collation. A view without a sorted column has no collation, so after a reopen the setting is
// gone.
TEST_F(ViewDesignTest, UniqueKeysLiveInTheCollationOfASortedView)
{
    for (bool sorted : {true, false}) {
        SCOPED_TRACE(sorted);
        QDViewFolder view = NewView(sorted ? "Unique" : "Plain");
        QDVFColumn column = MakeSubjectColumn(view);
        if (!sorted) {
            // MakeSubjectColumn sorts its column, so the unsorted run has to take the sort away
            // again.
            ASSERT_EQ(0u, column.SetSortOption(QDVFSORTOPTION_NONE));
        }
        view.SetGenerateUniqueKeys(1);
        EXPECT_EQ(view.GetGenerateUniqueKeys(), 1);
        ASSERT_EQ(0u, view.Save());
        NOTEID id = view.GetNoteID();
        ASSERT_EQ(0u, view.Close());
        EXPECT_EQ(Reopen(id).GetGenerateUniqueKeys(), sorted ? 1 : 0);
    }
}

TEST_F(ViewDesignTest, ADesignTooLargeForItsItemsIsRefusedBeforeAnythingIsWritten)
{
    QDViewFolder view = NewView("Large");
    NOTEID id = view.GetNoteID();
    // The first save fixes a known stored state, which the refused save further down must leave
    // untouched.
    ASSERT_EQ(0u, view.Save());
    Bytes before = StoredValue(handle, id, "$ViewFormat");
    // 300 titles of 250 bytes: the format alone would pass 65535 bytes.
    ASSERT_EQ(0u, view.AppendColumns(300));
    std::string title(250, 't');
    for (DWORD i = 0; i < view.GetColumnCount(); ++i) {
        QDVFColumn column;
        ASSERT_EQ(0u, view.GetColumn(i, &column));
        ASSERT_EQ(0u, column.SetTitle(QDString(title.c_str())));
    }
    // The titles come to 300 * 250 = 75000 bytes, above the limit of 65535. The new name is a
    // harmless change made along with them: if the save checked sizes only while writing, $TITLE
    // might already say "Renamed" when it failed.
    ASSERT_EQ(0u, view.SetName(QDString("Renamed")));
    EXPECT_EQ(view.Save(), QDERR_FIELD_TOO_LARGE);
    EXPECT_EQ(StoredValue(handle, id, "$ViewFormat"), before);
    EXPECT_EQ(StoredText(id, "$TITLE"), "Large");
    // Smaller again, the same design saves.
    ASSERT_EQ(0u, view.DeleteColumns(0, 200));
    // Deleting 200 columns takes 50000 bytes of titles out. The rename was still pending after the
    // refused save and is written now.
    EXPECT_EQ(view.Save(), 0u);
    EXPECT_EQ(StoredText(id, "$TITLE"), "Renamed");
}

TEST_F(ViewDesignTest, SetNameSplitsNameAndAlias)
{
    struct Case {
        const char* text;
        QDRESULT status;
        const char* name;
        const char* alias;
    };
    // The rows run on one view, so each starts from the name and alias the row above left. Text is
    // split at the first '|' and trimmed; without a second part the alias stays, which is why
    // "Other" keeps "Alias". In "|Behind" nothing stands before the bar, and the rest becomes the
    // name. Refused rows change neither.
    const Case cases[] = {
        {"Main|Alias", 0, "Main", "Alias"},
        {"Other", 0, "Other", "Alias"},
        {" Spaced | Out ", 0, "Spaced", "Out"},
        {"One|Two|Three", 0, "One", "Two|Three"},
        {"|Behind", 0, "Behind", "Two|Three"},
        {"|", QDERR_INVALID_PARAMETER, "Behind", "Two|Three"},
        {"", QDERR_NULL_STRING, "Behind", "Two|Three"},
    };
    QDViewFolder view = NewView("Start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(view.SetName(QDString(c.text)), c.status);
        EXPECT_EQ(Text(view.GetName()), c.name);
        EXPECT_EQ(Text(view.GetAlias()), c.alias);
    }
    ASSERT_EQ(0u, view.SetAlias(QDString("")));
    ASSERT_EQ(0u, view.Save());
    EXPECT_EQ(StoredText(view.GetNoteID(), "$TITLE"), "Behind");

    // The name and the current alias together stay below 64 bytes.
    ASSERT_EQ(0u, view.SetAlias(QDString("0123456789")));
    // 54 + 10 = 64 bytes are one too many, and 53 + 10 = 63 fit; the separator is not counted.
    // With the alias cleared, the name may use the 63 bytes alone.
    EXPECT_EQ(view.SetName(QDString(std::string(54, 'n').c_str())), QDERR_VIEW_FOLDER_NAME_INCLUDING);
    EXPECT_EQ(view.SetName(QDString(std::string(53, 'n').c_str())), 0u);
    ASSERT_EQ(0u, view.SetAlias(QDString("")));
    EXPECT_EQ(view.SetName(QDString(std::string(63, 'n').c_str())), 0u);
    EXPECT_EQ(view.SetName(QDString(std::string(64, 'n').c_str())), QDERR_VIEW_FOLDER_NAME_INCLUDING);
}

TEST_F(ViewDesignTest, RenamedFolderKeepsItsRealTitle)
{
    struct Case {
        const char* what;
        QDString name;
        // Tells which status the save must report. The title is expected in the note in either
        // case.
        bool renamed;
        std::string title;
    };
    // The underscore also ends the hexadecimal escape. If "Bar" followed directly, the compiler
    // would read its first letters as further digits.
    const std::string cafe = "Caf\xC3\xA9_Bar";
    const Case cases[] = {
        {"name with alias", QDString("New_Name|Short"), true, "New_Name|Short"},
        {"platform text longer than its native form", QDString(QDPlatformText(cafe.c_str()), (DWORD)cafe.size()),
         true, cafe},
        {"a name the platform refuses", QDString(QDPlatformText("Bad\0Name"), 8), false, "Bad\nName"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDViewFolder folder = NewFolder(("Folder" + std::to_string(++n)).c_str());
        ASSERT_EQ(0u, folder.Save());
        NOTEID id = folder.GetNoteID();
        ASSERT_EQ(0u, folder.SetName(c.name));
        QDRESULT saved = folder.Save();
        // For a name the platform refuses, the save hands on the platform's error. The checks
        // below still hold then: the title is stored and the folder counts as unmodified.
        EXPECT_EQ(saved, c.renamed ? 0u : (QDRESULT)ERR_FOLDER_NAME);
        Bytes title = StoredValue(handle, id, "$TITLE");
        // The first two bytes are the type word. The size is checked first because the range below
        // starts behind them.
        ASSERT_GE(title.size(), 2u);
        std::string stored(title.begin() + 2, title.end());
        // A text item, or a one-entry list: the title is at the end either way.
        ASSERT_GE(stored.size(), c.title.size());
        EXPECT_EQ(stored.substr(stored.size() - c.title.size()), c.title);
        EXPECT_EQ(stored.find('$'), std::string::npos) << "never a temporary title";
        // The comparison includes the type word, so both items must agree in type as well as in
        // text.
        EXPECT_EQ(StoredValue(handle, id, "$Name"), title);
        EXPECT_FALSE(folder.IsModified());
    }
}

// Runs the fixture with ISO-8859-1 as the native character set. An accented letter then has one
// byte in native strings and two in platform text, so the two lengths of one name differ.
class Latin1ViewTest : public ViewTest {
protected:
    Latin1ViewTest() : ViewTest({{"NativeCharset", "ISO-8859-1"}}) {}
};

TEST_F(Latin1ViewTest, RenamedFolderTakesTheWholeNameInPlatformText)
{
    QDViewFolder folder = NewFolder("Plain");
    ASSERT_EQ(0u, folder.Save());
    NOTEID id = folder.GetNoteID();
    QDViewFolder child = NewFolder("Plain\\Child");
    ASSERT_EQ(0u, child.Save());
    NOTEID childid = child.GetNoteID();
    // The platform changes the child's stored title when the parent folder is renamed, so no open
    // handle of the child is kept meanwhile.
    ASSERT_EQ(0u, child.Close());
    const QDString name("Caf\xE9_Bar");  // native Latin-1: one byte shorter than its platform text
    // Makes sure the name really has two lengths, 8 native bytes against 9 in platform text. Using
    // the shorter one for the platform text would cut off the final "r", which the checks below
    // would show.
    ASSERT_EQ(name.GetByteLength() + 1, name.GetBufLength());
    ASSERT_EQ(0u, folder.SetName(name));
    ASSERT_EQ(0u, folder.Save());
    Bytes title = StoredValue(handle, id, "$TITLE");
    std::string stored(title.begin() + 2, title.end());
    const std::string expected = "Caf\xC3\xA9_Bar";
    ASSERT_GE(stored.size(), expected.size());
    EXPECT_EQ(stored.substr(stored.size() - expected.size()), expected);
    // The platform renamed the folder's subfolders with the whole new name.
    Bytes childTitle = StoredValue(handle, childid, "$TITLE");
    std::string childStored(childTitle.begin() + 2, childTitle.end());
    // The old parent part "Plain" must be replaced by the complete new name in front of "\Child".
    EXPECT_NE(childStored.find(expected + "\\Child"), std::string::npos) << childStored;
    ASSERT_EQ(0u, folder.Close());
    QDViewFolder found;
    EXPECT_EQ(0u, db.GetViewFolder(name, &found)) << "found by its whole name";
}

TEST_F(ViewDesignTest, OnlyTheFlagsAreWrittenWhenOnlyTheyChanged)
{
    QDViewFolder view = NewView("Flags");
    MakeSubjectColumn(view);
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();
    std::vector<Bytes> before = DesignValues(handle, id);
    view.SetHideFromBrowsers(1);
    EXPECT_TRUE(view.IsModified());
    ASSERT_EQ(0u, view.Save());
    std::vector<Bytes> after = DesignValues(handle, id);
    // The last entry of kDesignItems is $Flags, the one item expected to change, so the loop stops
    // before it. The list has to keep $Flags at its end for this to hold.
    for (size_t i = 0; i + 1 < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << kDesignItems[i];
    EXPECT_NE(StoredText(id, "$Flags").find('w'), std::string::npos);
    ASSERT_EQ(0u, view.Close());
    EXPECT_EQ(Reopen(id).GetHideFromBrowsers(), 1);
}

TEST_F(ViewDesignTest, CalendarRecordIsStoredWhileTheDesignIsACalendar)
{
    QDViewFolder view = NewView("Agenda");
    ASSERT_EQ(0u, view.SetStyle(QDVFSTYLE_CALENDAR));
    ASSERT_EQ(0u, view.SetTimeSlotEndHour(20));
    ASSERT_EQ(0u, view.SetTimeSlotStartHour(7));
    ASSERT_EQ(0u, view.SetTimeSlotDuration(QDVFTIMESLOTDURATION_30_MINUTES));
    ASSERT_EQ(0u, view.SetTimeSlotDisplay(QDVFTIMESLOTDISPLAY_ENABLED));
    view.SetShowCalendarConflicts(1);
    ASSERT_EQ(0u, view.SetTodayColor(239));
    ASSERT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();

    Bytes expected;
    Put16(expected, TYPE_CALENDAR_FORMAT);
    // Version 1 stands first. Behind the type word the record is 58 bytes long, the last 30 of
    // them zero.
    expected.insert(expected.end(), {0x01, 0xFF});
    Put32(expected, 0x08000001u);
    Put32(expected, 0x08000001u);
    Put32(expected, 0x0A000101u);
    Put16(expected, 0);
    Put16(expected, 239);
    Put16(expected, 0x0003);
    Put16(expected, 1);
    // The hours are stored in minutes since midnight: 7 * 60 = 420 and 20 * 60 = 1200. The slot
    // length of 30 follows in minutes too.
    Put16(expected, 420);
    Put16(expected, 1200);
    Put16(expected, 30);
    expected.insert(expected.end(), 30, 0);
    EXPECT_EQ(StoredValue(handle, id, "$CalendarFormat"), expected);
    ASSERT_EQ(0u, view.Close());

    QDViewFolder again = Reopen(id);
    EXPECT_EQ(again.GetTimeSlotStartHour(), 7u);
    EXPECT_EQ(again.GetTimeSlotEndHour(), 20u);
    ResaveUnchanged(again);
    EXPECT_EQ(StoredValue(handle, id, "$CalendarFormat"), expected) << "saved back unchanged";
    ASSERT_EQ(0u, again.SetStyle(QDVFSTYLE_STANDARD));
    ASSERT_EQ(0u, again.Save());
    EXPECT_TRUE(StoredValue(handle, id, "$CalendarFormat").empty()) << "the style alone changed";
    // The record was removed from the note by the save before, so the settings now written can
    // come only from the open design, which kept them while the style was a different one.
    ASSERT_EQ(0u, again.SetStyle(QDVFSTYLE_CALENDAR));
    ASSERT_EQ(0u, again.Save());
    EXPECT_EQ(StoredValue(handle, id, "$CalendarFormat"), expected) << "the settings came back with the style";
}

TEST_F(ViewDesignTest, StoredItemsOfTheDesignStateFollowItsSettings)
{
    QDViewFolder folder = NewFolder("Shared");
    folder.SetAllowPublicAccessUsers(1);
    folder.SetAllowAllReaders(0);
    QDText readers;
    readers << QDString("Ann") << QDString("Bob");
    ASSERT_EQ(0u, folder.SetReaders(readers));
    folder.SetAllowAllAuthors(0);
    QDText authors;
    authors << QDString("Cy");
    ASSERT_EQ(0u, folder.SetAuthors(authors));
    folder.SetIsDefaultViewFolder(1);
    ASSERT_EQ(0u, folder.SetInheritsFromTemplateName(QDString("Base")));
    ASSERT_EQ(0u, folder.Save());
    NOTEID id = folder.GetNoteID();
    // The items are read from the note first, and after the reopen the same settings are checked
    // through the library, so both the stored form and its reading are covered.
    EXPECT_EQ(StoredText(id, "$PublicAccess"), "1");
    EXPECT_EQ(StoredText(id, "$Class"), "Base");
    ASSERT_EQ(0u, folder.Close());

    QDViewFolder again = Reopen(id);
    EXPECT_EQ(again.GetAllowPublicAccessUsers(), 1);
    EXPECT_EQ(again.GetAllowAllReaders(), 0);
    EXPECT_EQ(again.GetReaders().GetCount(), 2u);
    EXPECT_EQ(again.GetAllowAllAuthors(), 0);
    EXPECT_EQ(Text(QDString(again.GetAuthors()[0])), "Cy");
    EXPECT_EQ(again.GetIsDefaultViewFolder(), 1);
    // Being the default design is part of the note's class as well as a setting, so the class bit
    // is tested by itself.
    EXPECT_EQ(again.GetNoteType() & NOTE_CLASS_DEFAULT, (DWORD)NOTE_CLASS_DEFAULT);
    EXPECT_EQ(Text(again.GetInheritsFromTemplateName()), "Base");

    // Withdrawing a setting must also remove what an earlier save stored for it. The names of the
    // readers, for instance, may not stay behind once all readers are allowed.
    again.SetAllowPublicAccessUsers(0);
    again.SetAllowAllReaders(1);
    again.SetAllowDesignRefreshToModify(0);
    ASSERT_EQ(0u, again.Save());
    EXPECT_EQ(StoredText(id, "$PublicAccess"), "-");
    EXPECT_EQ(StoredText(id, "$Readers"), "-");
    EXPECT_EQ(StoredText(id, "$Class"), "-") << "a design that refresh may not change keeps no template name";
}

}  // namespace
}  // namespace qdtest
