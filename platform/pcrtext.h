/*
 * pcrtext.h: the stored rich-text records the engine itself reads. A composite value (type word 1)
 * is a stream of records from offset 2; each starts with a signature word whose high byte tells the
 * header form (0x00: a 32-bit length follows, 0xFF: a 16-bit length, else the high byte is the
 * length); the length counts the whole record and a record of odd length is followed by one filler
 * byte.
 */
#ifndef PLATFORM_PCRTEXT_H
#define PLATFORM_PCRTEXT_H

#include "pctypes.h"
#include "pcnote.h" /* TYPE_COMPOSITE */

PC_EXTERN_C_BEGIN

/* A run of text: the fixed part, then the text (platform text, no terminator) to the record's end. */
#define ODS_CDTEXT 113
#define SIG_CDTEXT 0xFF85

typedef struct {
    WORD Signature;
    WORD Length;   /* the whole record, header included */
    DWORD FontID;  /* face, attributes, colour, point size: one byte each */
} CDTEXT;

/* A face of a note's font table ("$Fonts"): id 5 to 255 (0 to 4 are built in), family byte, name. */
#define ODS_CDFACE 120
#define MAXFACESIZE 32

typedef struct {
    BYTE Face;
    BYTE Family;
    char Name[MAXFACESIZE]; /* platform text, NUL-terminated */
} CDFACE;

/* The one record of a "$Fonts" value: this header, then Fonts faces (ODS_CDFACE each). */
#define ODS_CDFONTTABLE 119
#define SIG_CDFONTTABLE 0xFF8B
#define CDFONTTABLE_MAX_FACES 255

typedef struct {
    WORD Signature;
    WORD Length; /* the header and every face */
    WORD Fonts;
} CDFONTTABLE;

/* The colour record ahead of a text run whose font carries a text effect: the run's complete font
 * id, which replaces the text record's own (that one never stores the effect bits). */
#define ODS_CDCOLOR 508
#define SIG_CDCOLOR 0xFFC3

typedef struct {
    WORD Signature;
    WORD Length;  /* 8 */
    DWORD FontID;
} CDCOLOR;

/* A link in link form: an index into the note's link table ("$Links", "$FormLinks"); the three
 * texts (description, server hint, anchor) follow. The export form (SIG_CDLINKEXPORT) carries the
 * target itself. */
#define ODS_CDLINK 72
#define SIG_CDLINK 0xFF91
#define SIG_CDLINKEXPORT 0xFF92

typedef struct {
    WORD Signature;
    WORD Length;
    WORD LinkID;
} CDLINK;

/* A link in export form: the whole target (one note-link entry) instead of an index into a table;
 * the same three texts follow. */
#define ODS_CDLINKEXPORT 97

typedef struct {
    WORD Signature;
    WORD Length;
    NOTELINK NoteLink;
} CDLINKEXPORT;

/* A hotspot: a begin record, the records it covers, an end record. The begin record's data
 * (DataLength bytes after the fixed part) depends on the hotspot type. */
#define ODS_CDHOTSPOTBEGIN 230
#define SIG_CDHOTSPOTBEGIN 0xFFA9
#define SIG_CDV4HOTSPOTBEGIN 0xFFAD
#define SIG_CDHOTSPOTEND 0x00AA
#define SIG_CDV4HOTSPOTEND 0x00AE
#define HOTSPOTREC_TYPE_FILE 4 /* an attachment icon: data = attachment name, NUL, file name, NUL */
#define HOTSPOTREC_TYPE_DOCLINK 11

typedef struct {
    WORD Signature;
    WORD Length;
    WORD Type;
    DWORD Flags;
    WORD DataLength;
} CDHOTSPOTBEGIN;

/* The end of a hotspot in its byte-header form: signature byte and length byte (2). */
#define ODS_CDHOTSPOTEND 231

typedef struct {
    BYTE Signature;
    BYTE Length;
} CDHOTSPOTEND;

/* The title of a collapsible section: flags and the title's font, then a WORD 13 and the title
 * (its text and a WORD 0, or the compiled formula that computes it). */
#define ODS_CDSECTIONTITLE 308
#define SIG_CDSECTIONTITLE 0xFFAC
#define SECTIONTITLE_FLAGS_TEXT 0x14000000u
#define SECTIONTITLE_FLAGS_FORMULA 0x14002002u

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    DWORD FontID;
} CDSECTIONTITLE;

/* An embedded OLE object: a begin record with the attachment name, class name and a third string
 * after the fixed part, the records of its picture and texts, an end record. */
#define ODS_CDOLEBEGIN 218
#define SIG_CDOLEBEGIN 0xFFA7
#define SIG_CDOLEEND 0xFFA8

typedef struct {
    WORD Signature;
    WORD Length;
    WORD Version;
    DWORD Flags;
    WORD ClipFormat;
    WORD AttachNameLength;
    WORD ClassNameLength;
    WORD TemplateNameLength;
} CDOLEBEGIN;

/* The end of an OLE object: signature, length (8) and a word of flags that nothing reads. */
#define ODS_CDOLEEND 219

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
} CDOLEEND;

/* The face of a button: its label text follows the fixed part. Flags 0x0002: the label does not
 * wrap; the width is in twips; the font id has the font-style form. */
#define ODS_CDBUTTON 237
#define SIG_CDBUTTON 0xFFAB
#define BUTTON_NOWRAP 0x0002

typedef struct {
    WORD Signature;
    WORD Length;
    WORD Flags;
    WORD Width;
    WORD Height;
    WORD Lines;
    DWORD FontID;
} CDBUTTON;

/* A paragraph separator: a two-byte record (signature byte, length byte 2). */
#define SIG_CDPARAGRAPH 0x0281

/* The reference of a paragraph to its paragraph definition, by the definition's id. */
#define ODS_CDPABREFERENCE 111
#define SIG_CDPABREFERENCE 0x0483

typedef struct {
    BYTE Signature;
    BYTE Length; /* 4 */
    WORD PABID;
} CDPABREFERENCE;

/* The reference of a paragraph that takes its attributes from one definition and its hide-when
 * and style-name records from another id (the source). */
#define ODS_CDPABFORMULAREF 359
#define SIG_CDPABFORMULAREF 0x06BC

typedef struct {
    BYTE Signature;
    BYTE Length; /* 6 */
    WORD SourcePABID;
    WORD DestPABID;
} CDPABFORMULAREF;

/* The fixed part of a form field record (SIG_CDFIELD, older SIG_CDFIELD_PRE36): the flags and
 * the data type of the field's value lead; the rest depends on the field. */
#define ODS_CDFIELDHEADER 509
#define SIG_CDFIELD 0xFF8A
#define SIG_CDFIELD_PRE36 0xFF84

typedef struct {
    WORD Signature;
    WORD Length;
    WORD Flags;
    WORD DataType;
} CDFIELDHEADER;

/* A paragraph definition: margins, spacing, alignment, tab stops and the pagination, list and
 * hide-when flags of every paragraph whose reference names its PABID. Margins and tab positions
 * are twips (1440 to the inch). */
#define ODS_CDPABDEFINITION 110
#define SIG_CDPABDEFINITION 0xFF82
#define MAXTABS 20

#define PABFLAG_PAGE_BREAK_BEFORE 0x0001
#define PABFLAG_KEEP_PARAGRAPHS_TOGETHER 0x0002
#define PABFLAG_KEEP_LINES_TOGETHER 0x0004
#define PABFLAG_HIDE_WHEN_READING 0x0010
#define PABFLAG_HIDE_WHEN_EDITING 0x0020
#define PABFLAG_HIDE_WHEN_PRINTING 0x0040
#define PABFLAG_HIDE_UNLINK 0x0100 /* the preview bits stand on their own */
#define PABFLAG_HIDE_WHEN_COPYING 0x0200
#define PABFLAG_BULLET 0x0400
#define PABFLAG_HIDE_IF_FORMULA 0x0800
#define PABFLAG_NUMBERED 0x1000
#define PABFLAG_HIDE_WHEN_READING_PREVIEW 0x2000
#define PABFLAG_HIDE_WHEN_EDITING_PREVIEW 0x4000
#define PABFLAG_HIDE_FROM_CLIENTS 0x8000
#define PABFLAG2_HIDE_FROM_BROWSERS 0x0001

/* Two-byte packing: the host structure has the stored layout, no padding inside or behind it. */
#pragma pack(push, 2)
typedef struct {
    WORD Signature;
    WORD Length; /* 70 */
    WORD PABID;
    WORD Alignment;
    WORD LineSpacing;
    WORD SpacingAbove;
    WORD SpacingBelow;
    WORD LeftMargin;
    WORD RightMargin;
    WORD FirstLineMargin;
    WORD TabCount;
    int16_t TabPositions[MAXTABS]; /* ascending; entries at and past TabCount are unused */
    WORD Flags;
    DWORD TabTypes; /* two bits a tab, for the first sixteen tabs */
    WORD Flags2;
} CDPABDEFINITION;
#pragma pack(pop)

/* The name of a paragraph style, for the definition of its PABID. Optional parts follow the fixed
 * part in this order: the font id (STYLE_FLAG_FONTID), then the user-name length word and the
 * user name with its zero (STYLE_FLAG_PERMANENT). A record is at most 255 bytes. */
#define ODS_CDSTYLENAME 188
#define SIG_CDSTYLENAME 0xA6
#define MAX_STYLE_NAME 35
#define STYLE_FLAG_FONTID 0x00000001u
#define STYLE_FLAG_INCYCLE 0x00000002u
#define STYLE_FLAG_PERMANENT 0x00000004u

#pragma pack(push, 2)
typedef struct {
    BYTE Signature;
    BYTE Length; /* without the filler byte */
    DWORD Flags;
    WORD PABID;
    char StyleName[MAX_STYLE_NAME + 1]; /* platform text ended by a zero byte */
} CDSTYLENAME;
#pragma pack(pop)

/* The hide-when formula of the paragraphs of one PAB id: this fixed part, then the compiled
 * formula to the record's end (so at most 65535 - 14 bytes of it). */
#define ODS_CDPABHIDE 358
#define SIG_CDPABHIDE 0xFFBB
#define CDPABHIDE_MAX_FORMULA 65521u

typedef struct {
    WORD Signature;
    WORD Length;
    WORD PABID;
    BYTE Reserved[8];
} CDPABHIDE;

/* A table: a begin record, then per cell (row by row) a cell record and the cell's own records,
 * then an end record. All three have byte headers. Lengths and positions are twips. */
#define ODS_CDTABLEBEGIN 176
#define ODS_CDTABLECELL 177
#define ODS_CDTABLEEND 178
#define SIG_CDTABLEBEGIN 0xA3
#define SIG_CDTABLECELL 0xA4
#define SIG_CDTABLEEND 0xA5
#define CDTABLE_FLAG_AUTO_WIDTH 0x0001u /* the table fills the window; cells carry fractional widths */
#define CDTABLE_FLAG_SPACING 0x0002u    /* ColumnSpacing and RowSpacing hold the spacings */
#define CDTABLE_FLAG_BORDER4 0x0004u
#define CDTABLE_FLAG_BORDER8 0x0008u
#define CDTABLECELL_FLAG_BACKGROUND 0x01u /* the cell shows its background colour */
#define CDTABLECELL_FLAG_NEW 0x02u

#pragma pack(push, 2)
typedef struct {
    BYTE Signature;
    BYTE Length; /* 14 */
    WORD LeftMargin;
    WORD OldColumnSpacing; /* in force without CDTABLE_FLAG_SPACING */
    WORD OldRowSpacing;
    WORD ColumnSpacing;
    WORD RowSpacing;
    WORD Flags;
} CDTABLEBEGIN;

typedef struct {
    BYTE Signature;
    BYTE Length; /* 18 */
    BYTE Row;    /* from 0 */
    BYTE Column; /* from 0 */
    WORD LeftMargin;      /* the cell's left edge */
    WORD RightMargin;     /* the cell's right edge */
    WORD FractionalWidth; /* its share of 28800, the whole table, or 0 */
    BYTE BorderTypes;     /* two bits a side: left, right, top, bottom from bit 0 */
    BYTE Flags;
    WORD BorderWidths; /* four bits a side, in the same order */
    BYTE RowSpan;
    BYTE ColumnSpan;
    WORD BackgroundColor;
} CDTABLECELL;

typedef struct {
    BYTE Signature;
    BYTE Length; /* 6 */
    WORD Reserved1;
    WORD Reserved2;
} CDTABLEEND;
#pragma pack(pop)

PC_EXTERN_C_END

#endif
