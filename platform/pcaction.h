/*
 * pcaction.h: the stored records of an action bar (the composite item "$ACTIONS" of a form or view
 * design): one bar record, then one action record per action, each followed by its title, its
 * action data and its hide-if formula. It declares no call; its rule: each record crosses between
 * stored and host form only through its ODS_ entry.
 */
#ifndef PLATFORM_PCACTION_H
#define PLATFORM_PCACTION_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The bar: its look. Stored length 28. */
#define ODS_CDACTIONBAR 360
#define SIG_CDACTIONBAR 0xBD

typedef struct {
    BYTE Signature;
    BYTE Length;
    WORD BackColor;
    WORD LineColor;
    WORD LineStyle;
    WORD LineType;
    WORD LineLength;
    DWORD Flags;     /* 0x00000001: the bar does not use the system colour */
    DWORD Reserved[3];
} CDACTIONBAR;

/* One action: its fixed part. Stored length 22; Length counts the whole record with its parts. */
#define ODS_CDACTION 340
#define SIG_CDACTION 0xFFBE

typedef struct {
    WORD Signature;
    DWORD Length;
    WORD Type;       /* 1 formula, 2 script, 3 simple actions, 4 and 5 built-in command */
    WORD IconIndex;
    DWORD Flags;
    WORD TitleLen;
    WORD FormulaLen; /* of the hide-if formula */
    DWORD ShareId;
} CDACTION;

PC_EXTERN_C_END

#endif
