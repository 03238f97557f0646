/*
 * qdsearch.h: formula search options, and the callback through which the platform hands every note
 * a formula search found to the library, which narrows the hits by type, date window and count.
 */
#ifndef QDSEARCH_H
#define QDSEARCH_H

#include "qdcommon.h"
#include "qddtime.h"
#include "qdstring.h"
#include "pcsearch.h"

/* The note types a search picks out one of: the default form and the default view. */
#define QDNOTETYPE_DEFAULT_FORM 0x18004u
#define QDNOTETYPE_DEFAULT_VIEW 0xE8008u

/* What a formula search accepts. A date left unset (all bytes 0xFF) excludes nothing. */
class QDAPI QDSearchOptions : public QDPellumClass {
public:
    QDSearchOptions();
    QDSearchOptions(const QDSearchOptions& other);
    QDSearchOptions& operator=(const QDSearchOptions& other);
    ~QDSearchOptions() override;

    QDRESULT Close() override { return 0; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHOPTIONS; }

    /* The 32-bit note type: class in the low word, design type in bits 16 to 23 (default 1). */
    QDRESULT SetNoteType(DWORD notetype);
    DWORD GetNoteType() const { return NoteType; }
    /* 0: no limit. */
    QDRESULT SetMaxNotes(DWORD maximum);
    DWORD GetMaxNotes() const { return MaxNotes; }
    /* Inclusive bounds on the notes' time stamps. A date-time never set throws 0xC000001E; text
     * that does not parse gives the parse status and leaves the date as it was. */
    QDRESULT SetBeginDate(const QDDatetime& date);
    QDRESULT SetBeginDate(const QDString& text);
    QDRESULT SetEndDate(const QDDatetime& date);
    QDRESULT SetEndDate(const QDString& text);
    /* The stamp the platform reported at the end of the last search made with these options. */
    QDRESULT SetCompletedDate(TIMEDATE* stamp);
    QDDatetime GetBeginDate() const { return QDDatetime(BeginDate); }
    QDDatetime GetCompletedDate() const { return QDDatetime(CompletedDate); }
    QDDatetime GetEndDate() const { return QDDatetime(EndDate); }

    const TIMEDATE* BeginStamp() const { return &BeginDate; }
    const TIMEDATE* EndStamp() const { return &EndDate; }

private:
    static QDRESULT ParseInto(const QDString& text, TIMEDATE* target);

    TIMEDATE BeginDate;
    TIMEDATE CompletedDate;
    TIMEDATE EndDate;
    DWORD MaxNotes;
    DWORD NoteType;
};

/* What a formula search hands the platform, and the platform back to ProcessNote with every hit. */
struct QDSearchContext {
    IDTABLEHANDLE Table;
    const TIMEDATE* Begin;
    const TIMEDATE* End;
    DWORD Maximum;
    DWORD Count;
    DWORD NoteType;
    /* A failure the callback caught: it ended the walk, and the search reports it. */
    QDRESULT Failure;
};

/* The platform's callback of a formula search: 0 goes on, anything else ends the search. */
extern "C" QDAPI STATUS ProcessNote(void* context, const SEARCH_MATCH* match, const void* summary);

#endif
