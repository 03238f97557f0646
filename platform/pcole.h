/*
 * pcole.h: the OLE object information record. An "$OLEOBJINFO" item of type TYPE_COMPOSITE holds
 * the type word, this record (stored form ODS_CDOLEOBJ_INFO) and four strings back to back. It
 * declares no call; its rule: the record crosses between stored and host form only through its
 * ODS_ entry.
 */
#ifndef PLATFORM_PCOLE_H
#define PLATFORM_PCOLE_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

#define ODS_CDOLEOBJ_INFO 379

/* The record's signature word, as stored by the programs that embed objects. */
#define SIG_CDOLEOBJ_INFO 0xFFC1

/* OLE flags. */
#define OLEREC_FLAG_SCRIPTED 0x0001
#define OLEREC_FLAG_RUNREADONLY 0x0002
#define OLEREC_FLAG_CONTROL 0x0004
#define OLEREC_FLAG_FITTOWINDOW 0x0008
#define OLEREC_FLAG_FITBELOWFIELDS 0x0010
#define OLEREC_FLAG_UPDATEFROMDOC 0x0020
#define OLEREC_FLAG_INCLUDERICHTEXT 0x0040

typedef struct {
    WORD Signature;
    WORD RecordLength;          /* the record and the four strings, rounded up to even */
    WORD AttachmentNameLength;  /* the bytes of each string, in stored order */
    WORD UserTypeLength;
    WORD FieldNameLength;
    WORD IndexObjectNameLength;
    BYTE ClassID[16];
    WORD Format;
    WORD ClipboardFormat;       /* the low byte is the presentation format */
    DWORD Flags;
    WORD SecondFormat;
    WORD Reserved1;
    WORD Reserved2;
    WORD Reserved3;
    DWORD Reserved4;
} CDOLEOBJ_INFO;

PC_EXTERN_C_END

#endif
