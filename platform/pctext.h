/*
 * pctext.h: text in the platform character set (UTF-8) and the host's native set: conversion,
 * case, stepping, classes, searches and collation. It holds no text; its rule: a call given a
 * length or a buffer size never reads or writes past it.
 */
#ifndef PLATFORM_PCTEXT_H
#define PLATFORM_PCTEXT_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* PcTextTranslate modes. */
#define TRANSLATE_NATIVE_TO_PLATFORM 0
#define TRANSLATE_PLATFORM_TO_NATIVE 1
#define TRANSLATE_UPPER 3
#define TRANSLATE_LOWER 4
#define TRANSLATE_REMOVE_ACCENTS 5

/* Converts `srclength` bytes (zero bytes inside are data) into dst, never writing more than dstsize
 * bytes and writing no terminator; returns the output length. Modes 0 and 1 expand at most 3 times.
 * When the whole output does not fit, exactly dstsize bytes of it are written (the last character
 * may be cut), so a result equal to dstsize means that the output may have been cut. Native text
 * is in the process locale's character set (an ASCII locale counts as UTF-8), or in the set that
 * the setting "NativeCharset" names; characters the native set lacks become "?". An unknown mode
 * gives 0. */
PCAPI WORD PcTextTranslate(WORD mode, const char* src, WORD srclength, char* dst, WORD dstsize);
/* TRUE when `length` bytes of platform text are known to read the same in the native set, so that
 * PcTextTranslate mode 1 would give them back unchanged (UTF-8 as the native set, or ASCII text in
 * a set that keeps ASCII as it is), found without translating or copying them; FALSE when that is
 * not known (PcTextTranslate tells), and for null or empty text. */
PCAPI BOOL PcTextReadsNatively(const char* text, WORD length);

/* The id of the platform character set in use: UTF-8, the only one; the text calls accept any id. */
#define CHARSET_UTF8 1
PCAPI WORD PcCharSetCurrent(void);

/* A character is one well-formed UTF-8 sequence; each ill-formed sequence (its longest valid
 * beginning, at least one byte) counts as one character of its own. */

/* Counts the characters in at most `bytelimit` bytes, stopping at a zero byte. */
PC_NODISCARD PCAPI STATUS PcTextCharCount(const char* text, WORD bytelimit, WORD* retcount, WORD charset);
/* Byte length of the next `chars` characters (fewer when a zero byte comes first). */
PC_NODISCARD PCAPI STATUS PcTextCharBytes(const char* text, WORD chars, WORD* retbytes, WORD charset);
/* Advances *pp by one character (at most `limit` bytes) and returns its byte length; 0 at a zero byte. */
PCAPI WORD PcCharNext(const char** pp, WORD limit, WORD charset);
/* Copies the next character (at most `size` bytes; a zero byte counts as a character of one byte)
 * into buf, writing no terminator, and advances *pp past it; ERR_TEXT_CHAR_TOO_LONG when the
 * character takes more than size bytes. */
PC_NODISCARD PCAPI STATUS PcCharDecode(const char** pp, WORD size, char* buf, WORD charset);

/* Character classes: each returns 0 when the character at p IS in the class, non-zero otherwise. */
PCAPI WORD PcCharIsAlpha(const char* p, WORD charset);
PCAPI WORD PcCharIsAlnum(const char* p, WORD charset);
PCAPI WORD PcCharIsArith(const char* p, WORD charset);
PCAPI WORD PcCharIsCntrl(const char* p, WORD charset);
PCAPI WORD PcCharIsDigit(const char* p, WORD charset);
PCAPI WORD PcCharIsLower(const char* p, WORD charset);
PCAPI WORD PcCharIsPunct(const char* p, WORD charset);
PCAPI WORD PcCharIsSpace(const char* p, WORD charset);
PCAPI WORD PcCharIsUpper(const char* p, WORD charset);

/* Status of the find calls when there is no match. */
#define ERR_TEXT_NOT_FOUND 0x1005
#define ERR_TEXT_ARGUMENT 0x1006      /* a null pointer where text or a result is needed */
#define ERR_TEXT_CHAR_TOO_LONG 0x1007 /* the character does not fit into the buffer */

/* Moves *pp to the first character within `bytes` bytes (a zero byte ends the text earlier) that is
 * one of `set` (flags 1: set is a zero-terminated text; else set is one character). 0 when found,
 * ERR_TEXT_NOT_FOUND when not. */
PC_NODISCARD PCAPI STATUS PcTextFindAnyChar(const char** pp, WORD bytes, const char* set, WORD flags, WORD charset);
/* Moves *pp to the first occurrence of `text` (textlength bytes) that starts at a character and lies
 * within `bytes` bytes (a zero byte ends the text earlier); an empty text is found at once. */
PC_NODISCARD PCAPI STATUS PcTextFindString(const char** pp, WORD bytes, const char* text, WORD textlength, WORD charset);

/* Word boundaries (words as the Unicode word-break rules find them: letters, digits, ideographs):
 * each moves *pp strictly forward or back to the next start or end of a word and returns non-zero,
 * or returns 0 when there is no such boundary. The forward calls look at most `limit` bytes ahead
 * (a zero byte ends the text); the backward calls stop at `start`, and read the zero-terminated text
 * from `start` on, so that the words around *pp are seen whole. */
PCAPI BOOL PcWordNextStart(const char** pp, WORD limit, WORD charset);
PCAPI BOOL PcWordNextEnd(const char** pp, WORD limit, WORD charset);
PCAPI BOOL PcWordPrevStart(const char** pp, const char* start, WORD charset);
PCAPI BOOL PcWordPrevEnd(const char** pp, const char* start, WORD charset);

/* Collation by the Unicode root collation. Options: 0 neither case nor accent sensitive, bit 1 accent
 * sensitive, bit 2 case sensitive; with both (3) texts that differ in any byte never compare equal.
 * Other bits are ignored. A null text is empty. Returns -1, 0 or 1. */
#define COMPARE_ACCENT_SENSITIVE 1
#define COMPARE_CASE_SENSITIVE 2
#define COMPARE_EXACT (COMPARE_ACCENT_SENSITIVE | COMPARE_CASE_SENSITIVE)
PCAPI int PcTextCompare(const char* text1, WORD length1, const char* text2, WORD length2, WORD options);

/* Loads the platform's text `number` of `module` (0: the error texts) into buf as platform text,
 * zero-terminated within size; returns the length, 0 when there is none. */
PCAPI WORD PcStringLoad(WORD module, STATUS number, char* buf, WORD size);

PC_EXTERN_C_END

#endif
