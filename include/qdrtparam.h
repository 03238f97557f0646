/*
 * qdrtparam.h: what an active object carries inside its begin record besides its header and
 * strings. Its parameters are named values handed to the object when it runs, each a string or a
 * formula; its internal links name the files or objects of the note that it uses. Parameters and
 * their list are handles with value semantics: copying one copies its body, so two handles never
 * share a parameter. Internal links are plain values held in their list.
 */
#ifndef QDRTPARAM_H
#define QDRTPARAM_H

#include <memory>

#include "pcactive.h"
#include "qdcommon.h"
#include "qdformula.h"
#include "qdstring.h"

class QDActiveObjectBody;

/* ---- one parameter ---- */

class QDAPI QDActiveObjectParameterBody : public QDBody {
public:
    /* Without a name: it takes, gives and writes no value until it has one. */
    QDActiveObjectParameterBody();
    /* A string parameter of the name with an empty value. */
    explicit QDActiveObjectParameterBody(const QDString& name);
    /* A source without a name throws 0xC000001F. */
    QDActiveObjectParameterBody(const QDActiveObjectParameterBody& other);
    QDActiveObjectParameterBody& operator=(const QDActiveObjectParameterBody& other);
    /* Reads the parameter stored at the offset of the object's begin record; every failure is
     * thrown (a record without a name, or a string parameter's text without "=", 0xC000009C).
     * `next` gets the offset behind its text and formula. */
    QDActiveObjectParameterBody(DWORD offset, QDActiveObjectBody* object, DWORD* next);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECTPARAMETERBODY; }

    int HasName() const { return Record.Length != 0; }
    const QDString& GetParameterName() const { return Name; }
    int IsValueString() const { return !IsFormula; }
    int IsValueFormula() const { return IsFormula; }
    /* 0; an empty name leaves the parameter without one. */
    QD_NODISCARD QDRESULT SetParameterName(const QDString& name);
    /* Without a name these throw 0xC000001F. A string value cannot be stored behind a name that
     * holds "=" (the name ends at the first "=" when read): 0xC0000019, nothing changed. */
    QD_NODISCARD QDRESULT SetValueString(const QDString& value);
    QD_NODISCARD QDRESULT SetValueFormula(const QDFormula& formula);
    /* Throws 0xC000001F without a name, 0xC00000F4 for a formula parameter. */
    QDString GetValueString() const;
    /* 0xC00000F3 for a string parameter, 0xC0000017 for a null pointer; throws 0xC000001F
     * without a name. */
    QD_NODISCARD QDRESULT GetValueFormula(QDFormula* formula) const;

    /* The bytes the parameter takes when written: 6, the name and the value. */
    DWORD GetSize() const;
    /* Whether the parameter can be written as it stands: 0xC000001F without a name, 0xC0000019
     * for a string parameter whose name holds "=", 0xC000001A when its text or formula does not
     * fit the 16-bit lengths of its record. */
    QD_NODISCARD QDRESULT CheckStored() const;
    /* Writes the record and its text and formula at the offset (0xC0000017 for a null object);
     * `next` gets the offset behind them. */
    QD_NODISCARD QDRESULT Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next);

private:
    /* The text stored behind the record: the name, and "=" and the value for a string. */
    DWORD TextLength() const;
    DWORD FormulaLength() const;

    CDACTIVEOBJECTPARAM Record;
    QDString Name;
    int IsFormula;
    QDString StringValue;
    QDFormula FormulaValue;
};

class QDAPI QDActiveObjectParameter : public QDHandle<QDActiveObjectParameterBody> {
public:
    /* A handle without a body. */
    QDActiveObjectParameter() = default;
    /* A new string parameter of the name. */
    explicit QDActiveObjectParameter(const QDString& name);
    /* A copy of the body (a new empty one for null). */
    QDActiveObjectParameter(QDActiveObjectParameterBody* body);
    /* A copy of the other's body; a null other throws 0xC000001E. */
    QDActiveObjectParameter(const QDActiveObjectParameter& other);
    ~QDActiveObjectParameter() = default;
    QDActiveObjectParameter& operator=(QDActiveObjectParameterBody* body);
    /* As the copy; another class throws 0xC0000021; itself does nothing. */
    QDActiveObjectParameter& operator=(const QDActiveObjectParameter& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECTPARAMETER; }
    /* A new body, a copy of the given one or empty; a body of another class throws 0xC0000021. */
    QDActiveObjectParameterBody* CreateBody(QDActiveObjectParameterBody* body);
    /* These throw 0xC000001E without a body. */
    QDActiveObjectParameterBody* GetActiveObjectParameterBody() const;
    QDString GetParameterName() const { return GetActiveObjectParameterBody()->GetParameterName(); }
    int IsValueString() const { return GetActiveObjectParameterBody()->IsValueString(); }
    int IsValueFormula() const { return GetActiveObjectParameterBody()->IsValueFormula(); }
    QDString GetValueString() const { return GetActiveObjectParameterBody()->GetValueString(); }
    DWORD GetSize() const { return GetActiveObjectParameterBody()->GetSize(); }
    /* These return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT SetParameterName(const QDString& name);
    QD_NODISCARD QDRESULT SetValueString(const QDString& value);
    QD_NODISCARD QDRESULT SetValueFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT GetValueFormula(QDFormula* formula) const;

private:
    friend class QDActiveObjectParametersBody;
    /* Takes the other's body without copying it; the other is left without one. */
    void TakeFrom(QDActiveObjectParameter& other);
};

/* ---- the parameter list ---- */

class QDAPI QDActiveObjectParametersBody : public QDBody {
public:
    /* Empty, with room for 10. */
    QDActiveObjectParametersBody();
    /* Copies of every parameter. */
    QDActiveObjectParametersBody(const QDActiveObjectParametersBody& other);
    QDActiveObjectParametersBody& operator=(const QDActiveObjectParametersBody& other);
    /* Reads as many parameters as the object's header counts, from the offset on; failures are
     * thrown. `next` gets the offset behind the last. */
    QDActiveObjectParametersBody(DWORD offset, QDActiveObjectBody* object, DWORD* next);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECTPARAMETERSBODY; }

    DWORD GetCount() const { return Count; }
    DWORD GetCapacity() const { return Capacity; }
    /* The sum of the parameters' stored sizes. */
    DWORD GetSize() const;
    /* Throws 0xC000001B for an index not below the count. */
    QDActiveObjectParameter& operator[](DWORD index);
    const QDActiveObjectParameter& operator[](DWORD index) const;
    /* A copy goes in; a parameter without a body throws 0xC000001E and the list stays. */
    QD_NODISCARD QDRESULT Append(const QDActiveObjectParameter& parameter);
    /* 0xC000001B for an index above the count. */
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDActiveObjectParameter& parameter);
    /* 0xC000001B for an index not below the count, 0xC000001A when index + count passes it. */
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT CreateStringParameter(const QDString& name, const QDString& value);
    QD_NODISCARD QDRESULT CreateFormulaParameter(const QDString& name, const QDFormula& formula);
    /* Room for (n / 10) * 10 + 10; the first `count` of `from` are kept, or the list is emptied
     * without it. 0xC0000028 without memory, the list as it was. */
    QD_NODISCARD QDRESULT ReallocateArray(DWORD n, DWORD count, QDActiveObjectParameter* from);
    /* The first parameter that cannot be written, or 0 (see CheckStored of a parameter). */
    QD_NODISCARD QDRESULT CheckStored() const;
    /* Writes every parameter in order from the offset; the first failure stops it. */
    QD_NODISCARD QDRESULT Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next);

private:
    /* Makes room for one more when count + 1 has reached the capacity. */
    QD_NODISCARD QDRESULT Grow();

    DWORD Count;
    DWORD Capacity;
    std::unique_ptr<QDActiveObjectParameter[]> Array;
};

class QDAPI QDActiveObjectParameters : public QDHandle<QDActiveObjectParametersBody> {
public:
    /* A new empty list. */
    QDActiveObjectParameters();
    /* A copy of the list (a new empty one for null). */
    QDActiveObjectParameters(QDActiveObjectParametersBody* body);
    /* A copy of the other's list; a null other throws 0xC000001E. */
    QDActiveObjectParameters(const QDActiveObjectParameters& other);
    ~QDActiveObjectParameters() = default;
    QDActiveObjectParameters& operator=(QDActiveObjectParametersBody* body);
    /* As the copy; another class throws 0xC0000021; itself does nothing. */
    QDActiveObjectParameters& operator=(const QDActiveObjectParameters& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECTPARAMETERS; }
    /* A new body, a copy of the given one or empty; a body of another class throws 0xC0000021. */
    QDActiveObjectParametersBody* CreateBody(QDActiveObjectParametersBody* body);
    /* These throw 0xC000001E without a body. */
    QDActiveObjectParametersBody* GetActiveObjectParametersBody() const;
    DWORD GetCount() const { return GetActiveObjectParametersBody()->GetCount(); }
    DWORD GetSize() const { return GetActiveObjectParametersBody()->GetSize(); }
    QDActiveObjectParameter& operator[](DWORD index) { return (*GetActiveObjectParametersBody())[index]; }
    const QDActiveObjectParameter& operator[](DWORD index) const { return (*GetActiveObjectParametersBody())[index]; }
    /* A handle without a body first gets a new empty list. */
    QD_NODISCARD QDRESULT Append(const QDActiveObjectParameter& parameter) { return Made()->Append(parameter); }
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDActiveObjectParameter& parameter) { return Made()->Insert(index, parameter); }
    QD_NODISCARD QDRESULT CreateStringParameter(const QDString& name, const QDString& value)
    {
        return Made()->CreateStringParameter(name, value);
    }
    QD_NODISCARD QDRESULT CreateFormulaParameter(const QDString& name, const QDFormula& formula)
    {
        return Made()->CreateFormulaParameter(name, formula);
    }
    /* 0xC000001E without a body. */
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);

private:
    QDActiveObjectParametersBody* Made();
};

/* ---- internal links ---- */

class QDAPI QDActiveObjectInternalLink : public QDPellumClass {
public:
    /* An empty link. */
    QDActiveObjectInternalLink();
    explicit QDActiveObjectInternalLink(const QDString& text);
    QDActiveObjectInternalLink(const QDActiveObjectInternalLink& other);
    QDActiveObjectInternalLink& operator=(const QDActiveObjectInternalLink& other);
    /* Reads the link stored at the offset of the object's begin record; failures are thrown. */
    QDActiveObjectInternalLink(DWORD offset, QDActiveObjectBody* object, DWORD* next);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECTINTERNALLINK; }

    /* The text and its byte length; 0. */
    QD_NODISCARD QDRESULT SetLinkString(const QDString& text);
    /* The name the link holds. */
    const QDString& GetLinkString() const { return Text; }
    /* 8 and the text. */
    DWORD GetSize() const;
    /* 0xC000001A when the text does not fit the record's 16-bit length. */
    QD_NODISCARD QDRESULT CheckStored() const;
    /* Writes the record as held and the text behind it (0xC0000017 for a null object). */
    QD_NODISCARD QDRESULT Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next);

private:
    CDACTIVEOBJECTLINK Record;
    QDString Text;
};

class QDAPI QDActiveObjectInternalLinks : public QDPellumClass {
public:
    /* Empty, with room for 10. */
    QDActiveObjectInternalLinks();
    QDActiveObjectInternalLinks(const QDActiveObjectInternalLinks& other);
    QDActiveObjectInternalLinks& operator=(const QDActiveObjectInternalLinks& other);
    /* Reads as many links as the object's header counts, from the offset on; failures are
     * thrown. */
    QDActiveObjectInternalLinks(DWORD offset, QDActiveObjectBody* object, DWORD* next);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECTINTERNALLINKS; }
    /* Releases the array: count and room 0; it can be filled again. 0. */
    QDRESULT Close() override;

    DWORD GetCount() const { return Count; }
    DWORD GetCapacity() const { return Capacity; }
    /* These throw 0xC000001B for a negative index or one not below the count. */
    QDActiveObjectInternalLink& operator[](int index);
    QDActiveObjectInternalLink& operator[](DWORD index);
    const QDActiveObjectInternalLink& operator[](DWORD index) const;
    /* The first link whose text compares equal (flags 0), or 0xFFFFFFFF. */
    DWORD FindName(const QDString& name) const;
    QD_NODISCARD QDRESULT Append(const QDActiveObjectInternalLink& link);
    /* 0xC000001B for an index above the count. */
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDActiveObjectInternalLink& link);
    /* 0xC000001B for an index not below the count, 0xC000001A when index + count passes it. */
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT ReallocateArray(DWORD n, DWORD count, const QDActiveObjectInternalLink* from);
    DWORD GetSize() const;
    QD_NODISCARD QDRESULT CheckStored() const;
    QD_NODISCARD QDRESULT Rewrite(DWORD offset, QDActiveObjectBody* object, DWORD* next);

private:
    QD_NODISCARD QDRESULT Grow();

    DWORD Count;
    DWORD Capacity;
    std::unique_ptr<QDActiveObjectInternalLink[]> Array;
};

#endif
