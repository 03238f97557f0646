/*
 * pcintl.h: international settings and number text conversion.
 */
#ifndef PLATFORM_PCINTL_H
#define PLATFORM_PCINTL_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* INTLFORMAT flags (offset 0). */
#define INTL_CURRENCY_SUFFIX 0x0001
#define INTL_CURRENCY_SPACE 0x0002
#define INTL_NUMBER_LEADING_ZERO 0x0004
#define INTL_CLOCK_24_HOUR 0x0008
#define INTL_DAYLIGHT_SAVINGS 0x0010
#define INTL_DATE_MDY 0x0020
#define INTL_DATE_DMY 0x0040
#define INTL_DATE_YMD 0x0080

#define INTL_STRING_SIZE 5
#define INTL_LONG_STRING_SIZE 32

/*
 * The international settings record: 139 bytes, packed, the same in memory and in storage.
 * Texts are zero-terminated platform text within their fields.
 */
#pragma pack(push, 1)
typedef struct {
    WORD flags;                               /* offset 0 */
    BYTE currencyDigits;                      /* 2 */
    BYTE reserved;                            /* 3 */
    LONG timeZone;                            /* 4: hours from GMT, positive west */
    char amString[INTL_STRING_SIZE];          /* 8 */
    char pmString[INTL_STRING_SIZE];          /* 13 */
    char currencyString[INTL_STRING_SIZE];    /* 18 */
    char thousandString[INTL_STRING_SIZE];    /* 23 */
    char decimalString[INTL_STRING_SIZE];     /* 28 */
    char dateString[INTL_STRING_SIZE];        /* 33 */
    char timeString[INTL_STRING_SIZE];        /* 38 */
    char yesterdayString[INTL_LONG_STRING_SIZE]; /* 43 */
    char todayString[INTL_LONG_STRING_SIZE];     /* 75 */
    char tomorrowString[INTL_LONG_STRING_SIZE];  /* 107 */
} INTLFORMAT;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(INTLFORMAT) == 139, "INTLFORMAT is 139 bytes");
#endif

/* Fills the record with the current settings. */
PCAPI void PcIntlGet(INTLFORMAT* retintl);

/* The 4-byte number-format record. */
#define NFMT_GENERAL 0
#define NFMT_FIXED 1
#define NFMT_SCIENTIFIC 2
#define NFMT_CURRENCY 3

#define NATTR_PUNCTUATED 0x0001
#define NATTR_PARENS 0x0002
#define NATTR_PERCENT 0x0004

typedef struct {
    BYTE digits;
    BYTE format;
    BYTE attributes;
    BYTE unused;
} NFMT;

/* Parses platform text at *pptext (at most `length` bytes), advancing *pptext past the number. */
PCAPI STATUS PcTextToNumber(const INTLFORMAT* intl, const NFMT* format, const char** pptext, WORD length,
                            NUMBER* retnumber);
/* Formats as platform text within size (zero-terminated); *retlength the length. */
PCAPI STATUS PcNumberToText(const INTLFORMAT* intl, const NFMT* format, const NUMBER* number, char* buf,
                            WORD size, WORD* retlength);

PC_EXTERN_C_END

#endif
