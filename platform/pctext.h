/*
 * pctext.h: text in the platform character set (UTF-8) and the host's native set.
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
 * bytes and writing no terminator; returns the output length. Modes 0 and 1 expand at most 3 times. */
PCAPI WORD PcTextTranslate(WORD mode, const char* src, WORD srclength, char* dst, WORD dstsize);

/* The id of the platform character set in use. */
PCAPI WORD PcCharSetCurrent(void);

/* Counts the characters in at most `bytelimit` bytes, stopping at a zero byte. */
PCAPI STATUS PcTextCharCount(const char* text, WORD bytelimit, WORD* retcount, WORD charset);
/* Byte length of the next `chars` characters. */
PCAPI STATUS PcTextCharBytes(const char* text, WORD chars, WORD* retbytes, WORD charset);
/* Advances *pp by one character (at most `limit` bytes) and returns its byte length; 0 at a zero byte. */
PCAPI WORD PcCharNext(const char** pp, WORD limit, WORD charset);
/* Copies the next character (at most `size` bytes) into buf and advances *pp past it. */
PCAPI STATUS PcCharDecode(const char** pp, WORD size, char* buf, WORD charset);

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

/* Moves *pp to the first character within `bytes` bytes that is one of `set` (flags 1: set is a
 * zero-terminated text). 0 when found, ERR_TEXT_NOT_FOUND when not. */
PCAPI STATUS PcTextFindAnyChar(const char** pp, WORD bytes, const char* set, WORD flags, WORD charset);
/* Moves *pp to the first occurrence of `text` (textlength bytes) within `bytes` bytes. */
PCAPI STATUS PcTextFindString(const char** pp, WORD bytes, const char* text, WORD textlength, WORD charset);

/* Word boundaries: each returns non-zero when *pp moved, 0 when there is no such boundary. The
 * forward calls look at most `limit` bytes ahead; the backward calls stop at `start`. */
PCAPI BOOL PcWordNextStart(const char** pp, WORD limit, WORD charset);
PCAPI BOOL PcWordNextEnd(const char** pp, WORD limit, WORD charset);
PCAPI BOOL PcWordPrevStart(const char** pp, const char* start, WORD charset);
PCAPI BOOL PcWordPrevEnd(const char** pp, const char* start, WORD charset);

/* Collation. Options: 0 case and accent sensitive, 1 case insensitive, 2 accent insensitive,
 * 3 both insensitive. Returns negative, 0 or positive. */
#define COMPARE_CASE_INSENSITIVE 1
#define COMPARE_ACCENT_INSENSITIVE 2
PCAPI int PcTextCompare(const char* text1, WORD length1, const char* text2, WORD length2, WORD options);

/* Loads the platform's text `number` of `module` (0: the error texts) into buf as platform text,
 * zero-terminated within size; returns the length, 0 when there is none. */
PCAPI WORD PcStringLoad(WORD module, STATUS number, char* buf, WORD size);

PC_EXTERN_C_END

#endif
