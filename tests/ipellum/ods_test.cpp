/*
 * ods_test.cpp: stored-form conversion of every structure the engine knows, against the exact
 * stored bytes, at unaligned addresses and for arrays of structures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "pcform.h"
#include "pcmem.h"
#include "pcpict.h"
#include "pcrtext.h"
#include "pcview.h"

namespace {

using Bytes = std::vector<BYTE>;

template <class Host>
Bytes HostImage(const Host& value)
{
    Bytes image(sizeof(Host));
    std::memcpy(image.data(), &value, sizeof(Host));
    return image;
}

struct OdsCase {
    const char* name;
    WORD type;
    Bytes host;    // the host structure's image
    Bytes stored;  // its exact stored form
};

void PrintTo(const OdsCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes Run(BYTE first, size_t count);
Bytes Join(std::initializer_list<Bytes> parts);

/* A definition whose fields all differ, twenty tabs from -20 up (signed positions), flags that use
 * the high bit and tab kinds in every two-bit field. */
CDPABDEFINITION PabDefinition()
{
    CDPABDEFINITION d{};
    d.Signature = 0xFF82;
    d.Length = 70;
    d.PABID = 7;
    d.Alignment = 1;
    d.LineSpacing = 2;
    d.SpacingAbove = 3;
    d.SpacingBelow = 4;
    d.LeftMargin = 1440;
    d.RightMargin = 0;
    d.FirstLineMargin = 0x0708;
    d.TabCount = 20;
    for (int i = 0; i < MAXTABS; ++i)
        d.TabPositions[i] = (int16_t)(-20 + 1000 * i);
    d.Flags = 0x0110;
    d.TabTypes = 0xC0001BE4u;
    d.Flags2 = 0x8001;
    return d;
}

Bytes TabBytes()
{
    Bytes b;
    for (int i = 0; i < MAXTABS; ++i) {
        WORD v = (WORD)(int16_t)(-20 + 1000 * i);
        b.push_back((BYTE)(v & 0xFF));
        b.push_back((BYTE)(v >> 8));
    }
    return b;
}

CDSTYLENAME StyleName()
{
    CDSTYLENAME n{};
    n.Signature = 0xA6;
    n.Length = 44;
    n.Flags = 0x80000007u;
    n.PABID = 0x0109;
    for (int i = 0; i < MAX_STYLE_NAME; ++i)
        n.StyleName[i] = (char)(0x41 + i);
    return n;
}

std::vector<OdsCase> Cases()
{
    TIMEDATE td{0x01020304u, 0x0A0B0C0Du};
    TIMEDATE_PAIR pair{{0x11223344u, 0x55667788u}, {0x99AABBCCu, 0xDDEEFF00u}};
    UNID unid{{0x04030201u, 0x08070605u}, {0x0C0B0A09u, 0x100F0E0Du}};
    ORIGINATORID oid{{0x04030201u, 0x08070605u}, {0x0C0B0A09u, 0x100F0E0Du}, 0x0000002Au, {0xA4A3A2A1u, 0xB4B3B2B1u}};
    return {
        {"WORD", ODS_WORD, HostImage<WORD>(0x1234), {0x34, 0x12}},
        {"DWORD", ODS_DWORD, HostImage<DWORD>(0x12345678u), {0x78, 0x56, 0x34, 0x12}},
        {"BYTE", ODS_BYTE, HostImage<BYTE>(0xAB), {0xAB}},
        {"TIMEDATE", ODS_TIMEDATE, HostImage(td), {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A}},
        {"TIMEDATE_PAIR", ODS_TIMEDATE_PAIR, HostImage(pair),
         {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99, 0x00, 0xFF, 0xEE, 0xDD}},
        {"NUMBER", ODS_NUMBER, HostImage<NUMBER>(-1.5), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xBF}},
        {"BLOCKID", ODS_BLOCKID, HostImage(BLOCKID{0x0102, 0x0304}), {0x02, 0x01, 0x04, 0x03}},
        {"UNID", ODS_UNID, HostImage(unid),
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}},
        {"ORIGINATORID", ODS_ORIGINATORID, HostImage(oid),
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
          0x0F, 0x10, 0x2A, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4}},
        {"LIST", ODS_LIST, HostImage(LIST{0x0102}), {0x02, 0x01}},
        {"RANGE", ODS_RANGE, HostImage(RANGE{3, 0x0201}), {0x03, 0x00, 0x01, 0x02}},
        {"CDTEXT", ODS_CDTEXT, HostImage(CDTEXT{0xFF85, 0x000B, 0x0A00B101u}),
         {0x85, 0xFF, 0x0B, 0x00, 0x01, 0xB1, 0x00, 0x0A}},
        {"CDCOLOR", ODS_CDCOLOR, HostImage(CDCOLOR{0xFFC3, 0x0008, 0x0C02B305u}),
         {0xC3, 0xFF, 0x08, 0x00, 0x05, 0xB3, 0x02, 0x0C}},
        {"CDLINK", ODS_CDLINK, HostImage(CDLINK{0xFF91, 0x0009, 0x0102}), {0x91, 0xFF, 0x09, 0x00, 0x02, 0x01}},
        {"CDHOTSPOTEND", ODS_CDHOTSPOTEND, HostImage(CDHOTSPOTEND{0xAE, 0x02}), {0xAE, 0x02}},
        {"CDSECTIONTITLE", ODS_CDSECTIONTITLE, HostImage(CDSECTIONTITLE{0xFFAC, 0x0013, 0x14002002u, 0x0A000001u}),
         {0xAC, 0xFF, 0x13, 0x00, 0x02, 0x20, 0x00, 0x14, 0x01, 0x00, 0x00, 0x0A}},
        {"CDPABREFERENCE", ODS_CDPABREFERENCE, HostImage(CDPABREFERENCE{0x83, 0x04, 0x0201}),
         {0x83, 0x04, 0x01, 0x02}},
        {"CDPABFORMULAREF", ODS_CDPABFORMULAREF, HostImage(CDPABFORMULAREF{0xBC, 0x06, 0x0201, 0x0403}),
         {0xBC, 0x06, 0x01, 0x02, 0x03, 0x04}},
        {"CDPABDEFINITION", ODS_CDPABDEFINITION, HostImage(PabDefinition()),
         Join({{0x82, 0xFF, 0x46, 0x00, 0x07, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0xA0, 0x05,
                0x00, 0x00, 0x08, 0x07, 0x14, 0x00},
               TabBytes(), {0x10, 0x01, 0xE4, 0x1B, 0x00, 0xC0, 0x01, 0x80}})},
        {"CDSTYLENAME", ODS_CDSTYLENAME, HostImage(StyleName()),
         Join({{0xA6, 0x2C, 0x07, 0x00, 0x00, 0x80, 0x09, 0x01}, Run(0x41, 35), {0x00}})},
        {"CDPABHIDE", ODS_CDPABHIDE, HostImage(CDPABHIDE{0xFFBB, 0x0115, 0x0302, {1, 2, 3, 4, 5, 6, 7, 8}}),
         {0xBB, 0xFF, 0x15, 0x01, 0x02, 0x03, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"CDFIELDHEADER", ODS_CDFIELDHEADER, HostImage(CDFIELDHEADER{0xFF8A, 0x0030, 0x0211, 0x0501}),
         {0x8A, 0xFF, 0x30, 0x00, 0x11, 0x02, 0x01, 0x05}},
        {"CDTABLEBEGIN", ODS_CDTABLEBEGIN, HostImage(CDTABLEBEGIN{0xA3, 14, 0x05A0, 40, 60, 0x0102, 0x0304, 3}),
         {0xA3, 0x0E, 0xA0, 0x05, 0x28, 0x00, 0x3C, 0x00, 0x02, 0x01, 0x04, 0x03, 0x03, 0x00}},
        {"CDTABLECELL", ODS_CDTABLECELL,
         HostImage(CDTABLECELL{0xA4, 18, 2, 5, 0x05A0, 0x2B20, 0x2580, 0x55, 0x02, 0xA111, 1, 3, 0x0C0D}),
         {0xA4, 0x12, 0x02, 0x05, 0xA0, 0x05, 0x20, 0x2B, 0x80, 0x25, 0x55, 0x02, 0x11, 0xA1, 0x01, 0x03, 0x0D,
          0x0C}},
        {"CDTABLEEND", ODS_CDTABLEEND, HostImage(CDTABLEEND{0xA5, 6, 0x0201, 0x0403}),
         {0xA5, 0x06, 0x01, 0x02, 0x03, 0x04}},
        {"CDWINMETAHEADER", ODS_CDWINMETAHEADER, HostImage(CDWINMETAHEADER{0x9F, 22, 8, 2910, 1640, 1650, 930, 3750, 1}),
         {0x9F, 0x00, 0x16, 0x00, 0x00, 0x00, 0x08, 0x00, 0x5E, 0x0B, 0x68, 0x06, 0x72, 0x06, 0xA2, 0x03, 0xA6, 0x0E,
          0x00, 0x00, 0x01, 0x00}},
        {"CDMACMETASEG", ODS_CDMACMETASEG, HostImage(CDMACMETASEG{0x9C, 0x0E, 0x0201, 0x0403}),
         {0x9C, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}},
        {"CDGRAPHIC", ODS_CDGRAPHIC,
         HostImage(CDGRAPHIC{0x99, 28, 0x0201, 0x0403, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0x1211, 0x13, 0x14,
                             0x1615}),
         Join({{0x99, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}, Run(5, 12),
               {0x11, 0x12, 0x13, 0x14, 0x15, 0x16}})},
        {"CDANCHOR", ODS_CDANCHOR, HostImage(CDANCHOR{0xFFCB, 15, 5, 0x04030201}),
         {0xCB, 0xFF, 0x0F, 0x00, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04}},
    };
}

Bytes Run(BYTE first, size_t count)
{
    Bytes run(count);
    for (size_t i = 0; i < count; ++i)
        run[i] = (BYTE)(first + i);
    return run;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The records of view and folder designs, every field set to a value whose bytes tell it apart.
std::vector<OdsCase> ViewCases()
{
    VIEW_TABLE_RECORD table{1, 0, 0x0203, 0x0405, 0x4008, 0x0607};

    VIEW_TABLE_RECORD2 table2{};
    table2.Length = 38;
    table2.BackgroundColorMapped = 0x1101;
    table2.Reserved4 = 0x2202;
    table2.BorderFont = 0x08000101u;
    table2.UnreadFont = 0x0A000001u;
    table2.TotalsFont = 0x0A0E0101u;
    table2.Reserved18 = 0x3303;
    table2.AlternateRowColor = 5;
    table2.Signature = VIEW_TABLE_RECORD2_SIGNATURE;
    table2.LinesPerRow = 2;
    table2.RowSpacing = 3;
    table2.BackgroundColor = 239;
    table2.LinesPerHeading = 4;
    table2.Flags2 = VIEW_TABLE_FLAG2_HTML;
    table2.Reserved30[0] = 0x4141;
    table2.Reserved30[1] = 0x4242;
    table2.Reserved30[2] = 0x4343;
    table2.Reserved30[3] = 0x4444;

    VIEW_COLUMN_RECORD column{VIEW_COLUMN_SIGNATURE, 0x8001, 7, 0x0102, 0x0304, 0x0506, 80, 0x0A000001u, 0x2104,
                              {1, 2, 3, 4}, {5, 6, 7, 2}, 2, 0x3ABC};

    VIEW_COLUMN_RECORD2 column2{};
    column2.Signature = VIEW_COLUMN_RECORD2_SIGNATURE;
    column2.TitleFont = 0x08000101u;
    column2.ResortView = UNID{{0x04030201u, 0x08070605u}, {0x0C0B0A09u, 0x100F0E0Du}};
    column2.SecondaryColumn = 0x0102;
    column2.Reserved24 = 0x0304;
    for (int i = 0; i < 20; ++i)
        column2.Reserved26[i] = (BYTE)(0xA0 + i);

    VIEW_CALENDAR_RECORD calendar{};
    calendar.Version = 1;
    calendar.Reserved1 = 0xFF;
    calendar.DateFont = 0x08000001u;
    calendar.TimeSlotFont = 0x08000002u;
    calendar.HeaderFont = 0x0A000101u;
    calendar.DaySeparatorColor = 3;
    calendar.TodayColor = 2;
    calendar.Flags = 0x0007;
    calendar.BusyColor = 1;
    calendar.TimeSlotStart = 480;
    calendar.TimeSlotEnd = 1080;
    calendar.TimeSlotDuration = 60;
    calendar.Reserved28 = 0x5A5B;
    for (int i = 0; i < 28; ++i)
        calendar.Reserved30[i] = (BYTE)(0xC0 + i);

    return {
        {"VIEW_TABLE_RECORD", ODS_VIEW_TABLE_RECORD, HostImage(table),
         {0x01, 0x00, 0x03, 0x02, 0x05, 0x04, 0x08, 0x40, 0x07, 0x06}},
        {"VIEW_TABLE_RECORD2", ODS_VIEW_TABLE_RECORD2, HostImage(table2),
         {0x26, 0x00, 0x01, 0x11, 0x02, 0x22, 0x01, 0x01, 0x00, 0x08, 0x01, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x0E, 0x0A, 0x03,
          0x33, 0x05, 0x00, 0xAD, 0x2B, 0x02, 0x03, 0xEF, 0x00, 0x04, 0x02, 0x41, 0x41, 0x42, 0x42, 0x43, 0x43, 0x44, 0x44}},
        {"VIEW_COLUMN_RECORD", ODS_VIEW_COLUMN_RECORD, HostImage(column),
         {0x56, 0x43, 0x01, 0x80, 0x07, 0x00, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x50, 0x00, 0x01, 0x00,
          0x00, 0x0A, 0x04, 0x21, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x02, 0x02, 0x00, 0xBC, 0x3A}},
        {"VIEW_COLUMN_RECORD2", ODS_VIEW_COLUMN_RECORD2, HostImage(column2),
         Join({{0x57, 0x43, 0x01, 0x01, 0x00, 0x08}, Run(0x01, 16), {0x02, 0x01, 0x04, 0x03}, Run(0xA0, 20)})},
        {"VIEW_CALENDAR_RECORD", ODS_VIEW_CALENDAR_RECORD, HostImage(calendar),
         Join({{0x01, 0xFF, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x0A, 0x03,
                0x00, 0x02, 0x00, 0x07, 0x00, 0x01, 0x00, 0xE0, 0x01, 0x38, 0x04, 0x3C, 0x00, 0x5B, 0x5A},
               Run(0xC0, 28)})},
        {"COLLATION_HEADER", ODS_COLLATION_HEADER, HostImage(COLLATION_HEADER{0x0015, 2, COLLATION_FLAG_UNIQUE, 0x44}),
         {0x15, 0x00, 0x02, 0x00, 0x01, 0x44}},
        {"COLLATE_DESCRIPTOR", ODS_COLLATE_DESCRIPTOR,
         HostImage(COLLATE_DESCRIPTOR{0x0B, 0x66, COLLATE_TYPE_CATEGORY, 0x0102, 7}),
         {0x0B, 0x66, 0x07, 0x02, 0x01, 0x07, 0x00}},
    };
}

CDFIELD FieldRecord()
{
    CDFIELD f{};
    f.Signature = 0xFF8A;
    f.Length = 0x0046;
    f.Flags = 0x0106;
    f.DataType = 0x0501;
    f.ListDelim = 0x3003;
    f.Digits = 2;
    f.Format = 1;
    f.Attributes = 5;
    f.Unused = 0x77;
    f.DateFormat = 3;
    f.TimeFormat = 2;
    f.ZoneFormat = 1;
    f.DateTimeStructure = 4;
    f.FontID = 0x0A0B0C0Du;
    f.DVLength = 0x0110;
    f.ITLength = 0x0211;
    f.TabOrder = 0x0312;
    f.IVLength = 0x0413;
    f.NameLength = 0x0514;
    f.DescLength = 0x0615;
    f.TextValueLength = 0x0716;
    return f;
}

/* The records of buttons, OLE object ends and form fields, with their stored forms. */
std::vector<OdsCase> ElementCases()
{
    return {
        {"CDBUTTON", ODS_CDBUTTON, HostImage(CDBUTTON{0xFFAB, 18, 0, 2880, 0, 5, 0x0A000001u}),
         {0xAB, 0xFF, 0x12, 0x00, 0x00, 0x00, 0x40, 0x0B, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x0A}},
        {"CDOLEEND", ODS_CDOLEEND, HostImage(CDOLEEND{0xFFA8, 8, 0x04030201u}),
         {0xA8, 0xFF, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04}},
        {"LISTHEADER", ODS_LISTHEADER, HostImage(LIST{0x0203}), {0x03, 0x02}},
        {"CDFIELD", ODS_CDFIELD, HostImage(FieldRecord()),
         {0x8A, 0xFF, 0x46, 0x00, 0x06, 0x01, 0x01, 0x05, 0x03, 0x30, 0x02, 0x01, 0x05, 0x77, 0x03, 0x02, 0x01, 0x04,
          0x0D, 0x0C, 0x0B, 0x0A, 0x10, 0x01, 0x11, 0x02, 0x12, 0x03, 0x13, 0x04, 0x14, 0x05, 0x15, 0x06, 0x16, 0x07}},
        {"CDEXTFIELD", ODS_CDEXTFIELD,
         HostImage(CDEXTFIELD{0xFFB0, 20, 0x01020304u, 0x0A0B0C0Du, 0x0102, 0x0304, 0x0506, 0x0708}),
         {0xB0, 0xFF, 0x14, 0x00, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05,
          0x08, 0x07}},
    };
}

std::vector<OdsCase> AllCases()
{
    std::vector<OdsCase> all = Cases();
    for (OdsCase& c : ViewCases())
        all.push_back(std::move(c));
    for (OdsCase& c : ElementCases())
        all.push_back(std::move(c));
    return all;
}

class OdsRoundTrip : public testing::TestWithParam<OdsCase> {};

TEST_P(OdsRoundTrip, StoredFormIsExactAtAnyAlignment)
{
    const OdsCase& c = GetParam();
    ASSERT_EQ(ODSLength(c.type), c.stored.size());
    for (size_t misalign = 0; misalign < 8; ++misalign) {
        SCOPED_TRACE(misalign);
        Bytes buffer(misalign + c.stored.size() + 4, 0xEE);
        void* out = buffer.data() + misalign;
        PcOdsWrite(&out, c.type, c.host.data(), 1);
        EXPECT_EQ(out, buffer.data() + misalign + c.stored.size());
        EXPECT_EQ(Bytes(buffer.begin() + misalign, buffer.begin() + misalign + c.stored.size()), c.stored);
        EXPECT_EQ(buffer[misalign + c.stored.size()], 0xEE) << "wrote past the stored form";
        if (misalign) {
            EXPECT_EQ(buffer[misalign - 1], 0xEE);
        }

        Bytes host(c.host.size(), 0xEE);
        const void* in = buffer.data() + misalign;
        PcOdsRead(&in, c.type, host.data(), 1);
        EXPECT_EQ(in, buffer.data() + misalign + c.stored.size());
        EXPECT_EQ(host, c.host);
    }
}

TEST_P(OdsRoundTrip, ArraysConvertElementByElement)
{
    const OdsCase& c = GetParam();
    Bytes hosts = c.host;
    hosts.insert(hosts.end(), c.host.begin(), c.host.end());
    Bytes expected = c.stored;
    expected.insert(expected.end(), c.stored.begin(), c.stored.end());

    Bytes buffer(expected.size() + 1);
    void* out = buffer.data() + 1;
    PcOdsWrite(&out, c.type, hosts.data(), 2);
    EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.end()), expected);

    Bytes back(hosts.size(), 0);
    const void* in = buffer.data() + 1;
    PcOdsRead(&in, c.type, back.data(), 2);
    EXPECT_EQ(in, buffer.data() + buffer.size());
    EXPECT_EQ(back, hosts);
}

INSTANTIATE_TEST_SUITE_P(EveryStructure, OdsRoundTrip, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<OdsCase>& info) { return std::string(info.param.name); });

/* The fixed lengths the rich-text and design records are sized and offset by: a structure the
 * engine does not know answers 0, and a record built on that length loses its data. */
TEST(Ods, EveryRecordStructureHasItsStoredLength)
{
    const struct {
        WORD type;
        WORD length;
        const char* what;
    } cases[] = {
        {0, 2, "one word"},
        {13, 2, "list header of a choices list"},
        {112, 34, "old field record"},
        {113, 8, "text record"},
        {114, 24, "form information record"},
        {118, 36, "field record"},
        {162, 38, "bitmap header"},
        {163, 18, "bitmap segment"},
        {164, 6, "colour table"},
        {165, 6, "pattern table"},
        {166, 28, "graphic"},
        {167, 22, "PM metafile header"},
        {168, 22, "Windows metafile header"},
        {169, 16, "Macintosh metafile header"},
        {170, 16, "CGM metafile"},
        {171, 10, "PM metafile segment"},
        {172, 10, "Windows metafile segment"},
        {173, 10, "Macintosh metafile segment"},
        {176, 14, "table begin"},
        {177, 18, "table cell"},
        {178, 6, "table end"},
        {218, 18, "OLE object begin"},
        {219, 8, "OLE object end"},
        {230, 12, "hotspot begin"},
        {231, 2, "hotspot end"},
        {237, 16, "button record"},
        {342, 20, "extended field record"},
        {350, 50, "auto-launch record"},
        {482, 12, "script object record"},
        {516, 52, "active-object header"},
        {517, 6, "active-object parameter"},
        {518, 8, "active-object internal link"},
        {541, 10, "transparency table"},
        {559, 10, "named anchor"},
        {561, 12, "alternate text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ODSLength(c.type), c.length) << c.type << " " << c.what;
}

/* The older field record is the field record without its last word, the choices length: it reads
 * into the same host structure and leaves that word alone. */
TEST(Ods, TheOlderFieldRecordLacksOnlyTheChoicesLength)
{
    const Bytes full = ElementCases()[3].stored;
    ASSERT_EQ(ODSLength(ODS_CDFIELD_PRE36) + 2, full.size());
    CDFIELD host{};
    host.TextValueLength = 0x7777;
    const void* in = full.data();
    PcOdsRead(&in, ODS_CDFIELD_PRE36, &host, 1);
    EXPECT_EQ(in, full.data() + 34);
    CDFIELD expected = FieldRecord();
    expected.TextValueLength = 0x7777;
    EXPECT_EQ(HostImage(host), HostImage(expected));
}

TEST(Ods, UnknownTypesAndZeroCountsLeaveEverythingAlone)
{
    EXPECT_EQ(ODSLength(999), 0);
    EXPECT_EQ(ODSLength(0xFFFF), 0);
    BYTE stored[4] = {1, 2, 3, 4};
    WORD host = 0x7777;
    const void* in = stored;
    PcOdsRead(&in, 999, &host, 1);
    EXPECT_EQ(in, stored);
    EXPECT_EQ(host, 0x7777);
    PcOdsRead(&in, ODS_WORD, &host, 0);
    EXPECT_EQ(in, stored);
    EXPECT_EQ(host, 0x7777);
    void* out = stored;
    PcOdsWrite(&out, 999, &host, 1);
    EXPECT_EQ(out, stored);
    EXPECT_EQ(stored[0], 1);
}

}  // namespace
