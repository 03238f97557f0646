/*
 * qdaction.h: the action bar of a form or view design, the composite item "$ACTIONS": the bar's
 * look and its actions, read from a design note (or the default bar of six built-in commands when
 * the note has none) and written back into one.
 */
#ifndef QDACTION_H
#define QDACTION_H

#include <string>
#include <vector>

#include "qditem.h"
#include "qdnote.h"
#include "pcaction.h"
#include "qdformula.h"
#include "qdsimact.h"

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

/* The built-in commands an action of the bar can run. */
enum QDACTIONCOMMAND : BYTE {
    QDACTIONCOMMAND_NONE = 0,
    QDACTIONCOMMAND_CATEGORIZE = 1,
    QDACTIONCOMMAND_EDIT_DOCUMENT = 2,
    QDACTIONCOMMAND_SEND_DOCUMENT = 3,
    QDACTIONCOMMAND_FORWARD = 4,
    QDACTIONCOMMAND_MOVE_TO_FOLDER = 5,
    QDACTIONCOMMAND_REMOVE_FROM_FOLDER = 6
};

/* One action of a bar: its record (title, what it runs, where it shows, a hide-if formula). A
 * script's compiled code lives in the note's item named from "$SCRIPTOBJ_%d" with the action's
 * position in the bar. */
class QDAPI QDActionBody : public QDBody {
public:
    QDActionBody();
    QDActionBody(const QDString& title, const QDFormula& formula);
    QDActionBody(const QDString& title, const QDOrvaneScript& script);
    QDActionBody(const QDString& title, const QDSimpleActions& actions);
    /* A command outside 1 to 6 throws 0xC0000019. */
    QDActionBody(const QDString& title, QDACTIONCOMMAND command, WORD code);
    QDActionBody(const QDActionBody& other);
    /* Reads the record at `offset` of a bar's value of `size` bytes, its script code from `note`
     * (none: a script action cannot be read); a record whose parts lie throws 0xC000009C.
     * *next receives the offset of the record behind it. */
    QDActionBody(DWORD index, const BYTE* value, DWORD size, DWORD offset, DWORD* next, QDNoteBody* note);
    /* The same over the value of an item (a null item throws 0xC0000019); a script's code comes
     * from the note that holds the item. */
    QDActionBody(DWORD index, QDItemBody* item, DWORD offset, DWORD* next);
    QDActionBody& operator=(const QDActionBody& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIONBODY; }
    QD_NODISCARD QDRESULT CopyBody(const QDActionBody& other);
    /* The stored size of the record, even. */
    DWORD GetSize() const;
    QDACTIONTYPE GetActionType() const;
    int GetFlag(DWORD mask) const { return (Record.Flags & mask) ? 1 : 0; }
    QD_NODISCARD QDRESULT SetFlag(DWORD mask, int on);
    WORD GetIconIndex() const { return Record.IconIndex; }
    QD_NODISCARD QDRESULT SetIconIndex(DWORD index);
    const QDString& GetTitle() const { return Title; }
    /* 0xC00000F1 for a title that makes the record longer than a bar can hold. */
    QD_NODISCARD QDRESULT SetTitle(const QDString& title);
    /* Throws 0xC0000007 for an action that runs no built-in command. */
    QDACTIONCOMMAND GetCommand() const;
    QD_NODISCARD QDRESULT SetCommand(QDACTIONCOMMAND command);
    /* A formula, script or list without a body is refused with 0xC000001E; nothing changes. */
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetOrvaneScript(const QDOrvaneScript& script);
    QD_NODISCARD QDRESULT SetSimpleActions(const QDSimpleActions& actions);
    QD_NODISCARD QDRESULT SetHideIfFormula(const QDFormula& formula);
    /* 0xC0000007 for an action that runs something else (or a null out). */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* out) const;
    QD_NODISCARD QDRESULT GetOrvaneScript(QDOrvaneScript* out) const;
    /* Reads the stored list into a new one and hands it out only when the whole list was read. */
    QD_NODISCARD QDRESULT GetSimpleActions(QDSimpleActions* out) const;
    QD_NODISCARD QDRESULT GetHideIfFormula(QDFormula* out) const;
    /* Appends the record to `value`; a script's object code goes into `note` under its position. */
    QD_NODISCARD QDRESULT Save(DWORD index, std::string* value, QDNoteBody* note) const;
    /* Writes the record over the item's value at `offset` (which must hold it), the script code
     * into the note that holds the item; *next receives the offset behind the record. */
    QD_NODISCARD QDRESULT Save(DWORD index, QDItemBody* item, DWORD offset, DWORD* next) const;
    const CDACTION& GetRecord() const { return Record; }

private:
    enum Payload : BYTE { NONE = 0, RAW = 1, FORMULA = 2, SCRIPT = 3, LIST = 4 };
    void FreeActionBuffer();
    void Read(DWORD index, const BYTE* value, DWORD size, DWORD offset, DWORD* next, QDNoteBody* note);
    DWORD DataLength() const;
    QD_NODISCARD QDRESULT DataBytes(std::string* out) const;
    void Resize() { Record.Length = GetSize(); }

    CDACTION Record;
    QDString Title;
    QDFormula HideIf;
    /* The hide-if bytes of a stored record kept as read: code this library cannot take up, or
     * bytes of a record that says it has no hide-if formula. */
    std::string HideIfBytes;
    Payload Kind;
    std::string Raw;
    QDFormula Formula;
    QDOrvaneScript Script;
    QDSimpleActions Actions;
};

/* Copies share an action until one of them changes it. */
class QDAPI QDAction : public QDHandle<QDActionBody> {
public:
    QDAction() = default;
    QDAction(QDActionBody* body) : QDHandle<QDActionBody>(body) {}
    QDAction(const QDAction& other) : QDHandle<QDActionBody>(other) {}
    QDAction(const QDString& title, const QDFormula& formula);
    QDAction(const QDString& title, const QDOrvaneScript& script);
    QDAction(const QDString& title, const QDSimpleActions& actions);
    QDAction(const QDString& title, const QDSimpleAction& action);
    ~QDAction() = default;
    QDAction& operator=(const QDAction& other)
    {
        QDHandle<QDActionBody>::operator=(other);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTION; }
    /* These throw 0xC000001E without a body. */
    QDActionBody* GetActionBody() const { return BodyOrThrow(); }
    QDString GetTitle() const;
    WORD GetIconIndex() const;
    QDACTIONTYPE GetActionType() const;
    QDACTIONCOMMAND GetCommand() const;
    DWORD GetSize() const;

#define QDACTION_FLAG(Name) \
    int Get##Name() const;  \
    QD_NODISCARD QDRESULT Set##Name(int on);
    QDACTION_FLAG(ShowInMenu)
    QDACTION_FLAG(ShowInButtonBar)
    QDACTION_FLAG(ShowWhenPreviewing)
    QDACTION_FLAG(ShowWhenReading)
    QDACTION_FLAG(ShowWhenEditing)
    QDACTION_FLAG(PublishWithOLE)
    QDACTION_FLAG(CloseOLEObject)
    QDACTION_FLAG(ShowWhenEditingPreview)
    QDACTION_FLAG(OLEWindowToFront)
    QDACTION_FLAG(HideFromPellum)
    QDACTION_FLAG(HideFromWeb)
#undef QDACTION_FLAG

    QD_NODISCARD QDRESULT SetIconIndex(DWORD index);
    /* The setters give an empty handle a new action first and copy a shared one. */
    QD_NODISCARD QDRESULT SetTitle(const QDString& title);
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetOrvaneScript(const QDOrvaneScript& script);
    QD_NODISCARD QDRESULT SetSimpleActions(const QDSimpleActions& actions);
    QD_NODISCARD QDRESULT SetSimpleAction(const QDSimpleAction& action);
    QD_NODISCARD QDRESULT SetCommand(QDACTIONCOMMAND command);
    QD_NODISCARD QDRESULT SetHideIfFormula(const QDFormula& formula);
    /* These return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* out) const;
    QD_NODISCARD QDRESULT GetOrvaneScript(QDOrvaneScript* out) const;
    QD_NODISCARD QDRESULT GetSimpleActions(QDSimpleActions* out) const;
    QD_NODISCARD QDRESULT GetHideIfFormula(QDFormula* out) const;
    /* Makes the body the handle's own (a new one when `create` and there is none). */
    QD_NODISCARD QDRESULT PrepareToModify(int create);
};

/* How the line under the bar is drawn: its type 0 to 3 and its style 1 to 4, as the platform
 * numbers them. */
enum QDACTIONBARLINETYPE : BYTE {
    QDACTIONBARLINETYPE_0 = 0,
    QDACTIONBARLINETYPE_1 = 1,
    QDACTIONBARLINETYPE_2 = 2,
    QDACTIONBARLINETYPE_3 = 3
};
enum QDACTIONBARLINESTYLE : BYTE {
    QDACTIONBARLINESTYLE_NONE = 0,
    QDACTIONBARLINESTYLE_1 = 1,
    QDACTIONBARLINESTYLE_2 = 2,
    QDACTIONBARLINESTYLE_3 = 3,
    QDACTIONBARLINESTYLE_4 = 4
};

/* The bar's value: the type word, the bar record, then the action records, each of even length. */
class QDAPI QDActionsBody : public QDItemBody {
public:
    /* A new bar of the default actions, in no note. */
    QDActionsBody();
    /* A bar over a copy of a stored value (type word first); its records are checked when first
     * used. */
    QDActionsBody(const void* value, WORD size);
    /* The bar over a note's item "$ACTIONS", read when first used; a value that is not composite
     * or cannot hold the bar record fails the assertion (0xC0000001). */
    QDActionsBody(QDNoteBody* note, BLOCKID item, WORD type, WORD flags, BLOCKID value, DWORD length);
    /* A copy of the other bar in no note: its record and its actions (shared until one is
     * changed); a bar that cannot be read throws its status. */
    explicit QDActionsBody(QDActionsBody* other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIONSBODY; }
    /* The number of actions; a damaged value throws its status. */
    DWORD GetCount() const override;
    DWORD GetCapacity() const { return Capacity; }
    /* A new value of the note's item is read again when next used. */
    void UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length) override;
    /* The stored size of the bar record and the actions (the value less its type word). */
    DWORD GetSize();
    const CDACTIONBAR& GetBar();
    /* Reads the bar record and the actions, a script's code from `note`; 0 or the status of the
     * first damage, after which the bar holds no actions and is read again when next used. */
    QD_NODISCARD QDRESULT Parse(QDNoteBody* note = nullptr) const;
    /* The same with the code from the note that holds the bar's item. */
    QD_NODISCARD QDRESULT ParseActionData() { return Parse(GetNote()); }
    /* Throws 0xC000001B past the count. */
    QDAction& operator[](DWORD index);
    /* An empty action is refused with 0xC0000019; a failure leaves the bar as it was. */
    QD_NODISCARD QDRESULT Insert(DWORD position, const QDAction& action);
    QD_NODISCARD QDRESULT Append(const QDAction& action);
    /* Places the action behind the others without writing the value (0xC000001E for a bar not
     * read yet). */
    QD_NODISCARD QDRESULT AppendInternal(const QDAction& action);
    /* Room for n actions: the next multiple of 10 above n. */
    QD_NODISCARD QDRESULT ReallocateArray(DWORD n);
    /* Appends the six built-in commands of the default bar (0xC000001E for a bar not read yet). */
    QD_NODISCARD QDRESULT CreateDefaultActions();
    /* 0xC000001B for a position above the count; 0xD0000110 when count runs past the end. */
    QD_NODISCARD QDRESULT Delete(DWORD position, DWORD count);
    /* Builds the value from the bar record and the actions, script code going into `note` (or,
     * without one, into the note that holds the bar's item). */
    QD_NODISCARD QDRESULT RewriteActionsBody(QDNoteBody* note = nullptr);
    /* The value built from the bar record and the actions, as RewriteActionsBody stores it. */
    QD_NODISCARD QDRESULT BuildValue(std::string* value, QDNoteBody* note);
    /* A copy of this bar: its record and its actions (shared until one is changed). */
    QDActionsBody* Copy() { return new QDActionsBody(this); }

    /* The bar's look; the setters refuse values outside their range with 0xC0000019. */
    int GetFlag(DWORD mask);
    QD_NODISCARD QDRESULT SetFlag(DWORD mask, int on);
    QDACTIONBARLINETYPE GetActionBarLineType();
    QDACTIONBARLINESTYLE GetActionBarLineStyle();
    WORD GetActionBarLineLength();
    WORD GetActionBarLineColor();
    WORD GetActionBarBackgroundColor();
    QD_NODISCARD QDRESULT SetActionBarLineType(QDACTIONBARLINETYPE type);
    QD_NODISCARD QDRESULT SetActionBarLineStyle(QDACTIONBARLINESTYLE style);
    QD_NODISCARD QDRESULT SetActionBarLineLength(DWORD length);
    QD_NODISCARD QDRESULT SetActionBarLineColor(WORD color);
    QD_NODISCARD QDRESULT SetActionBarBackgroundColor(WORD color);
    QD_NODISCARD QDRESULT RewriteActionBarRecord() { return RewriteActionsBody(); }

private:
    /* A stand-alone value holding the type word and a new bar record, parsed, with no actions. */
    struct Empty {};
    explicit QDActionsBody(Empty);
    /* Forgets the actions read: what a failed read leaves. */
    void Unparse() const;
    /* Makes the value `value`: in place for a stand-alone bar, as the note's new item otherwise. */
    QD_NODISCARD QDRESULT StoreValue(const std::string& value);

    mutable BOOL Parsed;
    mutable CDACTIONBAR Bar;
    mutable DWORD Count;
    mutable DWORD Capacity;
    mutable std::vector<QDAction> Actions;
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
    QDAction& operator[](DWORD index) const;
    /* An empty bar handle gets the default bar first; a shared bar is copied first. */
    QD_NODISCARD QDRESULT Insert(DWORD position, const QDAction& action);
    QD_NODISCARD QDRESULT Append(const QDAction& action);
    QD_NODISCARD QDRESULT Delete(DWORD position, DWORD count);
    QD_NODISCARD QDRESULT PrepareToModify(int create);

    /* The bar's look; the getters throw 0xC000001E without a body, the setters give an empty
     * handle the default bar first. */
    QDACTIONBARLINETYPE GetActionBarLineType() const;
    QDACTIONBARLINESTYLE GetActionBarLineStyle() const;
    WORD GetActionBarLineLength() const;
    WORD GetActionBarLineColor() const;
    WORD GetActionBarBackgroundColor() const;
    int GetActionBarUseSystemColor() const;
    QD_NODISCARD QDRESULT SetActionBarUseSystemColor(int use);
    QD_NODISCARD QDRESULT SetActionBarLineType(QDACTIONBARLINETYPE type);
    QD_NODISCARD QDRESULT SetActionBarLineStyle(QDACTIONBARLINESTYLE style);
    QD_NODISCARD QDRESULT SetActionBarLineLength(DWORD length);
    QD_NODISCARD QDRESULT SetActionBarLineColor(WORD color);
    QD_NODISCARD QDRESULT SetActionBarBackgroundColor(WORD color);

    /* The bar of the note's "$ACTIONS", or the default bar when the note has none. */
    QD_NODISCARD QDRESULT Load(QDNoteBody* note);
    /* Writes the bar, built again from its actions, into the note as "$ACTIONS" at once, with
     * each script action's code in the item of its position; compiled script objects and code
     * items no script action uses are dropped. */
    QD_NODISCARD QDRESULT Save(QDNoteBody* note) const;
};

#endif
