/*
 * pctypes.h: the basic types of the platform interface (iPELLUM).
 *
 * Every Pc… call speaks in these types. Stored forms are packed and little-endian; the host
 * structures here are the in-memory forms that PcOdsRead and PcOdsWrite convert to and from.
 */
#ifndef PLATFORM_PCTYPES_H
#define PLATFORM_PCTYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PCAPI __attribute__((visibility("default")))
#else
#define PCAPI
#endif

/* A status that is dropped is a failure no one hears: the compiler says so where checking is on.
 * The release calls (close, free, destroy) are left unmarked, since a caller that lets go has
 * nothing left to do on failure. */
#if defined(QD_CHECK_STATUSES) && defined(__cplusplus)
#define PC_NODISCARD [[nodiscard]]
#elif defined(QD_CHECK_STATUSES) && defined(__GNUC__)
#define PC_NODISCARD __attribute__((warn_unused_result))
#else
#define PC_NODISCARD
#endif

#ifdef __cplusplus
#define PC_EXTERN_C_BEGIN extern "C" {
#define PC_EXTERN_C_END }
#else
#define PC_EXTERN_C_BEGIN
#define PC_EXTERN_C_END
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef double NUMBER;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* A platform status: 0 is success; the error number is the low 14 bits. */
typedef WORD STATUS;
#define NOERROR 0
#define ERR_MASK 0x3FFF
#define ERR(status) ((STATUS)((status) & ERR_MASK))

/* Handles are 16-bit; 0 means none. */
typedef WORD MEMHANDLE;
typedef WORD DBHANDLE;
typedef WORD NOTEHANDLE;
typedef WORD HCOLLECTION;
typedef WORD IDTABLEHANDLE;
#define NULLHANDLE 0

/* A location of data: a memory pool and an offset into it. */
typedef struct {
    MEMHANDLE pool;
    WORD offset;
} BLOCKID;

/* The 8-byte time value. Opaque to the library: it is made, taken apart, compared and adjusted only
 * through the Pc time calls. Stored as the time part then the date part, each little-endian. */
typedef struct {
    DWORD time; /* hundredths of a second since midnight GMT, or 0xFFFFFFFF for "any time" */
    DWORD date; /* Julian day in the low 24 bits, zone and daylight-saving bits above; all ones for "any day" */
} TIMEDATE;

typedef struct {
    TIMEDATE lower;
    TIMEDATE upper;
} TIMEDATE_PAIR;

typedef DWORD NOTEID;

/* Universal id: file part and note part, 8 bytes each. */
typedef struct {
    TIMEDATE file;
    TIMEDATE note;
} UNID;

typedef struct {
    TIMEDATE file;
    TIMEDATE note;
    DWORD sequence;
    TIMEDATE sequenceTime;
} ORIGINATORID;

/* Item value type words (the first 16-bit word of every stored item value). */
#define TYPE_TEXT 0x0500
#define TYPE_TEXT_LIST 0x0501
#define TYPE_NUMBER 0x0300
#define TYPE_NUMBER_RANGE 0x0301
#define TYPE_TIME 0x0400
#define TYPE_TIME_RANGE 0x0401

#endif
