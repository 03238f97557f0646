/*
 * pcassist.h: the stored records of agent notes: the agent information record, the action records
 * of scripts and Java code, the query records of search criteria, and the run-information object
 * that the agent manager writes after a run. It declares no call; its rule: each record crosses
 * between stored and host form only through its ODS_ entry.
 */
#ifndef PLATFORM_PCASSIST_H
#define PLATFORM_PCASSIST_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Data types of the agent items. */
#define TYPE_QUERY 0x000F       /* "$AssistQuery" */
#define TYPE_ACTION 0x0010      /* "$AssistAction" */
#define TYPE_ASSISTANT_INFO 0x0011
#define TYPE_OBJECT_CODE 0x0014 /* "$AssistAction_Ex": compiled script */

/* Object type of the run-information object named by "$AssistRunInfo". */
#define OBJECT_ASSIST_RUNDATA 8

/* "$AssistInfo": the schedule of an agent; 102 bytes stored. */
#define ODS_ASSISTINFO 318
#define ASSISTINFO_VERSION 1
#define ASSISTINFO_HIDDEN 0x0001
#define ASSISTINFO_NOWEEKENDS 0x0002
#define ASSISTINFO_STOREHIGHLIGHTS 0x0004
#define ASSISTINFO_SPECIALNOTE 0x0008
#define ASSISTINFO_CHOOSESERVER 0x0010

typedef struct {
    WORD Version;
    WORD TriggerType;
    WORD SearchType; /* the documents option */
    WORD IntervalType;
    WORD Interval;
    DWORD Time1;
    DWORD Time2;
    TIMEDATE StartDate;
    TIMEDATE EndDate;
    DWORD Flags;
    BYTE Reserved[64];
} ASSISTINFO;

/* Script action: the source (or, in "$AssistAction_Ex", the object code) follows; 12 bytes. */
#define ODS_CDACTIONSCRIPT 333
#define SIG_ACTION_SCRIPT 0xFF85

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    DWORD DataLength;
} CDACTIONSCRIPT;

/* Java action: base class name, code path and the file list follow; 18 bytes. */
#define ODS_CDACTIONJAVAAGENT 562
#define SIG_ACTION_JAVAAGENT 0xFF93

typedef struct {
    WORD Signature;
    WORD Length;
    WORD ClassNameLength;
    WORD CodePathLength;
    WORD FileListLength;
    BYTE Reserved[8];
} CDACTIONJAVAAGENT;

/* Query records of "$AssistQuery". */
#define ODS_CDQUERYHEADER 314
#define SIG_QUERY_HEADER 0x81

typedef struct {
    BYTE Signature;
    BYTE Length;
    DWORD Reserved;
} CDQUERYHEADER;

#define ODS_CDQUERYTEXTTERMS 315
#define SIG_QUERY_TEXTTERMS 0xFF82
#define TEXTTERM_FLAG_ALL 0x0004
#define TEXTTERM_FLAG_ANY 0x0008
#define TEXTTERM_FLAG_PLAIN 0x0020
#define MAX_TEXTTERMS 10

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    DWORD Lengths[MAX_TEXTTERMS];
} CDQUERYTEXTTERMS;

#define ODS_CDQUERYBYFIELD 334
#define SIG_QUERY_BYFIELD 0xFF83
#define QUERYBYFIELD_FIELD 0
#define QUERYBYFIELD_DATE 1
#define QUERYBYFIELD_AUTHOR 2

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Kind;
    WORD DataType;
    WORD Operator;
    TIMEDATE Date1;
    TIMEDATE Date2;
    NUMBER Number1;
    NUMBER Number2;
    WORD FieldNameLength;
    WORD ValueLength;
} CDQUERYBYFIELD;

#define ODS_CDQUERYBYFORM 373
#define SIG_QUERY_BYFORM 0xFF87

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Reserved;
    WORD FieldCount;
    WORD FormNameLength;
} CDQUERYBYFORM;

#define ODS_CDQUERYBYFOLDER 413
#define SIG_QUERY_BYFOLDER 0xFF88
#define QUERYBYFOLDER_PRIVATE 0x0001

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    WORD FolderNameLength;
} CDQUERYBYFOLDER;

#define ODS_CDQUERYFORMUSED 423
#define SIG_QUERY_FORMUSED 0xFF89

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Reserved;
} CDQUERYFORMUSED;

/* The run-information object: a header, one entry per section, the sections back to back
 * (section 0 the run-data record, section 2 the log text). */
#define ODS_ASSISTRUNDATA 326
#define ODS_ASSISTRUNOBJECTHEADER 374
#define ODS_ASSISTRUNOBJECTENTRY 375
#define ASSISTRUN_MAX_ENTRIES 5

typedef struct {
    TIMEDATE RunTime;
    DWORD DocumentCount;
    TIMEDATE SecondTime;
    BYTE Stamp[8];
    DWORD Status;
} ODS_ASSISTRUNINFO;

typedef struct {
    DWORD Reserved;
    WORD Entries;
    WORD Reserved2;
} ASSISTRUNOBJECTHEADER;

typedef struct {
    DWORD Length;
    DWORD Reserved;
} ASSISTRUNOBJECTENTRY;

PC_EXTERN_C_END

#endif
