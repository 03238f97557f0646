/*
 * qdaction.h: the action bar of a form or view design, the composite item "$ACTIONS": the bar's
 * look and its actions, read from a design note (or the default bar of six built-in commands when
 * the note has none) and written back into one.
 */
#ifndef QDACTION_H
#define QDACTION_H

#include <string>

#include "qditem.h"
#include "qdnote.h"
#include "pcaction.h"

/* The name of the item that holds a design's action bar. */
extern "C" QDAPI const char* const QDActionNameString;

/* One row of the default actions: the built-in command, its command code, the title used when the
 * platform has no text of its own for it. A row with command 0 ends the table. */
struct QDActionsSystemCommand {
    BYTE Command;
    WORD Code;
    const char* Title;
};
extern "C" QDAPI const QDActionsSystemCommand QDActionsSystemCommandTable[];

/* The bar's value: the type word, the bar record, then the action records, each of even length. */
class QDAPI QDActionsBody : public QDItemBody {
public:
    /* A new bar of the default actions, in no note. */
    QDActionsBody();
    /* A bar over a copy of a stored value (type word first); its records are checked when first
     * used. */
    QDActionsBody(const void* value, WORD size);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIONSBODY; }
    /* The number of actions; a damaged value throws its status. */
    DWORD GetCount() const override;
    /* The stored size of the bar record and the actions (the value less its type word). */
    DWORD GetSize();
    const CDACTIONBAR& GetBar();
    /* Reads the bar record and walks the action records; 0 or the status of the first damage. */
    QDRESULT Parse() const;

private:
    explicit QDActionsBody(const std::string& value);

    mutable BOOL Parsed;
    mutable CDACTIONBAR Bar;
    mutable DWORD Count;
};

class QDAPI QDActions : public QDItem {
public:
    QDActions() = default;
    QDActions(const QDActions& other) : QDItem(other) {}
    /* Shares the body of an action-bar item handle (else throws 0xC0000042). */
    QDActions(const QDItem& item);
    QDActions& operator=(const QDActions& other);
    QDActions& operator=(const QDItem& item);
    ~QDActions();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIONS; }
    /* These throw 0xC000001E without a body. */
    QDActionsBody* GetActionsBody() const;
    DWORD GetCount() const;
    DWORD GetSize() const;

    /* The bar of the note's "$ACTIONS", or the default bar when the note has none. */
    QDRESULT Load(QDNoteBody* note);
    /* Writes the bar into the note as "$ACTIONS" at once, dropping the note's compiled script
     * objects first. */
    QDRESULT Save(QDNoteBody* note) const;
};

#endif
