/*
 * pcformula.h: the formula language: compiling text into code blocks, turning code back into text,
 * merging code, keeping item names in it, and evaluating it alone or against a note.
 *
 * Code blocks and results are memory handles (pcmem.h) that the caller owns and frees. A result block
 * is a value in stored form: the 16-bit type word, then the value.
 */
#ifndef PLATFORM_PCFORMULA_H
#define PLATFORM_PCFORMULA_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* A compute context: the state for evaluating one piece of code again and again. 0 means none. */
typedef DWORD HCOMPUTE;

/* The type word of a result whose value is an error: the value is the error's text. */
#define TYPE_ERROR 0x0100

/* Function status of PcFormulaCompile for any compile error; the specific error comes back through
 * retcompilestatus. */
#define ERR_FORMULA_COMPILATION 1281
/* Status of PcFormulaCodeToText when the code carries no text. */
#define ERR_FORMULA_NO_TEXT 1315

/* The specific compile errors. */
#define ERR_FORMULA_UNKNOWN_FUNCTION 1282   /* unknown @function */
#define ERR_FORMULA_ARGUMENT_COUNT 1283     /* wrong number of arguments for an @function */
#define ERR_FORMULA_UNTERMINATED_TEXT 1284  /* text constant without its closing quote or brace */
#define ERR_FORMULA_OPERAND_EXPECTED 1285   /* a value was expected here */
#define ERR_FORMULA_UNEXPECTED 1286         /* misplaced text: an operator or ";" was expected */
#define ERR_FORMULA_PARENTHESIS 1287        /* missing ")" or "]" */
#define ERR_FORMULA_BAD_NUMBER 1288         /* invalid number constant */
#define ERR_FORMULA_BAD_CHARACTER 1289      /* character that has no meaning in a formula */
#define ERR_FORMULA_BAD_TIME 1290           /* invalid time constant or keyword in brackets */
#define ERR_FORMULA_TOO_DEEP 1291           /* expressions nested too deeply */
#define ERR_FORMULA_TOO_LONG 1292           /* the compiled formula would exceed 65535 bytes */
#define ERR_FORMULA_KEYWORD 1293            /* keyword used in the wrong place */
#define ERR_FORMULA_ASSIGNMENT 1294         /* ":=" needs a name on its left */
#define ERR_FORMULA_FIELD_NAME 1295         /* this @function needs a field name as its argument */
#define ERR_FORMULA_EMPTY 1296              /* the formula has no text */
/* Errors of the other calls. */
#define ERR_FORMULA_BAD_CODE 1300           /* the compiled formula is damaged */
#define ERR_FORMULA_BAD_HANDLE 1301         /* invalid compute handle */
#define ERR_FORMULA_ARGUMENT 1302           /* a required argument is missing or invalid */
#define ERR_FORMULA_NO_NOTE 1303            /* the note handle cannot be read by the formula */
#define ERR_FORMULA_SIDE_EFFECT 1304        /* a view, selection or search formula would change settings */

/* Compiles `textlength` bytes of formula text. `name` (may be null) names the formula, the item a
 * view column computes, and joins the code's item names. On success *rethandle is a new block holding
 * the code (its size through *retlength) and *retcompilestatus is 0. On a compile error the function
 * gives ERR_FORMULA_COMPILATION, no handle, the specific error in *retcompilestatus and its position:
 * line and column (1-based, the column counted in bytes), byte offset and byte length. Every
 * out pointer but rethandle may be null. */
PC_NODISCARD PCAPI STATUS PcFormulaCompile(const char* name, WORD namelength, const char* text, WORD textlength,
                              MEMHANDLE* rethandle, WORD* retlength, STATUS* retcompilestatus, WORD* retline,
                              WORD* retcolumn, WORD* retoffset, WORD* retsize);
/* The source text of code (at least a header's worth of bytes at `code`; the header gives the rest) in
 * a new block; ERR_FORMULA_NO_TEXT when the code keeps none. Damaged code is ERR_FORMULA_BAD_CODE.
 * `selection` says the code is a selection formula; the text comes back as it was compiled either way. */
PC_NODISCARD PCAPI STATUS PcFormulaCodeToText(const void* code, BOOL selection, MEMHANDLE* rettext, WORD* retlength);
/* As PcFormulaCodeToText for code of `length` bytes from outside (a design note, a caller's copy):
 * nothing past them is read, and code whose header claims more is ERR_FORMULA_BAD_CODE. */
PC_NODISCARD PCAPI STATUS PcFormulaCodeToTextLength(const void* code, DWORD length, BOOL selection, MEMHANDLE* rettext,
                                       WORD* retlength);
/* Appends the code of `source` to the code of `target` (reallocating target, which must not be
 * locked): evaluating the result runs target's statements, then source's. */
PC_NODISCARD PCAPI STATUS PcFormulaMerge(MEMHANDLE source, MEMHANDLE target);
/* The size of the code in a block. */
PC_NODISCARD PCAPI STATUS PcFormulaGetSize(MEMHANDLE code, WORD* retlength);
/* Adds an item name to the code's item names (kept once, names compare without case); the block is
 * reallocated and must not be locked. */
PC_NODISCARD PCAPI STATUS PcFormulaAddItemName(MEMHANDLE code, const char* name, WORD namelength);

/* Starts a compute context over code at `code`, whose header gives its length (code the engine made
 * itself, in a block it handed out). The code is checked and read once; the caller keeps it locked
 * and unchanged for the context's life. `flags` must be 0. */
PC_NODISCARD PCAPI STATUS PcComputeStart(WORD flags, const void* code, HCOMPUTE* retcompute);
/* As PcComputeStart for code of `length` bytes: nothing past them is read, and code whose header
 * claims more (code cut short) is ERR_FORMULA_BAD_CODE. Code that did not come from this process's
 * own compiler is started this way. */
PC_NODISCARD PCAPI STATUS PcComputeStartLength(WORD flags, const void* code, DWORD length, HCOMPUTE* retcompute);
/* Evaluates against a note (NULLHANDLE: no note, every field is unavailable). The result block
 * (caller frees it) is the value in stored form; *retmatch is TRUE when the note is selected,
 * *retdelete when the formula asks for it to be deleted, *retmodified when it changed the note in
 * place (a field given the value it holds already, of the same type, is no change). Every out
 * pointer may be null. */
PC_NODISCARD PCAPI STATUS PcComputeEvaluate(HCOMPUTE compute, NOTEHANDLE note, MEMHANDLE* retresult, WORD* retlength,
                               BOOL* retmatch, BOOL* retdelete, BOOL* retmodified);
/* A release call, left unmarked: its only failure is a handle already stopped. */
PCAPI STATUS PcComputeStop(HCOMPUTE compute);

PC_EXTERN_C_END

#endif
