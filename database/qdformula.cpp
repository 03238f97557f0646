/*
 * qdformula.cpp: formulas: compiling text, taking over stored code, merging, item names, and
 * evaluation into an item value of the kind the result handle takes. The compiler and evaluator
 * are the platform's; its rule: the compute context is started once and kept until the code
 * changes, then freed before new code is taken.
 */
#include "qdformula.h"
#include "qdnum.h"

#include <cstring>

#include "pcmem.h"
#include "qddts.h"
#include "qdnote.h"
#include "qdtext.h"

#include "../core/scoped.h"

namespace {

/* Which value kinds a result handle of the class takes. */
bool TakesText(QDCLASSID id)
{
    return id == QDCLASSID_QDITEM || id == QDCLASSID_QDTEXT;
}
bool TakesNumbers(QDCLASSID id)
{
    return id == QDCLASSID_QDITEM || id == QDCLASSID_QDNUMBERS;
}
bool TakesTimes(QDCLASSID id)
{
    return id == QDCLASSID_QDITEM || id == QDCLASSID_QDDATETIMES;
}

/* A new stand-alone value body for a result of `length` bytes behind its type word; null for a type
 * no value class holds; *status 0xC0000042 when the result handle cannot hold the kind. */
QDItemBody* ResultBody(QDCLASSID resultclass, WORD type, const BYTE* stored, WORD length, QDRESULT* status)
{
    const BYTE* value = stored + 2;
    *status = 0;
    switch (type) {
    case TYPE_TEXT:
    case TYPE_TEXT_LIST:
        if (TakesText(resultclass))
            return new QDTextBody(value, type, length);
        break;
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE:
        if (TakesNumbers(resultclass))
            return new QDNumbersBody(value, type, length);
        break;
    case TYPE_TIME:
    case TYPE_TIME_RANGE:
        if (TakesTimes(resultclass))
            return new QDDatetimesBody(value, type, length);
        break;
    default:
        return nullptr;
    }
    *status = QDERR_INCORRECT_ITEM_TYPE_SPECIFIED;
    return nullptr;
}

}  // namespace

/* ---- body ---- */

QDFormulaBody::QDFormulaBody() : CodeHandle(NULLHANDLE), CodeLength(0), ComputeHandle(0) {}

QDFormulaBody::~QDFormulaBody()
{
    Close();
}

void QDFormulaBody::StopCompute()
{
    if (ComputeHandle) {
        PcComputeStop(ComputeHandle);
        ComputeHandle = 0;
    }
}

QDRESULT QDFormulaBody::Close()
{
    StopCompute();
    if (Code) {
        Code.Unlock();
        PcMemFree(CodeHandle);
        CodeHandle = NULLHANDLE;
        CodeLength = 0;
    }
    // The text is let go rather than replaced by an empty one: a close may run while the library
    // gathers what a program left at its end, when nothing can be allocated any more.
    Text.DeleteBody();
    return 0;
}

void QDFormulaBody::TakeCode(MEMHANDLE handle, DWORD length)
{
    CodeHandle = handle;
    CodeLength = length;
    Code = QDLockedBlock(handle);
}

void QDFormulaBody::ReleaseForChange()
{
    Code.Unlock();
    StopCompute();
}

QDRESULT QDFormulaBody::RelockAfterChange(STATUS status)
{
    WORD length = 0;
    if (status == NOERROR)
        status = PcFormulaGetSize(CodeHandle, &length);
    if (status != NOERROR) {
        /* The body no longer counts as compiled; the code it can no longer use is freed now. */
        PcMemFree(CodeHandle);
        CodeHandle = NULLHANDLE;
        CodeLength = 0;
        return QDReport(QDPlatformStatus(status));
    }
    TakeCode(CodeHandle, length);
    return 0;
}

QDRESULT QDFormulaBody::SetText(const QDString& text, const QDString* name, DWORD* errorOffset, DWORD* errorLength)
{
    // The compiler reads platform text: lengths and bytes are of that form.
    DWORD textlength = text.GetBufLength();
    if (textlength == 0)
        return QDReport(QDERR_NULL_STRING);
    if (textlength > 0xFFFF)
        return QDReport(QDERR_STRING_TOO_LONG);
    const char* namebytes = nullptr;
    WORD namelength = 0;
    if (name && name->GetBodyPointer()) {
        namebytes = name->GetBuf();
        namelength = (WORD)name->GetBufLength();
    }
    MEMHANDLE code = NULLHANDLE;
    WORD codelength = 0, position = 0, offset = 0, size = 0;
    STATUS compile = NOERROR;
    STATUS status = PcFormulaCompile(namebytes, namelength, text.GetBuf(), (WORD)textlength, &code,
                                     &codelength, &compile, &position, &position, &offset, &size);
    if (status != NOERROR) {
        QDRESULT result = QDPlatformStatus(status);
        DWORD at = 0, length = 0;
        if (ERR(status) == ERR_FORMULA_COMPILATION) {
            result = QDPlatformStatus(compile);
            at = offset;
            length = size;
        }
        if (errorOffset)
            *errorOffset = at;
        if (errorLength)
            *errorLength = length;
        return QDReport(result);
    }
    QDString source = text; /* text may be this body's own, which Close empties */
    Close();
    TakeCode(code, codelength);
    Text = source;
    return 0;
}

QDRESULT QDFormulaBody::SetCode(const char* code, DWORD length, int selection)
{
    if (!code)
        return QDReport(QDERR_NULL_POINTER);
    if (length == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    MEMHANDLE text = NULLHANDLE;
    WORD textlength = 0;
    STATUS status = PcFormulaCodeToTextLength(code, length, selection ? TRUE : FALSE, &text, &textlength);
    if (ERR(status) == ERR_FORMULA_NO_TEXT)
        text = NULLHANDLE;
    else if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    QDOwnedBlock textBlock(text);
    QDOwnedBlock copy;
    status = copy.Alloc(0, length);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    QDLockedBlock target(copy.Get());
    std::memcpy(target.Get(), code, length);
    Close();
    // The body keeps its code locked for as long as it holds it.
    CodeLength = length;
    CodeHandle = copy.Release();
    Code = std::move(target);
    if (textBlock) {
        QDLockedBlock from(textBlock.Get());
        Text = QDString(QDPlatformText(from.As<const char>()), textlength);
    }
    return 0;
}

QDRESULT QDFormulaBody::Merge(const QDFormulaBody* other)
{
    if (!IsCompiled())
        return QDReport(QDERR_NO_BODY);
    if (!other)
        return QDReport(QDERR_NULL_POINTER);
    if (!other->IsCompiled())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    ReleaseForChange();
    return RelockAfterChange(PcFormulaMerge(other->CodeHandle, CodeHandle));
}

QDRESULT QDFormulaBody::AddItemName(const QDString& name)
{
    if (!IsCompiled())
        return QDReport(QDERR_NO_BODY);
    if (!name.GetBodyPointer())
        return QDReport(QDERR_NULL_STRING);
    ReleaseForChange();
    return RelockAfterChange(
        PcFormulaAddItemName(CodeHandle, name.GetBuf(), (WORD)name.GetBufLength()));
}

QDRESULT QDFormulaBody::Evaluate(QDItem* result, const QDNote* note, WORD* flags)
{
    if (!IsCompiled())
        return QDReport(QDERR_NO_BODY);
    if (!result)
        return QDReport(QDERR_NULL_POINTER);
    QDNoteBody* notebody = nullptr;
    NOTEHANDLE notehandle = NULLHANDLE;
    if (note) {
        notebody = note->GetNoteBody();
        if (!notebody)
            return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
        if (!note->IsOpen())
            return QDReport(QDERR_NOTE_NOT_OPEN);
        notehandle = notebody->GetNoteHandle();
        /* The formula reads the platform note: pending changes of the cached items go there first. */
        QDRESULT synced = notebody->Sync();
        if (QDIsError(synced))
            return QDReport(synced);
    }
    if (!ComputeHandle) {
        STATUS status = PcComputeStartLength(0, Code.Get(), CodeLength, &ComputeHandle);
        if (status != NOERROR) {
            ComputeHandle = 0;
            return QDReport(QDPlatformStatus(status));
        }
    }
    QDOwnedBlock value;
    WORD length = 0;
    BOOL matches = FALSE, remove = FALSE, modified = FALSE;
    STATUS status = PcComputeEvaluate(ComputeHandle, notehandle, value.Out(), &length, &matches, &remove, &modified);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    if (notebody && modified) {
        QDRESULT refreshed = notebody->RefreshItems();
        if (QDIsError(refreshed))
            return QDReport(refreshed);
    }
    QDItemBody* made = nullptr;
    QDRESULT kind = 0;
    if (length > 2) {
        QDLockedBlock locked(value.Get());
        const BYTE* stored = locked.As<const BYTE>();
        WORD type = 0;
        const void* cursor = stored;
        PcOdsRead(&cursor, ODS_WORD, &type, 1);
        made = ResultBody(result->GetClassID(), type, stored, (WORD)(length - 2), &kind);
    }
    value.Reset();
    if (kind)
        return QDReport(kind);
    result->Assign(nullptr, made);
    if (flags)
        *flags = (WORD)((matches ? QDFORMULA_MATCHES : 0) | (remove ? QDFORMULA_DELETE : 0) |
                        (modified ? QDFORMULA_MODIFIED : 0));
    return 0;
}

/* ---- handle ---- */

QDFormula::QDFormula(const QDString& text)
{
    Init(text);
}

QDFormula::QDFormula(const char* code, DWORD length, int selection) : QDHandle<QDFormulaBody>(new QDFormulaBody)
{
    QDRESULT status = body()->SetCode(code, length, selection);
    if (QDIsError(status)) {
        DeleteBody();
        QDThrow(status);
    }
}

QDFormula::~QDFormula() {}

QDFormulaBody* QDFormula::PrivateBody()
{
    if (!body() || body()->RefCount > 1)
        QDHandle<QDFormulaBody>::operator=(new QDFormulaBody);
    return body();
}

template <class Change>
QDRESULT QDFormula::Replace(Change change)
{
    QDRESULT status;
    try {
        status = change(PrivateBody());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    /* A failed replacement leaves the formula empty. */
    if (QDIsError(status))
        DeleteBody();
    return QDReport(status);
}

void QDFormula::Init(const QDString& text)
{
    if (!text.GetBodyPointer())
        return;
    QDHandle<QDFormulaBody>::operator=(new QDFormulaBody);
    QDRESULT status = body()->SetText(text, nullptr, nullptr, nullptr);
    if (QDIsError(status)) {
        DeleteBody();
        QDThrow(status);
    }
}

QDRESULT QDFormula::SetText(const QDString& text, DWORD* errorOffset, DWORD* errorLength)
{
    if (!text.GetBodyPointer()) {
        DeleteBody();
        return 0;
    }
    return Replace([&](QDFormulaBody* b) { return b->SetText(text, nullptr, errorOffset, errorLength); });
}

QDFormula& QDFormula::operator=(const QDString& text)
{
    QDThrowIfError(SetText(text, nullptr, nullptr));
    return *this;
}

QDRESULT QDFormula::SetCode(const char* code, DWORD length, int selection)
{
    return Replace([&](QDFormulaBody* b) { return b->SetCode(code, length, selection); });
}

QDString QDFormula::GetText() const
{
    // A closed body holds no text at all: it reads as an empty one.
    return body() && body()->GetText().GetBodyPointer() ? body()->GetText() : QDString();
}

const char* QDFormula::GetCode() const
{
    return BodyOrThrow()->GetCode();
}

DWORD QDFormula::GetCodeLength() const
{
    return BodyOrThrow()->GetCodeLength();
}

MEMHANDLE QDFormula::GetCodeHandle() const
{
    return body() ? body()->GetCodeHandle() : NULLHANDLE;
}

QDRESULT QDFormula::Evaluate(QDItem* result, const QDNote& note, WORD* flags) const
{
    return ForwardResult([&](QDFormulaBody* formula) { return formula->Evaluate(result, &note, flags); });
}

QDRESULT QDFormula::Evaluate(QDItem* result) const
{
    return ForwardResult([&](QDFormulaBody* formula) { return formula->Evaluate(result, nullptr, nullptr); });
}
