/*
 * pcview.h: the stored records of view and folder designs. "$ViewFormat" holds a VIEW_TABLE_RECORD,
 * one VIEW_COLUMN_RECORD per column, the columns' packed data, a VIEW_TABLE_RECORD2 and one
 * VIEW_COLUMN_RECORD2 per column; "$CalendarFormat" one VIEW_CALENDAR_RECORD; "$Collation" and its
 * alternates a COLLATION_HEADER, its COLLATE_DESCRIPTORs and the key names.
 *
 * The host structures are packed, so a host copy has the stored field order, widths and offsets;
 * PcOdsRead and PcOdsWrite still convert them field by field (little-endian stored form).
 */
#ifndef PLATFORM_PCVIEW_H
#define PLATFORM_PCVIEW_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Stored-form types of PcOdsRead, PcOdsWrite and ODSLength. */
#define ODS_VIEW_TABLE_RECORD 29
#define ODS_VIEW_COLUMN_RECORD 30
#define ODS_VIEW_TABLE_RECORD2 43
#define ODS_COLLATION_HEADER 59
#define ODS_COLLATE_DESCRIPTOR 60
#define ODS_VIEW_COLUMN_RECORD2 428
#define ODS_VIEW_CALENDAR_RECORD 513

/* Item data types of the design items. */
#define TYPE_COLLATION 0x0002
#define TYPE_VIEW_FORMAT 0x0005
#define TYPE_CALENDAR_FORMAT 0x0018
#define TYPE_FORMULA 0x0600

#pragma pack(push, 1)

/* The view as a whole (10 bytes). */
#define VIEW_TABLE_VERSION 1
#define VIEW_TABLE_FLAG_COLLAPSED 0x0001
#define VIEW_TABLE_FLAG_FLATINDEX 0x0002       /* responses not shown as a hierarchy */
#define VIEW_TABLE_FLAG_DISP_ALLUNREAD 0x0004
#define VIEW_TABLE_FLAG_CONFLICT 0x0008        /* replication conflicts shown */
#define VIEW_TABLE_FLAG_DISP_UNREADDOCS 0x0010
#define VIEW_TABLE_FLAG_GOTO_TOP_ON_OPEN 0x0020
#define VIEW_TABLE_FLAG_GOTO_BOTTOM_ON_OPEN 0x0040
#define VIEW_TABLE_FLAG_ALTERNATE_ROW_COLORING 0x0080
#define VIEW_TABLE_FLAG_HIDE_HEADINGS 0x0100
#define VIEW_TABLE_FLAG_HIDE_LEFT_MARGIN 0x0200
#define VIEW_TABLE_FLAG_SIMPLE_HEADINGS 0x0400
#define VIEW_TABLE_FLAG_VARIABLE_LINE_COUNT 0x0800 /* shrink rows */
#define VIEW_TABLE_FLAG_REFRESH_MASK 0x3000
#define VIEW_TABLE_FLAG_EXTEND_LAST_COLUMN 0x4000
typedef struct {
    BYTE Version;
    BYTE HeaderFlags;
    WORD Columns;
    WORD ColumnNameCounter;
    WORD Flags;
    WORD Reserved8;
} VIEW_TABLE_RECORD;

/* The view's fonts and colours (38 bytes); the fields from LinesPerRow on count only when
 * Signature is VIEW_TABLE_RECORD2_SIGNATURE. */
#define VIEW_TABLE_RECORD2_SIGNATURE 0x2BAD
#define VIEW_TABLE_FLAG2_HTML 0x02
typedef struct {
    WORD Length;
    WORD BackgroundColorMapped;
    WORD Reserved4;
    DWORD BorderFont;
    DWORD UnreadFont;
    DWORD TotalsFont;
    WORD Reserved18;
    WORD AlternateRowColor;
    WORD Signature;
    BYTE LinesPerRow;
    BYTE RowSpacing;
    WORD BackgroundColor;
    BYTE LinesPerHeading;
    BYTE Flags2;
    WORD Reserved30[4];
} VIEW_TABLE_RECORD2;

/* One column (32 bytes), followed in "$ViewFormat" by the packed data of every column: item name,
 * title, compiled formula and constant value, back to back, lengths as given here. */
#define VIEW_COLUMN_SIGNATURE 0x4356
#define VIEW_COLUMN_FLAG_SORT 0x0001
#define VIEW_COLUMN_FLAG_CATEGORY 0x0002
#define VIEW_COLUMN_FLAG_SORTDESCENDING 0x0004
#define VIEW_COLUMN_FLAG_HIDDEN 0x0008
#define VIEW_COLUMN_FLAG_RESPONSE 0x0010
#define VIEW_COLUMN_FLAG_HIDEDETAIL 0x0020
#define VIEW_COLUMN_FLAG_ICON 0x0040
#define VIEW_COLUMN_FLAG_NORESIZE 0x0080
#define VIEW_COLUMN_FLAG_RESORTASCENDING 0x0100
#define VIEW_COLUMN_FLAG_RESORTDESCENDING 0x0200
#define VIEW_COLUMN_FLAG_TWISTIE 0x0400
#define VIEW_COLUMN_FLAG_RESORTTOVIEW 0x0800
#define VIEW_COLUMN_FLAG_SECONDARYRESORT 0x1000
#define VIEW_COLUMN_FLAG_SECONDARYRESORTDESCENDING 0x2000
#define VIEW_COLUMN_FLAG_CASEINSENSITIVE 0x4000
#define VIEW_COLUMN_FLAG_ACCENTINSENSITIVE 0x8000
#define VIEW_COLUMN_FLAG2_ALIGNMENT 0x0003
#define VIEW_COLUMN_FLAG2_TOTALS 0x003C
#define VIEW_COLUMN_FLAG2_HEADERALIGNMENT 0x00C0
#define VIEW_COLUMN_FLAG2_FLATTEN 0x0100       /* each value of a multi-value item its own entry */
#define VIEW_COLUMN_FLAG2_LINK 0x2000
#define VIEW_COLUMN_SEPARATOR_MASK 0xF000
typedef struct {
    WORD Signature;
    WORD Flags1;
    WORD ItemNameLength;
    WORD TitleLength;
    WORD FormulaLength;
    WORD ConstantValueLength;
    WORD Width;                /* eighths of a character */
    DWORD ValueFont;
    WORD Flags2;
    BYTE NumberFormat[4];      /* digits, format, flags, spare */
    BYTE DatetimeFormat[4];    /* date format, time format, zone display, date-time display */
    WORD Reserved28;
    WORD Separator;
} VIEW_COLUMN_RECORD;

/* The second record of a column (46 bytes), one per column at the end of "$ViewFormat". */
#define VIEW_COLUMN_RECORD2_SIGNATURE 0x4357
typedef struct {
    WORD Signature;
    DWORD TitleFont;
    UNID ResortView;           /* all zero: none */
    WORD SecondaryColumn;
    WORD Reserved24;
    BYTE Reserved26[20];
} VIEW_COLUMN_RECORD2;

/* The calendar of a calendar view or folder (58 bytes), the value of "$CalendarFormat". */
#define VIEW_CALENDAR_VERSION 1
#define VIEW_CALENDAR_FLAG_CONFLICT 0x0001
#define VIEW_CALENDAR_FLAG_TIMESLOTS 0x0002
#define VIEW_CALENDAR_FLAG_TIMESLOTS_4 0x0004
typedef struct {
    BYTE Version;
    BYTE Reserved1;
    DWORD DateFont;
    DWORD TimeSlotFont;
    DWORD HeaderFont;
    WORD DaySeparatorColor;
    WORD TodayColor;
    WORD Flags;
    WORD BusyColor;
    WORD TimeSlotStart;        /* minutes after midnight */
    WORD TimeSlotEnd;
    WORD TimeSlotDuration;     /* minutes */
    WORD Reserved28;
    BYTE Reserved30[28];
} VIEW_CALENDAR_RECORD;

/* A collation (6 bytes), followed by DescriptorCount descriptors and the name area. */
#define COLLATION_SIGNATURE 0x44
#define COLLATION_FLAG_UNIQUE 0x01
typedef struct {
    WORD BufferLength;         /* the whole value: header, descriptors and names */
    WORD DescriptorCount;
    BYTE Flags;
    BYTE Signature;
} COLLATION_HEADER;

/* One sort key of a collation (7 bytes). */
#define COLLATE_DESCRIPTOR_SIGNATURE 0x66
#define COLLATE_FLAG_DESCENDING 0x01
#define COLLATE_FLAG_CASEINSENSITIVE 0x02
#define COLLATE_FLAG_ACCENTINSENSITIVE 0x04
#define COLLATE_FLAG_FLATTEN 0x08
#define COLLATE_TYPE_KEY 0
#define COLLATE_TYPE_CATEGORY 7
typedef struct {
    BYTE Flags;
    BYTE Signature;
    BYTE KeyType;
    WORD NameOffset;           /* within the name area */
    WORD NameLength;
} COLLATE_DESCRIPTOR;

#pragma pack(pop)

PC_EXTERN_C_END

#endif
