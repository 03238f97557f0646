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
#include "qdformula.h"
#include "pcactive.h"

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
    QDACTIONTYPE_COMMAND = 4, /* action-bar actions only */
    QDACTIONTYPE_JAVA = 5
};

class QDItem;

/* What a field value does to its field when the action runs, and what it tests when a search uses
 * it; 0 for none. The stored operator code is read into both. */
enum QDSIMPLEACTIONOPERATOR : BYTE {
    QDSIMPLEACTIONOPERATOR_NONE = 0,
    QDSIMPLEACTIONOPERATOR_REPLACE = 1,
    QDSIMPLEACTIONOPERATOR_APPEND = 2,
    QDSIMPLEACTIONOPERATOR_REMOVE = 3
};
enum QDSIMPLESEARCHOPERATOR : BYTE {
    QDSIMPLESEARCHOPERATOR_NONE = 0,
    QDSIMPLESEARCHOPERATOR_EQUAL = 1,
    QDSIMPLESEARCHOPERATOR_NOT_EQUAL = 2,
    QDSIMPLESEARCHOPERATOR_LESS = 3,
    QDSIMPLESEARCHOPERATOR_LESS_OR_EQUAL = 4,
    QDSIMPLESEARCHOPERATOR_GREATER = 5,
    QDSIMPLESEARCHOPERATOR_GREATER_OR_EQUAL = 6,
    QDSIMPLESEARCHOPERATOR_CONTAINS = 7,
    QDSIMPLESEARCHOPERATOR_NOT_CONTAINS = 8,
    QDSIMPLESEARCHOPERATOR_BETWEEN = 9,
    QDSIMPLESEARCHOPERATOR_NOT_BETWEEN = 10,
    QDSIMPLESEARCHOPERATOR_IS_EMPTY = 11,
    QDSIMPLESEARCHOPERATOR_IS_NOT_EMPTY = 12
};

/* One action: the host form of its fixed record, the parts that follow it, and the bytes of a
 * stored record past the parts this library knows, kept to be written back. A body without a
 * fixed record (fixed length 0) is one whose read or copy failed; it writes nothing. */
class QDAPI QDSimpleActionBody : public QDBody {
public:
    /* A new record of a generic kind (3, 5, 6 or 14); any other kind throws 0xC0000019. */
    explicit QDSimpleActionBody(QDSIMPLEACTIONTYPE kind);
    /* A stored generic record of at most `length` bytes; a record whose length byte runs past
     * them throws 0xC000009C. */
    QDSimpleActionBody(WORD signature, const char* record, DWORD length);
    /* The common part of a typed body: no fixed record yet; the first argument is not used. */
    QDSimpleActionBody(WORD, QDSIMPLEACTIONTYPE kind);
    ~QDSimpleActionBody() override = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEACTIONBODY; }
    QDSIMPLEACTIONTYPE GetSimpleActionType() const { return Kind; }
    /* The signature of the kind; 0xFFFFFFFF for none. */
    DWORD GetActionSignature() const;
    /* The fixed part, the parts that follow it and the extra bytes, without the pad byte. */
    virtual DWORD GetSizeInternal() const;
    /* GetSizeInternal rounded up to even: what Update writes. */
    virtual DWORD GetSize() const;
    /* Writes the record and its pad byte at dest (an even address) and sets *next behind them. */
    QD_NODISCARD virtual QDRESULT Update(void* dest, void** next);
    /* A new body of the same class holding a copy of this one (fixed record, parts, extra bytes). */
    virtual QDSimpleActionBody* Duplicate() const;
    /* 1 to 11 and 15 to 17; 0xC0000006 for any other value. */
    QD_NODISCARD QDRESULT SetSimpleActionType(QDSIMPLEACTIONTYPE kind);
    /* Keeps the recordLength - knownLength bytes at rest (none when known reaches the length). */
    QD_NODISCARD QDRESULT SaveExtraData(DWORD recordLength, DWORD knownLength, const char* rest);
    QD_NODISCARD QDRESULT CopyExtraData(const QDSimpleActionBody* source);
    DWORD GetExtraLength() const { return (DWORD)Extra.size(); }
    BOOL HasFixedRecord() const { return FixedLength != 0; }

    /* The kind a stored signature is read as; QDSIMPLEACTIONTYPE_NONE for one no stream holds. */
    static QDSIMPLEACTIONTYPE KindOf(WORD signature);
    /* A body of the class of the signature over a stored record of at most `length` bytes (those
     * the input holds); throws 0xC000009B for a signature no stream holds, 0xC000009C for a record
     * whose parts run past its length or the input. */
    static QDSimpleActionBody* Read(WORD signature, const char* record, DWORD length);

protected:
    /* The structure of the fixed record and its host form; null without a fixed record. */
    virtual WORD FixedType() const;
    virtual const void* FixedHost() const;
    /* The bytes of the parts between the fixed record and the extra bytes. */
    virtual DWORD VariableLength() const { return 0; }
    QD_NODISCARD virtual QDRESULT WriteVariable(char** at) const
    {
        (void)at;
        return 0;
    }
    /* The fixed record is gone: what a failed read or copy leaves. */
    virtual void DropFixed() { FixedLength = 0; }

    DWORD FixedLength;
    std::string Extra;
    QDSIMPLEACTIONTYPE Kind;

private:
    CDACTIONGENERIC Generic;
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
    virtual DWORD GetSize() const;
    QD_NODISCARD virtual QDRESULT Update(void* dest, void** next) const;
};

/* ---- field values of the fields-in-form action ---- */

class QDAPI QDSimpleFieldValueBody : public QDBody {
public:
    QDSimpleFieldValueBody();
    /* Reads a stored value of at most *paddedLength bytes (0xFFFFFFFF or null: no bound given);
     * on return *paddedLength holds its length rounded to even and *next the position behind it.
     * A value whose parts run past its record or the bound throws 0xC000009C; a value length of 0
     * is a value not given yet (as a new value is written), one of 1 throws 0xC000001A. */
    QDSimpleFieldValueBody(const void* record, DWORD* paddedLength, const void** next);
    ~QDSimpleFieldValueBody() override = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEFIELDVALUEBODY; }
    /* 0xC00000F1 when the record would exceed 65535 bytes; nothing changes then. */
    QD_NODISCARD QDRESULT SetFieldName(const QDString& name);
    QD_NODISCARD QDRESULT SetActionOperator(QDSIMPLEACTIONOPERATOR op);
    QD_NODISCARD QDRESULT SetSearchOperator(QDSIMPLESEARCHOPERATOR op);
    QD_NODISCARD QDRESULT SetValueItem(QDItem& item);
    QD_NODISCARD QDRESULT GetValueItem(QDItem* item);
    virtual DWORD GetSize() const;
    QD_NODISCARD virtual QDRESULT Update(void* dest, void** next);
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleFieldValueBody* source);

    const QDString& GetFieldName() const { return Name; }
    QDSIMPLEACTIONOPERATOR GetActionOperator() const { return ActionOperator; }
    QDSIMPLESEARCHOPERATOR GetSearchOperator() const { return SearchOperator; }
    DWORD GetValueItemType() const { return ItemType; }
    const CDACTIONFIELDVALUE& GetRecord() const { return Record; }

private:
    CDACTIONFIELDVALUE Record;
    QDSIMPLEACTIONOPERATOR ActionOperator;
    QDSIMPLESEARCHOPERATOR SearchOperator;
    QDString Name;
    DWORD ItemType;
    std::string Value;
    std::string Extra;
};

/* Copies and assignments copy the value: no two values share a body unless built on one. */
class QDAPI QDSimpleFieldValue : public QDHandle<QDSimpleFieldValueBody> {
public:
    QDSimpleFieldValue() = default;
    QDSimpleFieldValue(QDSimpleFieldValueBody* body) : QDHandle<QDSimpleFieldValueBody>(body) {}
    /* Throws 0xC000001E for a value without a body. */
    QDSimpleFieldValue(const QDSimpleFieldValue& other);
    QDSimpleFieldValue& operator=(const QDSimpleFieldValue& other);
    ~QDSimpleFieldValue() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEFIELDVALUE; }
    /* A new body, a copy of source when given (0xC0000021 thrown for a body of another class). */
    void CreateBody(QDSimpleFieldValueBody* source);
    /* The getters and GetSize throw 0xC000001E without a body. */
    QDSimpleFieldValueBody* GetSimpleFieldValueBody() const { return BodyOrThrow(); }
    QDString GetFieldName() const;
    QDSIMPLEACTIONOPERATOR GetActionOperator() const;
    QDSIMPLESEARCHOPERATOR GetSearchOperator() const;
    DWORD GetValueItemType() const;
    QD_NODISCARD QDRESULT GetValueItem(QDItem* item) const;
    /* These three give a value without a body a new one first. */
    QD_NODISCARD QDRESULT SetFieldName(const QDString& name);
    QD_NODISCARD QDRESULT SetActionOperator(QDSIMPLEACTIONOPERATOR op);
    QD_NODISCARD QDRESULT SetSearchOperator(QDSIMPLESEARCHOPERATOR op);
    QD_NODISCARD QDRESULT SetValueItem(QDItem& item);
    virtual DWORD GetSize() const;
    QD_NODISCARD virtual QDRESULT Update(void* dest, void** next);
};

/* The values of a fields-in-form action, each its own copy. */
class QDAPI QDSimpleFieldValueArray : public QDPellumClass {
public:
    QDSimpleFieldValueArray();
    QDSimpleFieldValueArray(const QDSimpleFieldValueArray& other);
    QDSimpleFieldValueArray& operator=(const QDSimpleFieldValueArray& other);
    ~QDSimpleFieldValueArray() override = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEFIELDVALUEARRAY; }
    BOOL IsBody() const override { return FALSE; }
    DWORD GetCount() const { return Count; }
    DWORD GetCapacity() const { return (DWORD)Values.size(); }
    /* Throws 0xC000001B for n not below the count. */
    QDSimpleFieldValue& operator[](DWORD n);
    /* 0xC000001B for a position not below the count (Append adds at the end). */
    QD_NODISCARD QDRESULT Insert(DWORD position, const QDSimpleFieldValue& value);
    QD_NODISCARD QDRESULT Append(const QDSimpleFieldValue& value);
    /* 0xC000001B for a position not below the count; 0xD0000110 when count runs past the end. */
    QD_NODISCARD QDRESULT Delete(DWORD position, DWORD count);
    QD_NODISCARD QDRESULT ReallocateAndCopyArray(const QDSimpleFieldValue* first, DWORD firstCount, DWORD gap,
                                    const QDSimpleFieldValue* second, DWORD secondCount);
    /* Every value rounded up to even: what Update writes. */
    DWORD GetSize() const;
    QD_NODISCARD QDRESULT Update(void* dest, void** next);

private:
    std::vector<QDSimpleFieldValue> Values;
    DWORD Count;
};

/* ---- typed actions ---- */

/* Modify field (317): flags (0x1 replace, 0x2 append), the field name and the value. */
class QDAPI QDSimpleModifyFieldActionBody : public QDSimpleActionBody {
public:
    QDSimpleModifyFieldActionBody();
    QDSimpleModifyFieldActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEMODIFYFIELDACTIONBODY; }
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleModifyFieldActionBody* source);

    /* 0xC00000F1 for a text that makes the record longer than 65535 bytes; nothing changes then. */
    QD_NODISCARD QDRESULT SetFieldName(const QDString& name);
    QD_NODISCARD QDRESULT SetValueString(const QDString& value);
    /* These throw 0xC000001E without a fixed record. */
    int GetFlag(DWORD mask) const;
    QD_NODISCARD QDRESULT SetFlag(DWORD mask, int value);
    const QDString& GetFieldName() const { return FieldName; }
    const QDString& GetValueString() const { return ValueString; }
    const CDACTIONTEXTS& GetRecord() const { return Fixed; }

protected:
    WORD FixedType() const override { return ODS_CDACTIONMODIFYFIELD; }
    const void* FixedHost() const override { return HasFixedRecord() ? &Fixed : nullptr; }
    DWORD VariableLength() const override;
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;

private:
    CDACTIONTEXTS Fixed;
    QDString FieldName;
    QDString ValueString;
};

class QDAPI QDSimpleModifyFieldAction : public QDSimpleAction {
public:
    QDSimpleModifyFieldAction() = default;
    QDSimpleModifyFieldAction(QDSimpleModifyFieldActionBody* body) : QDSimpleAction(body) {}
    /* Copies of the body; 0xC000001E thrown for an empty source, 0xC0000021 for another kind. */
    QDSimpleModifyFieldAction(const QDSimpleModifyFieldAction& other);
    QDSimpleModifyFieldAction(const QDSimpleAction& other);
    QDSimpleModifyFieldAction& operator=(const QDSimpleModifyFieldAction& other);
    ~QDSimpleModifyFieldAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEMODIFYFIELDACTION; }
    QDSimpleModifyFieldActionBody* GetSimpleModifyFieldActionBody() const;
    void CreateBody(QDSimpleModifyFieldActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    QDString GetFieldName() const;
    QDString GetValueString() const;
    int GetReplaceField() const;
    int GetAppendToField() const;
    /* The setters give an empty handle a new body first. */
    QD_NODISCARD QDRESULT SetFieldName(const QDString& name);
    QD_NODISCARD QDRESULT SetValueString(const QDString& value);
    QD_NODISCARD QDRESULT SetReplaceField(int on);
    QD_NODISCARD QDRESULT SetAppendToField(int on);

private:
    QDSimpleModifyFieldActionBody* Own();
    void Adopt(const QDSimpleModifyFieldActionBody* source);
};

/* Fields in form (338): the values (each a field-value record) and then the form name. */
class QDAPI QDSimpleFieldsInFormActionBody : public QDSimpleActionBody {
public:
    QDSimpleFieldsInFormActionBody();
    QDSimpleFieldsInFormActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEFIELDSINFORMACTIONBODY; }
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleFieldsInFormActionBody* source);

    QD_NODISCARD QDRESULT SetFormName(const QDString& name);
    QD_NODISCARD QDRESULT Insert(DWORD position, const QDSimpleFieldValue& value);
    QD_NODISCARD QDRESULT Append(const QDSimpleFieldValue& value);
    QD_NODISCARD QDRESULT Delete(DWORD position, DWORD count);
    /* A copy of value n; 0xC000001B thrown past the count. */
    QDSimpleFieldValue operator[](DWORD n);
    const QDString& GetFormName() const { return FormName; }
    DWORD GetFieldCount() const { return Values.GetCount(); }
    const CDACTIONTEXTS& GetRecord() const { return Fixed; }

protected:
    WORD FixedType() const override { return ODS_CDACTIONFIELDSINFORM; }
    const void* FixedHost() const override { return HasFixedRecord() ? &Fixed : nullptr; }
    DWORD VariableLength() const override;
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;

private:
    /* Applies an edit of the values and, when it took, the count and length words. */
    template <class Edit>
    QD_NODISCARD QDRESULT EditValues(Edit edit);
    CDACTIONTEXTS Fixed;
    mutable QDSimpleFieldValueArray Values;
    QDString FormName;
};

class QDAPI QDSimpleFieldsInFormAction : public QDSimpleAction {
public:
    QDSimpleFieldsInFormAction() = default;
    QDSimpleFieldsInFormAction(QDSimpleFieldsInFormActionBody* body) : QDSimpleAction(body) {}
    QDSimpleFieldsInFormAction(const QDSimpleFieldsInFormAction& other);
    QDSimpleFieldsInFormAction(const QDSimpleAction& other);
    QDSimpleFieldsInFormAction& operator=(const QDSimpleFieldsInFormAction& other);
    ~QDSimpleFieldsInFormAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEFIELDSINFORMACTION; }
    QDSimpleFieldsInFormActionBody* GetSimpleFieldsInFormActionBody() const;
    void CreateBody(QDSimpleFieldsInFormActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    QDString GetFormName() const;
    DWORD GetFieldCount() const;
    QDSimpleFieldValue operator[](DWORD n) const;
    QD_NODISCARD QDRESULT SetFormName(const QDString& name);
    QD_NODISCARD QDRESULT Insert(DWORD position, const QDSimpleFieldValue& value);
    QD_NODISCARD QDRESULT Append(const QDSimpleFieldValue& value);
    /* 0xC000001E for an empty handle. */
    QD_NODISCARD QDRESULT Delete(DWORD position, DWORD count);

private:
    QDSimpleFieldsInFormActionBody* Own();
    void Adopt(const QDSimpleFieldsInFormActionBody* source);
};

/* Copy to folder (0xFF8D), move to folder (0xFF8C) and remove from folder (0xFF8E), record 361:
 * flags (0x1 create new folder, 0x2 private folder) and the folder name. */
class QDAPI QDSimpleFolderActionBody : public QDSimpleActionBody {
public:
    /* A folder kind (2, 8 or 9); another throws 0xC0000019. */
    explicit QDSimpleFolderActionBody(QDSIMPLEACTIONTYPE kind = QDSIMPLEACTIONTYPE_FOLDER_8D);
    QDSimpleFolderActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEFOLDERACTIONBODY; }
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleFolderActionBody* source);

    /* Stores the length without the pad byte, as the platform does for this record. */
    QD_NODISCARD QDRESULT SetFolderName(const QDString& name);
    int GetFlag(DWORD mask) const;
    QD_NODISCARD QDRESULT SetFlag(DWORD mask, int value);
    const QDString& GetFolderName() const { return FolderName; }
    const CDACTIONTEXTS& GetRecord() const { return Fixed; }

protected:
    WORD FixedType() const override { return ODS_CDACTIONFOLDER; }
    const void* FixedHost() const override { return HasFixedRecord() ? &Fixed : nullptr; }
    DWORD VariableLength() const override { return FolderName.GetBufLength(); }
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;

private:
    CDACTIONTEXTS Fixed;
    QDString FolderName;
};

class QDAPI QDSimpleFolderAction : public QDSimpleAction {
public:
    QDSimpleFolderAction() = default;
    /* A new action of a folder kind; another kind throws 0xC0000019. */
    explicit QDSimpleFolderAction(QDSIMPLEACTIONTYPE kind);
    QDSimpleFolderAction(QDSimpleFolderActionBody* body) : QDSimpleAction(body) {}
    QDSimpleFolderAction(const QDSimpleFolderAction& other);
    QDSimpleFolderAction(const QDSimpleAction& other);
    QDSimpleFolderAction& operator=(const QDSimpleFolderAction& other);
    ~QDSimpleFolderAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEFOLDERACTION; }
    QDSimpleFolderActionBody* GetSimpleFolderActionBody() const;
    void CreateBody(QDSimpleFolderActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    QDString GetFolderName() const;
    int GetPrivateFolder() const;
    int GetCreateNewFolder() const;
    QD_NODISCARD QDRESULT SetFolderName(const QDString& name);
    QD_NODISCARD QDRESULT SetPrivateFolder(int on);
    QD_NODISCARD QDRESULT SetCreateNewFolder(int on);

private:
    QDSimpleFolderActionBody* Own();
    void Adopt(const QDSimpleFolderActionBody* source);
};

/* Copy to database (336): flags (0x1 delete from the source), the server and the path. */
class QDAPI QDSimpleDatabaseActionBody : public QDSimpleActionBody {
public:
    QDSimpleDatabaseActionBody();
    QDSimpleDatabaseActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEDATABASEACTIONBODY; }
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleDatabaseActionBody* source);

    QD_NODISCARD QDRESULT SetServerName(const QDString& name);
    QD_NODISCARD QDRESULT SetDatabasePathname(const QDString& path);
    int GetFlag(DWORD mask) const;
    QD_NODISCARD QDRESULT SetFlag(DWORD mask, int value);
    const QDString& GetServerName() const { return ServerName; }
    const QDString& GetDatabasePathname() const { return Pathname; }
    const CDACTIONTEXTS& GetRecord() const { return Fixed; }

protected:
    WORD FixedType() const override { return ODS_CDACTIONDBCOPY; }
    const void* FixedHost() const override { return HasFixedRecord() ? &Fixed : nullptr; }
    DWORD VariableLength() const override { return ServerName.GetBufLength() + Pathname.GetBufLength(); }
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;

private:
    CDACTIONTEXTS Fixed;
    QDString ServerName;
    QDString Pathname;
};

class QDAPI QDSimpleDatabaseAction : public QDSimpleAction {
public:
    QDSimpleDatabaseAction() = default;
    QDSimpleDatabaseAction(QDSimpleDatabaseActionBody* body) : QDSimpleAction(body) {}
    QDSimpleDatabaseAction(const QDSimpleDatabaseAction& other);
    QDSimpleDatabaseAction(const QDSimpleAction& other);
    QDSimpleDatabaseAction& operator=(const QDSimpleDatabaseAction& other);
    ~QDSimpleDatabaseAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEDATABASEACTION; }
    QDSimpleDatabaseActionBody* GetSimpleDatabaseActionBody() const;
    void CreateBody(QDSimpleDatabaseActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    QDString GetServerName() const;
    QDString GetDatabasePathname() const;
    int GetDeleteFromSource() const;
    QD_NODISCARD QDRESULT SetServerName(const QDString& name);
    QD_NODISCARD QDRESULT SetDatabasePathname(const QDString& path);
    QD_NODISCARD QDRESULT SetDeleteFromSource(int on);

private:
    QDSimpleDatabaseActionBody* Own();
    void Adopt(const QDSimpleDatabaseActionBody* source);
};

/* Send reply (327): flags (0x01 to all, 0x02 include the document, 0x04 save, 0x08 set when
 * replies to agents are NOT wanted, 0x10 reply once) and the message text. */
class QDAPI QDSimpleSendReplyActionBody : public QDSimpleActionBody {
public:
    QDSimpleSendReplyActionBody();
    QDSimpleSendReplyActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLESENDREPLYACTIONBODY; }
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleSendReplyActionBody* source);

    QD_NODISCARD QDRESULT SetMessageBody(const QDString& text);
    int GetFlag(DWORD mask) const;
    QD_NODISCARD QDRESULT SetFlag(DWORD mask, int value);
    int HasMessageBody() const;
    const QDString& GetMessageBody() const { return Text; }
    const CDACTIONDATA& GetRecord() const { return Fixed; }

protected:
    WORD FixedType() const override { return ODS_CDACTIONREPLY; }
    const void* FixedHost() const override { return HasFixedRecord() ? &Fixed : nullptr; }
    DWORD VariableLength() const override { return Text.GetBufLength(); }
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;

private:
    CDACTIONDATA Fixed;
    QDString Text;
};

class QDAPI QDSimpleSendReplyAction : public QDSimpleAction {
public:
    QDSimpleSendReplyAction() = default;
    QDSimpleSendReplyAction(QDSimpleSendReplyActionBody* body) : QDSimpleAction(body) {}
    QDSimpleSendReplyAction(const QDSimpleSendReplyAction& other);
    QDSimpleSendReplyAction(const QDSimpleAction& other);
    QDSimpleSendReplyAction& operator=(const QDSimpleSendReplyAction& other);
    ~QDSimpleSendReplyAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLESENDREPLYACTION; }
    QDSimpleSendReplyActionBody* GetSimpleSendReplyActionBody() const;
    void CreateBody(QDSimpleSendReplyActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    int GetReplyToAll() const;
    int GetIncludeDocument() const;
    int GetSaveMessage() const;
    /* 1 when replies go to mail that agents sent too (flag 0x08 clear). */
    int GetReplyToAgents() const;
    int GetReplyOnce() const;
    int HasMessageBody() const;
    QDString GetMessageBody() const;
    QD_NODISCARD QDRESULT SetReplyToAll(int on);
    QD_NODISCARD QDRESULT SetIncludeDocument(int on);
    QD_NODISCARD QDRESULT SetSaveMessage(int on);
    QD_NODISCARD QDRESULT SetReplyToAgents(int on);
    QD_NODISCARD QDRESULT SetReplyOnce(int on);
    QD_NODISCARD QDRESULT SetMessageBody(const QDString& text);

private:
    QDSimpleSendReplyActionBody* Own();
    void Adopt(const QDSimpleSendReplyActionBody* source);
};

/* Run agent (363): the agent's name. */
class QDAPI QDSimpleRunAgentActionBody : public QDSimpleActionBody {
public:
    QDSimpleRunAgentActionBody();
    QDSimpleRunAgentActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLERUNAGENTACTIONBODY; }
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleRunAgentActionBody* source);

    QD_NODISCARD QDRESULT SetAgentName(const QDString& name);
    const QDString& GetAgentName() const { return AgentName; }
    const CDACTIONTEXTS& GetRecord() const { return Fixed; }

protected:
    WORD FixedType() const override { return ODS_CDACTIONRUNAGENT; }
    const void* FixedHost() const override { return HasFixedRecord() ? &Fixed : nullptr; }
    DWORD VariableLength() const override { return AgentName.GetBufLength(); }
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;

private:
    CDACTIONTEXTS Fixed;
    QDString AgentName;
};

class QDAPI QDSimpleRunAgentAction : public QDSimpleAction {
public:
    QDSimpleRunAgentAction() = default;
    QDSimpleRunAgentAction(QDSimpleRunAgentActionBody* body) : QDSimpleAction(body) {}
    QDSimpleRunAgentAction(const QDSimpleRunAgentAction& other);
    QDSimpleRunAgentAction(const QDSimpleAction& other);
    QDSimpleRunAgentAction& operator=(const QDSimpleRunAgentAction& other);
    ~QDSimpleRunAgentAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLERUNAGENTACTION; }
    QDSimpleRunAgentActionBody* GetSimpleRunAgentActionBody() const;
    void CreateBody(QDSimpleRunAgentActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    QDString GetAgentName() const;
    QD_NODISCARD QDRESULT SetAgentName(const QDString& name);

private:
    QDSimpleRunAgentActionBody* Own();
    void Adopt(const QDSimpleRunAgentActionBody* source);
};

/* Run formula (332, also read from 0xFF92 records): flags (0x01 select documents, 0x02 copy to a
 * new document) and the compiled formula. A stored formula this library cannot take up again is
 * kept as its bytes and written back unchanged. */
class QDAPI QDSimpleRunFormulaActionBody : public QDSimpleActionBody {
public:
    QDSimpleRunFormulaActionBody();
    QDSimpleRunFormulaActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLERUNFORMULAACTIONBODY; }
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleRunFormulaActionBody* source);

    /* A formula without compiled code gives 0xC000001E; a failure leaves the old formula. */
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
    /* 0xC000001E when the action has no formula; 0xC0000021 for code kept only as bytes. */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    int GetFlag(DWORD mask) const;
    QD_NODISCARD QDRESULT SetFlag(DWORD mask, int value);
    const CDACTIONDATA& GetRecord() const { return Fixed; }

protected:
    WORD FixedType() const override { return ODS_CDACTIONFORMULA; }
    const void* FixedHost() const override { return HasFixedRecord() ? &Fixed : nullptr; }
    DWORD VariableLength() const override;
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;

private:
    CDACTIONDATA Fixed;
    QDFormula Formula;
    std::string RawCode;
};

class QDAPI QDSimpleRunFormulaAction : public QDSimpleAction {
public:
    QDSimpleRunFormulaAction() = default;
    QDSimpleRunFormulaAction(QDSimpleRunFormulaActionBody* body) : QDSimpleAction(body) {}
    QDSimpleRunFormulaAction(const QDSimpleRunFormulaAction& other);
    QDSimpleRunFormulaAction(const QDSimpleAction& other);
    QDSimpleRunFormulaAction& operator=(const QDSimpleRunFormulaAction& other);
    ~QDSimpleRunFormulaAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLERUNFORMULAACTION; }
    QDSimpleRunFormulaActionBody* GetSimpleRunFormulaActionBody() const;
    void CreateBody(QDSimpleRunFormulaActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    int GetSelectDocuments() const;
    int GetCopyToNewDocument() const;
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT SetSelectDocuments(int on);
    QD_NODISCARD QDRESULT SetCopyToNewDocument(int on);
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);

private:
    QDSimpleRunFormulaActionBody* Own();
    void Adopt(const QDSimpleRunFormulaActionBody* source);
};

/* The address fields of send mail and send newsletter: each a text or a compiled formula. */
enum QDSIMPLEMAILFIELD : DWORD {
    QDSIMPLEMAILFIELD_TO = 0,
    QDSIMPLEMAILFIELD_CC = 1,
    QDSIMPLEMAILFIELD_BCC = 2,
    QDSIMPLEMAILFIELD_SUBJECT = 3,
    QDSIMPLEMAILFIELD_BODY = 4
};

/* Send mail (335): flags (0x01 include the document, 0x02 a link to it, 0x04 save, 0x08 to 0x40
 * To, CC, BCC, Subject is a formula) and the five fields; send newsletter (362) adds a gather
 * count and a view name, and its flag 0x01 includes the summary, 0x02 puts the count in force. */
class QDAPI QDSimpleSendMailActionBody : public QDSimpleActionBody {
public:
    QDSimpleSendMailActionBody();
    QDSimpleSendMailActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLESENDMAILACTIONBODY; }
    DWORD GetSizeInternal() const override;
    DWORD GetSize() const override { return QDSimpleActionBody::GetSize(); }
    QD_NODISCARD QDRESULT Update(void* dest, void** next) override { return QDSimpleActionBody::Update(dest, next); }
    QDSimpleActionBody* Duplicate() const override;
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSimpleSendMailActionBody* source);

    /* Throw 0xC000001E, 0xC00000F2 (no such field) or 0xC00000F4 (the field is a formula). */
    QDString GetFieldString(DWORD index, DWORD flag) const;
    QD_NODISCARD QDRESULT GetFieldFormula(DWORD index, DWORD flag, QDFormula* formula) const;
    int GetFlag(DWORD flag) const;
    int HasField(DWORD index) const;
    /* 0xC00000F1 for a field that makes the record longer than 65534 bytes; nothing changes. */
    QD_NODISCARD QDRESULT SetFieldString(DWORD index, DWORD flag, const QDString& text);
    QD_NODISCARD QDRESULT SetFieldFormula(DWORD index, DWORD flag, const QDFormula& formula);
    QD_NODISCARD QDRESULT SetFlag(DWORD flag, int on);
    /* Send newsletter only (0xC0000006 otherwise). */
    QD_NODISCARD QDRESULT SetViewName(const QDString& name);
    QD_NODISCARD QDRESULT SetGatherCount(DWORD count);
    /* Throws 0xC00000F5 while no gather count is in force. */
    DWORD GetGatherCount() const;
    const QDString& GetViewName() const { return ViewName; }
    BOOL IsNewsletter() const { return Newsletter; }

protected:
    /* The common part of the newsletter body. */
    explicit QDSimpleSendMailActionBody(BOOL newsletter);
    QDSimpleSendMailActionBody(BOOL newsletter, const void* record, DWORD length);
    WORD FixedType() const override { return Newsletter ? ODS_CDACTIONNEWSLETTER : ODS_CDACTIONSENDMAIL; }
    const void* FixedHost() const override;
    DWORD VariableLength() const override;
    QD_NODISCARD QDRESULT WriteVariable(char** at) const override;
    void DropFixed() override;

private:
    void Read(const char* record, DWORD length);
    WORD& FieldLength(DWORD index);
    WORD FieldLength(DWORD index) const;
    DWORD& Flags();
    DWORD Flags() const;
    QD_NODISCARD QDRESULT CheckGrowth(DWORD index, DWORD newLength) const;

    BOOL Newsletter;
    CDACTIONSENDMAIL Mail;
    CDACTIONNEWSLETTER Letter;
    QDString ViewName;
    QDString Texts[5];
    QDFormula Formulas[4];
    /* Each field's bytes as read, written back until a setter changes the field. */
    std::string RawCode[5];
};

class QDAPI QDSimpleSendNewsletterActionBody : public QDSimpleSendMailActionBody {
public:
    QDSimpleSendNewsletterActionBody();
    QDSimpleSendNewsletterActionBody(WORD signature, const void* record, DWORD length);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLESENDNEWSLETTERACTIONBODY; }
    QDSimpleActionBody* Duplicate() const override;
};

#define QDSIMPLEMAIL_FIELD_OPERATIONS(Name)                                                          \
    QDString Get##Name##String() const;                                                              \
    int Is##Name##Formula() const;                                                                   \
    QD_NODISCARD QDRESULT Get##Name##Formula(QDFormula* formula) const;                              \
    int Has##Name##Field() const;                                                                    \
    QD_NODISCARD QDRESULT Set##Name##String(const QDString& text);                                   \
    QD_NODISCARD QDRESULT Set##Name##Formula(const QDFormula& formula);

class QDAPI QDSimpleSendMailAction : public QDSimpleAction {
public:
    QDSimpleSendMailAction() = default;
    QDSimpleSendMailAction(QDSimpleSendMailActionBody* body) : QDSimpleAction(body) {}
    QDSimpleSendMailAction(const QDSimpleSendMailAction& other);
    QDSimpleSendMailAction(const QDSimpleAction& other);
    QDSimpleSendMailAction& operator=(const QDSimpleSendMailAction& other);
    ~QDSimpleSendMailAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLESENDMAILACTION; }
    QDSimpleSendMailActionBody* GetSimpleSendMailActionBody() const;
    void CreateBody(QDSimpleSendMailActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    QDSIMPLEMAIL_FIELD_OPERATIONS(To)
    QDSIMPLEMAIL_FIELD_OPERATIONS(CC)
    QDSIMPLEMAIL_FIELD_OPERATIONS(BCC)
    QDSIMPLEMAIL_FIELD_OPERATIONS(Subject)
    QDString GetMessageBody() const;
    int HasMessageBody() const;
    QD_NODISCARD QDRESULT SetMessageBody(const QDString& text);
    int GetSaveMessage() const;
    QD_NODISCARD QDRESULT SetSaveMessage(int on);
    int GetIncludeDocument() const;
    QD_NODISCARD QDRESULT SetIncludeDocument(int on);
    int GetIncludeDoclink() const;
    QD_NODISCARD QDRESULT SetIncludeDoclink(int on);

private:
    QDSimpleSendMailActionBody* Own();
    void Adopt(const QDSimpleSendMailActionBody* source);
};

class QDAPI QDSimpleSendNewsletterAction : public QDSimpleAction {
public:
    QDSimpleSendNewsletterAction() = default;
    QDSimpleSendNewsletterAction(QDSimpleSendNewsletterActionBody* body) : QDSimpleAction(body) {}
    QDSimpleSendNewsletterAction(const QDSimpleSendNewsletterAction& other);
    QDSimpleSendNewsletterAction(const QDSimpleAction& other);
    QDSimpleSendNewsletterAction& operator=(const QDSimpleSendNewsletterAction& other);
    ~QDSimpleSendNewsletterAction() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLESENDNEWSLETTERACTION; }
    QDSimpleSendNewsletterActionBody* GetSimpleSendNewsletterActionBody() const;
    void CreateBody(QDSimpleSendNewsletterActionBody* source);
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const override;
    QDSIMPLEMAIL_FIELD_OPERATIONS(To)
    QDSIMPLEMAIL_FIELD_OPERATIONS(CC)
    QDSIMPLEMAIL_FIELD_OPERATIONS(BCC)
    QDSIMPLEMAIL_FIELD_OPERATIONS(Subject)
    QDString GetMessageBody() const;
    int HasMessageBody() const;
    QD_NODISCARD QDRESULT SetMessageBody(const QDString& text);
    int GetIncludeSummary() const;
    QD_NODISCARD QDRESULT SetIncludeSummary(int on);
    int HasGatherCount() const;
    DWORD GetGatherCount() const;
    QD_NODISCARD QDRESULT SetGatherCount(DWORD count);
    QDString GetViewName() const;
    QD_NODISCARD QDRESULT SetViewName(const QDString& name);

private:
    QDSimpleSendNewsletterActionBody* Own();
    void Adopt(const QDSimpleSendNewsletterActionBody* source);
};

#undef QDSIMPLEMAIL_FIELD_OPERATIONS

/* ---- the list and its stream ---- */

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
     * 0xC000009B for a signature no action has, 0xC000009C for a record whose parts lie; the
     * actions read before stay. */
    QD_NODISCARD QDRESULT ParseSimpleActions(const char* data, DWORD length);
    /* An empty action handle is refused with 0xC0000019. */
    QD_NODISCARD QDRESULT Append(const QDSimpleAction& action);
    QD_NODISCARD QDRESULT Insert(DWORD position, const QDSimpleAction& action);
    /* 0xC000001B for a position above the count; 0xD0000110 when count runs past the end. */
    QD_NODISCARD QDRESULT Delete(DWORD position, DWORD count);
    /* Makes room for `needed` actions (the next multiple of 10 above it). */
    QD_NODISCARD QDRESULT ReallocateArray(DWORD needed);
    /* A copy of every action and of the head record. */
    QD_NODISCARD QDRESULT CopyBody(const QDSimpleActionsBody* source);
    DWORD GetCount() const { return (DWORD)Actions.size(); }
    DWORD GetCapacity() const { return Capacity; }
    const QDSimpleAction& operator[](DWORD n) const;
    /* The signature of the first action's kind; 0xFFFFFFFF for an empty list. */
    DWORD GetFirstActionSignature() const;
    /* The head record and every action, each padded to even: what Update writes. */
    DWORD GetSize() const;
    QD_NODISCARD QDRESULT Update(void* dest, void** next);

private:
    std::string Header;
    std::vector<QDSimpleAction> Actions;
    DWORD Capacity;
};

/* Copies of a list are copies of its actions: two lists never share an action body, so an agent
 * that copies a list and changes it leaves the list it copied from as it was. */
class QDAPI QDSimpleActions : public QDHandle<QDSimpleActionsBody> {
public:
    QDSimpleActions() = default;
    QDSimpleActions(QDSimpleActionsBody* body) : QDHandle<QDSimpleActionsBody>(body) {}
    /* Throws 0xC000001E for a list without a body. */
    QDSimpleActions(const QDSimpleActions& other);
    ~QDSimpleActions() = default;
    QDSimpleActions& operator=(const QDSimpleActions& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSIMPLEACTIONS; }
    /* A new list in place of the handle's, a copy of source when given. */
    void CreateBody(QDSimpleActionsBody* source);
    /* These throw 0xC000001E without a body (operator[] 0xC000001B past the count). */
    QDSimpleActionsBody* GetSimpleActionsBody() const { return BodyOrThrow(); }
    DWORD GetCount() const;
    QDSimpleAction operator[](DWORD n) const;
    DWORD GetSize() const;
    DWORD GetFirstActionSignature() const;
    /* A list without a body gets a new one first. */
    QD_NODISCARD QDRESULT Append(const QDSimpleAction& action);
    QD_NODISCARD QDRESULT Insert(DWORD position, const QDSimpleAction& action);
    /* 0xC000001E without a body. */
    QD_NODISCARD QDRESULT Delete(DWORD position, DWORD count);
    QD_NODISCARD QDRESULT Update(void* dest, void** next) const;
    /* Reads a stream: into a list without a body it must begin with its head record, into a list
     * with one it holds action records only (0xC000009B otherwise); 0xC000009C for a first record
     * that runs past the input, or a head record shorter than its own two bytes. */
    QD_NODISCARD QDRESULT ParseSimpleActions(const char* data, DWORD length);
    /* The same for a stream at `offset` in a block of platform memory (0xC0000019 when it cannot
     * be locked). */
    QD_NODISCARD QDRESULT ParseSimpleActions(WORD memoryHandle, DWORD offset, DWORD length);
};

/* Script code: its source text, its compiled object code, or both. */
class QDAPI QDOrvaneScriptBody : public QDBody {
public:
    QDOrvaneScriptBody() : Source("") {}
    QDOrvaneScriptBody(const QDString& source, const char* code, DWORD length);
    /* The source from native text, translated as strings are. */
    QDOrvaneScriptBody(const char* source, DWORD sourceLength, const char* code, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDORVANESCRIPTBODY; }
    /* Takes the other's source (shared) and a copy of its object code. */
    QD_NODISCARD QDRESULT CopyBody(const QDOrvaneScriptBody& other);
    QD_NODISCARD QDRESULT SetSource(const QDString& source);
    QD_NODISCARD QDRESULT SetObjectCode(const char* data, DWORD length);
    QD_NODISCARD QDRESULT SetObjectCodeLength(DWORD length);
    QD_NODISCARD QDRESULT WriteObjectCode(DWORD offset, const char* data, DWORD length);
    QD_NODISCARD QDRESULT ReadObjectCode(DWORD offset, char* buffer, DWORD length) const;
    const char* GetObjectCode() const { return ObjectCode.empty() ? nullptr : ObjectCode.data(); }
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
    /* The source from `sourceLength` bytes of native text, translated to the platform's set. */
    QDOrvaneScript(const char* source, DWORD sourceLength, const char* objectCode, DWORD objectLength);
    /* Shares the body. */
    explicit QDOrvaneScript(QDOrvaneScriptBody* body) : QDHandle<QDOrvaneScriptBody>(body) {}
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
    QDOrvaneScriptBody* GetOrvaneScriptBody() const { return BodyOrThrow(); }
    /* Copies bytes from `offset`: 0xC000001A at or past the end, the warning 0xD0000110 when
     * fewer than `length` are left (those are copied). */
    QD_NODISCARD QDRESULT ReadObjectCode(DWORD offset, char* buffer, DWORD length) const;
    /* The changes make the body the handle's own first. */
    QD_NODISCARD QDRESULT SetSource(const QDString& source);
    QD_NODISCARD QDRESULT SetObjectCode(const char* data, DWORD length);
    /* Keeps the first bytes; 0 drops the code. */
    QD_NODISCARD QDRESULT SetObjectCodeLength(DWORD length);
    /* Copies `length` bytes to `offset`, growing the code first; never shrinks it. */
    QD_NODISCARD QDRESULT WriteObjectCode(DWORD offset, const char* data, DWORD length);
    /* Makes the body the handle's own before a change. */
    void PrepareToModify();
};

#endif
