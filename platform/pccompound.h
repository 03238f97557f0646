/*
 * pccompound.h: compound text: rich text built paragraph by paragraph and run by run, or from a
 * whole document, and written into a note as the stored rich-text records (pcrtext.h) of an item.
 * It edits no rich text already stored; its rule: each value is at most COMPOUND_BLOCK_SIZE bytes
 * and split between records only.
 */
#ifndef PLATFORM_PCCOMPOUND_H
#define PLATFORM_PCCOMPOUND_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

typedef DWORD HCOMPOUND;

/* The largest value of one item written (its type word included). */
#define COMPOUND_BLOCK_SIZE 40960u

/* PcCompoundAddText flags: each line delimiter in the text starts a new paragraph (without it a
 * delimiter is a line break inside the paragraph); a new paragraph follows the text. */
#define COMP_PARA_LINE 0x0002
#define COMP_PARA_AFTER 0x0008

#define ERR_COMPOUND_HANDLE 0x07F8  /* Invalid compound text handle */
#define ERR_COMPOUND_ARGUMENT 0x07F9 /* Null pointer or invalid argument passed to a compound text function */
#define ERR_COMPOUND_STYLE 0x07FA   /* No paragraph style of that id was defined */

/* A paragraph style: margins and indent in twips, spacing in the platform's units. */
typedef struct {
    WORD JustifyMode;
    WORD LineSpacing;
    WORD ParagraphSpacingBefore;
    WORD ParagraphSpacingAfter;
    WORD LeftMargin;
    WORD RightMargin;
    WORD FirstLineLeftMargin;
    WORD Tabs;
    WORD Tab[20];
    WORD Flags;
} COMPOUNDSTYLE;

/* Starts rich text for the item of the name in an open note. */
PC_NODISCARD PCAPI STATUS PcCompoundCreate(NOTEHANDLE note, const char* itemname, HCOMPOUND* rethandle);
/* The default style. */
PCAPI void PcCompoundStyleInit(COMPOUNDSTYLE* style);
/* Defines a named style; styles get ids from 1 on. */
PC_NODISCARD PCAPI STATUS PcCompoundDefineStyle(HCOMPOUND handle, const char* name, const COMPOUNDSTYLE* style, DWORD* retstyleid);
/* Starts a paragraph of the style (0: the default), with a first run of the font id (may be empty). */
PC_NODISCARD PCAPI STATUS PcCompoundAddParagraph(HCOMPOUND handle, DWORD styleid, DWORD fontid, const char* text, DWORD length,
                                    DWORD reserved);
/* Adds text to the current paragraph; the line delimiter (null: "\r\n"; a lone "\n" counts too)
 * ends a line as the flags say. */
PC_NODISCARD PCAPI STATUS PcCompoundAddText(HCOMPOUND handle, DWORD styleid, DWORD fontid, const char* text, DWORD length,
                               const char* linedelim, DWORD flags, DWORD reserved);
/* Renders a document in new paragraphs: the records of its "Body" rich text, or the lines of a text
 * "Body". */
PC_NODISCARD PCAPI STATUS PcCompoundAddNote(HCOMPOUND handle, NOTEHANDLE source, DWORD reserved, DWORD flags);
/* Writes the item (replacing items of the name) and ends the handle, written or not. */
PC_NODISCARD PCAPI STATUS PcCompoundClose(HCOMPOUND handle, DWORD reserved1, DWORD reserved2, DWORD reserved3, DWORD reserved4);
/* Ends the handle without writing. A release call, left unmarked: its only failure is a handle
 * already ended. */
PCAPI STATUS PcCompoundDiscard(HCOMPOUND handle);

PC_EXTERN_C_END

#endif
