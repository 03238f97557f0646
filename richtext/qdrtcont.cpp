/*
 * qdrtcont.cpp: rich-text containers: the container body's insertion of text and objects at the
 * end, the container handle that every program edits rich text through (an empty handle gains a
 * body on its first append), and the text object list that joins runs for a string search.
 */
#include "qdrtcont.h"
#include "qdpabdef.h"
#include "qdrtcrsr.h"

/* ---- the container body ---- */

QDRTContainerBody::QDRTContainerBody(WORD signature) : QDRTBaseContainerBody(signature), HighestPABID(0)
{
    SetRTType(QDRTTYPE_CONTAINER);
}

QDRTContainerBody::QDRTContainerBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTBaseContainerBody(signature, pool, offset, length), HighestPABID(0)
{
    SetRTType(QDRTTYPE_CONTAINER);
}

QDRESULT QDRTContainerBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (source && source != this && source->IsType(QDRTTYPE_CONTAINER))
        HighestPABID = static_cast<QDRTContainerBody*>(source)->HighestPABID;
    return QDRTBaseContainerBody::CopyRTObject(source, option);
}

QDRESULT QDRTContainerBody::FindContainer(QDRTTYPE type, QDRTObject* out) const
{
    if (IsType(type)) {
        *out = const_cast<QDRTContainerBody*>(this);
        return 0;
    }
    if (!ParentContainer.IsNull())
        return ParentContainer.FindContainer(type, out);
    out->DeleteBody();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTContainerBody::SetTopContainer(QDRichTextBody* item)
{
    if (!item)
        return QDReport(QDERR_INVALID_PARAMETER);
    SetRTType(QDRTTYPE_TOP_CONTAINER);
    RichTextBody = item;
    SetIndexValue(QDRT_MIN_INDEX_VALUE);
    EndIndexValue = QDRT_MAX_INDEX_VALUE;
    return IndexAllChildren();
}

WORD QDRTContainerBody::GetNewPABID()
{
    if (QDRTObjectBody* parent = ParentContainer.GetRTObjectBody()) {
        if (parent->IsType(QDRTTYPE_CONTAINER))
            return static_cast<QDRTContainerBody*>(parent)->GetNewPABID();
    }
    /* Past the last id there is none to give: 0, which no definition of the item may use. */
    if (HighestPABID == 0xFFFF)
        return 0;
    return ++HighestPABID;
}

QDRESULT QDRTContainerBody::AddParagraphsToList(QDRTObject* object)
{
    if (!object || object->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRTObjectBody* parent = ParentContainer.GetRTObjectBody())
        if (parent->IsType(QDRTTYPE_CONTAINER))
            return static_cast<QDRTContainerBody*>(parent)->AddParagraphsToList(object);
    /* New ids stay above every id the item already uses. */
    if (object->IsType(QDRTTYPE_PAB_DEFINITION)) {
        WORD id = static_cast<QDPABDefinitionBody*>(object->GetRTObjectBody())->GetPABID();
        if (id > HighestPABID)
            HighestPABID = id;
    }
    return 0;
}

int QDRTContainerBody::IsInsertableType(QDRTTYPE) const
{
    return 1;
}

QDRESULT QDRTContainerBody::Append(const QDString& text, int flag)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!IsInsertableType(QDRTTYPE_STYLIZED_TEXT))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    // With the flag, each line break starts a new paragraph; without it the run keeps it.
    QDString rest = text;
    QDRESULT result = 0;
    for (;;) {
        DWORD at = 0;
        QDString line = rest;
        bool more = flag && !rest.IsNull() && rest.FindChar(QDString("\n"), 0, &at) == 0;
        if (more) {
            if (QDRESULT status = rest.GetSubString(0, at, &line))
                return status;
        }
        if (!line.IsNull() || !more) {
            QDStylizedText run(new QDStylizedTextBody((WORD)0));
            QDRESULT status = run.GetStylizedTextBody()->InsertText(0, line);
            if (QDIsError(status))
                return status;
            if (status)
                result = status;
            if (QDRESULT appended = AppendChild(&run))
                return appended;
        }
        if (!more)
            return result;
        QDRTObject paragraph(new QDRTObjectBody(0));
        paragraph.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
        const BYTE record[2] = {(BYTE)(SIG_CDPARAGRAPH & 0xFF), (BYTE)(SIG_CDPARAGRAPH >> 8)};
        if (QDRESULT status = paragraph.GetRTObjectBody()->Write(2, record, 0, 2))
            return status;
        if (QDRESULT status = AppendChild(&paragraph))
            return status;
        QDString tail;
        if (QDRESULT status = rest.GetSubString(at + 1, rest.GetLength() - at - 1, &tail))
            return status;
        rest = tail;
    }
}

QDRESULT QDRTContainerBody::Append(const QDRichText&)
{
    return QDReport(QDERR_NOT_IMPLEMENTED);
}

QDRESULT QDRTContainerBody::Append(const QDRTObject& object, QDRTObject* result)
{
    return InsertObject(object, 1, 1, 1, nullptr, result);
}

QDRESULT QDRTContainerBody::Insert(const QDRichText& richText, QDRTCursor* cursor)
{
    // Without a cursor the other item goes to the end; a container without elements has none.
    QDRTCursor atEnd;
    if (!cursor) {
        if (QDRESULT status = GetEndCursor(&atEnd))
            return status;
        cursor = &atEnd;
    }
    QDRichTextBody* other = richText.GetRichTextBody();
    if (!other)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!other->IsInitialized()) {
        if (QDRESULT status = other->Initialize(0, nullptr, nullptr))
            return status;
    }
    QDRTContainer* source = other->GetRTContainer();
    if (!source || source->IsNull())
        return QDReport(QDERR_CORRUPT);
    // Copies of the other item's children come in; the other item stays as it was.
    return InsertObject(*source, 0, 1, 1, cursor, nullptr);
}

QDRESULT QDRTContainerBody::Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result)
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    return InsertObject(object, 1, 1, 1, cursor, result);
}

QDRESULT QDRTContainerBody::Delete(QDRTObject* object)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!object || object->IsNull() || object->HasOffset() || !Contains(*object) ||
        object->GetRTObjectBody() == this)
        return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
    QDRTObjectBody* target = object->GetRTObjectBody();
    if (QDRESULT status = target->RemoveThis(1))
        return status;
    return 0;
}

QDRESULT QDRTContainerBody::ClearHotspotContainer(QDRTBaseContainerBody* hotspot)
{
    if (!hotspot)
        return QDReport(QDERR_NULL_POINTER);
    if (hotspot->ParentContainer.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    QDRTObject keep(hotspot);
    while (QDRTObjectBody* child = hotspot->FirstChild.GetRTObjectBody()) {
        QDRTObject moved(child);
        if (QDRESULT status = child->RemoveThis(1))
            return status;
        if (QDRESULT status = hotspot->InsertPreviousSibling(&moved))
            return status;
    }
    return hotspot->RemoveThis(1);
}

/* ---- the container handle ---- */

QDRTContainer::QDRTContainer(QDRTContainerBody* body) : QDRTObject(static_cast<QDRTObjectBody*>(body)) {}

QDRTContainer::QDRTContainer(const QDRTContainer& other) : QDRTObject(other)
{
    CheckNoOffset();
}

QDRTContainer::QDRTContainer(const QDRTObject& object)
{
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDRTContainer::~QDRTContainer()
{
    CheckNoOffset();
}

QDRTContainer& QDRTContainer::operator=(const QDRTContainer& other)
{
    CheckNoOffset();
    QDRTObject::operator=(other);
    return *this;
}

QDRTContainer& QDRTContainer::operator=(const QDRTObject& other)
{
    CheckNoOffset();
    QDRTObject::operator=(other);
    return *this;
}

QDRTContainer& QDRTContainer::operator=(QDRTContainerBody* body)
{
    CheckNoOffset();
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
    return *this;
}

void QDRTContainer::CheckNoOffset() const
{
    if (HasOffset())
        QDAssert(0, "!HasOffset()", "qdrtcont", __LINE__);
}

void QDRTContainer::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && (object.HasOffset() || !object.IsType(QDRTTYPE_CONTAINER)))
        QDThrow(QDERR_CONVERSION);
}

void QDRTContainer::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_CONTAINER))
        QDThrow(QDERR_CONVERSION);
}

QDRTContainerBody* QDRTContainer::GetRTContainerBody() const
{
    return static_cast<QDRTContainerBody*>(GetRTObjectBody());
}

QDRTContainerBody* QDRTContainer::MadeBody()
{
    CheckNoOffset();
    if (!GetRTObjectBody())
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDRTContainerBody(0)));
    return GetRTContainerBody();
}

namespace {

/* The forwarding rule of the container handle: the body's answer, or 0xC000001E without one. */
template <class Call>
QDRESULT Forward(QDRTContainerBody* body, Call call)
{
    return body ? call(body) : QDReport(QDERR_NO_BODY);
}

}  // namespace

QDRESULT QDRTContainer::Append(const QDString& text, int flag)
{
    return MadeBody()->Append(text, flag);
}

QDRESULT QDRTContainer::Append(const QDRichText& richText)
{
    return MadeBody()->Append(richText);
}

QDRESULT QDRTContainer::Append(const QDRTObject& object, QDRTObject* result)
{
    return MadeBody()->Append(object, result);
}

QDRESULT QDRTContainer::Append(const QDRTObject& object, int flag, QDRTObject* result)
{
    return MadeBody()->InsertObject(object, 1, 1, flag, nullptr, result);
}

QDRESULT QDRTContainer::SetTopContainer(QDRichTextBody* item)
{
    return MadeBody()->SetTopContainer(item);
}

QDRESULT QDRTContainer::Delete(QDRTObject* object)
{
    CheckNoOffset();
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Delete(object); });
}

QDRESULT QDRTContainer::GetCursor(QDRTCursor* cursor) const
{
    CheckNoOffset();
    auto* self = const_cast<QDRTContainer*>(this);
    if (!GetRTObjectBody()) {
        QDRESULT status;
        try {
            status = self->Append(QDString(""), 0);
        } catch (QDRESULT) {
            status = QDERR_NO_BODY;
        }
        if (status)
            return QDReport(QDERR_NO_BODY);
    }
    if (!GetRTObjectBody())
        QDThrow(QDERR_NO_BODY);
    return GetRTContainerBody()->GetCursor(cursor);
}

QDRESULT QDRTContainer::GetEndCursor(QDRTCursor* cursor) const
{
    CheckNoOffset();
    auto* self = const_cast<QDRTContainer*>(this);
    if (!GetRTObjectBody()) {
        QDRESULT status;
        try {
            status = self->Append(QDString(""), 0);
        } catch (QDRESULT) {
            status = QDERR_NO_BODY;
        }
        if (status)
            return QDReport(QDERR_NO_BODY);
    }
    if (!GetRTObjectBody())
        QDThrow(QDERR_NO_BODY);
    return GetRTContainerBody()->GetEndCursor(cursor);
}

QDRESULT QDRTContainer::Insert(const QDString& text, QDRTCursor* cursor, int flag)
{
    CheckNoOffset();
    if (!cursor)
        return Append(text, flag);
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Insert(text, cursor, flag); });
}

QDRESULT QDRTContainer::Insert(const QDRichText& richText, QDRTCursor* cursor)
{
    CheckNoOffset();
    if (!cursor)
        return Append(richText);
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Insert(richText, cursor); });
}

QDRESULT QDRTContainer::Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result)
{
    CheckNoOffset();
    if (!cursor)
        return Append(object, result);
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->Insert(object, cursor, result); });
}

QDRESULT QDRTContainer::SetValue(const QDString& text, int flag)
{
    if (!GetRTObjectBody())
        return Append(text, flag);
    return GetRTContainerBody()->SetValue(text, flag);
}

QDRESULT QDRTContainer::ConvertLinks(const QDRichText& source, const QDRichText& target)
{
    return Forward(GetRTContainerBody(), [&](QDRTContainerBody* b) { return b->ConvertLinks(source, target); });
}

QDRTContainer& QDRTContainer::operator<<(const QDRTObject& object)
{
    CheckNoOffset();
    if (QDRESULT status = Append(object, nullptr))
        QDThrow(status);
    return *this;
}

QDRTContainer& QDRTContainer::operator<<(const QDRichText& richText)
{
    CheckNoOffset();
    if (QDRESULT status = Append(richText))
        QDThrow(status);
    return *this;
}

QDRTContainer& QDRTContainer::operator<<(const QDString& text)
{
    CheckNoOffset();
    if (QDRESULT status = Append(text, 0))
        QDThrow(status);
    return *this;
}

WORD QDRTContainer::GetNewPABID()
{
    if (!GetRTObjectBody())
        QDThrow(QDERR_NO_BODY);
    return GetRTContainerBody()->GetNewPABID();
}

QDRESULT QDRTContainer::ClearHotspot(QDRTObject* hotspot)
{
    if (!hotspot)
        return QDReport(QDERR_NULL_POINTER);
    if (!GetRTObjectBody())
        return QDReport(QDERR_NO_BODY);
    QDRESULT status = GetRTContainerBody()->ClearHotspotContainer(hotspot->GetRTBaseContainerBody());
    return QDReport(status);
}

/* ---- the text object list ---- */

QDRTTextObjectList::QDRTTextObjectList(QDRTTextObject* object)
    : CurrentOffset(0), Current(nullptr), First(object), Last(object)
{
}

QDRTTextObjectList::~QDRTTextObjectList()
{
    DeleteAll();
}

void QDRTTextObjectList::AppendObject(QDStylizedText& run, QDString& text)
{
    AppendObject(new QDRTTextObject(run, text));
}

void QDRTTextObjectList::AppendObject(QDRTTextObject* object)
{
    if (!First) {
        First = Last = object;
        BaseString = object->Text;
        return;
    }
    Last->SetNext(object);
    object->SetPrevious(Last);
    Last = object;
    BaseString += object->Text;
}

void QDRTTextObjectList::PrependObject(QDStylizedText& run, QDString& text)
{
    PrependObject(new QDRTTextObject(run, text), text);
}

void QDRTTextObjectList::PrependObject(QDRTTextObject* object, QDString& text)
{
    if (!First) {
        First = Last = object;
        BaseString = text;
        return;
    }
    object->SetNext(First);
    First->SetPrevious(object);
    First = object;
    QDString joined = text;
    joined += BaseString;
    BaseString = joined;
}

QDRESULT QDRTTextObjectList::FindString(const QDString& pattern, DWORD& position)
{
    return BaseString.Find(pattern, position, &position);
}

QDRESULT QDRTTextObjectList::FindCharacter(const QDChar c, DWORD& position)
{
    return BaseString.FindChar(QDString(c), position, &position);
}

QDRESULT QDRTTextObjectList::FindStringPrevious(const QDString& pattern, DWORD& position)
{
    DWORD length = pattern.GetLength();
    if (position + length > BaseString.GetLength())
        return QDWARN_NOT_FOUND;
    QDString here;
    if (QDRESULT status = BaseString.GetSubString(position, length, &here))
        return status;
    return QDStringCompare(here, pattern, 0) == 0 ? 0 : QDWARN_NOT_FOUND;
}

QDRESULT QDRTTextObjectList::FindCharacterPrevious(const QDChar c, DWORD& position)
{
    for (;;) {
        if (QDStringCompare(BaseString[position], c, 0) == 0)
            return 0;
        if (position == 0)
            return QDWARN_NOT_FOUND;
        --position;
    }
}

QDRTTextObject* QDRTTextObjectList::GetCurrent(DWORD& position)
{
    DWORD sum = 0;
    for (QDRTTextObject* object = First; object; object = object->Next) {
        if (position < sum + object->TextLength) {
            Current = object;
            CurrentOffset = position - sum;
            break;
        }
        sum += object->TextLength;
    }
    return Current;
}

void QDRTTextObjectList::Increment()
{
    if (Current)
        Current = Current->Next;
}

void QDRTTextObjectList::Decrement()
{
    if (Current)
        Current = Current->Previous;
}

void QDRTTextObjectList::UpdateNext(DWORD count, DWORD& position)
{
    if (!Last)
        return;
    DWORD sum = 0;
    QDRTTextObject* keep = Last;
    for (; keep; keep = keep->Previous) {
        sum += keep->TextLength;
        if (sum >= count)
            break;
    }
    if (!keep)
        keep = First;
    while (First != keep)
        DeleteFirst();
    Current = keep;
    CreateBaseString();
    DWORD length = BaseString.GetLength();
    position = length >= count ? length - count : 0;
}

void QDRTTextObjectList::UpdatePrevious(DWORD count, DWORD& position)
{
    if (!First)
        return;
    DWORD sum = 0;
    QDRTTextObject* keep = First;
    for (; keep; keep = keep->Next) {
        sum += keep->TextLength;
        if (sum >= count)
            break;
    }
    if (!keep)
        keep = Last;
    while (Last != keep)
        DeleteLast();
    Current = First;
    CreateBaseString();
    DWORD length = BaseString.GetLength();
    position = length >= count ? length - count : 0;
}

void QDRTTextObjectList::DeleteFirst()
{
    if (!First)
        return;
    QDRTTextObject* gone = First;
    First = gone->Next;
    if (First)
        First->SetPrevious(nullptr);
    else
        Last = nullptr;
    if (Current == gone)
        Current = First;
    delete gone;
}

void QDRTTextObjectList::DeleteLast()
{
    if (!Last)
        return;
    QDRTTextObject* gone = Last;
    Last = gone->Previous;
    if (Last)
        Last->SetNext(nullptr);
    else
        First = nullptr;
    if (Current == gone)
        Current = Last;
    delete gone;
}

void QDRTTextObjectList::DeleteAll()
{
    while (First)
        DeleteFirst();
    BaseString = QDString("");
    Current = First = Last = nullptr;
    CurrentOffset = 0;
}

void QDRTTextObjectList::CreateBaseString()
{
    BaseString = QDString("");
    for (QDRTTextObject* object = First; object; object = object->Next)
        BaseString += object->Text;
}
