/*
 * ods.cpp: conversion of structures between their stored form (packed, little-endian, possibly
 * unaligned) and their host form. One table describes every structure's fields once; reading,
 * writing and the stored length are all walks over it. A new structure is one entry in MakeStructures().
 */
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pcaction.h"
#include "pcactive.h"
#include "pcassist.h"
#include "pcattach.h"
#include "pcform.h"
#include "pcidtab.h"
#include "pcmem.h"
#include "pcole.h"
#include "pcpict.h"
#include "pcrtext.h"
#include "pcview.h"

namespace ipellum {
namespace {

// The kinds of field the table can name. The four scalars have a fixed stored width, given by
// ScalarSize. Struct has none of its own and stands for the fields of another table entry. Signed
// and unsigned members use the same kind, since a conversion moves bits and does no arithmetic on
// them.
enum class Kind : BYTE { Byte, Word, Dword, Number, Struct };

// One row of a structure's description, as the table is written by hand. The last two members have
// defaults, so an entry for a plain scalar needs to give only its kind and offset.
struct Field {
    // Decides how many bytes are moved, not just how they are treated. It must therefore match the
    // width of the host member: a Dword row on a two-byte member would also touch the two bytes
    // after it.
    Kind kind;
    // There is no stored offset beside this one. The stored position follows from the fields
    // listed earlier, because the stored form has no gaps.
    size_t offset;      // of the member in the host structure
    // Zero for scalars, where nothing reads it. For a Struct member the type must have an entry of
    // its own in the table, or building the registry fails.
    WORD nested = 0;    // the structure type of a Kind::Struct member
    // A value of 1 means a plain member. Array elements are taken to lie back to back in the host,
    // so element i is found at offset plus i times the element's host size.
    WORD repeat = 1;    // elements of an array member, each converted in turn
};

// A structure as described in the table, before it is prepared for use. Conversions don't walk
// this form: Registry flattens each one into a Plan first.
struct Structure {
    WORD type;
    // The sizeof of the host type, with whatever padding the compiler puts between and after
    // members. It is also the distance between neighbouring elements when an array of the
    // structure is converted.
    size_t hostSize;
    // This order defines the stored layout, whatever order the host type declares its members in.
    // Swapping two rows changes the format of data already stored. Host bytes that no row covers,
    // such as padding, are neither written out nor filled on reading.
    std::vector<Field> fields;  // in stored order
};

// Describes a bare value as a structure with a single field at offset 0. Single words, numbers and
// arrays of them then go through the same calls and the same walk as whole records.
#define ODS_SCALAR(odstype, host, kind) {odstype, sizeof(host), {{Kind::kind, 0}}}
// Takes the offset from the host type, so moving a member in its header needs no change here. The
// kind is stated by hand and isn't derived from the member's type, so widening a member in the
// header does need one.
#define ODS_MEMBER(host, member, kind) Field{Kind::kind, offsetof(host, member)}
// The member may be a path into an inner structure, as with NoteLink.file in the CDLINKEXPORT
// entry. The third argument is the type number whose fields are put in at this place.
#define ODS_NESTED(host, member, odstype) Field{Kind::Struct, offsetof(host, member), odstype}
// The 0 fills the nested slot, so that count lands in repeat. The kind is that of one element:
// five Word elements take 10 stored bytes, five Byte elements take 5.
#define ODS_ARRAY(host, member, kind, count) Field{Kind::kind, offsetof(host, member), 0, count}
/* The simple actions that carry one value share a single stored form under several types. */
#define ODS_ACTION_TEXTS(odstype)                                                                    \
    {odstype, sizeof(CDACTIONTEXTS),                                                                 \
     {ODS_MEMBER(CDACTIONTEXTS, Signature, Word), ODS_MEMBER(CDACTIONTEXTS, Length, Word),           \
      ODS_MEMBER(CDACTIONTEXTS, Flags, Dword), ODS_MEMBER(CDACTIONTEXTS, Length1, Word),             \
      ODS_MEMBER(CDACTIONTEXTS, Length2, Word)}}
// Ten stored bytes: 2 + 2 + 4 + 2. The host type can be larger, as a compiler that aligns the
// DWORD to four bytes also pads the end of the structure.
#define ODS_ACTION_DATA(odstype)                                                                     \
    {odstype, sizeof(CDACTIONDATA),                                                                  \
     {ODS_MEMBER(CDACTIONDATA, Signature, Word), ODS_MEMBER(CDACTIONDATA, Length, Word),             \
      ODS_MEMBER(CDACTIONDATA, Flags, Dword), ODS_MEMBER(CDACTIONDATA, DataLength, Word)}}
// Signature and Length are one byte each here, where the two macros above have words, so the
// stored form is 1 + 1 + 4 = 6 bytes. Choosing the wrong macro for a type would shift every field
// after the first byte.
#define ODS_ACTION_GENERIC(odstype)                                                                  \
    {odstype, sizeof(CDACTIONGENERIC),                                                               \
     {ODS_MEMBER(CDACTIONGENERIC, Signature, Byte), ODS_MEMBER(CDACTIONGENERIC, Length, Byte),      \
      ODS_MEMBER(CDACTIONGENERIC, Value, Dword)}}

/* The segmented metafile kinds share one header layout and one segment layout. */
#define ODS_METAHEADER(odstype)                                                                        \
    {odstype, sizeof(CDWINMETAHEADER),                                                                 \
     {ODS_MEMBER(CDWINMETAHEADER, Signature, Word), ODS_MEMBER(CDWINMETAHEADER, Length, Dword),       \
      ODS_MEMBER(CDWINMETAHEADER, MappingMode, Word), ODS_MEMBER(CDWINMETAHEADER, DrawingWidth, Word), \
      ODS_MEMBER(CDWINMETAHEADER, DrawingHeight, Word), ODS_MEMBER(CDWINMETAHEADER, OriginalWidth, Word), \
      ODS_MEMBER(CDWINMETAHEADER, OriginalHeight, Word), ODS_MEMBER(CDWINMETAHEADER, MetafileSize, Dword), \
      ODS_MEMBER(CDWINMETAHEADER, SegmentCount, Word)}}
// Length is a Dword in this layout, unlike the Word length of the action records, which gives 2 +
// 4 + 2 + 2 = 10 stored bytes for a segment's header.
#define ODS_METASEG(odstype)                                                                           \
    {odstype, sizeof(CDWINMETASEG),                                                                    \
     {ODS_MEMBER(CDWINMETASEG, Signature, Word), ODS_MEMBER(CDWINMETASEG, Length, Dword),             \
      ODS_MEMBER(CDWINMETASEG, DataSize, Word), ODS_MEMBER(CDWINMETASEG, SegSize, Word)}}

/* A field record and its older form share every field but the last, the choices length, which
 * the older form lacks; both convert to the same host structure. */
#define CDFIELD_STRUCTURE(odstype, ...)                                                                \
    {odstype, sizeof(CDFIELD),                                                                         \
     {ODS_MEMBER(CDFIELD, Signature, Word), ODS_MEMBER(CDFIELD, Length, Word),                         \
      ODS_MEMBER(CDFIELD, Flags, Word), ODS_MEMBER(CDFIELD, DataType, Word),                           \
      ODS_MEMBER(CDFIELD, ListDelim, Word), ODS_MEMBER(CDFIELD, Digits, Byte),                         \
      ODS_MEMBER(CDFIELD, Format, Byte), ODS_MEMBER(CDFIELD, Attributes, Byte),                        \
      ODS_MEMBER(CDFIELD, Unused, Byte), ODS_MEMBER(CDFIELD, DateFormat, Byte),                        \
      ODS_MEMBER(CDFIELD, TimeFormat, Byte), ODS_MEMBER(CDFIELD, ZoneFormat, Byte),                    \
      ODS_MEMBER(CDFIELD, DateTimeStructure, Byte), ODS_MEMBER(CDFIELD, FontID, Dword),                \
      ODS_MEMBER(CDFIELD, DVLength, Word), ODS_MEMBER(CDFIELD, ITLength, Word),                        \
      ODS_MEMBER(CDFIELD, TabOrder, Word), ODS_MEMBER(CDFIELD, IVLength, Word),                        \
      ODS_MEMBER(CDFIELD, NameLength, Word), ODS_MEMBER(CDFIELD, DescLength, Word) __VA_OPT__(, ) __VA_ARGS__}}

// Builds the whole table afresh on each call. The one caller is the Registry constructor, which
// takes the entries over, so the cost is paid once per process.
std::vector<Structure> MakeStructures()
{
    // Entries may stand in any order, even before the types they nest, because nested types are
    // looked up after the whole list has been taken in. Several types may describe one host
    // structure, as ODS_LIST and ODS_LISTHEADER do with LIST. A type number should appear once: if
    // it were repeated, the first entry would stand and the later one would be dropped without
    // notice.
    return {
        ODS_SCALAR(ODS_WORD, WORD, Word),
        ODS_SCALAR(ODS_DWORD, DWORD, Dword),
        ODS_SCALAR(ODS_BYTE, BYTE, Byte),
        {ODS_TIMEDATE, sizeof(TIMEDATE), {ODS_MEMBER(TIMEDATE, time, Dword), ODS_MEMBER(TIMEDATE, date, Dword)}},
        {ODS_TIMEDATE_PAIR, sizeof(TIMEDATE_PAIR),
         {ODS_NESTED(TIMEDATE_PAIR, lower, ODS_TIMEDATE), ODS_NESTED(TIMEDATE_PAIR, upper, ODS_TIMEDATE)}},
        ODS_SCALAR(ODS_NUMBER, NUMBER, Number),
        {ODS_BLOCKID, sizeof(BLOCKID), {ODS_MEMBER(BLOCKID, pool, Word), ODS_MEMBER(BLOCKID, offset, Word)}},
        {ODS_UNID, sizeof(UNID), {ODS_NESTED(UNID, file, ODS_TIMEDATE), ODS_NESTED(UNID, note, ODS_TIMEDATE)}},
        {ODS_ORIGINATORID, sizeof(ORIGINATORID),
         {ODS_NESTED(ORIGINATORID, file, ODS_TIMEDATE), ODS_NESTED(ORIGINATORID, note, ODS_TIMEDATE),
          ODS_MEMBER(ORIGINATORID, sequence, Dword), ODS_NESTED(ORIGINATORID, sequenceTime, ODS_TIMEDATE)}},
        {ODS_LIST, sizeof(LIST), {ODS_MEMBER(LIST, listEntries, Word)}},
        {ODS_RANGE, sizeof(RANGE), {ODS_MEMBER(RANGE, listEntries, Word), ODS_MEMBER(RANGE, rangeEntries, Word)}},
        {ODS_IDTABLE, sizeof(IDTABLE),
         {ODS_MEMBER(IDTABLE, Step, Dword), ODS_MEMBER(IDTABLE, Magic, Word), ODS_MEMBER(IDTABLE, Runs, Word),
          ODS_MEMBER(IDTABLE, Flags, Word), ODS_MEMBER(IDTABLE, Reserved, Word), ODS_MEMBER(IDTABLE, Count, Dword)}},
        {ODS_OBJECT_DESCRIPTOR, sizeof(OBJECT_DESCRIPTOR),
         {ODS_MEMBER(OBJECT_DESCRIPTOR, ObjectType, Word), ODS_MEMBER(OBJECT_DESCRIPTOR, RRV, Dword)}},
        {ODS_FILEOBJECT, sizeof(FILEOBJECT),
         {ODS_NESTED(FILEOBJECT, Header, ODS_OBJECT_DESCRIPTOR), ODS_MEMBER(FILEOBJECT, FileNameLength, Word),
          ODS_MEMBER(FILEOBJECT, HostType, Word), ODS_MEMBER(FILEOBJECT, CompressionType, Word),
          ODS_MEMBER(FILEOBJECT, FileAttributes, Word), ODS_MEMBER(FILEOBJECT, Flags, Word),
          ODS_MEMBER(FILEOBJECT, FileSize, Dword), ODS_NESTED(FILEOBJECT, FileCreated, ODS_TIMEDATE),
          ODS_NESTED(FILEOBJECT, FileModified, ODS_TIMEDATE)}},
        {ODS_CDTEXT, sizeof(CDTEXT),
         {ODS_MEMBER(CDTEXT, Signature, Word), ODS_MEMBER(CDTEXT, Length, Word), ODS_MEMBER(CDTEXT, FontID, Dword)}},
        {ODS_CDCOLOR, sizeof(CDCOLOR),
         {ODS_MEMBER(CDCOLOR, Signature, Word), ODS_MEMBER(CDCOLOR, Length, Word), ODS_MEMBER(CDCOLOR, FontID, Dword)}},
        {ODS_CDFACE, sizeof(CDFACE),
         {ODS_MEMBER(CDFACE, Face, Byte), ODS_MEMBER(CDFACE, Family, Byte),
          ODS_ARRAY(CDFACE, Name, Byte, MAXFACESIZE)}},
        {ODS_CDFONTTABLE, sizeof(CDFONTTABLE),
         {ODS_MEMBER(CDFONTTABLE, Signature, Word), ODS_MEMBER(CDFONTTABLE, Length, Word),
          ODS_MEMBER(CDFONTTABLE, Fonts, Word)}},
        {ODS_CDLINK, sizeof(CDLINK),
         {ODS_MEMBER(CDLINK, Signature, Word), ODS_MEMBER(CDLINK, Length, Word), ODS_MEMBER(CDLINK, LinkID, Word)}},
        {ODS_CDLINKEXPORT, sizeof(CDLINKEXPORT),
         {ODS_MEMBER(CDLINKEXPORT, Signature, Word), ODS_MEMBER(CDLINKEXPORT, Length, Word),
          ODS_NESTED(CDLINKEXPORT, NoteLink.file, ODS_TIMEDATE), ODS_NESTED(CDLINKEXPORT, NoteLink.view, ODS_UNID),
          ODS_NESTED(CDLINKEXPORT, NoteLink.note, ODS_UNID)}},
        {ODS_CDHOTSPOTBEGIN, sizeof(CDHOTSPOTBEGIN),
         {ODS_MEMBER(CDHOTSPOTBEGIN, Signature, Word), ODS_MEMBER(CDHOTSPOTBEGIN, Length, Word),
          ODS_MEMBER(CDHOTSPOTBEGIN, Type, Word), ODS_MEMBER(CDHOTSPOTBEGIN, Flags, Dword),
          ODS_MEMBER(CDHOTSPOTBEGIN, DataLength, Word)}},
        {ODS_CDHOTSPOTEND, sizeof(CDHOTSPOTEND),
         {ODS_MEMBER(CDHOTSPOTEND, Signature, Byte), ODS_MEMBER(CDHOTSPOTEND, Length, Byte)}},
        {ODS_CDSECTIONTITLE, sizeof(CDSECTIONTITLE),
         {ODS_MEMBER(CDSECTIONTITLE, Signature, Word), ODS_MEMBER(CDSECTIONTITLE, Length, Word),
          ODS_MEMBER(CDSECTIONTITLE, Flags, Dword), ODS_MEMBER(CDSECTIONTITLE, FontID, Dword)}},
        {ODS_CDOLEBEGIN, sizeof(CDOLEBEGIN),
         {ODS_MEMBER(CDOLEBEGIN, Signature, Word), ODS_MEMBER(CDOLEBEGIN, Length, Word),
          ODS_MEMBER(CDOLEBEGIN, Version, Word), ODS_MEMBER(CDOLEBEGIN, Flags, Dword),
          ODS_MEMBER(CDOLEBEGIN, ClipFormat, Word), ODS_MEMBER(CDOLEBEGIN, AttachNameLength, Word),
          ODS_MEMBER(CDOLEBEGIN, ClassNameLength, Word), ODS_MEMBER(CDOLEBEGIN, TemplateNameLength, Word)}},
        /* Pictures: every field is unsigned but for the metafile extents, whose bits are the same. */
        {ODS_CDGRAPHIC, sizeof(CDGRAPHIC),
         {ODS_MEMBER(CDGRAPHIC, Signature, Word), ODS_MEMBER(CDGRAPHIC, Length, Dword),
          ODS_MEMBER(CDGRAPHIC, DestWidth, Word), ODS_MEMBER(CDGRAPHIC, DestHeight, Word),
          ODS_ARRAY(CDGRAPHIC, Reserved, Byte, 12), ODS_MEMBER(CDGRAPHIC, Resize, Word),
          ODS_MEMBER(CDGRAPHIC, Format, Byte), ODS_MEMBER(CDGRAPHIC, Flags, Byte),
          ODS_MEMBER(CDGRAPHIC, Reserved2, Word)}},
        {ODS_CDBITMAPHEADER, sizeof(CDBITMAPHEADER),
         {ODS_MEMBER(CDBITMAPHEADER, Signature, Word), ODS_MEMBER(CDBITMAPHEADER, Length, Dword),
          ODS_MEMBER(CDBITMAPHEADER, DestWidth, Word), ODS_MEMBER(CDBITMAPHEADER, DestHeight, Word),
          ODS_ARRAY(CDBITMAPHEADER, Reserved, Byte, 12), ODS_MEMBER(CDBITMAPHEADER, Width, Word),
          ODS_MEMBER(CDBITMAPHEADER, Height, Word), ODS_MEMBER(CDBITMAPHEADER, BitsPerPixel, Word),
          ODS_MEMBER(CDBITMAPHEADER, SamplesPerPixel, Word), ODS_MEMBER(CDBITMAPHEADER, BitsPerSample, Word),
          ODS_MEMBER(CDBITMAPHEADER, SegmentCount, Word), ODS_MEMBER(CDBITMAPHEADER, ColorCount, Word),
          ODS_MEMBER(CDBITMAPHEADER, PatternCount, Word)}},
        {ODS_CDBITMAPSEGMENT, sizeof(CDBITMAPSEGMENT),
         {ODS_MEMBER(CDBITMAPSEGMENT, Signature, Word), ODS_MEMBER(CDBITMAPSEGMENT, Length, Dword),
          ODS_ARRAY(CDBITMAPSEGMENT, Reserved, Byte, 8), ODS_MEMBER(CDBITMAPSEGMENT, ScanlineCount, Word),
          ODS_MEMBER(CDBITMAPSEGMENT, DataSize, Word)}},
        {ODS_CDCOLORTABLE, sizeof(CDCOLORTABLE),
         {ODS_MEMBER(CDCOLORTABLE, Signature, Word), ODS_MEMBER(CDCOLORTABLE, Length, Dword)}},
        {ODS_CDPATTERNTABLE, sizeof(CDPATTERNTABLE),
         {ODS_MEMBER(CDPATTERNTABLE, Signature, Word), ODS_MEMBER(CDPATTERNTABLE, Length, Dword)}},
        {ODS_CDTRANSPARENTTABLE, sizeof(CDTRANSPARENTTABLE),
         {ODS_MEMBER(CDTRANSPARENTTABLE, Signature, Word), ODS_MEMBER(CDTRANSPARENTTABLE, Length, Dword),
          ODS_MEMBER(CDTRANSPARENTTABLE, Reserved, Word), ODS_MEMBER(CDTRANSPARENTTABLE, Count, Word)}},
        ODS_METAHEADER(ODS_CDPMMETAHEADER),
        ODS_METAHEADER(ODS_CDWINMETAHEADER),
        {ODS_CDMACMETAHEADER, sizeof(CDMACMETAHEADER),
         {ODS_MEMBER(CDMACMETAHEADER, Signature, Word), ODS_MEMBER(CDMACMETAHEADER, Length, Dword),
          ODS_MEMBER(CDMACMETAHEADER, OriginalWidth, Word), ODS_MEMBER(CDMACMETAHEADER, OriginalHeight, Word),
          ODS_MEMBER(CDMACMETAHEADER, MetafileSize, Dword), ODS_MEMBER(CDMACMETAHEADER, SegmentCount, Word)}},
        {ODS_CDCGMMETA, sizeof(CDCGMMETA),
         {ODS_MEMBER(CDCGMMETA, Signature, Word), ODS_MEMBER(CDCGMMETA, Length, Dword),
          ODS_MEMBER(CDCGMMETA, MappingMode, Word), ODS_MEMBER(CDCGMMETA, DrawingWidth, Word),
          ODS_MEMBER(CDCGMMETA, DrawingHeight, Word), ODS_MEMBER(CDCGMMETA, OriginalWidth, Word),
          ODS_MEMBER(CDCGMMETA, OriginalHeight, Word)}},
        ODS_METASEG(ODS_CDPMMETASEG),
        ODS_METASEG(ODS_CDWINMETASEG),
        ODS_METASEG(ODS_CDMACMETASEG),
        {ODS_CDANCHOR, sizeof(CDANCHOR),
         {ODS_MEMBER(CDANCHOR, Signature, Word), ODS_MEMBER(CDANCHOR, Length, Word),
          ODS_MEMBER(CDANCHOR, TextLength, Word), ODS_MEMBER(CDANCHOR, Reserved, Dword)}},
        {ODS_CDPABREFERENCE, sizeof(CDPABREFERENCE),
         {ODS_MEMBER(CDPABREFERENCE, Signature, Byte), ODS_MEMBER(CDPABREFERENCE, Length, Byte),
          ODS_MEMBER(CDPABREFERENCE, PABID, Word)}},
        {ODS_CDPABFORMULAREF, sizeof(CDPABFORMULAREF),
         {ODS_MEMBER(CDPABFORMULAREF, Signature, Byte), ODS_MEMBER(CDPABFORMULAREF, Length, Byte),
          ODS_MEMBER(CDPABFORMULAREF, SourcePABID, Word), ODS_MEMBER(CDPABFORMULAREF, DestPABID, Word)}},
        {ODS_CDPABDEFINITION, sizeof(CDPABDEFINITION),
         {ODS_MEMBER(CDPABDEFINITION, Signature, Word), ODS_MEMBER(CDPABDEFINITION, Length, Word),
          ODS_MEMBER(CDPABDEFINITION, PABID, Word), ODS_MEMBER(CDPABDEFINITION, Alignment, Word),
          ODS_MEMBER(CDPABDEFINITION, LineSpacing, Word), ODS_MEMBER(CDPABDEFINITION, SpacingAbove, Word),
          ODS_MEMBER(CDPABDEFINITION, SpacingBelow, Word), ODS_MEMBER(CDPABDEFINITION, LeftMargin, Word),
          ODS_MEMBER(CDPABDEFINITION, RightMargin, Word), ODS_MEMBER(CDPABDEFINITION, FirstLineMargin, Word),
          ODS_MEMBER(CDPABDEFINITION, TabCount, Word), ODS_ARRAY(CDPABDEFINITION, TabPositions, Word, MAXTABS),
          ODS_MEMBER(CDPABDEFINITION, Flags, Word), ODS_MEMBER(CDPABDEFINITION, TabTypes, Dword),
          ODS_MEMBER(CDPABDEFINITION, Flags2, Word)}},
        {ODS_CDSTYLENAME, sizeof(CDSTYLENAME),
         {ODS_MEMBER(CDSTYLENAME, Signature, Byte), ODS_MEMBER(CDSTYLENAME, Length, Byte),
          ODS_MEMBER(CDSTYLENAME, Flags, Dword), ODS_MEMBER(CDSTYLENAME, PABID, Word),
          ODS_ARRAY(CDSTYLENAME, StyleName, Byte, MAX_STYLE_NAME + 1)}},
        {ODS_CDPABHIDE, sizeof(CDPABHIDE),
         {ODS_MEMBER(CDPABHIDE, Signature, Word), ODS_MEMBER(CDPABHIDE, Length, Word),
          ODS_MEMBER(CDPABHIDE, PABID, Word), ODS_ARRAY(CDPABHIDE, Reserved, Byte, 8)}},
        {ODS_CDTABLEBEGIN, sizeof(CDTABLEBEGIN),
         {ODS_MEMBER(CDTABLEBEGIN, Signature, Byte), ODS_MEMBER(CDTABLEBEGIN, Length, Byte),
          ODS_MEMBER(CDTABLEBEGIN, LeftMargin, Word), ODS_MEMBER(CDTABLEBEGIN, OldColumnSpacing, Word),
          ODS_MEMBER(CDTABLEBEGIN, OldRowSpacing, Word), ODS_MEMBER(CDTABLEBEGIN, ColumnSpacing, Word),
          ODS_MEMBER(CDTABLEBEGIN, RowSpacing, Word), ODS_MEMBER(CDTABLEBEGIN, Flags, Word)}},
        {ODS_CDTABLECELL, sizeof(CDTABLECELL),
         {ODS_MEMBER(CDTABLECELL, Signature, Byte), ODS_MEMBER(CDTABLECELL, Length, Byte),
          ODS_MEMBER(CDTABLECELL, Row, Byte), ODS_MEMBER(CDTABLECELL, Column, Byte),
          ODS_MEMBER(CDTABLECELL, LeftMargin, Word), ODS_MEMBER(CDTABLECELL, RightMargin, Word),
          ODS_MEMBER(CDTABLECELL, FractionalWidth, Word), ODS_MEMBER(CDTABLECELL, BorderTypes, Byte),
          ODS_MEMBER(CDTABLECELL, Flags, Byte), ODS_MEMBER(CDTABLECELL, BorderWidths, Word),
          ODS_MEMBER(CDTABLECELL, RowSpan, Byte), ODS_MEMBER(CDTABLECELL, ColumnSpan, Byte),
          ODS_MEMBER(CDTABLECELL, BackgroundColor, Word)}},
        {ODS_CDTABLEEND, sizeof(CDTABLEEND),
         {ODS_MEMBER(CDTABLEEND, Signature, Byte), ODS_MEMBER(CDTABLEEND, Length, Byte),
          ODS_MEMBER(CDTABLEEND, Reserved1, Word), ODS_MEMBER(CDTABLEEND, Reserved2, Word)}},
        {ODS_CDFORMINFO, sizeof(CDFORMINFO),
         {ODS_MEMBER(CDFORMINFO, Signature, Byte), ODS_MEMBER(CDFORMINFO, Length, Byte),
          ODS_MEMBER(CDFORMINFO, MappedColor, Word), ODS_MEMBER(CDFORMINFO, Flags, Word),
          ODS_MEMBER(CDFORMINFO, Reserved1, Word), ODS_MEMBER(CDFORMINFO, Flags2, Word),
          ODS_MEMBER(CDFORMINFO, FieldNameLength, Word), ODS_MEMBER(CDFORMINFO, BackgroundIndex, Word),
          ODS_ARRAY(CDFORMINFO, Reserved2, Word, 5)}},
        {ODS_CDFORMLAUNCH, sizeof(CDFORMLAUNCH),
         {ODS_MEMBER(CDFORMLAUNCH, Signature, Word), ODS_MEMBER(CDFORMLAUNCH, Length, Word),
          ODS_MEMBER(CDFORMLAUNCH, ObjectType, Dword), ODS_MEMBER(CDFORMLAUNCH, HideWhen, Dword),
          ODS_MEMBER(CDFORMLAUNCH, LaunchWhen, Dword), ODS_MEMBER(CDFORMLAUNCH, OleFlags, Dword),
          ODS_MEMBER(CDFORMLAUNCH, CreateInField, Dword), ODS_MEMBER(CDFORMLAUNCH, Reserved1, Dword),
          ODS_MEMBER(CDFORMLAUNCH, Reserved2, Dword), ODS_MEMBER(CDFORMLAUNCH, FieldNameLength, Word),
          ODS_MEMBER(CDFORMLAUNCH, ClassData1, Dword), ODS_MEMBER(CDFORMLAUNCH, ClassData2, Word),
          ODS_MEMBER(CDFORMLAUNCH, ClassData3, Word), ODS_ARRAY(CDFORMLAUNCH, ClassData4, Byte, 8)}},
        {ODS_CDOLEEND, sizeof(CDOLEEND),
         {ODS_MEMBER(CDOLEEND, Signature, Word), ODS_MEMBER(CDOLEEND, Length, Word),
          ODS_MEMBER(CDOLEEND, Flags, Dword)}},
        {ODS_CDBUTTON, sizeof(CDBUTTON),
         {ODS_MEMBER(CDBUTTON, Signature, Word), ODS_MEMBER(CDBUTTON, Length, Word), ODS_MEMBER(CDBUTTON, Flags, Word),
          ODS_MEMBER(CDBUTTON, Width, Word), ODS_MEMBER(CDBUTTON, Height, Word), ODS_MEMBER(CDBUTTON, Lines, Word),
          ODS_MEMBER(CDBUTTON, FontID, Dword)}},
        {ODS_LISTHEADER, sizeof(LIST), {ODS_MEMBER(LIST, listEntries, Word)}},
        CDFIELD_STRUCTURE(ODS_CDFIELD, Field{Kind::Word, offsetof(CDFIELD, TextValueLength)}),
        CDFIELD_STRUCTURE(ODS_CDFIELD_PRE36),
        {ODS_CDEXTFIELD, sizeof(CDEXTFIELD),
         {ODS_MEMBER(CDEXTFIELD, Signature, Word), ODS_MEMBER(CDEXTFIELD, Length, Word),
          ODS_MEMBER(CDEXTFIELD, Flags1, Dword), ODS_MEMBER(CDEXTFIELD, Flags2, Dword),
          ODS_MEMBER(CDEXTFIELD, EntryHelper, Word), ODS_MEMBER(CDEXTFIELD, EntryDBNameLen, Word),
          ODS_MEMBER(CDEXTFIELD, EntryViewNameLen, Word), ODS_MEMBER(CDEXTFIELD, EntryColumnNumber, Word)}},
        {ODS_CDFIELDHEADER, sizeof(CDFIELDHEADER),
         {ODS_MEMBER(CDFIELDHEADER, Signature, Word), ODS_MEMBER(CDFIELDHEADER, Length, Word),
          ODS_MEMBER(CDFIELDHEADER, Flags, Word), ODS_MEMBER(CDFIELDHEADER, DataType, Word)}},
        {ODS_CDOLEOBJ_INFO, sizeof(CDOLEOBJ_INFO),
         {ODS_MEMBER(CDOLEOBJ_INFO, Signature, Word), ODS_MEMBER(CDOLEOBJ_INFO, RecordLength, Word),
          ODS_MEMBER(CDOLEOBJ_INFO, AttachmentNameLength, Word), ODS_MEMBER(CDOLEOBJ_INFO, UserTypeLength, Word),
          ODS_MEMBER(CDOLEOBJ_INFO, FieldNameLength, Word), ODS_MEMBER(CDOLEOBJ_INFO, IndexObjectNameLength, Word),
          ODS_ARRAY(CDOLEOBJ_INFO, ClassID, Byte, 16), ODS_MEMBER(CDOLEOBJ_INFO, Format, Word),
          ODS_MEMBER(CDOLEOBJ_INFO, ClipboardFormat, Word), ODS_MEMBER(CDOLEOBJ_INFO, Flags, Dword),
          ODS_MEMBER(CDOLEOBJ_INFO, SecondFormat, Word), ODS_MEMBER(CDOLEOBJ_INFO, Reserved1, Word),
          ODS_MEMBER(CDOLEOBJ_INFO, Reserved2, Word), ODS_MEMBER(CDOLEOBJ_INFO, Reserved3, Word),
          ODS_MEMBER(CDOLEOBJ_INFO, Reserved4, Dword)}},
        {ODS_VIEW_TABLE_RECORD, sizeof(VIEW_TABLE_RECORD),
         {ODS_MEMBER(VIEW_TABLE_RECORD, Version, Byte), ODS_MEMBER(VIEW_TABLE_RECORD, HeaderFlags, Byte),
          ODS_MEMBER(VIEW_TABLE_RECORD, Columns, Word), ODS_MEMBER(VIEW_TABLE_RECORD, ColumnNameCounter, Word),
          ODS_MEMBER(VIEW_TABLE_RECORD, Flags, Word), ODS_MEMBER(VIEW_TABLE_RECORD, Reserved8, Word)}},
        {ODS_VIEW_TABLE_RECORD2, sizeof(VIEW_TABLE_RECORD2),
         {ODS_MEMBER(VIEW_TABLE_RECORD2, Length, Word), ODS_MEMBER(VIEW_TABLE_RECORD2, BackgroundColorMapped, Word),
          ODS_MEMBER(VIEW_TABLE_RECORD2, Reserved4, Word), ODS_MEMBER(VIEW_TABLE_RECORD2, BorderFont, Dword),
          ODS_MEMBER(VIEW_TABLE_RECORD2, UnreadFont, Dword), ODS_MEMBER(VIEW_TABLE_RECORD2, TotalsFont, Dword),
          ODS_MEMBER(VIEW_TABLE_RECORD2, Reserved18, Word), ODS_MEMBER(VIEW_TABLE_RECORD2, AlternateRowColor, Word),
          ODS_MEMBER(VIEW_TABLE_RECORD2, Signature, Word), ODS_MEMBER(VIEW_TABLE_RECORD2, LinesPerRow, Byte),
          ODS_MEMBER(VIEW_TABLE_RECORD2, RowSpacing, Byte), ODS_MEMBER(VIEW_TABLE_RECORD2, BackgroundColor, Word),
          ODS_MEMBER(VIEW_TABLE_RECORD2, LinesPerHeading, Byte), ODS_MEMBER(VIEW_TABLE_RECORD2, Flags2, Byte),
          ODS_ARRAY(VIEW_TABLE_RECORD2, Reserved30, Word, 4)}},
        {ODS_VIEW_COLUMN_RECORD, sizeof(VIEW_COLUMN_RECORD),
         {ODS_MEMBER(VIEW_COLUMN_RECORD, Signature, Word), ODS_MEMBER(VIEW_COLUMN_RECORD, Flags1, Word),
          ODS_MEMBER(VIEW_COLUMN_RECORD, ItemNameLength, Word), ODS_MEMBER(VIEW_COLUMN_RECORD, TitleLength, Word),
          ODS_MEMBER(VIEW_COLUMN_RECORD, FormulaLength, Word),
          ODS_MEMBER(VIEW_COLUMN_RECORD, ConstantValueLength, Word), ODS_MEMBER(VIEW_COLUMN_RECORD, Width, Word),
          ODS_MEMBER(VIEW_COLUMN_RECORD, ValueFont, Dword), ODS_MEMBER(VIEW_COLUMN_RECORD, Flags2, Word),
          ODS_ARRAY(VIEW_COLUMN_RECORD, NumberFormat, Byte, 4), ODS_ARRAY(VIEW_COLUMN_RECORD, DatetimeFormat, Byte, 4),
          ODS_MEMBER(VIEW_COLUMN_RECORD, Reserved28, Word), ODS_MEMBER(VIEW_COLUMN_RECORD, Separator, Word)}},
        {ODS_VIEW_COLUMN_RECORD2, sizeof(VIEW_COLUMN_RECORD2),
         {ODS_MEMBER(VIEW_COLUMN_RECORD2, Signature, Word), ODS_MEMBER(VIEW_COLUMN_RECORD2, TitleFont, Dword),
          ODS_NESTED(VIEW_COLUMN_RECORD2, ResortView, ODS_UNID),
          ODS_MEMBER(VIEW_COLUMN_RECORD2, SecondaryColumn, Word), ODS_MEMBER(VIEW_COLUMN_RECORD2, Reserved24, Word),
          ODS_ARRAY(VIEW_COLUMN_RECORD2, Reserved26, Byte, 20)}},
        {ODS_VIEW_CALENDAR_RECORD, sizeof(VIEW_CALENDAR_RECORD),
         {ODS_MEMBER(VIEW_CALENDAR_RECORD, Version, Byte), ODS_MEMBER(VIEW_CALENDAR_RECORD, Reserved1, Byte),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, DateFont, Dword), ODS_MEMBER(VIEW_CALENDAR_RECORD, TimeSlotFont, Dword),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, HeaderFont, Dword),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, DaySeparatorColor, Word),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, TodayColor, Word), ODS_MEMBER(VIEW_CALENDAR_RECORD, Flags, Word),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, BusyColor, Word), ODS_MEMBER(VIEW_CALENDAR_RECORD, TimeSlotStart, Word),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, TimeSlotEnd, Word),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, TimeSlotDuration, Word),
          ODS_MEMBER(VIEW_CALENDAR_RECORD, Reserved28, Word),
          ODS_ARRAY(VIEW_CALENDAR_RECORD, Reserved30, Byte, 28)}},
        {ODS_COLLATION_HEADER, sizeof(COLLATION_HEADER),
         {ODS_MEMBER(COLLATION_HEADER, BufferLength, Word), ODS_MEMBER(COLLATION_HEADER, DescriptorCount, Word),
          ODS_MEMBER(COLLATION_HEADER, Flags, Byte), ODS_MEMBER(COLLATION_HEADER, Signature, Byte)}},
        {ODS_COLLATE_DESCRIPTOR, sizeof(COLLATE_DESCRIPTOR),
         {ODS_MEMBER(COLLATE_DESCRIPTOR, Flags, Byte), ODS_MEMBER(COLLATE_DESCRIPTOR, Signature, Byte),
          ODS_MEMBER(COLLATE_DESCRIPTOR, KeyType, Byte), ODS_MEMBER(COLLATE_DESCRIPTOR, NameOffset, Word),
          ODS_MEMBER(COLLATE_DESCRIPTOR, NameLength, Word)}},
        // Action bars.
        {ODS_CDACTIONBAR, sizeof(CDACTIONBAR),
         {ODS_MEMBER(CDACTIONBAR, Signature, Byte), ODS_MEMBER(CDACTIONBAR, Length, Byte),
          ODS_MEMBER(CDACTIONBAR, BackColor, Word), ODS_MEMBER(CDACTIONBAR, LineColor, Word),
          ODS_MEMBER(CDACTIONBAR, LineStyle, Word), ODS_MEMBER(CDACTIONBAR, LineType, Word),
          ODS_MEMBER(CDACTIONBAR, LineLength, Word), ODS_MEMBER(CDACTIONBAR, Flags, Dword),
          ODS_ARRAY(CDACTIONBAR, Reserved, Dword, 3)}},
        {ODS_CDACTION, sizeof(CDACTION),
         {ODS_MEMBER(CDACTION, Signature, Word), ODS_MEMBER(CDACTION, Length, Dword),
          ODS_MEMBER(CDACTION, Type, Word), ODS_MEMBER(CDACTION, IconIndex, Word),
          ODS_MEMBER(CDACTION, Flags, Dword), ODS_MEMBER(CDACTION, TitleLen, Word),
          ODS_MEMBER(CDACTION, FormulaLen, Word), ODS_MEMBER(CDACTION, ShareId, Dword)}},
        // Active objects, script objects and simple-action streams.
        {ODS_CDACTIVEOBJECT, sizeof(CDACTIVEOBJECT),
         {ODS_MEMBER(CDACTIVEOBJECT, Version, Word), ODS_MEMBER(CDACTIVEOBJECT, ObjectType, Word),
          ODS_MEMBER(CDACTIVEOBJECT, Flags, Dword), ODS_MEMBER(CDACTIVEOBJECT, WidthUnitType, Byte),
          ODS_MEMBER(CDACTIVEOBJECT, HeightUnitType, Byte), ODS_MEMBER(CDACTIVEOBJECT, Width, Dword),
          ODS_MEMBER(CDACTIVEOBJECT, Height, Dword), ODS_MEMBER(CDACTIVEOBJECT, SpaceHorizontal, Word),
          ODS_MEMBER(CDACTIVEOBJECT, SpaceVertical, Word), ODS_MEMBER(CDACTIVEOBJECT, Reserved22, Word),
          ODS_MEMBER(CDACTIVEOBJECT, DocURLNameLength, Word), ODS_MEMBER(CDACTIVEOBJECT, CodebaseLength, Word),
          ODS_MEMBER(CDACTIVEOBJECT, CodeLength, Word), ODS_MEMBER(CDACTIVEOBJECT, ObjectNameLength, Word),
          ODS_MEMBER(CDACTIVEOBJECT, StorageLinkCount, Word), ODS_MEMBER(CDACTIVEOBJECT, ParamCount, Word),
          ODS_ARRAY(CDACTIVEOBJECT, Reserved, Byte, 16)}},
        {ODS_CDACTIVEOBJECTPARAM, sizeof(CDACTIVEOBJECTPARAM),
         {ODS_MEMBER(CDACTIVEOBJECTPARAM, Length, Word), ODS_MEMBER(CDACTIVEOBJECTPARAM, FormulaLength, Word),
          ODS_MEMBER(CDACTIVEOBJECTPARAM, Reserved, Word)}},
        {ODS_CDACTIVEOBJECTLINK, sizeof(CDACTIVEOBJECTLINK),
         {ODS_MEMBER(CDACTIVEOBJECTLINK, Length, Word), ODS_MEMBER(CDACTIVEOBJECTLINK, Type, Word),
          ODS_MEMBER(CDACTIVEOBJECTLINK, Reserved, Dword)}},
        {ODS_CDALTTEXT, sizeof(CDALTTEXT),
         {ODS_MEMBER(CDALTTEXT, Signature, Word), ODS_MEMBER(CDALTTEXT, Length, Word),
          ODS_MEMBER(CDALTTEXT, TextLength, Word), ODS_MEMBER(CDALTTEXT, Reserved1, Word),
          ODS_MEMBER(CDALTTEXT, Reserved2, Dword)}},
        {ODS_CDQSOBJECT, sizeof(CDQSOBJECT),
         {ODS_MEMBER(CDQSOBJECT, Signature, Word), ODS_MEMBER(CDQSOBJECT, Length, Word),
          ODS_MEMBER(CDQSOBJECT, Reserved1, Dword), ODS_MEMBER(CDQSOBJECT, Reserved2, Dword)}},
        {ODS_CDACTIONHEADER, sizeof(CDACTIONHEADER),
         {ODS_MEMBER(CDACTIONHEADER, Signature, Byte), ODS_MEMBER(CDACTIONHEADER, Length, Byte)}},
        ODS_ACTION_GENERIC(ODS_CDACTIONGENERIC_88),
        ODS_ACTION_GENERIC(ODS_CDACTIONGENERIC_8A),
        ODS_ACTION_GENERIC(ODS_CDACTIONGENERIC_91),
        ODS_ACTION_TEXTS(ODS_CDACTIONMODIFYFIELD),
        ODS_ACTION_TEXTS(ODS_CDACTIONDBCOPY),
        ODS_ACTION_TEXTS(ODS_CDACTIONFIELDSINFORM),
        ODS_ACTION_TEXTS(ODS_CDACTIONFOLDER),
        ODS_ACTION_TEXTS(ODS_CDACTIONRUNAGENT),
        ODS_ACTION_DATA(ODS_CDACTIONREPLY),
        ODS_ACTION_DATA(ODS_CDACTIONFORMULA),
        {ODS_CDACTIONSENDMAIL, sizeof(CDACTIONSENDMAIL),
         {ODS_MEMBER(CDACTIONSENDMAIL, Signature, Word), ODS_MEMBER(CDACTIONSENDMAIL, Length, Word),
          ODS_MEMBER(CDACTIONSENDMAIL, Flags, Dword), ODS_ARRAY(CDACTIONSENDMAIL, FieldLength, Word, 5)}},
        {ODS_CDACTIONNEWSLETTER, sizeof(CDACTIONNEWSLETTER),
         {ODS_MEMBER(CDACTIONNEWSLETTER, Signature, Word), ODS_MEMBER(CDACTIONNEWSLETTER, Length, Word),
          ODS_MEMBER(CDACTIONNEWSLETTER, Flags, Dword), ODS_MEMBER(CDACTIONNEWSLETTER, GatherCount, Dword),
          ODS_MEMBER(CDACTIONNEWSLETTER, ViewNameLength, Word), ODS_MEMBER(CDACTIONNEWSLETTER, Reserved, Word),
          ODS_ARRAY(CDACTIONNEWSLETTER, FieldLength, Word, 5)}},
        // Agents: schedule, script and Java actions, query records, run information.
        {ODS_ASSISTINFO, sizeof(ASSISTINFO),
         {ODS_MEMBER(ASSISTINFO, Version, Word), ODS_MEMBER(ASSISTINFO, TriggerType, Word),
          ODS_MEMBER(ASSISTINFO, SearchType, Word), ODS_MEMBER(ASSISTINFO, IntervalType, Word),
          ODS_MEMBER(ASSISTINFO, Interval, Word), ODS_MEMBER(ASSISTINFO, Time1, Dword),
          ODS_MEMBER(ASSISTINFO, Time2, Dword), ODS_NESTED(ASSISTINFO, StartDate, ODS_TIMEDATE),
          ODS_NESTED(ASSISTINFO, EndDate, ODS_TIMEDATE), ODS_MEMBER(ASSISTINFO, Flags, Dword),
          ODS_ARRAY(ASSISTINFO, Reserved, Byte, 64)}},
        {ODS_CDACTIONSCRIPT, sizeof(CDACTIONSCRIPT),
         {ODS_MEMBER(CDACTIONSCRIPT, Signature, Word), ODS_MEMBER(CDACTIONSCRIPT, Length, Word),
          ODS_MEMBER(CDACTIONSCRIPT, Flags, Dword), ODS_MEMBER(CDACTIONSCRIPT, DataLength, Dword)}},
        {ODS_CDACTIONJAVAAGENT, sizeof(CDACTIONJAVAAGENT),
         {ODS_MEMBER(CDACTIONJAVAAGENT, Signature, Word), ODS_MEMBER(CDACTIONJAVAAGENT, Length, Word),
          ODS_MEMBER(CDACTIONJAVAAGENT, ClassNameLength, Word), ODS_MEMBER(CDACTIONJAVAAGENT, CodePathLength, Word),
          ODS_MEMBER(CDACTIONJAVAAGENT, FileListLength, Word), ODS_ARRAY(CDACTIONJAVAAGENT, Reserved, Byte, 8)}},
        {ODS_CDQUERYHEADER, sizeof(CDQUERYHEADER),
         {ODS_MEMBER(CDQUERYHEADER, Signature, Byte), ODS_MEMBER(CDQUERYHEADER, Length, Byte),
          ODS_MEMBER(CDQUERYHEADER, Reserved, Dword)}},
        {ODS_CDQUERYTEXTTERMS, sizeof(CDQUERYTEXTTERMS),
         {ODS_MEMBER(CDQUERYTEXTTERMS, Signature, Word), ODS_MEMBER(CDQUERYTEXTTERMS, Length, Word),
          ODS_MEMBER(CDQUERYTEXTTERMS, Flags, Dword), ODS_ARRAY(CDQUERYTEXTTERMS, Lengths, Dword, MAX_TEXTTERMS)}},
        {ODS_CDQUERYBYFIELD, sizeof(CDQUERYBYFIELD),
         {ODS_MEMBER(CDQUERYBYFIELD, Signature, Word), ODS_MEMBER(CDQUERYBYFIELD, Length, Word),
          ODS_MEMBER(CDQUERYBYFIELD, Kind, Dword), ODS_MEMBER(CDQUERYBYFIELD, DataType, Word),
          ODS_MEMBER(CDQUERYBYFIELD, Operator, Word), ODS_NESTED(CDQUERYBYFIELD, Date1, ODS_TIMEDATE),
          ODS_NESTED(CDQUERYBYFIELD, Date2, ODS_TIMEDATE), ODS_MEMBER(CDQUERYBYFIELD, Number1, Number),
          ODS_MEMBER(CDQUERYBYFIELD, Number2, Number), ODS_MEMBER(CDQUERYBYFIELD, FieldNameLength, Word),
          ODS_MEMBER(CDQUERYBYFIELD, ValueLength, Word)}},
        {ODS_CDQUERYBYFORM, sizeof(CDQUERYBYFORM),
         {ODS_MEMBER(CDQUERYBYFORM, Signature, Word), ODS_MEMBER(CDQUERYBYFORM, Length, Word),
          ODS_MEMBER(CDQUERYBYFORM, Reserved, Dword), ODS_MEMBER(CDQUERYBYFORM, FieldCount, Word),
          ODS_MEMBER(CDQUERYBYFORM, FormNameLength, Word)}},
        {ODS_CDQUERYBYFOLDER, sizeof(CDQUERYBYFOLDER),
         {ODS_MEMBER(CDQUERYBYFOLDER, Signature, Word), ODS_MEMBER(CDQUERYBYFOLDER, Length, Word),
          ODS_MEMBER(CDQUERYBYFOLDER, Flags, Dword), ODS_MEMBER(CDQUERYBYFOLDER, FolderNameLength, Word)}},
        {ODS_CDQUERYFORMUSED, sizeof(CDQUERYFORMUSED),
         {ODS_MEMBER(CDQUERYFORMUSED, Signature, Word), ODS_MEMBER(CDQUERYFORMUSED, Length, Word),
          ODS_MEMBER(CDQUERYFORMUSED, Reserved, Dword)}},
        {ODS_ASSISTRUNDATA, sizeof(ODS_ASSISTRUNINFO),
         {ODS_NESTED(ODS_ASSISTRUNINFO, RunTime, ODS_TIMEDATE), ODS_MEMBER(ODS_ASSISTRUNINFO, DocumentCount, Dword),
          ODS_NESTED(ODS_ASSISTRUNINFO, SecondTime, ODS_TIMEDATE), ODS_ARRAY(ODS_ASSISTRUNINFO, Stamp, Byte, 8),
          ODS_MEMBER(ODS_ASSISTRUNINFO, Status, Dword)}},
        {ODS_ASSISTRUNOBJECTHEADER, sizeof(ASSISTRUNOBJECTHEADER),
         {ODS_MEMBER(ASSISTRUNOBJECTHEADER, Reserved, Dword), ODS_MEMBER(ASSISTRUNOBJECTHEADER, Entries, Word),
          ODS_MEMBER(ASSISTRUNOBJECTHEADER, Reserved2, Word)}},
        {ODS_ASSISTRUNOBJECTENTRY, sizeof(ASSISTRUNOBJECTENTRY),
         {ODS_MEMBER(ASSISTRUNOBJECTENTRY, Length, Dword), ODS_MEMBER(ASSISTRUNOBJECTENTRY, Reserved, Dword)}},
        {ODS_CDACTIONFIELDVALUE, sizeof(CDACTIONFIELDVALUE),
         {ODS_MEMBER(CDACTIONFIELDVALUE, Length, Word), ODS_MEMBER(CDACTIONFIELDVALUE, Operator, Word),
          ODS_MEMBER(CDACTIONFIELDVALUE, NameLength, Word), ODS_MEMBER(CDACTIONFIELDVALUE, ValueLength, Word),
          ODS_MEMBER(CDACTIONFIELDVALUE, Reserved1, Word), ODS_MEMBER(CDACTIONFIELDVALUE, Reserved2, Word)}},
    };
}

#undef ODS_SCALAR
#undef ODS_MEMBER
#undef ODS_NESTED
#undef ODS_ARRAY
#undef ODS_ACTION_GENERIC
#undef ODS_ACTION_TEXTS
#undef ODS_ACTION_DATA
#undef ODS_METAHEADER
#undef ODS_METASEG

// Width of a scalar in the stored form, in bytes. These are fixed by the format and not taken from
// sizeof. Flatten also uses them as the distance between host array elements, so both sides must
// agree on them.
size_t ScalarSize(Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators will point
    // here when a new Kind is added.
    switch (kind) {
    case Kind::Byte: return 1;
    case Kind::Word: return 2;
    case Kind::Dword: return 4;
    case Kind::Number: return 8;
    // A structure's size depends on its type number, which isn't known here. Flatten deals with
    // Struct fields before it asks for a size, so it doesn't reach this case.
    case Kind::Struct: break;
    }
    return 0;
}

// Known at compile time. The stored form is little-endian, so on such a host conversion comes down
// to closing or opening padding gaps, and neighbouring fields can be moved together. On a
// big-endian host each scalar wider than a byte must be reversed on its own, so fields aren't
// merged there.
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// One step of a conversion: `size` bytes at `hostOffset`, stored next in order. A scalar is
// byte-swapped on a big-endian host; on a little-endian host adjacent members merge into one copy.
struct Step {
    // Counted from the start of the outermost structure, with the offsets of all enclosing members
    // already added, so a conversion needs no recursion.
    size_t hostOffset;
    // The width of one scalar, or of a whole run of merged fields on a little-endian host. It can
    // therefore be larger than any single Kind. The sizes of the earlier steps add up to this
    // step's stored offset.
    size_t size;
    // True means that the bytes must be reversed. It is false for single bytes on any host and for
    // every step on a little-endian one, so there it doesn't tell a lone field from a merged run.
    bool scalar;
};

// A structure flattened into its steps (nested structures and arrays unrolled).
struct Plan {
    // How far the host pointer moves from one element to the next, padding included.
    size_t hostSize = 0;
    // The sum of the step sizes, which is the packed length of one element. For ODS_FILEOBJECT
    // that is 6 for the nested header, 10 for five words, 4 for the file size and 16 for two
    // times: 36 bytes.
    size_t storedSize = 0;
    // In stored order. The stored pointer is advanced by each step's size in turn, so sorting the
    // steps by host offset would break the format wherever the two orders differ.
    std::vector<Step> steps;
    bool identical = false;  // one copy of hostSize bytes: the host layout is the stored layout
};

// The plans by type, built once from the table. Type numbers are sparse, so the index is a
// full 16-bit array of pointers into the plans.
class Registry {
public:
    // The empty parentheses set all 65536 pointers to null, and a null is how an unknown type is
    // recognised later. With one slot for every value of a WORD, a lookup needs no range check.
    // The passes below must keep their order: first all structures, then their plans, then the
    // pointers to the plans.
    Registry() : index(new const Plan*[0x10000]())
    {
        // The table is a temporary that lives until this loop ends. Iterating by non-const
        // reference lets each entry's field list be moved into the map. If the type is already
        // there, emplace keeps the existing entry.
        for (Structure& structure : MakeStructures())
            structures.emplace(structure.type, std::move(structure));
        // This can't be merged with the loop above: flattening an entry looks up the types it
        // nests, and those may come later in the table.
        for (auto& [type, structure] : structures) {
            // Creates an empty plan for the type. The reference stays good while the plan is
            // filled, since Flatten adds to the step list and not to this map.
            Plan& plan = plans[type];
            plan.hostSize = structure.hostSize;
            // Starts with base 0 and an empty step list. The recursion appends to that same list,
            // so fields from nested structures end up in their stored places.
            Flatten(structure, 0, plan.steps);
            for (const Step& step : plan.steps)
                plan.storedSize += step.size;
            // A single unreversed step covering the host structure from its first byte to its last
            // means that there is no padding and no reordering. A time whose two Dwords lie at
            // host offsets 0 and 4 merges into one step of 8 bytes on a little-endian host and
            // passes if its sizeof is 8. A structure with 10 bytes of fields padded to 12 fails
            // the size test, so its padding isn't mistaken for stored data.
            plan.identical = plan.steps.size() == 1 && !plan.steps[0].scalar && plan.steps[0].hostOffset == 0 &&
                             plan.steps[0].size == plan.hostSize;
        }
        // Elements of an unordered_map keep their address when the map grows, and nothing is added
        // to plans after this loop, so the pointers stay valid as long as the registry does.
        for (auto& [type, plan] : plans)
            index[type] = &plan;
    }

    // Returns null for a type without an entry, so callers must test the result. It changes
    // nothing, so once the registry is built it can be called from several threads without a lock.
    const Plan* Find(WORD type) const { return index[type]; }

private:
    // Appends the steps of one structure placed at host offset `base`, calling itself for nested
    // ones. A UNID whose two times lie at offsets 0 and 8 yields scalars at 0, 4, 8 and 12, which
    // merge into one step of 16 bytes on a little-endian host. Structures must not nest each other
    // in a circle, as the recursion would then have no end.
    void Flatten(const Structure& structure, size_t base, std::vector<Step>& steps) const
    {
        // The table's field order becomes the step order here, and with it the order of the bytes
        // in the stored form.
        for (const Field& field : structure.fields) {
            // Each array element is handled as if it were a separate field. For plain members the
            // loop runs once with i at 0, so the offsets below need no special case.
            for (WORD i = 0; i < field.repeat; ++i) {
                if (field.kind == Kind::Struct) {
                    // Throws std::out_of_range when the nested type has no entry. As the registry
                    // is built on first use, such a gap shows up at the first conversion or length
                    // query of any type, not just of the structure concerned.
                    const Structure& nested = structures.at(field.nested);
                    // Elements are spaced by the nested structure's host size, padding included,
                    // because that is how an array of it lies in memory. The stored side needs no
                    // such offset.
                    Flatten(nested, base + field.offset + i * nested.hostSize, steps);
                    // The recursion has already added the steps for this element; going on would
                    // add one more, of size 0.
                    continue;
                }
                // In a scalar array this size is also the distance between elements: the third
                // Word of an array at offset 18 lies at 18 + 2 * 2 = 22.
                size_t size = ScalarSize(field.kind);
                // A single byte has nothing to reverse, so it stays a plain copy on a big-endian
                // host too.
                Step step{base + field.offset + i * size, size, !kLittleEndianHost && size > 1};
                // Fields are always adjacent in the stored form, so a merge depends only on
                // whether this one starts where the last step ends in the host. Take
                // CDHOTSPOTBEGIN with words at 0, 2 and 4, Flags aligned to 8 and DataLength at
                // 12. The words form a step of 6 bytes, the gap at 6 starts a new step at 8, and
                // DataLength extends that to 6 bytes: two copies for 12 stored bytes. The test for
                // an empty list must come before back().
                if (kLittleEndianHost && !steps.empty() && steps.back().hostOffset + steps.back().size == step.hostOffset)
                    steps.back().size += size;
                else
                    steps.push_back(step);
            }
        }
    }

    // Read by Flatten while the constructor runs, to resolve nested types. Conversions work from
    // the plans alone.
    std::unordered_map<WORD, Structure> structures;
    // Owns the plans that index points to. Adding or removing an entry after construction would
    // leave index out of step with it.
    std::unordered_map<WORD, Plan> plans;
    std::unique_ptr<const Plan*[]> index;  // a plain array: this lookup runs for every conversion
};

// The registry is built by the first call. C++ guarantees that threads arriving together wait for
// one of them to finish building it. Should the constructor throw, the exception passes to the
// caller, and the next call tries again.
const Registry& Structures()
{
    static const Registry* registry = new Registry;  // never destroyed: used until the process ends
    return *registry;
}

// Copies one step; a scalar step on a big-endian host reverses its bytes.
inline void CopyStep(BYTE* to, const BYTE* from, const Step& step)
{
    // Covers merged runs, single bytes and everything on a little-endian host. Using memcpy also
    // means that neither address has to be aligned, which stored data doesn't promise. The two
    // ranges must not overlap.
    if (!step.scalar) {
        std::memcpy(to, from, step.size);
        return;
    }
    // Stored bytes 78 56 34 12 become 12 34 56 78, which a big-endian host reads as 0x12345678.
    // Reversal undoes itself, so the same loop serves both reading and writing.
    for (size_t i = 0; i < step.size; ++i)
        to[i] = from[step.size - 1 - i];
}

// Converts `count` consecutive structures, to the host form or to the stored form as kToHost says.
// `stored` is a reference and ends up just past the last byte converted, while `host` is the
// function's own copy. No lengths are passed in: the caller must have made sure that the stored
// side holds count times the stored length and the host side count times the host size.
template <bool kToHost>
void ConvertArray(BYTE*& stored, WORD type, BYTE* host, WORD count)
{
    // One lookup serves the whole array, so converting many values in one call costs less than
    // converting them one at a time.
    const Plan* plan = Structures().Find(type);
    // An unknown type, a null pointer or a count of 0 leaves both sides and the stored position as
    // they were. Nothing is returned to report it; a caller can tell by the position not having
    // moved.
    if (!plan || !stored || !host || count == 0)
        return;
    // The host bytes are the stored bytes here, so a whole array can be copied at once without
    // going through the steps.
    if (plan->identical) {
        // One value of a fixed-size form (a word, a number, a time): a store of its size, not a
        // call of the general copy; a note's every number and time is written so.
        if (count == 1 && (plan->hostSize == 2 || plan->hostSize == 4 || plan->hostSize == 8)) {
            // Both choices depend on a template parameter, so the direction is settled at compile
            // time and costs no test when running.
            BYTE* to = kToHost ? host : stored;
            const BYTE* from = kToHost ? stored : host;
            // Each branch gives memcpy a constant size, which compilers turn into a plain load and
            // store. Assigning through a cast pointer instead would require an aligned address,
            // and the stored side may lie at an odd one.
            if (plan->hostSize == 8)
                std::memcpy(to, from, 8);
            else if (plan->hostSize == 4)
                std::memcpy(to, from, 4);
            else
                std::memcpy(to, from, 2);
            // The host size can be used for the stored position because an identical plan has the
            // same length on both sides.
            stored += plan->hostSize;
            return;
        }
        // The product is computed in size_t, so it doesn't wrap at 16 bits: 20000 times of 8 bytes
        // give 160000.
        size_t bytes = plan->hostSize * count;
        if (kToHost)
            std::memcpy(host, stored, bytes);
        else
            std::memcpy(stored, host, bytes);
        stored += bytes;
        return;
    }
    // The two sides advance differently: the host pointer by the full host size, the stored
    // pointer by the bytes of each step. Host bytes without a step keep their contents on reading.
    // That applies to padding and also to TextValueLength when ODS_CDFIELD_PRE36 is read, so a
    // caller that looks at that member must have set it beforehand.
    for (WORD i = 0; i < count; ++i, host += plan->hostSize)
        for (const Step& step : plan->steps) {
            // The step's offset is added on the host side in both directions. The stored side
            // needs none, as its pointer already stands at the next field.
            if (kToHost)
                CopyStep(host + step.hostOffset, stored, step);
            else
                CopyStep(stored, host + step.hostOffset, step);
            // After the last step the pointer stands at the next element, with no rounding to an
            // even address. A COLLATE_DESCRIPTOR takes 1 + 1 + 1 + 2 + 2 = 7 stored bytes, so
            // three of them take 21 and the second starts at an odd offset.
            stored += step.size;
        }
}

}  // namespace
}  // namespace ipellum

// The packed length of one structure, which is what the read and write calls move the stored
// pointer by per element. It can be smaller than the sizeof of the host type, so buffers for
// stored data should be measured with this. Data of variable length that follows a record isn't
// included, because the table describes the fixed fields only.
PCAPI WORD ODSLength(WORD type)
{
    const ipellum::Plan* plan = ipellum::Structures().Find(type);
    // An unknown type gives 0, so a caller adding up lengths should check for it. The cast limits
    // a structure to 65535 stored bytes.
    return plan ? (WORD)plan->storedSize : 0;
}

// Reads `count` structures at *ppsrc into `dest` and moves *ppsrc past them, so that successive
// calls work through a record and what follows it. Reading three values of ODS_WORD moves it by 6
// bytes. The source needs no alignment. The caller has to check beforehand that enough bytes are
// left, as the call isn't told where the source ends.
PCAPI void PcOdsRead(const void** ppsrc, WORD type, void* dest, WORD count)
{
    // This guards the pointer to the position. A null position itself is caught in ConvertArray
    // and stays null.
    if (!ppsrc)
        return;
    // The stored side is only read here; the shared walker takes a mutable pointer.
    BYTE* stored = const_cast<BYTE*>(static_cast<const BYTE*>(*ppsrc));
    // Works on a local pointer that is stored back afterwards. When nothing could be converted,
    // the value stored back is the old one.
    ipellum::ConvertArray<true>(stored, type, static_cast<BYTE*>(dest), count);
    *ppsrc = stored;
}

// The counterpart of PcOdsRead: packs `count` host structures at *ppdst and moves *ppdst past
// them, ready for the next write. The room needed is count times ODSLength(type), which the caller
// provides. Host padding isn't carried over, so its chance contents don't reach the stored data.
PCAPI void PcOdsWrite(void** ppdst, WORD type, const void* src, WORD count)
{
    if (!ppdst)
        return;
    // The destination may have any alignment, since every write to it goes through memcpy or byte
    // by byte.
    BYTE* stored = static_cast<BYTE*>(*ppdst);
    // The host side is only read when writing stored form.
    ipellum::ConvertArray<false>(stored, type, const_cast<BYTE*>(static_cast<const BYTE*>(src)), count);
    *ppdst = stored;
}
