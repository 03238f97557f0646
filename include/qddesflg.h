/*
 * qddesflg.h: the flags of a design note. The text item "$Flags" holds one character per flag;
 * QDDesignFlags keeps them as four flag words plus the characters it does not know, and reads and
 * writes the item of a note body.
 */
#ifndef QDDESFLG_H
#define QDDESFLG_H

#include "qdcommon.h"
#include "qdstring.h"

class QDNoteBody;

/* Bit 0x8000 of the other word: the flags changed since they were last loaded or saved. */
#define QDDESIGNFLAG_MODIFIED 0x8000u

/* A plain value embedded by its owner; owners read the four words and test their bits directly. */
class QDAPI QDDesignFlags {
public:
    QDDesignFlags() = default;

    /* Clears the four words (the modified marker too); the extra characters stay. */
    void Init();
    /* Takes the other's words and characters and marks the flags modified. */
    void Copy(const QDDesignFlags& other);
    /* Sets (on non-zero) or clears the bits, then marks the flags modified. */
    void SetFormFlag(WORD bits, int on);
    void SetViewFolderFlag(WORD bits, int on);
    void SetAgentFlag(WORD bits, int on);
    void SetOtherFlag(WORD bits, int on);
    BOOL IsModified() const { return (OtherFlags & QDDESIGNFLAG_MODIFIED) != 0; }

    /* Reads "$Flags" (0xD00000FD, nothing changed, when the note has no text item of that name). */
    QD_NODISCARD QDRESULT Load(QDNoteBody* note);
    /* Writes the flags as the single entry of "$Flags", replacing every item of that name. */
    QD_NODISCARD QDRESULT Save(QDNoteBody* note);
    /* The "$Flags" text these flags write. */
    QDString Compose() const;

    WORD AgentFlags = 0;
    WORD FormFlags = 0;
    WORD ViewFolderFlags = 0;
    WORD OtherFlags = 0;
    QDString ExtraCharacters;
};

#endif
