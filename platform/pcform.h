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

PC_EXTERN_C_END

#endif
