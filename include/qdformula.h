/*
 * qdformula.h: formulas. QDFormulaBody owns a formula's compiled code (locked in platform memory),
 * its source text and, once evaluated, the platform compute context that runs the code; QDFormula
 * is the handle programs hold. Evaluation turns the formula's result into an item value.
 */
#ifndef QDFORMULA_H
#define QDFORMULA_H

#include "qdcommon.h"
#include "qditem.h"
#include "qdstring.h"
#include "pcformula.h"
#include "qdlocked.h"

class QDNote;

/* Evaluation flags. */
#define QDFORMULA_MATCHES 0x0001  /* the note is selected */
#define QDFORMULA_DELETE 0x0002   /* the formula asks for the note to be deleted */
#define QDFORMULA_MODIFIED 0x0004 /* the formula changed the note */

class QDAPI QDFormulaBody : public QDBody {
public:
    QDFormulaBody();
    ~QDFormulaBody() override;
    QDFormulaBody(const QDFormulaBody&) = delete;
    QDFormulaBody& operator=(const QDFormulaBody&) = delete;

    /* Stops the compute context, frees the code and empties the text; always 0. */
    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMULABODY; }

    /* Compiles the text; name (may be null) is handed to the compiler. On a compile error the
     * compiler's own status comes back with the error's byte offset and length; the body is then
     * unchanged. */
    QD_NODISCARD QDRESULT SetText(const QDString& text, const QDString* name, DWORD* errorOffset, DWORD* errorLength);
    /* Takes a copy of compiled code; its text is asked of the platform (none is not an error). */
    QD_NODISCARD QDRESULT SetCode(const char* code, DWORD length, int selection);
    /* Appends the other's code to this one. */
    QD_NODISCARD QDRESULT Merge(const QDFormulaBody* other);
    QD_NODISCARD QDRESULT AddItemName(const QDString& name);
    /* Evaluates alone (note null) or against an open note into result, whose class chooses the
     * value kinds it takes; flags (may be null) receive QDFORMULA_MATCHES and the others. */
    QD_NODISCARD QDRESULT Evaluate(QDItem* result, const QDNote* note, WORD* flags);

    BOOL IsCompiled() const { return Code ? TRUE : FALSE; }
    MEMHANDLE GetCodeHandle() const { return CodeHandle; }
    DWORD GetCodeLength() const { return CodeLength; }
    const char* GetCode() const { return Code.As<const char>(); }
    const QDString& GetText() const { return Text; }
    HCOMPUTE GetComputeHandle() const { return ComputeHandle; }

private:
    /* Stores a new code block and locks it. */
    void TakeCode(MEMHANDLE handle, DWORD length);
    /* Before the code is reallocated: unlock it and drop the compute context. */
    void ReleaseForChange();
    /* After a change of the code: its new size and lock, or the body is left not compiled. */
    QD_NODISCARD QDRESULT RelockAfterChange(STATUS status);
    void StopCompute();

    MEMHANDLE CodeHandle;
    DWORD CodeLength;
    QDLockedBlock Code;  // the code, locked while the body holds it compiled
    HCOMPUTE ComputeHandle;
    QDString Text;
};

/* The formula handle; copies share the body until one of them is given new text or code. */
class QDAPI QDFormula : public QDHandle<QDFormulaBody> {
public:
    QDFormula() = default;
    /* Compiles the text; a failure is thrown. */
    explicit QDFormula(const QDString& text);
    /* Over a copy of compiled code; a failure is thrown. */
    QDFormula(const char* code, DWORD length, int selection);
    QDFormula(const QDFormula& other) : QDHandle<QDFormulaBody>(other) {}
    QDFormula& operator=(const QDFormula& other)
    {
        QDHandle<QDFormulaBody>::operator=(other);
        return *this;
    }
    /* SetText; a failure is always thrown. */
    QDFormula& operator=(const QDString& text);
    ~QDFormula();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMULA; }

    /* A new body compiled from the text replaces the current one; a failure is thrown. A string
     * without a body leaves the formula as it is. */
    void Init(const QDString& text);
    /* On failure the formula is left empty. */
    QD_NODISCARD QDRESULT SetText(const QDString& text, DWORD* errorOffset = nullptr, DWORD* errorLength = nullptr);
    QD_NODISCARD QDRESULT SetCode(const char* code, DWORD length, int selection);
    QDString GetText() const;
    /* Both throw 0xC000001E without a body. */
    const char* GetCode() const;
    DWORD GetCodeLength() const;
    /* 0 without a body. */
    MEMHANDLE GetCodeHandle() const;
    QD_NODISCARD QDRESULT Evaluate(QDItem* result, const QDNote& note, WORD* flags = nullptr) const;
    QD_NODISCARD QDRESULT Evaluate(QDItem* result) const;
    QDFormulaBody* GetFormulaBody() const { return body(); }

private:
    /* A body this handle alone holds: a new empty one when it has none or shares it. */
    QDFormulaBody* PrivateBody();
    /* Runs a change on the private body; a failure empties the formula. */
    template <class Change>
    QD_NODISCARD QDRESULT Replace(Change change);
};

#endif
