/*
 * qdpabref.h: what a paragraph is made of besides its definition. The references by which a
 * paragraph names its definition, the hide-when record carrying the compiled hide-when formula of
 * one PAB id and the paragraph separator in front of each paragraph are held by plain record
 * bodies, and these handles refuse any other kind of object. A paragraph style is the whole look
 * of a paragraph held apart from any rich text: a definition and, when a formula hides it, a
 * hide-when record.
 */
#ifndef QDPABREF_H
#define QDPABREF_H

#include "qdformula.h"
#include "qdpabdef.h"
#include "qdrtobj.h"
#include "pcrtext.h"

class QDPABStyleName;
class QDParagraphStyleBody;
class QDRTContainerBody;
class QDRTCursor;

class QDAPI QDPABHide : public QDRTObject {
public:
    QDPABHide() = default;
    QDPABHide(const QDPABHide& other) : QDRTObject(other) {}
    QDPABHide(const QDRTObject& other);
    /* A new record; a formula whose code the record's length cannot carry is refused (thrown)
     * before anything is made. */
    QDPABHide(WORD pabID, const QDFormula& formula);
    QDPABHide& operator=(const QDPABHide& other);
    QDPABHide& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABHIDE; }
    int operator==(const QDRTObject& other) const override;
    /* Declared here so that comparing two handles of this class takes this pair, in either
     * order: without the same-class form the reversed candidate is as good as this one. */
    bool operator==(const QDPABHide& other) const { return (*this == static_cast<const QDRTObject&>(other)) != 0; }
    int operator!=(const QDRTObject& other) const override { return !(*this == other); }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* Throws 0xC000001E without a body. */
    WORD GetPABID() const;
    QD_NODISCARD QDRESULT SetPABID(WORD pabID);
    /* The record afterwards holds exactly the new code; code past 65521 bytes is refused with
     * 0xC0000026 and the record stays as it was. */
    QD_NODISCARD QDRESULT SetHideIfFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT GetHideIfFormula(QDFormula* formula) const;
};

class QDAPI QDNewParagraph : public QDRTObject {
public:
    QDNewParagraph() = default;
    QDNewParagraph(const QDNewParagraph& other) : QDRTObject(other) {}
    QDNewParagraph(const QDRTObject& other);
    QDNewParagraph& operator=(const QDNewParagraph& other);
    QDNewParagraph& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNEWPARAGRAPH; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* A handle without a body gets a new separator record. */
    QD_NODISCARD QDRESULT SetDefaults();
};

/*
 * A paragraph's reference to its definition. The handle's class, not the record, decides which id
 * it touches: this one reads and writes the id right behind the header, which in a formula
 * reference is the source id.
 */
class QDAPI QDPABReference : public QDRTObject {
public:
    QDPABReference() = default;
    QDPABReference(const QDPABReference& other) : QDRTObject(other) {}
    QDPABReference(const QDRTObject& other);
    /* A new reference record naming that id; 0xC000000B before the library starts. */
    explicit QDPABReference(WORD pabID);
    QDPABReference& operator=(const QDPABReference& other);
    QDPABReference& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABREFERENCE; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* Throws 0xC000001E without a body. */
    virtual WORD GetPABID() const;
    /* A handle without a body gets a new record. */
    QD_NODISCARD virtual QDRESULT SetPABID(WORD pabID);
    /* A plain reference for equal ids, a formula reference for different ones. */
    QD_NODISCARD virtual QDRESULT ResetPABIDs(WORD pabID, WORD sourcePABID);
    /* Whether the paragraph break in front of this reference may go, joining its paragraph to the
     * previous one; failures are thrown. */
    int IsRemovable() const;

protected:
    /* Reads one id of the record's fixed part (structure `type`), rewrites it and writes the part
     * back; a handle without a body first gets the whole record with both ids `value`. */
    QD_NODISCARD QDRESULT WriteID(WORD type, DWORD offset, WORD value);
    WORD ReadID(WORD type, DWORD offset) const;
    /* The body, made with that signature and type when the handle has none. */
    QDRTObjectBody* MadeBody(WORD signature, QDRTTYPE type);
};

/* A reference that names two ids: the definition's and the source of the hide-when and style-name
 * records. It refuses a plain reference. */
class QDAPI QDPABFormulaReference : public QDPABReference {
public:
    QDPABFormulaReference() = default;
    QDPABFormulaReference(const QDPABFormulaReference& other) : QDPABReference(other) {}
    QDPABFormulaReference(const QDRTObject& other);
    QDPABFormulaReference(WORD pabID, WORD sourcePABID);
    QDPABFormulaReference& operator=(const QDPABFormulaReference& other);
    QDPABFormulaReference& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABFORMULAREFERENCE; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    WORD GetPABID() const override;
    QD_NODISCARD QDRESULT SetPABID(WORD pabID) override;
    QD_NODISCARD QDRESULT ResetPABIDs(WORD pabID, WORD sourcePABID) override;
    WORD GetSourcePABID() const;
    QD_NODISCARD QDRESULT SetSourcePABID(WORD sourcePABID);
};

/*
 * The body of a paragraph style: a definition and an optional hide-when record, both objects of
 * no rich text unless the body was built over a caller's objects. The definition's hide-by-formula
 * flag is set exactly when the hide-when record is there.
 */
class QDAPI QDParagraphStyleBody : public QDBody {
public:
    /* Over the caller's objects, shared; a null or empty definition throws 0xC0000019. */
    QDParagraphStyleBody(QDPABDefinition* definition, QDPABHide* hide);
    QDParagraphStyleBody(WORD pabID, QDUNITS units);
    QDParagraphStyleBody(const CDPABDEFINITION& record, const QDFormula& hideFormula, QDUNITS units);
    ~QDParagraphStyleBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDPARAGRAPHSTYLEBODY; }
    QD_NODISCARD virtual QDRESULT Copy(QDParagraphStyleBody* source);
    QD_NODISCARD virtual QDRESULT GetHideIfFormula(QDFormula* out) const;
    QD_NODISCARD virtual QDRESULT GetPABHide(QDPABHide* out) const;
    QD_NODISCARD virtual QDRESULT GetPABStyleName(QDPABStyleName* out) const;
    /* Whether the style is that definition and hide-when record, PAB ids aside. */
    virtual int IsEqual(const QDPABDefinition& definition, const QDPABHide& hide) const;
    virtual int IsNamed() const { return 0; }
    QD_NODISCARD virtual QDRESULT SetDefaults();
    QD_NODISCARD virtual QDRESULT SetHideIfFormula(const QDFormula& formula);
    QD_NODISCARD virtual QDRESULT SetPABID(WORD pabID);

    QD_NODISCARD QDRESULT GetPABDefinition(QDPABDefinition* out) const;
    int operator==(QDParagraphStyleBody* other) const;

#define QDPAB_GETTER(Result, Name) \
    Result Name() const { return Definition.Name(); }
#define QDPAB_STATUS_SETTER(Name, Argument) \
    QD_NODISCARD QDRESULT Name(Argument value) { return Definition.Name(value); }
#define QDPAB_PLAIN_SETTER(Name, Argument) \
    void Name(Argument value) { Definition.Name(value); }
    QDPAB_VALUE_GETTERS(QDPAB_GETTER)
    QDPAB_STATUS_SETTERS(QDPAB_STATUS_SETTER)
    QDPAB_PLAIN_SETTERS(QDPAB_PLAIN_SETTER)
#undef QDPAB_GETTER
#undef QDPAB_STATUS_SETTER
#undef QDPAB_PLAIN_SETTER
    QD_NODISCARD QDRESULT GetTabs(QDTabs* tabs) const { return Definition.GetTabs(tabs); }
    QD_NODISCARD QDRESULT GetCDPABDefinition(CDPABDEFINITION* out) const { return Definition.GetCDPABDefinition(out); }

protected:
    /* 0xC00000A4 when a member this body would replace stands in rich text. */
    QD_NODISCARD QDRESULT CheckFree() const;

    QDPABHide Hide;
    QDPABDefinition Definition;
};

/*
 * A paragraph style. Unlike most handles it is a value: copying or assigning a style copies the
 * definition and hide-when record into a body of the target's own; only the body-pointer forms
 * share. Setters give an empty style a default body (PAB id 0, default units).
 */
class QDAPI QDParagraphStyle : public QDHandle<QDParagraphStyleBody> {
public:
    QDParagraphStyle() = default;
    QDParagraphStyle(QDParagraphStyleBody* body) : QDHandle<QDParagraphStyleBody>(body) {}
    /* A copy of the other's contents; a failing copy is thrown. */
    QDParagraphStyle(const QDParagraphStyle& other);
    QDParagraphStyle(const CDPABDEFINITION& record, const QDFormula& hideFormula, QDUNITS units);
    QDParagraphStyle(const CDPABDEFINITION& record, QDUNITS units);
    ~QDParagraphStyle() = default;
    QDParagraphStyle& operator=(const QDParagraphStyle& other);
    QDParagraphStyle& operator=(QDParagraphStyleBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPARAGRAPHSTYLE; }
    virtual int operator==(const QDParagraphStyle& other) const;
    virtual int operator!=(const QDParagraphStyle& other) const { return !(*this == other); }
    QD_NODISCARD virtual QDRESULT Copy(const QDParagraphStyle& other);
    QD_NODISCARD virtual QDRESULT SetDefaults();

#define QDPAB_GETTER(Result, Name) \
    Result Name() const { return BodyOrThrow()->Name(); }
#define QDPAB_STATUS_SETTER(Name, Argument) \
    QD_NODISCARD QDRESULT Name(Argument value) { return MadeBody()->Name(value); }
#define QDPAB_PLAIN_SETTER(Name, Argument) \
    void Name(Argument value) { MadeBody()->Name(value); }
    QDPAB_VALUE_GETTERS(QDPAB_GETTER)
    QDPAB_STATUS_SETTERS(QDPAB_STATUS_SETTER)
    QDPAB_PLAIN_SETTERS(QDPAB_PLAIN_SETTER)
#undef QDPAB_GETTER
#undef QDPAB_STATUS_SETTER
#undef QDPAB_PLAIN_SETTER

    QD_NODISCARD QDRESULT GetTabs(QDTabs* tabs) const
    {
        return ForwardResult([&](QDParagraphStyleBody* b) { return b->GetTabs(tabs); });
    }
    QD_NODISCARD QDRESULT GetCDPABDefinition(CDPABDEFINITION* out) const
    {
        return ForwardResult([&](QDParagraphStyleBody* b) { return b->GetCDPABDefinition(out); });
    }
    QD_NODISCARD QDRESULT GetHideIfFormula(QDFormula* out) const
    {
        return ForwardResult([&](QDParagraphStyleBody* b) { return b->GetHideIfFormula(out); });
    }
    QD_NODISCARD QDRESULT SetHideIfFormula(const QDFormula& formula) { return MadeBody()->SetHideIfFormula(formula); }
    /* Both throw 0xC000001E on an empty style. */
    int IsEqual(const QDPABDefinition& definition, const QDPABHide& hide) const
    {
        return BodyOrThrow()->IsEqual(definition, hide);
    }
    int IsNamed() const { return BodyOrThrow()->IsNamed(); }

    QDParagraphStyleBody* GetParagraphStyleBody() const { return body(); }

protected:
    /* The body, a default one (PAB id 0, default units) when the style has none. */
    virtual QDParagraphStyleBody* MadeBody();
    /* A fresh body of the kind a copy of `source` needs: named or plain. */
    static QDParagraphStyleBody* CopyBodyFor(const QDParagraphStyleBody* source);
};

#endif
