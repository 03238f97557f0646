/*
 * qdrtsbf.cpp: subform references in rich text: the reference body with the runs it keeps on
 * either side, its handles, finding references by name or alias, and the container and item
 * operations that insert, create and delete them. The subform itself is design/'s; its rule: a
 * reference keeps the runs on either side of it as its own, and they are written with it.
 */
#include "qdrtsbf.h"

#include <string>
#include <vector>

#include "qddb.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdtext.h"
#include "pcmem.h"
#include "pcrtext.h"
#include "qdrtkind.h"
#include "qdrtitem.h"

namespace {

/* A plain record body of the type holding the bytes. */
QDRTObject PlainRecord(QDRTTYPE type, const std::string& bytes)
{
    QDRTObject record(new QDRTObjectBody(0));
    record.GetRTObjectBody()->SetRTType(type);
    QDThrowIfError(record.GetRTObjectBody()->Write((DWORD)bytes.size(), bytes.data(), 0, (DWORD)bytes.size()));
    return record;
}

/* The hotspot begin record of a body, or false when it holds none. */
bool BeginOf(const QDRTObjectBody* body, CDHOTSPOTBEGIN* begin)
{
    *begin = CDHOTSPOTBEGIN{};
    DWORD length = 0;
    if (body->IsClosed() || body->RecordSize() == 0)
        return false;
    body->GetCDSignatureAndLength(&length);
    return length >= ODSLength(ODS_CDHOTSPOTBEGIN) && body->ReadODS(ODS_CDHOTSPOTBEGIN, begin, 0) == 0;
}

/* The kind a begin record names. */
QDRTTYPE KindOf(const CDHOTSPOTBEGIN& begin)
{
    return begin.Flags & QDRTSUBFORM_FLAG_COMPUTED ? QDRTTYPE_COMPUTED_SUBFORM : QDRTTYPE_SUBFORM;
}

bool IsReference(const QDRTObjectBody* body)
{
    return dynamic_cast<const QDRTSubformBody*>(body) != nullptr;
}

/* The stored name for the operations that answer a status: a damaged record is reported, never
 * taken for a reference without a name. */
[[nodiscard]] QDRESULT StoredName(const QDRTSubformBody* body, QDString* name)
{
    try {
        *name = body->GetName();
    } catch (QDRESULT status) {
        return status;
    }
    return 0;
}

}  // namespace

/* ---- the reference body ---- */

QDRTSubformBody::QDRTSubformBody(WORD signature) : QDHotspotElementBody(QDRTTYPE_SUBFORM_REFERENCE)
{
    (void)signature;
}

QDRTSubformBody::QDRTSubformBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDHotspotElementBody(signature, pool, offset, length, QDRTTYPE_SUBFORM)
{
    CDHOTSPOTBEGIN begin{};
    if (BeginOf(this, &begin))
        SetRTType(KindOf(begin));
}

QDRTSubformBody::QDRTSubformBody(const QDSubform& subform) : QDHotspotElementBody(QDRTTYPE_SUBFORM)
{
    if (subform.IsNull())
        QDThrow(QDERR_NO_BODY);
    // A subform that was only looked up is opened for the making and closed again, on every path,
    // so that the caller's handle is left as it came.
    QDSubform source = subform;
    struct Reclose {
        QDSubform& note;
        bool opened;
        ~Reclose()
        {
            if (!opened)
                return;
            try {
                QDThrowAllErrorsScope quiet(0);
                note.Close();
            } catch (...) {
                // Closing what the making opened: nothing to report to a caller here.
            }
        }
    } reclose{source, !source.IsOpen()};
    if (reclose.opened)
        QDThrowIfError(source.Open(0));
    QDNoteBody* note = source.GetNoteBody();
    if (!note)
        QDThrow(QDERR_NOTE_NOT_OPEN);
    QDString name, alias;
    QDThrowIfError(note->GetNameAndAlias(&name, &alias));
    if (name.IsNull() || name.GetBufLength() == 0)
        QDThrow(QDERR_NULL_STRING);
    // The reference names the subform as its title does, aliases included.
    std::string data(name.GetBuf(), name.GetBufLength());
    if (!alias.IsNull() && alias.GetBufLength() != 0)
        data += '|' + std::string(alias.GetBuf(), alias.GetBufLength());
    data += '\0';
    MakeRecords(QDRTSUBFORM_FLAGS_NAMED, data);
    Subform = source;
    CopySubformContent(source);
}

/*
 * A stored form carries its subforms' content inline, between the begin and the end of each
 * reference: the children of the subform's own body, less the paragraph that opens it (a new
 * paragraph and the reference to its definition), go in front of the end record.
 */
void QDRTSubformBody::CopySubformContent(const QDSubform& subform)
{
    QDRichText content;
    QDThrowIfError(subform.GetSubformBody(&content));
    QDRTCursor cursor;
    QDThrowIfError(content.GetCursor(&cursor));
    QDRTContainer* top = content.GetRTContainer();
    if (!top || top->IsNull())
        QDThrow(QDERR_NULL_POINTER);
    QDRTObject child;
    top->GetRTBaseContainerBody()->GetFirstChild(&child);
    auto step = [&child] {
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    };
    if (!child.IsNull() && child.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
        step();
        if (!child.IsNull() && child.IsType(QDRTTYPE_PAB_REFERENCE))
            step();
    }
    QDRTObject end = LastChild;
    for (; !child.IsNull(); step()) {
        QDRTObject copy;
        QDThrowIfError(copy.Copy(child));
        QDThrowIfError(end.IsNull() ? QDHotspotElementBody::AppendChild(&copy) : end.InsertPreviousSibling(&copy));
    }
}

QDRTSubformBody::QDRTSubformBody(const QDFormula& formula) : QDHotspotElementBody(QDRTTYPE_COMPUTED_SUBFORM)
{
    if (formula.IsNull())
        QDThrow(QDERR_NULL_POINTER);
    if (!formula.GetCode() || formula.GetCodeLength() == 0)
        QDThrow(QDERR_INVALID_PARAMETER);
    MakeRecords(QDRTSUBFORM_FLAGS_COMPUTED, std::string(formula.GetCode(), formula.GetCodeLength()));
}

void QDRTSubformBody::MakeRecords(DWORD flags, const std::string& data)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    if (fixed + data.size() > 0xFFFF)
        QDThrow(QDERR_SUBFORM_NAME_INCLUDING_ALIAS);
    CDHOTSPOTBEGIN begin{SIG_CDV4HOTSPOTBEGIN, (WORD)(fixed + data.size()), QDRTSUBFORM_HOTSPOT_TYPE, flags,
                         (WORD)data.size()};
    DWORD size = fixed + (DWORD)data.size();
    QDThrowIfError(WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, size + (size & 1)));
    if (!data.empty())
        QDThrowIfError(Write((DWORD)data.size(), data.data(), fixed, 0));
    QDRTObject end = PlainRecord(QDRTTYPE_HOTSPOT_END, std::string{char(SIG_CDV4HOTSPOTEND), 2});
    QDThrowIfError(SetHotspotEnd(&end));
}

QDRESULT QDRTSubformBody::Close()
{
    QDRESULT status = QDHotspotElementBody::Close();
    TextBefore.DeleteBody();
    TextAfter.DeleteBody();
    Subform = QDSubform();
    return status;
}

bool QDRTSubformBody::IsBefore(const QDRTObjectBody* child) const
{
    return child && child == TextBefore.GetRTObjectBody() && child == FirstChild.GetRTObjectBody();
}

bool QDRTSubformBody::IsAfter(const QDRTObjectBody* child) const
{
    return child && child == TextAfter.GetRTObjectBody() && child == LastChild.GetRTObjectBody() && !IsBefore(child);
}

int QDRTSubformBody::HasTextBefore() const { return IsBefore(FirstChild.GetRTObjectBody()); }

int QDRTSubformBody::HasTextAfter() const { return IsAfter(LastChild.GetRTObjectBody()); }

int QDRTSubformBody::HoldsRun(const QDRTObjectBody* run) const { return IsBefore(run) || IsAfter(run); }

QDRESULT QDRTSubformBody::SetTextBefore(QDStylizedText* run)
{
    if (!run || run->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    if (HasTextBefore())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTObject first = FirstChild;
    QDRESULT status = first.IsNull() ? QDHotspotElementBody::AppendChild(run) : first.InsertPreviousSibling(run);
    if (status)
        return QDReport(status);
    TextBefore = QDRTObject(run->GetRTObjectBody());
    return 0;
}

QDRESULT QDRTSubformBody::SetTextAfter(QDStylizedText* run)
{
    if (!run || run->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    if (HasTextAfter())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (QDRESULT status = QDHotspotElementBody::AppendChild(run))
        return QDReport(status);
    TextAfter = QDRTObject(run->GetRTObjectBody());
    return 0;
}

QDRESULT QDRTSubformBody::SetHotspotEnd(QDRTObject* end)
{
    if (!end || end->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    // The end closes the bracket, in front of the run that stands after it.
    if (HasTextAfter())
        return QDReport(TextAfter.InsertPreviousSibling(end));
    return QDReport(QDHotspotElementBody::AppendChild(end));
}

QDRESULT QDRTSubformBody::AppendChild(QDRTObject* child)
{
    QDRESULT status = QDHotspotElementBody::AppendChild(child);
    if (status || child->HasOffset() || !child->IsType(QDRTTYPE_STYLIZED_TEXT))
        return status;
    // A shallow copy's children arrive one by one: its runs are the first and the last of them.
    if (BeforePending && GetChildCount() == 1) {
        TextBefore = QDRTObject(child->GetRTObjectBody());
        BeforePending = 0;
    } else if (AfterPending) {
        TextAfter = QDRTObject(child->GetRTObjectBody());
    }
    return 0;
}

/*
 * The run before the reference is written in front of its begin record, where it was read; the
 * records of the bracket and the run after follow as children.
 */
QDRESULT QDRTSubformBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    DWORD position = offset;
    QDRTObject child = FirstChild;
    auto advance = [&child] {
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    };
    if (IsBefore(child.GetRTObjectBody())) {
        if (QDRESULT status = child.GetRTObjectBody()->Update(position, item, &position))
            return status;
        advance();
    }
    if (QDRESULT status = QDRTObjectBody::Update(position, item, &position))
        return status;
    for (; !child.IsNull(); advance()) {
        if (QDRESULT status = child.GetRTObjectBody()->Update(position, item, &position))
            return status;
    }
    RTObjectBodyFlags &= ~QDRTOBJECTBODY_DIRTY;
    if (next)
        *next = position;
    return 0;
}

QDRESULT QDRTSubformBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    // A new body takes the kind of its source.
    if (GetType() == QDRTTYPE_SUBFORM_REFERENCE && source->IsType(QDRTTYPE_SUBFORM_REFERENCE))
        SetRTType(source->GetType());
    if (!IsReference(source))
        return QDHotspotElementBody::CopyRTObject(source, option);
    auto* from = static_cast<QDRTSubformBody*>(source);
    if (option != QDRTCOPYOPTIONS_IN_PLACE) {
        TextBefore.DeleteBody();
        TextAfter.DeleteBody();
    }
    BeforePending = AfterPending = 0;
    const int before = from->HasTextBefore(), after = from->HasTextAfter();
    if (QDRESULT status = QDHotspotElementBody::CopyRTObject(source, option))
        return status;
    if (option == QDRTCOPYOPTIONS_DEEP) {
        if (before)
            TextBefore = FirstChild;
        if (after)
            TextAfter = LastChild;
    } else if (option == QDRTCOPYOPTIONS_SHALLOW) {
        BeforePending = before;
        AfterPending = after;
    }
    Subform = from->Subform;
    return 0;
}

QDRESULT QDRTSubformBody::InsertSiblingRecords(int before, int after, QDRTCursor*)
{
    if (before && !HasTextBefore()) {
        QDStylizedText run{QDString("")};
        if (QDRESULT status = SetTextBefore(&run))
            return status;
    }
    if (after && !HasTextAfter()) {
        QDStylizedText run{QDString("")};
        if (QDRESULT status = SetTextAfter(&run))
            return status;
    }
    return 0;
}

QDRESULT QDRTSubformBody::DeleteThis()
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    QDRTObject previous, next;
    GetPreviousSibling(&previous);
    GetNextSibling(&next);
    QDRTObject hold(this);
    if (QDRESULT status = RemoveThis(1))
        return status;
    // A paragraph whose only content the reference was still holds a run.
    if (!previous.IsNull() && previous.IsType(QDRTTYPE_PAB_REFERENCE) &&
        (next.IsNull() || next.IsType(QDRTTYPE_NEW_PARAGRAPH))) {
        QDStylizedText empty{QDString("")};
        if (QDRESULT status = previous.InsertNextSibling(&empty))
            return QDReport(status);
    }
    return Close();
}

/* ---- names and the subform note ---- */

QDRESULT QDRTSubformBody::GetAliases(const QDString& name, QDText* aliases)
{
    QDText parts;
    QDRESULT status = name.Parse(QDString("|;"), &parts, QDPARSE_TRIM);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return status;
    QDText kept;
    for (DWORD i = 0; i < parts.GetCount(); ++i) {
        QDString part = parts[i];
        if (!part.IsNull() && part.GetBufLength() != 0)
            kept << part;
    }
    *aliases = kept;
    return 0;
}

QDRESULT QDRTSubformBody::GetSubform(QDDatabaseBody* database, QDSubform* subform)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!subform)
        return QDReport(QDERR_NULL_ARGUMENT);
    // A formula chooses the subform when the form is used: nothing is ever bound.
    if (GetType() == QDRTTYPE_COMPUTED_SUBFORM) {
        *subform = QDSubform();
        return QDWARN_NOT_FOUND;
    }
    // A binding that carries a note body stands whatever database is passed; one by identity only
    // (or none) is looked up again where a database is at hand. A subform never saved is in no
    // database yet, so its binding does not stand for one.
    if (!Subform.GetNoteBody() || Subform.GetNoteID() == 0) {
        if (!database) {
            QDRichText item;
            QDRESULT status = QDRTQuietItem(this, &item);
            if (status != 0 && status != QDWARN_NOT_FOUND)
                return QDReport(status);
            QDNoteBody* note = status == 0 && item.GetRichTextBody() ? item.GetRichTextBody()->GetNote() : nullptr;
            database = note ? note->GetDatabaseBody() : nullptr;
        }
        if (database) {
            QDString name;
            if (QDRESULT status = StoredName(this, &name))
                return QDReport(status);
            QDSubform found;
            if (name.GetBufLength() != 0) {
                if (!database->IsOpen())
                    return QDReport(QDERR_DATABASE_NOT_OPEN);
                QDRESULT status;
                {
                    QDThrowAllErrorsScope quiet(0);
                    status = database->GetSubform(name, &found);
                }
                if (status == QDERR_NOT_FOUND || status == QDWARN_NOT_FOUND)
                    found = QDSubform();
                else if (status)
                    return QDReport(status);
            }
            Subform = found;
        }
    }
    *subform = Subform;
    return Subform.IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDRTSubformBody::SetSubform(QDSubform* subform)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!subform || subform->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    QDNoteBody* note = subform->GetNoteBody();
    QDString name, alias;
    if (QDRESULT status = note->GetNameAndAlias(&name, &alias))
        return QDReport(status);
    // The stored name is the subform's title as the reference was made from it, aliases included.
    QDString full = name;
    if (!alias.IsNull() && alias.GetBufLength() != 0) {
        full += QDString("|");
        full += alias;
    }
    QDString stored;
    if (QDRESULT status = StoredName(this, &stored))
        return QDReport(status);
    if (stored.GetBufLength() == 0 || QDStringCompare(stored, full, 0) != 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    Subform = *subform;
    return 0;
}

int QDRTSubformBody::IsComputed() const
{
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    CDHOTSPOTBEGIN begin{};
    if (!BeginOf(this, &begin))
        QDThrow(QDERR_CORRUPT);
    return (begin.Flags & QDRTSUBFORM_FLAG_COMPUTED) ? 1 : 0;
}

namespace {

/* The fixed part and the data of a reference's begin record, every length checked against the
 * record before the data is read. */
[[nodiscard]] QDRESULT ReferenceData(const QDRTObjectBody* body, CDHOTSPOTBEGIN* begin, std::string* data, std::string* rest)
{
    if (body->IsClosed())
        return QDERR_ALREADY_CLOSED;
    const DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    DWORD length = 0;
    body->GetCDSignatureAndLength(&length);
    if (body->RecordSize() < fixed || length < fixed || length > body->RecordSize())
        return QDERR_CORRUPT;
    if (QDRESULT status = body->ReadODS(ODS_CDHOTSPOTBEGIN, begin, 0))
        return status;
    if (begin->DataLength > length - fixed)
        return QDERR_CORRUPT;
    data->assign(begin->DataLength, '\0');
    if (!data->empty())
        if (QDRESULT status = body->Read((DWORD)data->size(), data->data(), fixed))
            return status;
    if (rest) {
        rest->assign(length - fixed - begin->DataLength, '\0');
        if (!rest->empty())
            if (QDRESULT status = body->Read((DWORD)rest->size(), rest->data(), fixed + begin->DataLength))
                return status;
    }
    return 0;
}

}  // namespace

QDString QDRTSubformBody::GetName() const
{
    CDHOTSPOTBEGIN begin{};
    std::string data;
    QDThrowIfError(ReferenceData(this, &begin, &data, nullptr));
    if (begin.Flags & QDRTSUBFORM_FLAG_COMPUTED)
        return QDString("");
    // A named record holds the name and its terminating 0 byte at least.
    if (begin.DataLength == 0)
        QDThrow(QDERR_CORRUPT);
    data.resize(begin.DataLength - 1);
    data.resize(data.find('\0') == std::string::npos ? data.size() : data.find('\0'));
    // The record holds the name as the platform stores text, as the maker wrote it.
    return QDString(QDPlatformText(data.c_str()), (DWORD)data.size());
}

QDRESULT QDRTSubformBody::GetFormula(QDFormula* formula) const
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!formula)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDHOTSPOTBEGIN begin{};
    std::string code;
    if (QDRESULT status = ReferenceData(this, &begin, &code, nullptr))
        return QDReport(status);
    if (!(begin.Flags & QDRTSUBFORM_FLAG_COMPUTED)) {
        *formula = QDFormula();
        return QDWARN_NOT_FOUND;
    }
    if (code.empty())
        return QDReport(QDERR_CORRUPT);
    QDFormula made;
    if (QDRESULT status = made.SetCode(code.data(), (DWORD)code.size(), 0))
        return QDReport(status);
    *formula = made;
    return 0;
}

QDRESULT QDRTSubformBody::SetFormula(const QDFormula& formula)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (formula.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    CDHOTSPOTBEGIN begin{};
    std::string old, rest;
    if (QDRESULT status = ReferenceData(this, &begin, &old, &rest))
        return QDReport(status);
    if (!(begin.Flags & QDRTSUBFORM_FLAG_COMPUTED))
        return QDReport(QDERR_WRONG_TYPE);
    if (formula.GetCodeLength() == 0 || !formula.GetCode())
        return QDReport(QDERR_NULL_POINTER);
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    const DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    const DWORD size = fixed + (DWORD)(code.size() + rest.size());
    if (size > 0xFFFF)
        return QDReport(QDERR_OUT_OF_RANGE);
    begin.Length = (WORD)size;
    begin.DataLength = (WORD)code.size();
    // The record is rebuilt whole: the bytes behind the old code follow the new one.
    try {
        SwitchToValueBlock(size + (size & 1));
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (QDRESULT status = WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, 0))
        return QDReport(status);
    const std::string data = code + rest;
    return QDReport(Write((DWORD)data.size(), data.data(), fixed, 0));
}

QDRESULT QDRTSubformBody::RegisterWithForm(const QDRTContainerBody* into, QDDatabaseBody* database,
                                           const QDRTObject& object, QDNoteBody* destination, int checkOnly)
{
    // The named references the object is or holds, in document order.
    std::vector<QDRTObject> references;
    if (IsReference(object.GetRTObjectBody()) && object.IsType(QDRTTYPE_SUBFORM)) {
        references.push_back(object);
    } else if (object.IsType(QDRTTYPE_BASE_CONTAINER) && !object.HasOffset()) {
        QDRTBaseContainerBody* holder = object.GetRTBaseContainerBody();
        QDRTObject found;
        QDRESULT status = holder->FindFirst(QDRTTYPE_SUBFORM, found);
        while (status == 0 && !found.IsNull() && holder->Contains(found)) {
            if (IsReference(found.GetRTObjectBody()))
                references.push_back(found);
            QDRTObject next;
            status = holder->FindNext(found, QDRTTYPE_SUBFORM, next);
            found = next;
        }
        if (status != 0 && status != QDWARN_NOT_FOUND)
            return QDReport(status);
    }
    if (references.empty())
        return 0;
    QDRTObject top;
    if (QDRESULT status = into->GetTopParentContainer(&top, 0))
        return QDReport(status);
    // A form shows the subforms of its own database.
    if (!database && destination)
        database = destination->GetDatabaseBody();
    std::vector<QDString> names;
    for (QDRTObject& reference : references) {
        auto* body = static_cast<QDRTSubformBody*>(reference.GetRTObjectBody());
        QDString name;
        if (QDRESULT status = StoredName(body, &name))
            return QDReport(status);
        QDRESULT known;
        {
            QDThrowAllErrorsScope quiet(0);
            known = static_cast<QDRTContainerBody*>(top.GetRTObjectBody())->GetRTSubform(name, nullptr);
        }
        if (known == 0)
            return QDReport(QDERR_SUBFORM_SPECIFIED_NAME_ALREADY);
        if (known != QDWARN_NOT_FOUND)
            return QDReport(known);
        QDSubform subform;
        QDRESULT found;
        {
            QDThrowAllErrorsScope quiet(0);
            found = body->GetSubform(database, &subform);
        }
        if (found == QDWARN_NOT_FOUND)
            return QDReport(QDERR_CANNOT_LOCATE_SUBFORM_NOTE);
        if (found)
            return QDReport(found);
        names.push_back(name);
    }
    // Only a form keeps the list of the subforms it shows.
    if (checkOnly || !destination || destination->GetClassID() != QDCLASSID_QDFORMBODY)
        return 0;
    for (const QDString& name : names) {
        if (QDRESULT status = static_cast<QDFormBody*>(destination)->AddSubform(name))
            return status;
    }
    return 0;
}

/* ---- the handles ---- */

QDRTSubform::QDRTSubform(const QDSubform& subform)
    : QDRTElement(QDRTObject(static_cast<QDRTObjectBody*>(new QDRTSubformBody(subform))))
{
}

/* A reference of either kind may be held through either handle (a form walks all its references
 * through QDRTSubform): the constructor takes any reference, only the assignment checks the kind.
 * Anything that is no reference at all is still refused, since every operation of the handle
 * reaches into a reference body. */
QDRTSubform::QDRTSubform(const QDRTObject& object)
{
    if (!object.IsNull() && (object.HasOffset() || !IsReference(object.GetRTObjectBody())))
        QDThrow(QDERR_CONVERSION);
    Rebind(object.GetRTObjectBody(), 0);
}

QDRTSubform& QDRTSubform::operator=(const QDRTObject& other)
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

QDRTSubform& QDRTSubform::operator=(QDRTSubformBody* body)
{
    ValidateRTType(body);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

void QDRTSubform::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && (object.HasOffset() || !object.IsType(QDRTTYPE_SUBFORM) ||
                             !IsReference(object.GetRTObjectBody())))
        QDThrow(QDERR_CONVERSION);
}

void QDRTSubform::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && (!body->IsType(QDRTTYPE_SUBFORM) || !IsReference(body)))
        QDThrow(QDERR_CONVERSION);
}

QDString QDRTSubform::GetName() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetRTSubformBody()->GetName();
}

QDRESULT QDRTSubform::GetSubform(QDSubform* subform) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetRTSubformBody()->GetSubform(subform);
}

QDRESULT QDRTSubform::SetSubform(QDSubform* subform)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetRTSubformBody()->SetSubform(subform);
}

QDRESULT QDRTComputedSubform::GetFormula(QDFormula* formula) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetRTSubformBody()->GetFormula(formula);
}

QDRESULT QDRTComputedSubform::SetFormula(const QDFormula& formula)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return GetRTSubformBody()->SetFormula(formula);
}

QDRTComputedSubform::QDRTComputedSubform(const QDFormula& formula)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDRTSubformBody(formula)));
}

QDRTComputedSubform::QDRTComputedSubform(const QDRTObject& object)
{
    if (!object.IsNull() && (object.HasOffset() || !IsReference(object.GetRTObjectBody())))
        QDThrow(QDERR_CONVERSION);
    Rebind(object.GetRTObjectBody(), 0);
}

QDRTComputedSubform& QDRTComputedSubform::operator=(const QDRTObject& other)
{
    ValidateRTType(other);
    QDRTObject::operator=(other);
    return *this;
}

void QDRTComputedSubform::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && (object.HasOffset() || !object.IsType(QDRTTYPE_COMPUTED_SUBFORM) ||
                             !IsReference(object.GetRTObjectBody())))
        QDThrow(QDERR_CONVERSION);
}

void QDRTComputedSubform::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && (!body->IsType(QDRTTYPE_COMPUTED_SUBFORM) || !IsReference(body)))
        QDThrow(QDERR_CONVERSION);
}

/* ---- finding, inserting and creating in a container ---- */

QDRESULT QDRTContainerBody::GetRTSubform(const QDString& name, QDRTSubform* subform) const
{
    if (name.IsNull() || QDStringCompare(name, QDString(""), 0) == 0)
        return QDReport(QDERR_NULL_STRING);
    if (subform)
        *subform = QDRTObject();
    // Delimiters and spaces alone name nothing.
    if (std::string(name.GetBuf(), name.GetBufLength()).find_first_not_of("|,; ") == std::string::npos)
        return QDReport(QDERR_INVALID_PARAMETER);
    // A name given with aliases is looked up by its first entry.
    QDText given;
    QDRESULT status = name.Parse(QDString("|,;"), &given, QDPARSE_TRIM | QDPARSE_FIRST_ONLY);
    if (status != 0 && status != QDWARN_NOT_FOUND)
        return QDReport(status);
    QDString wanted;
    for (DWORD i = 0; i < given.GetCount() && (wanted.IsNull() || wanted.GetBufLength() == 0); ++i)
        wanted = given[i];
    if (wanted.IsNull() || wanted.GetBufLength() == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRTObject found;
    status = FindFirst(QDRTTYPE_SUBFORM, found);
    while (status == 0 && !found.IsNull()) {
        if (IsReference(found.GetRTObjectBody())) {
            QDText aliases;
            QDString stored;
            QDRESULT split = StoredName(static_cast<QDRTSubformBody*>(found.GetRTObjectBody()), &stored);
            if (split == 0)
                split = QDRTSubformBody::GetAliases(stored, &aliases);
            if (split)
                return QDReport(split);
            for (DWORD i = 0; i < aliases.GetCount(); ++i) {
                if (QDStringCompare(wanted, QDString(aliases[i]), 0) == 0) {
                    if (subform)
                        *subform = found;
                    return 0;
                }
            }
        }
        QDRTObject next;
        status = FindNext(found, QDRTTYPE_SUBFORM, next);
        found = next;
    }
    return status == QDWARN_NOT_FOUND ? status : QDReport(status);
}

QDRESULT QDRTContainerBody::InsertSubform(const QDSubform& subform, QDRTCursor* cursor, QDRTSubform* reference)
{
    QDRTSubform made;
    try {
        made = QDRTSubform(subform);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    return InsertObject(made, 1, 0, 1, cursor, reference);
}

QDRESULT QDRTContainerBody::CreateRTComputedSubform(const QDFormula& formula, QDRTCursor* cursor,
                                                    QDRTComputedSubform* out)
{
    QDRTComputedSubform made(formula);
    return InsertObject(made, 1, 0, 1, cursor, out);
}

QDRESULT QDRTContainer::GetRTSubform(const QDString& name, QDRTSubform* subform) const
{
    QDRTContainerBody* b = GetRTContainerBody();
    return b ? b->GetRTSubform(name, subform) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::InsertSubform(const QDSubform& subform, QDRTCursor* cursor, QDRTSubform* reference)
{
    QDRTContainerBody* b = GetRTContainerBody();
    return b ? b->InsertSubform(subform, cursor, reference) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::CreateRTComputedSubform(const QDFormula& formula, QDRTCursor* cursor,
                                                QDRTComputedSubform* out)
{
    QDRTContainerBody* b = GetRTContainerBody();
    return b ? b->CreateRTComputedSubform(formula, cursor, out) : QDReport(QDERR_NO_BODY);
}

/* ---- the item's operations ---- */

QDRESULT QDRichTextBody::GetRTSubform(const QDString& name, QDRTSubform* subform) const
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    return TopContainer->GetRTSubform(name, subform);
}

QDRESULT QDRichTextBody::DeleteRTSubform(const QDString& name)
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    return TopContainer->DeleteRTSubform(name);
}

/* Parses first when nothing has yet, and refuses a damaged tree, as the other creating
 * operations do. */
QDRESULT QDRichTextBody::CreateRTComputedSubform(const QDFormula& formula, QDRTCursor* cursor,
                                                 QDRTComputedSubform* out)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsInitialized()) {
        QDRESULT status;
        {
            QDThrowAllErrorsScope quiet(0);
            status = Initialize(0, nullptr, nullptr);
        }
        if (status)
            return QDReport(status);
    }
    if (!IsValid() || !TopContainer || TopContainer->IsNull())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return TopContainer->CreateRTComputedSubform(formula, cursor, out);
}

QDRESULT QDRichTextBody::InsertSubform(const QDSubform& subform, QDRTCursor* cursor, QDRTSubform* reference)
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return TopContainer->InsertSubform(subform, cursor, reference);
}

QDRESULT QDRichText::GetRTSubform(const QDString& name, QDRTSubform* subform) const
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->GetRTSubform(name, subform); });
}

QDRESULT QDRichText::DeleteRTSubform(const QDString& name)
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->DeleteRTSubform(name); });
}

QDRESULT QDRichText::CreateRTComputedSubform(const QDFormula& formula, QDRTCursor* cursor, QDRTComputedSubform* out)
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->CreateRTComputedSubform(formula, cursor, out); });
}

QDRESULT QDRichText::InsertSubform(const QDSubform& subform, QDRTCursor* cursor, QDRTSubform* reference)
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->InsertSubform(subform, cursor, reference); });
}
