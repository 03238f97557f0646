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

PC_EXTERN_C_END

#endif
