/*
 * qdsimact.h: what buttons and action hotspots run besides formulas: simple actions, kept as the
 * stored records of their stream, and script code (its source and its compiled object code).
 * Each action record is held as it was read, so a stream read and written back is unchanged;
 * the kinds with fields of their own are read as such records too.
 */
#ifndef QDSIMACT_H
#define QDSIMACT_H

#include <string>
#include <vector>

#include "qdcommon.h"
#include "qdstring.h"

/* The kinds of simple action, by the signature of their record. */
enum QDSIMPLEACTIONTYPE : BYTE {
    QDSIMPLEACTIONTYPE_NONE = 0,
    QDSIMPLEACTIONTYPE_DATABASE = 1,
    QDSIMPLEACTIONTYPE_FOLDER_8D = 2,
    QDSIMPLEACTIONTYPE_GENERIC_88 = 3,
    QDSIMPLEACTIONTYPE_FIELDS_IN_FORM = 4,
    QDSIMPLEACTIONTYPE_GENERIC_8A = 5,
    QDSIMPLEACTIONTYPE_GENERIC_8B = 6,
    QDSIMPLEACTIONTYPE_MODIFY_FIELD = 7,
    QDSIMPLEACTIONTYPE_FOLDER_8C = 8,
    QDSIMPLEACTIONTYPE_FOLDER_8E = 9,
    QDSIMPLEACTIONTYPE_RUN_AGENT = 10,
    QDSIMPLEACTIONTYPE_RUN_FORMULA = 11,
    QDSIMPLEACTIONTYPE_JAVA = 12,
    QDSIMPLEACTIONTYPE_SCRIPT = 13,
    QDSIMPLEACTIONTYPE_GENERIC_91 = 14,
    QDSIMPLEACTIONTYPE_SEND_MAIL = 15,
    QDSIMPLEACTIONTYPE_SEND_NEWSLETTER = 16,
    QDSIMPLEACTIONTYPE_SEND_REPLY = 17
};

/* The kind of action a button or hotspot runs. */
enum QDACTIONTYPE : BYTE {
    QDACTIONTYPE_NONE = 0,
    QDACTIONTYPE_FORMULA = 1,
    QDACTIONTYPE_SCRIPT = 2,
    QDACTIONTYPE_SIMPLE_ACTIONS = 3,
    QDACTIONTYPE_JAVA = 5
};

/* One action: its record as stored (header, fixed part, what follows), without the pad byte. */
class QDAPI QDSimpleActionBody : public QDBody {
public:
    /* A new record of a generic kind (3, 5, 6 or 14); any other kind throws 0xC0000019. */
    explicit QDSimpleActionBody(QDSIMPLEACTIONTYPE kind);
    /* Over a copy of a stored record of `length` bytes; throws 0xC0000019 for a signature no
     * action has. */
    QDSimpleActionBody(WORD signature, const char* record, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEACTIONBODY; }
    QDSIMPLEACTIONTYPE GetSimpleActionType() const { return Kind; }
    /* The signature of the kind; 0xFFFFFFFF for none. */
    DWORD GetActionSignature() const;
    /* The record's bytes with its pad byte: what Update writes. */
    virtual DWORD GetSize() const;
    /* Writes the record and its pad byte at dest (an even address) and sets *next behind them. */
    virtual QDRESULT Update(void* dest, void** next);
    const std::string& GetRecord() const { return Record; }

    /* The kind a stored signature is read as; QDSIMPLEACTIONTYPE_NONE for one no stream holds. */
    static QDSIMPLEACTIONTYPE KindOf(WORD signature);

private:
    QDSIMPLEACTIONTYPE Kind;
    std::string Record;
};

class QDAPI QDSimpleAction : public QDHandle<QDSimpleActionBody> {
public:
    QDSimpleAction() = default;
    QDSimpleAction(QDSimpleActionBody* body) : QDHandle<QDSimpleActionBody>(body) {}
    QDSimpleAction(const QDSimpleAction& other) : QDHandle<QDSimpleActionBody>(other) {}
    /* A new action of a generic kind; throws 0xC0000019 for another kind. */
    explicit QDSimpleAction(QDSIMPLEACTIONTYPE kind);
    ~QDSimpleAction() = default;
    QDSimpleAction& operator=(const QDSimpleAction& other)
    {
        QDHandle<QDSimpleActionBody>::operator=(other);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEACTION; }
    /* These throw 0xC000001E without a body. */
    QDSimpleActionBody* GetSimpleActionBody() const { return BodyOrThrow(); }
    QDSIMPLEACTIONTYPE GetSimpleActionType() const;
    DWORD GetSize() const;
    QDRESULT Update(void* dest, void** next) const;
};

/* A list of actions and the head record of its stream, kept as read. */
class QDAPI QDSimpleActionsBody : public QDBody {
public:
    /* A new list with a new head record. */
    QDSimpleActionsBody();
    /* A list whose head record is a copy of `length` bytes; another signature than 0x81 throws
     * 0xC0000019. */
    QDSimpleActionsBody(WORD signature, const void* header, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEACTIONSBODY; }
    /* Reads action records and appends them: 0xD000010F for a record that runs past the end,
     * 0xC000009B for a signature no action has; the actions read before stay. */
    QDRESULT ParseSimpleActions(const char* data, DWORD length);
    QDRESULT Append(const QDSimpleAction& action);
    QDRESULT Insert(DWORD position, const QDSimpleAction& action);
    /* A copy of every action and of the head record. */
    QDRESULT CopyBody(const QDSimpleActionsBody* source);
    DWORD GetCount() const { return (DWORD)Actions.size(); }
    const QDSimpleAction& operator[](DWORD n) const;
    /* The head record and every action, each padded to even: what Update writes. */
    DWORD GetSize() const;
    QDRESULT Update(void* dest, void** next);

private:
    std::string Header;
    std::vector<QDSimpleAction> Actions;
};

/* Copies of a list are copies of its actions: two lists never share a body. */
class QDAPI QDSimpleActions : public QDHandle<QDSimpleActionsBody> {
public:
    QDSimpleActions() = default;
    QDSimpleActions(QDSimpleActionsBody* body) : QDHandle<QDSimpleActionsBody>(body) {}
    /* Throws 0xC000001E for a list without a body. */
    QDSimpleActions(const QDSimpleActions& other);
    ~QDSimpleActions() = default;
    QDSimpleActions& operator=(const QDSimpleActions& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEACTIONS; }
    /* These throw 0xC000001E without a body (operator[] 0xC000001B past the count). */
    QDSimpleActionsBody* GetSimpleActionsBody() const { return BodyOrThrow(); }
    DWORD GetCount() const;
    QDSimpleAction operator[](DWORD n) const;
    DWORD GetSize() const;
    /* A list without a body gets a new one first. */
    QDRESULT Append(const QDSimpleAction& action);
    QDRESULT Insert(DWORD position, const QDSimpleAction& action);
    QDRESULT Update(void* dest, void** next) const;
    /* Reads a stream: into a list without a body it must begin with its head record, into a list
     * with one it holds action records only (0xC000009B otherwise); 0xC000009C for a first record
     * that runs past the input. */
    QDRESULT ParseSimpleActions(const char* data, DWORD length);
};

/* Script code: its source text, its compiled object code, or both. */
class QDAPI QDOrvaneScriptBody : public QDBody {
public:
    QDOrvaneScriptBody() : Source("") {}
    QDOrvaneScriptBody(const QDString& source, const char* code, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDORVANESCRIPTBODY; }
    QDString Source;
    std::string ObjectCode;
};

/* Copies share the body until one of them is changed. */
class QDAPI QDOrvaneScript : public QDHandle<QDOrvaneScriptBody> {
public:
    QDOrvaneScript() = default;
    explicit QDOrvaneScript(const QDString& source);
    /* Object code only; a length of 0 throws 0xC000001A. */
    QDOrvaneScript(const char* objectCode, DWORD length);
    QDOrvaneScript(const QDString& source, const char* objectCode, DWORD length);
    QDOrvaneScript(const QDOrvaneScript& other) : QDHandle<QDOrvaneScriptBody>(other) {}
    ~QDOrvaneScript() = default;
    QDOrvaneScript& operator=(const QDOrvaneScript& other)
    {
        QDHandle<QDOrvaneScriptBody>::operator=(other);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDORVANESCRIPT; }
    BOOL HasSource() const { return body() && body()->Source.GetBufLength() != 0; }
    BOOL HasObjectCode() const { return body() && !body()->ObjectCode.empty(); }
    /* These throw 0xC000001E without a body. */
    QDString GetSource() const { return BodyOrThrow()->Source; }
    DWORD GetSourceCodeLength() const { return BodyOrThrow()->Source.GetBufLength(); }
    const char* GetObjectCode() const;
    DWORD GetObjectCodeLength() const { return (DWORD)BodyOrThrow()->ObjectCode.size(); }
    /* Copies `length` bytes to `offset`, growing the code first; never shrinks it. */
    QDRESULT WriteObjectCode(DWORD offset, const char* data, DWORD length);
    /* Makes the body the handle's own before a change. */
    void PrepareToModify();
};

#endif
