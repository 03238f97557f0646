/*
 * pcactive.h: the stored records of an active object in rich text (an applet or another program
 * object), of the script object that carries a hotspot's compiled script, and of the simple-action
 * stream that buttons and action hotspots hold in their begin record's data.
 */
#ifndef PLATFORM_PCACTIVE_H
#define PLATFORM_PCACTIVE_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The header at the start of an active object's hotspot data; stored length 52. Four strings
 * (URL, code base, class name, object name) follow it without terminators, then the parameters
 * and then the internal links. */
#define ODS_CDACTIVEOBJECT 516

typedef struct {
    WORD Version;
    WORD ObjectType; /* 1 applet; 2 and 3 other program objects */
    DWORD Flags;
    BYTE WidthUnitType;  /* 0, or 3 for the second unit */
    BYTE HeightUnitType;
    DWORD Width;
    DWORD Height;
    WORD SpaceHorizontal;
    WORD SpaceVertical;
    WORD Reserved22;
    WORD DocURLNameLength;
    WORD CodebaseLength;
    WORD CodeLength;
    WORD ObjectNameLength;
    WORD StorageLinkCount;
    WORD ParamCount;
    BYTE Reserved[16];
} CDACTIVEOBJECT;

/* One parameter: its text (the name, or name "=" value), then its compiled formula; length 6. */
#define ODS_CDACTIVEOBJECTPARAM 517

typedef struct {
    WORD Length;
    WORD FormulaLength;
    WORD Reserved;
} CDACTIVEOBJECTPARAM;

/* One internal link (a file or object of the note the program object uses); length 8. */
#define ODS_CDACTIVEOBJECTLINK 518

typedef struct {
    WORD Length;
    WORD Type;
    DWORD Reserved;
} CDACTIVEOBJECTLINK;

/* The text shown in place of an active object; length 12, the text follows. */
#define ODS_CDALTTEXT 561
#define SIG_CDALTTEXT 0xFFCA

typedef struct {
    WORD Signature;
    WORD Length;
    WORD TextLength;
    WORD Reserved1;
    DWORD Reserved2;
} CDALTTEXT;

/* The compiled code of a hotspot's script; length 12, the object code follows. */
#define ODS_CDQSOBJECT 482
#define SIG_CDQSOBJECT 0xFFB1

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Reserved1;
    DWORD Reserved2;
} CDQSOBJECT;

/* The head of a simple-action stream: signature byte 0x81 and its length; length 2. */
#define ODS_CDACTIONHEADER 316
#define SIG_CDACTIONHEADER 0x81

typedef struct {
    BYTE Signature;
    BYTE Length;
} CDACTIONHEADER;

/* The records of the simple actions with no fields of their own: signature and length bytes
 * and the platform's value of the action; length 6. */
#define ODS_CDACTIONGENERIC_88 337
#define ODS_CDACTIONGENERIC_8A 341
#define ODS_CDACTIONGENERIC_91 364

typedef struct {
    BYTE Signature;
    BYTE Length;
    DWORD Value;
} CDACTIONGENERIC;

PC_EXTERN_C_END

#endif
