/*
 * pcform.h: the stored records of form and subform designs. "$Info" holds one information record
 * (then the inherit-document field name); "$AUTOLAUNCH" one auto-launch record (then the name of
 * the field the launched object is made in). It declares no call; its rule: each record crosses
 * between stored and host form only through its ODS_ entry.
 */
#ifndef PLATFORM_PCFORM_H
#define PLATFORM_PCFORM_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The design information of a form or subform. Stored length 24; Length counts the record with
 * the name behind it. */
#define ODS_CDFORMINFO 114
#define SIG_CDFORMINFO 0x86

typedef struct {
    BYTE Signature;
    BYTE Length;
    WORD MappedColor;   /* PcColorIndexMap of BackgroundIndex */
    WORD Flags;         /* first flag word */
    WORD Reserved1;
    WORD Flags2;        /* second flag word; 0x0001: the inherit field name follows */
    WORD FieldNameLength;
    WORD BackgroundIndex;
    WORD Reserved2[5];
} CDFORMINFO;

/* What a form launches when a document is opened with it. Stored length 50. */
#define ODS_CDFORMLAUNCH 350
#define SIG_CDFORMLAUNCH 0xFFBF

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD ObjectType;   /* 0 none, 2 an OLE object, 4 and 8 */
    DWORD HideWhen;
    DWORD LaunchWhen;
    DWORD OleFlags;     /* 0x0001 launch in place, 0x0002 present as dialog */
    DWORD CreateInField; /* 1, 2 or 4; with 4 the field name follows */
    DWORD Reserved1;
    DWORD Reserved2;
    WORD FieldNameLength;
    DWORD ClassData1;
    WORD ClassData2;
    WORD ClassData3;
    BYTE ClassData4[8];
} CDFORMLAUNCH;

/* A form field: the fixed part of its record (stored length 36), then its compiled formulas, name,
 * description and choices, whose lengths it gives. The older record (stored length 34) lacks the
 * choices length. Two-byte packing gives the host structures the stored layout. */
#define ODS_CDFIELD 118
#define ODS_CDFIELD_PRE36 112
#define ODS_CDEXTFIELD 342
#define SIG_CDEXTFIELD 0xFFB0
/* The header of a choices list: the word count of its entries. */
#define ODS_LISTHEADER 13

#pragma pack(push, 2)
typedef struct {
    WORD Signature;
    WORD Length;
    WORD Flags;
    WORD DataType;
    WORD ListDelim;
    BYTE Digits;
    BYTE Format;
    BYTE Attributes;
    BYTE Unused;
    BYTE DateFormat;
    BYTE TimeFormat;
    BYTE ZoneFormat;
    BYTE DateTimeStructure;
    DWORD FontID;
    WORD DVLength;  /* default-value formula */
    WORD ITLength;  /* input-translation formula */
    WORD TabOrder;
    WORD IVLength;  /* input-validation formula */
    WORD NameLength;
    WORD DescLength;
    WORD TextValueLength;  /* choices; not in the older record */
} CDFIELD;

/* The extended record that stands right before a field record: the choices database and view
 * names, then any HTML attributes, follow it. */
typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags1;
    DWORD Flags2;
    WORD EntryHelper;
    WORD EntryDBNameLen;
    WORD EntryViewNameLen;
    WORD EntryColumnNumber;
} CDEXTFIELD;
#pragma pack(pop)

PC_EXTERN_C_END

#endif
