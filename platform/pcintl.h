/*
 * pcintl.h: international settings and number text conversion. Date and time text is pctime.h's;
 * its rule: numbers are read and written with the separators of the settings record handed in,
 * never the C locale's.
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

/* Statuses of the number and date-time text conversions. */
#define ERR_NUMBER_TEXT 1029        /* the text is not a number */
#define ERR_TIME_TEXT 1040          /* the text is not a valid date or time */
#define ERR_TIME_STAMP 1041         /* the time value is not valid */
#define ERR_TEXT_FORMAT 1042        /* the format record or the international settings are not valid */
#define ERR_TEXT_BUFFER 1043        /* the text does not fit in the buffer */
#define ERR_NUMBER_VALUE 1044       /* the number cannot be shown (not finite) */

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

/*
 * Fills the record with the current settings: the settings "DateOrder" (MDY, DMY or YMD),
 * "DateSeparator", "TimeSeparator", "DecimalSeparator", "ThousandSeparator", "CurrencySymbol",
 * "CurrencyDigits", "CurrencySuffix", "CurrencySpace", "LeadingZero", "Clock24Hour", "AMString",
 * "PMString", "YesterdayString", "TodayString" and "TomorrowString" where set, else the defaults
 * (MDY, "/", ":", ".", ",", "$", 2 digits, symbol first without a space, leading zero, 12-hour clock,
 * "AM", "PM", "Yesterday", "Today", "Tomorrow"); the zone and daylight-saving flag are the process's.
 */
PCAPI void PcIntlGet(INTLFORMAT* retintl);

/*
 * The 4-byte number-format record. General shows up to 15 significant digits (scientific beyond
 * them); fixed and scientific show `digits` decimals (at most 15); currency shows the settings'
 * currency digits and symbol. Punctuated groups thousands; parentheses mark negative numbers;
 * percent multiplies by 100 and appends "%".
 */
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
PC_NODISCARD PCAPI STATUS PcTextToNumber(const INTLFORMAT* intl, const NFMT* format, const char** pptext, WORD length,
                            NUMBER* retnumber);
/* Formats as platform text within size (zero-terminated); *retlength the length. */
PC_NODISCARD PCAPI STATUS PcNumberToText(const INTLFORMAT* intl, const NFMT* format, const NUMBER* number, char* buf,
                            WORD size, WORD* retlength);

PC_EXTERN_C_END

#endif
