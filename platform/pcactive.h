/*
 * pcactive.h: the stored records of an active object in rich text (an applet or another program
 * object), of the script object that carries a hotspot's compiled script, and of the simple-action
 * stream that buttons and action hotspots hold in their begin record's data. It declares no call;
 * its rule: each record crosses between stored and host form only through its ODS_ entry.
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

/* The records of the simple actions with texts of their own: signature word, length word, a
 * flags word and two 16-bit lengths; length 12. Modify field (317: flags, field name length,
 * value length), database (336: flags, server length, path length), fields in form (338:
 * reserved, value count, form name length), folder (361: flags, name length, reserved) and run
 * agent (363: reserved, name length, reserved). */
#define ODS_CDACTIONMODIFYFIELD 317
#define ODS_CDACTIONDBCOPY 336
#define ODS_CDACTIONFIELDSINFORM 338
#define ODS_CDACTIONFOLDER 361
#define ODS_CDACTIONRUNAGENT 363

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    WORD Length1;
    WORD Length2;
} CDACTIONTEXTS;

/* Send reply (327: flags, text length) and run formula (332: flags, code length); length 10. */
#define ODS_CDACTIONREPLY 327
#define ODS_CDACTIONFORMULA 332

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    WORD DataLength;
} CDACTIONDATA;

/* Send mail: flags and the lengths of To, CC, BCC, Subject and body; length 18. */
#define ODS_CDACTIONSENDMAIL 335

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    WORD FieldLength[5];
} CDACTIONSENDMAIL;

/* Send newsletter: flags, gather count, view name length, a reserved word and the five field
 * lengths of send mail; length 26. */
#define ODS_CDACTIONNEWSLETTER 362

typedef struct {
    WORD Signature;
    WORD Length;
    DWORD Flags;
    DWORD GatherCount;
    WORD ViewNameLength;
    WORD Reserved;
    WORD FieldLength[5];
} CDACTIONNEWSLETTER;

/* One field value of a fields-in-form action: record length (no pad byte), operator code, name
 * length, value length (its data type word included) and two words kept as read; length 12. */
#define ODS_CDACTIONFIELDVALUE 339

typedef struct {
    WORD Length;
    WORD Operator;
    WORD NameLength;
    WORD ValueLength;
    WORD Reserved1;
    WORD Reserved2;
} CDACTIONFIELDVALUE;

/* The data type of an item value that holds a simple-action stream (the type word, then the
 * stream). */
#define TYPE_ACTION 0x0010

/* The signatures of the simple-action records: byte form for the kinds without fields of their
 * own, word form for the others. */
#define SIG_SIMPLE_MODIFY_FIELD 0xFF82
#define SIG_SIMPLE_SEND_REPLY 0xFF83
#define SIG_SIMPLE_RUN_FORMULA 0xFF84
#define SIG_SIMPLE_SCRIPT 0xFF85        /* script code: stored by agents, run by no simple action */
#define SIG_SIMPLE_SEND_MAIL 0xFF86
#define SIG_SIMPLE_COPY_TO_DATABASE 0xFF87
#define SIG_SIMPLE_DELETE 0x88
#define SIG_SIMPLE_FIELDS_IN_FORM 0xFF89
#define SIG_SIMPLE_MARK_READ 0x8A
#define SIG_SIMPLE_MARK_UNREAD 0x8B
#define SIG_SIMPLE_MOVE_TO_FOLDER 0xFF8C
#define SIG_SIMPLE_COPY_TO_FOLDER 0xFF8D
#define SIG_SIMPLE_REMOVE_FROM_FOLDER 0xFF8E
#define SIG_SIMPLE_SEND_NEWSLETTER 0xFF8F
#define SIG_SIMPLE_RUN_AGENT 0xFF90
#define SIG_SIMPLE_SEND_DOCUMENT 0x91   /* the document itself, to the names of its own "SendTo" */
#define SIG_SIMPLE_RUN_FORMULA_ONLY 0xFF92 /* read as run formula */
#define SIG_SIMPLE_JAVA 0xFF93          /* Java code: stored by agents, run by no simple action */

/* Flags of the simple-action records. */
#define SIMPLE_MODIFY_REPLACE 0x00000001   /* modify field: the value replaces the field's */
#define SIMPLE_MODIFY_APPEND 0x00000002    /* modify field: the value is added to the field's */
#define SIMPLE_FOLDER_CREATE 0x00000001    /* folder: made when it does not exist */
#define SIMPLE_FOLDER_PRIVATE 0x00000002   /* folder: a private folder */
#define SIMPLE_DBCOPY_DELETE 0x00000001    /* copy to database: and delete from this one (a move) */
#define SIMPLE_REPLY_ALL 0x00000001        /* send reply: to every name of the message */
#define SIMPLE_REPLY_INCLUDE 0x00000002    /* send reply: the document goes with the reply */
#define SIMPLE_REPLY_SAVE 0x00000004       /* send reply: a copy is saved in the database */
#define SIMPLE_REPLY_NOT_TO_AGENTS 0x00000008 /* send reply: no reply to mail an agent sent */
#define SIMPLE_REPLY_ONCE 0x00000010       /* send reply: one reply to a document, however often run */
#define SIMPLE_FORMULA_SELECT 0x00000001   /* run formula: a document it does not select ends the list */
#define SIMPLE_FORMULA_NEW_DOC 0x00000002  /* run formula: on a new copy of the document */
#define SIMPLE_MAIL_INCLUDE 0x00000001     /* send mail: the document goes with the message */
#define SIMPLE_MAIL_DOCLINK 0x00000002     /* send mail: a link to the document goes with it */
#define SIMPLE_MAIL_SAVE 0x00000004        /* send mail: a copy is saved in the database */
#define SIMPLE_MAIL_FORMULA(field) (0x00000008u << (field)) /* To 0, CC 1, BCC 2, Subject 3 */
#define SIMPLE_NEWSLETTER_SUMMARY 0x00000001 /* send newsletter: a line and a link per document */
#define SIMPLE_NEWSLETTER_GATHER 0x00000002  /* send newsletter: its gather count is in force */

/* The operator codes of a field value that an action performs (the others are search tests). */
#define SIMPLE_VALUE_NONE 0    /* as replace */
#define SIMPLE_VALUE_REPLACE 1
#define SIMPLE_VALUE_APPEND 2
#define SIMPLE_VALUE_REMOVE 3

PC_EXTERN_C_END

#endif
