/*
 * qdrtole.cpp: embedded OLE objects in rich text: the begin record and its strings, the parts of
 * the group kept as the object's children, new objects and copies, and the operations of
 * containers and rich-text items that create, find and delete them. The object's bytes are the
 * note's attachment; its rule: a new object or copy takes an attachment name free in its note.
 */
#include "qdrtole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qdnote.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdrtgrph.h"
#include "pcmem.h"
#include "pcrtext.h"
#include "qdrtkind.h"
#include "qdrtleave.h"

namespace {

/* The stored fixed part of a begin record, and the end record's whole length. */
DWORD BeginFixed() { return ODSLength(ODS_CDOLEBEGIN); }
constexpr DWORD kEndLength = 8;
/* Every record the library writes is of this version and kind (flags: object type 1). */
constexpr WORD kVersion = 2;
constexpr DWORD kNewFlags = 1;

std::string Bytes(const QDString& text)
{
    return text.IsNull() ? std::string() : std::string(text.GetBuf(), text.GetBufLength());
}

QDString TextOf(const std::string& bytes)
{
    return QDString(QDPlatformText(bytes.c_str()), (DWORD)bytes.size());
}

/* A free attachment name of the note into *name; a note that has none left is a failure
 * (0xC0000003), never an object without a name. */
void TakeFreeName(const QDNote& note, QDString* name)
{
    QDRESULT status = QDRTOLEObjectBody::GetNewAttachmentName(note.GetNoteBody(), name);
    if (status)
        QDThrow(QDIsError(status) ? status : QDERR_NOT_FOUND);
}

/* The rich-text item a body stands in and that item's note; null when either is missing. */
QDNoteBody* NoteOf(const QDRTObjectBody* body, QDRichText* item)
{
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = body->GetRichTextItem(item);
    }
    if (status != 0 || !item->GetRichTextBody())
        return nullptr;
    return item->GetRichTextBody()->GetNote();
}

}  // namespace

int QDIsOLEClipboardFormat(int format)
{
    return (format >= 1 && format <= 4) || format == 9;
}

QDRTObjectBody* QDNewOLEObjectBody(QDRTTYPE type)
{
    if (type == QDRTTYPE_OLE_OBJECT_END)
        return new QDRTOLEObjectEndBody();
    return new QDRTOLEObjectBody();
}

/* ---- the end record ---- */

QDRTOLEObjectEndBody::QDRTOLEObjectEndBody() : QDRTObjectBody(SIG_CDOLEEND)
{
    SetRTType(QDRTTYPE_OLE_OBJECT_END);
}

QDRTOLEObjectEndBody::QDRTOLEObjectEndBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTObjectBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_OLE_OBJECT_END);
}

QDRESULT QDRTOLEObjectEndBody::CreateOLEObjectEndBody()
{
    const BYTE record[kEndLength] = {(BYTE)(SIG_CDOLEEND & 0xFF), (BYTE)(SIG_CDOLEEND >> 8), (BYTE)kEndLength, 0, 0, 0, 0, 0};
    return Write(kEndLength, record, 0, kEndLength);
}

QDRESULT QDRTOLEObjectEndBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (source && !source->IsType(QDRTTYPE_OLE_OBJECT_END))
        return QDReport(QDERR_WRONG_TYPE);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    return QDRTObjectBody::CopyRTObject(source, option);
}

QDRTOLEObjectEnd::QDRTOLEObjectEnd(int create)
{
    if (!create)
        return;
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    auto* body = new QDRTOLEObjectEndBody();
    QDRTObject::operator=(body);
    QDThrowIfError(body->CreateOLEObjectEndBody());
}

QDRT_KIND_HANDLE(QDRTOLEObjectEnd, QDRTTYPE_OLE_OBJECT_END)

QDRTOLEObjectEndBody* QDRTOLEObjectEnd::GetOLEObjectEndBody() const
{
    return QDRTKindBody<QDRTOLEObjectEndBody>(*this);
}

/* ---- the object's body ---- */

QDRTOLEObjectBody::QDRTOLEObjectBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTElementBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_OLE_OBJECT);
}

QDRTOLEObjectBody::QDRTOLEObjectBody() : QDRTElementBody(SIG_CDOLEBEGIN)
{
    SetRTType(QDRTTYPE_OLE_OBJECT);
}

QDRTOLEObjectBody::QDRTOLEObjectBody(const QDNote& note, QDRTOLEObjectBody* source, QDString* newName)
    : QDRTElementBody(SIG_CDOLEBEGIN)
{
    SetRTType(QDRTTYPE_OLE_OBJECT);
    if (!source)
        QDThrow(QDERR_INVALID_PARAMETER);
    if (!newName)
        QDThrow(QDERR_NULL_POINTER);
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    TakeFreeName(note, newName);
    // The copy shows what the source shows; of the record it takes the class and the format.
    const Part parts[] = {TextBefore, Picture, TextAfter};
    for (Part part : parts) {
        QDRTObjectBody* from = source->FindPart(part);
        if (!from)
            continue;
        QDRTObject copy;
        QDThrowIfError(copy.CopyRTObject(QDRTObject(from), QDRTCOPYOPTIONS_DEEP));
        QDThrowIfError(AppendChild(&copy));
    }
    QDRTOLEObjectEnd end(1);
    QDThrowIfError(AppendChild(&end));
    std::string className;
    QDThrowIfError(source->ReadStrings(nullptr, &className, nullptr, nullptr));
    QDThrowIfError(WriteRecord(kVersion, kNewFlags, (WORD)(source->GetOLEClipboardFormat() & 0xFF), Bytes(*newName),
                               className, std::string(), std::string()));
}

QDRTOLEObjectBody::~QDRTOLEObjectBody()
{
    QDKeepWithinNote(Item, ItemAdopted, QDOLEObject());
    QDKeepWithinNote(SourceItem, SourceItemAdopted, QDOLEObject());
}

QDRESULT QDRTOLEObjectBody::Close()
{
    QDKeepWithinNote(Item, ItemAdopted, QDOLEObject());
    QDKeepWithinNote(SourceItem, SourceItemAdopted, QDOLEObject());
    return QDRTElementBody::Close();
}

QDRESULT QDRTOLEObjectBody::ReadStrings(std::string* name, std::string* className, std::string* third,
                                        std::string* rest) const
{
    for (std::string* s : {name, className, third, rest})
        if (s)
            s->clear();
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    DWORD length = 0;
    if (RecordSize() == 0)
        return 0;
    GetCDSignatureAndLength(&length);
    // Every length is checked against the record before anything is sized by it.
    if (RecordSize() < BeginFixed() || length < BeginFixed() || length > RecordSize())
        return QDReport(QDERR_CORRUPT);
    CDOLEBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDOLEBEGIN, &begin, 0))
        return status;
    std::string bytes(length - BeginFixed(), '\0');
    if (!bytes.empty())
        if (QDRESULT status = Read((DWORD)bytes.size(), bytes.data(), BeginFixed()))
            return status;
    size_t at = 0;
    std::string* out[] = {name, className, third};
    WORD lengths[] = {begin.AttachNameLength, begin.ClassNameLength, begin.TemplateNameLength};
    for (int i = 0; i < 3; ++i) {
        size_t n = lengths[i];
        if (n > bytes.size() - at)
            return QDReport(QDERR_CORRUPT);
        if (out[i])
            out[i]->assign(bytes, at, n);
        at += n;
    }
    if (rest)
        rest->assign(bytes, at, std::string::npos);
    return 0;
}

QDRESULT QDRTOLEObjectBody::WriteRecord(WORD version, DWORD flags, WORD format, const std::string& name,
                                        const std::string& className, const std::string& third,
                                        const std::string& rest)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    const DWORD size = BeginFixed() + (DWORD)(name.size() + className.size() + third.size() + rest.size());
    if (size > 0xFFFF || name.size() > 0xFFFF || className.size() > 0xFFFF || third.size() > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDOLEBEGIN begin{SIG_CDOLEBEGIN, (WORD)size, version, flags, format, (WORD)name.size(), (WORD)className.size(),
                     (WORD)third.size()};
    // The record is rebuilt whole, so a shorter string leaves no old bytes behind.
    try {
        SwitchToValueBlock(size + (size & 1));
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (QDRESULT status = WriteODS(ODS_CDOLEBEGIN, &begin, 0, 0))
        return status;
    std::string strings = name + className + third + rest;
    if (strings.empty())
        return 0;
    return Write((DWORD)strings.size(), strings.data(), BeginFixed(), 0);
}

void QDRTOLEObjectBody::CreateOLEObjectBody(const QDNote& note, QDOLECLIPBOARDFORMAT format, const QDString& className,
                                            QDString* attachmentName)
{
    if (!QDIsOLEClipboardFormat(format))
        QDThrow(QDERR_INVALID_PARAMETER);
    if (!attachmentName)
        QDThrow(QDERR_NULL_POINTER);
    if (attachmentName->GetLength() == 0)
        TakeFreeName(note, attachmentName);
    QDThrowIfError(WriteRecord(kVersion, kNewFlags, QDOLECLIPBOARDFORMAT_DEFAULT, Bytes(*attachmentName),
                               Bytes(className), std::string(), std::string()));
}

namespace {

/* EXT00000 to EXT32767. */
constexpr DWORD kAttachmentNames = 32768;
DWORD AttachmentNameCount = kAttachmentNames;

}  // namespace

DWORD QDRTOLEObjectBody::SetAttachmentNameCount(DWORD count)
{
    const DWORD before = AttachmentNameCount;
    AttachmentNameCount = std::min(count, kAttachmentNames);
    return before;
}

QDRESULT QDRTOLEObjectBody::GetNewAttachmentName(const QDNoteBody* note, QDString* name)
{
    if (!note || !name)
        return QDReport(QDERR_INVALID_PARAMETER);
    auto candidate = [](unsigned n) {
        char text[16];
        std::snprintf(text, sizeof text, "EXT%05u", n);
        return QDString(text);
    };
    try {
        // Drawn at random, so that objects copied between notes seldom meet; a note that has
        // taken nearly every name is searched in order instead of drawing without end.
        const DWORD count = AttachmentNameCount;
        for (int draw = 0; count && draw < 1024; ++draw) {
            QDString text = candidate((unsigned)std::rand() % count);
            if (!note->HasOLEObject(text)) {
                *name = text;
                return 0;
            }
        }
        for (DWORD n = 0; n < count; ++n) {
            QDString text = candidate(n);
            if (!note->HasOLEObject(text)) {
                *name = text;
                return 0;
            }
        }
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTOLEObjectBody::GetNewAttachmentName(const QDNote& note, QDString* name) const
{
    return GetNewAttachmentName(note.GetNoteBody(), name);
}

QDString QDRTOLEObjectBody::GetAttachmentName() const
{
    std::string name;
    QDThrowIfError(ReadStrings(&name, nullptr, nullptr, nullptr));
    return TextOf(name);
}

QDString QDRTOLEObjectBody::GetOLEClassName() const
{
    std::string className;
    QDThrowIfError(ReadStrings(nullptr, &className, nullptr, nullptr));
    return TextOf(className);
}

QDOLECLIPBOARDFORMAT QDRTOLEObjectBody::GetOLEClipboardFormat() const
{
    if (RecordSize() < BeginFixed())
        return QDOLECLIPBOARDFORMAT_NONE;
    CDOLEBEGIN begin{};
    QDThrowIfError(ReadODS(ODS_CDOLEBEGIN, &begin, 0));
    return (QDOLECLIPBOARDFORMAT)(begin.ClipFormat & 0xFF);
}

DWORD QDRTOLEObjectBody::GetFlags() const
{
    if (RecordSize() < BeginFixed())
        return 0;
    CDOLEBEGIN begin{};
    QDThrowIfError(ReadODS(ODS_CDOLEBEGIN, &begin, 0));
    return begin.Flags;
}

QDRESULT QDRTOLEObjectBody::ReplaceName(const QDString& name, bool className)
{
    if (RecordSize() < BeginFixed())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    CDOLEBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDOLEBEGIN, &begin, 0))
        return status;
    std::string names[2], third, rest;
    if (QDRESULT status = ReadStrings(&names[0], &names[1], &third, &rest))
        return status;
    names[className ? 1 : 0] = Bytes(name);
    return WriteRecord(begin.Version, begin.Flags, begin.ClipFormat, names[0], names[1], third, rest);
}

QDRESULT QDRTOLEObjectBody::SetOLEClassName(const QDString& name) { return ReplaceName(name, true); }

QDRESULT QDRTOLEObjectBody::SetAttachmentName(const QDString& name) { return ReplaceName(name, false); }

QDRESULT QDRTOLEObjectBody::SetOLEClipboardFormat(QDOLECLIPBOARDFORMAT format)
{
    if (!QDIsOLEClipboardFormat(format))
        return QDReport(QDERR_INVALID_PARAMETER);
    if (RecordSize() < BeginFixed())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    CDOLEBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDOLEBEGIN, &begin, 0))
        return status;
    // Only the low byte names the format; the high byte is carried.
    begin.ClipFormat = (WORD)((begin.ClipFormat & 0xFF00) | format);
    return WriteODS(ODS_CDOLEBEGIN, &begin, 0, 0);
}

QDOLEOBJECTTYPE QDRTOLEObjectBody::GetOLEObjectType() const
{
    const DWORD flags = GetFlags();
    if (flags & 0x1)
        return QDOLEOBJECTTYPE_OBJECT;
    if (flags & 0x2) {
        if (flags & 0x4)
            return QDOLEOBJECTTYPE_LINK;
        if (flags & 0x8)
            return QDOLEOBJECTTYPE_PACKAGE;
    }
    return QDOLEOBJECTTYPE_NONE;
}

QDRESULT QDRTOLEObjectBody::SetOLEObjectType(QDOLEOBJECTTYPE type)
{
    DWORD pattern;
    switch (type) {
    case QDOLEOBJECTTYPE_OBJECT: pattern = 0x1; break;
    case QDOLEOBJECTTYPE_LINK: pattern = 0x6; break;
    case QDOLEOBJECTTYPE_PACKAGE: pattern = 0xA; break;
    default: return QDReport(QDERR_INVALID_PARAMETER);
    }
    if (RecordSize() < BeginFixed())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    CDOLEBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDOLEBEGIN, &begin, 0))
        return status;
    begin.Flags = (begin.Flags & ~0xFu) | pattern;
    return WriteODS(ODS_CDOLEBEGIN, &begin, 0, 0);
}

int QDRTOLEObjectBody::GetFlag(DWORD bit) const { return (GetFlags() & bit) ? 1 : 0; }

QDRESULT QDRTOLEObjectBody::SetFlag(DWORD bit, int on)
{
    if (RecordSize() < BeginFixed())
        QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
    CDOLEBEGIN begin{};
    QDThrowIfError(ReadODS(ODS_CDOLEBEGIN, &begin, 0));
    begin.Flags = on ? (begin.Flags | bit) : (begin.Flags & ~bit);
    return WriteODS(ODS_CDOLEBEGIN, &begin, 0, 0);
}

QDRESULT QDRTOLEObjectBody::ReadDataStrings(DWORD* length1, char** text1, DWORD* length2, char** text2,
                                            DWORD* length3, char** text3) const
{
    DWORD* lengths[] = {length1, length2, length3};
    char** texts[] = {text1, text2, text3};
    for (int i = 0; i < 3; ++i) {
        if (lengths[i])
            *lengths[i] = 0;
        if (texts[i])
            *texts[i] = nullptr;
    }
    std::string strings[3];
    if (QDRESULT status = ReadStrings(&strings[0], &strings[1], &strings[2], nullptr))
        return status;
    for (int i = 0; i < 3; ++i) {
        if (!lengths[i] || !texts[i] || strings[i].empty())
            continue;
        char* copy = new char[strings[i].size()];
        strings[i].copy(copy, strings[i].size());
        *lengths[i] = (DWORD)strings[i].size();
        *texts[i] = copy;
    }
    return 0;
}

QDRESULT QDRTOLEObjectBody::WriteDataStrings(DWORD length1, const char* text1, DWORD length2, const char* text2,
                                             DWORD length3, const char* text3)
{
    if (RecordSize() < BeginFixed())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    CDOLEBEGIN begin{};
    if (QDRESULT status = ReadODS(ODS_CDOLEBEGIN, &begin, 0))
        return status;
    std::string rest;
    if (QDRESULT status = ReadStrings(nullptr, nullptr, nullptr, &rest))
        return status;
    auto text = [](const char* bytes, DWORD length) {
        return bytes && length ? std::string(bytes, length) : std::string();
    };
    return WriteRecord(begin.Version, begin.Flags, begin.ClipFormat, text(text1, length1), text(text2, length2),
                       text(text3, length3), rest);
}

QDRESULT QDRTOLEObjectBody::Detach(const QDString& path, int)
{
    QDOLEObject item;
    if (QDRESULT status = GetOLEObject(&item))
        return status;
    return QDReport(item.Detach(path));
}

/* ---- the parts of the group ---- */

QDRTObjectBody* QDRTOLEObjectBody::FindPart(Part part) const
{
    QDRTObjectBody* runs[2] = {nullptr, nullptr};
    bool pictureFirst = false;
    QDRTObjectBody* picture = nullptr;
    QDRTObjectBody* end = nullptr;
    QDRTObject at;
    GetFirstChild(&at);
    for (QDRTObject next; !at.IsNull(); at = next) {
        QDRTObjectBody* child = at.GetRTObjectBody();
        child->GetNextSibling(&next);
        if (child->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            if (!runs[0]) {
                runs[0] = child;
                pictureFirst = picture != nullptr;
            } else if (!runs[1]) {
                runs[1] = child;
            }
        } else if (child->IsType(QDRTTYPE_GRAPHIC)) {
            if (!picture)
                picture = child;
        } else if (child->IsType(QDRTTYPE_OLE_OBJECT_END)) {
            if (!end)
                end = child;
        }
    }
    switch (part) {
    case TextBefore:
        return pictureFirst ? nullptr : runs[0];
    case TextAfter:
        return pictureFirst ? runs[0] : runs[1];
    case Picture:
        return picture;
    case End:
        return end;
    }
    return nullptr;
}

QDRESULT QDRTOLEObjectBody::PlacePart(Part part, const QDRTObject& given)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    QDRTObject object;
    if (!given.IsNull()) {
        QDRTObject parent;
        given.GetRTObjectBody()->GetParentContainer(&parent);
        // A part of other rich text stays there: this object shows a copy of it.
        if (!parent.IsNull()) {
            if (QDRESULT status = object.CopyRTObject(QDRTObject(given.GetRTObjectBody()), QDRTCOPYOPTIONS_DEEP))
                return status;
        } else {
            object = QDRTObject(given.GetRTObjectBody());
        }
    }
    QDRTObject old(FindPart(part));
    // Still being read: every part joins behind what came before, so that the group is written
    // back in the order it was stored.
    if (!FindPart(End)) {
        if (object.IsNull())
            return 0;
        return AppendChild(&object);
    }
    if (!old.IsNull()) {
        if (!object.IsNull())
            if (QDRESULT status = old.GetRTObjectBody()->InsertPreviousSibling(&object))
                return status;
        return old.GetRTObjectBody()->DeleteThis();
    }
    if (object.IsNull())
        return 0;
    QDRTObject before(FindPart(TextBefore)), picture(FindPart(Picture)), after(FindPart(TextAfter)), end(FindPart(End));
    switch (part) {
    case TextBefore:
        return PrependChild(&object);
    case Picture:
        if (!before.IsNull())
            return before.GetRTObjectBody()->InsertNextSibling(&object);
        return PrependChild(&object);
    case TextAfter:
        // A lone run ahead of no picture would read back as the text before: one is made first.
        if (picture.IsNull() && before.IsNull()) {
            QDStylizedText empty(QDString(""));
            if (QDRESULT status = PrependChild(&empty))
                return status;
            before = empty;
        }
        if (!picture.IsNull())
            return picture.GetRTObjectBody()->InsertNextSibling(&object);
        return before.GetRTObjectBody()->InsertNextSibling(&object);
    case End:
        return AppendChild(&object);
    }
    return 0;
}

namespace {

/* Hands out one of the object's parts (an empty handle when the object lacks it). */
template <class Handle>
[[nodiscard]] QDRESULT GivePart(QDRTObjectBody* part, Handle* out)
{
    if (!out)
        return QDReport(QDERR_NULL_ARGUMENT);
    *out = QDRTObject(part);
    return 0;
}

}  // namespace

QDRESULT QDRTOLEObjectBody::GetTextBeforeGraphic(QDStylizedText* out) const
{
    return GivePart(FindPart(TextBefore), out);
}

QDRESULT QDRTOLEObjectBody::GetTextAfterGraphic(QDStylizedText* out) const
{
    return GivePart(FindPart(TextAfter), out);
}

QDRESULT QDRTOLEObjectBody::GetGraphic(QDGraphic* out) const
{
    return GivePart(FindPart(Picture), out);
}

QDRESULT QDRTOLEObjectBody::GetRTOLEObjectEnd(QDRTOLEObjectEnd* out) const
{
    return GivePart(FindPart(End), out);
}

QDRESULT QDRTOLEObjectBody::StoreMemberText(const QDStylizedText& text)
{
    if (!FindPart(End))
        return PlacePart(TextBefore, text);
    // A finished group takes a text only where it has none.
    if (!FindPart(TextBefore) && !FindPart(Picture))
        return PlacePart(TextBefore, text);
    if (!FindPart(TextAfter))
        return PlacePart(TextAfter, text);
    return 0;
}

QDRESULT QDRTOLEObjectBody::SetTextBeforeGraphic(const QDStylizedText& text) { return PlacePart(TextBefore, text); }
QDRESULT QDRTOLEObjectBody::SetTextAfterGraphic(const QDStylizedText& text) { return PlacePart(TextAfter, text); }
QDRESULT QDRTOLEObjectBody::SetGraphic(const QDGraphic& graphic) { return PlacePart(Picture, graphic); }
QDRESULT QDRTOLEObjectBody::SetRTOLEObjectEnd(const QDRTOLEObjectEnd& end) { return PlacePart(End, end); }

/* ---- the note's item, copies and searches ---- */

QDRESULT QDRTOLEObjectBody::GetOLEObject(QDOLEObject* out) const
{
    if (!out)
        return QDReport(QDERR_NULL_ARGUMENT);
    QDRichText item;
    QDNoteBody* note = NoteOf(this, &item);
    if (!note) {
        if (Item.IsNull())
            return QDWARN_NOT_FOUND;
        *out = Item;
        return 0;
    }
    // Looked up each time: the note's items may have changed since the last question.
    QDOLEObject found;
    QDRESULT status = note->GetOLEObject(GetAttachmentName(), &found);
    if (status)
        return status;
    QDKeepWithinNote(Item, ItemAdopted, found);
    *out = found;
    return 0;
}

QDRESULT QDRTOLEObjectBody::SetOLEObject(const QDOLEObject& object)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    QDKeepWithinNote(Item, ItemAdopted, object);
    return 0;
}

QDRESULT QDRTOLEObjectBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsClosed() || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!source->IsType(QDRTTYPE_OLE_OBJECT))
        return QDReport(QDERR_WRONG_TYPE);
    // The source's note item is what a copy into another note must take along: an object in no
    // rich text (and given none), or one whose note lacks the item, has no data to take and is not
    // copied. A copy for rich text that leaves its note takes no data and loses the object after.
    QDOLEObject item;
    if (!QDRTLeavingNoteScope::Active()) {
        QDRESULT status;
        {
            QDThrowAllErrorsScope quiet(0);
            status = static_cast<QDRTOLEObjectBody*>(source)->GetOLEObject(&item);
        }
        if (status)
            return QDReport(status);
    }
    QDKeepWithinNote(SourceItem, SourceItemAdopted, item);
    return QDRTElementBody::CopyRTObject(source, option == QDRTCOPYOPTIONS_IN_PLACE ? option : QDRTCOPYOPTIONS_DEEP);
}

QDRESULT QDRTOLEObjectBody::DeleteThis()
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    QDOLEObject item;
    if (QDRESULT status = GetOLEObject(&item))
        return QDReport(status);
    QDRichText rich;
    QDNoteBody* note = NoteOf(this, &rich);
    if (!note)
        return QDWARN_NOT_FOUND;
    if (QDRESULT status = note->DeleteOLEObject(&item, 0))
        return QDReport(status);
    // Held here while it leaves its container, whose reference may have been the last.
    QDRTObject hold(this);
    return RemoveThis(0);
}

QDRESULT QDRTOLEObjectBody::CopyEmbeddedObjects(QDNoteBody*, const QDRichText& target)
{
    if (SourceItem.IsNull())
        return 0;
    QDRichTextBody* rich = target.GetRichTextBody();
    QDNoteBody* note = rich ? rich->GetNote() : nullptr;
    // Rich text of no note takes no data along (a copy handed out on its own loses its objects).
    if (!note)
        return 0;
    QDString fresh;
    if (QDRESULT status = GetNewAttachmentName(note, &fresh))
        return QDReport(status);
    if (QDRESULT status = SetAttachmentName(fresh))
        return status;
    QDOLEObject made;
    if (QDRESULT status = note->CreateOLEObject(SourceItem, target.GetName(), fresh, &made))
        return QDReport(status);
    QDKeepWithinNote(Item, ItemAdopted, made);
    QDKeepWithinNote(SourceItem, SourceItemAdopted, QDOLEObject());
    return 0;
}

QDRESULT QDRTOLEObjectBody::FindFirst(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRTOLEObjectBody::FindLast(QDRTTYPE, QDRTObject& out) const
{
    out = QDRTObject();
    return QDWARN_NOT_FOUND;
}

/* ---- the object's handle ---- */

QDRTOLEObject::QDRTOLEObject(const QDNote& note, QDOLECLIPBOARDFORMAT format, const QDString& className,
                             QDString* attachmentName)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    auto* body = new QDRTOLEObjectBody();
    QDRTObject::operator=(body);
    // The parts first, in the order they are written; the object is complete with its end.
    QDStylizedText before{QDString("")}, after{QDString("")};
    QDThrowIfError(body->AppendChild(&before));
    QDThrowIfError(body->AppendChild(&after));
    QDRTOLEObjectEnd end(1);
    QDThrowIfError(body->AppendChild(&end));
    // The picture goes between the texts; an object without it still shows its texts.
    {
        QDThrowAllErrorsScope quiet(0);
        (void)body->CreateDefaultGraphic();  // an object without its picture still stands
    }
    body->CreateOLEObjectBody(note, format, className, attachmentName);
}

QDRT_KIND_HANDLE(QDRTOLEObject, QDRTTYPE_OLE_OBJECT)

QDRTOLEObjectBody* QDRTOLEObject::GetRTOLEObjectBody() const
{
    return QDRTKindBody<QDRTOLEObjectBody>(*this);
}

QDString QDRTOLEObject::GetAttachmentName() const { return GetRTOLEObjectBody()->GetAttachmentName(); }
QDString QDRTOLEObject::GetOLEClassName() const { return GetRTOLEObjectBody()->GetOLEClassName(); }
QDOLECLIPBOARDFORMAT QDRTOLEObject::GetOLEClipboardFormat() const { return GetRTOLEObjectBody()->GetOLEClipboardFormat(); }
QDRESULT QDRTOLEObject::SetOLEClassName(const QDString& name) { return GetRTOLEObjectBody()->SetOLEClassName(name); }
QDRESULT QDRTOLEObject::SetOLEClipboardFormat(QDOLECLIPBOARDFORMAT format)
{
    return GetRTOLEObjectBody()->SetOLEClipboardFormat(format);
}
QDRESULT QDRTOLEObject::GetGraphic(QDGraphic* out) const { return GetRTOLEObjectBody()->GetGraphic(out); }
QDRESULT QDRTOLEObject::SetGraphic(const QDGraphic& graphic) { return GetRTOLEObjectBody()->SetGraphic(graphic); }
QDRESULT QDRTOLEObject::GetOLEObject(QDOLEObject* out) const { return GetRTOLEObjectBody()->GetOLEObject(out); }
QDRESULT QDRTOLEObject::SetOLEObject(const QDOLEObject& object) { return GetRTOLEObjectBody()->SetOLEObject(object); }
QDOLEOBJECTTYPE QDRTOLEObject::GetOLEObjectType() const { return GetRTOLEObjectBody()->GetOLEObjectType(); }
QDRESULT QDRTOLEObject::SetOLEObjectType(QDOLEOBJECTTYPE type) { return GetRTOLEObjectBody()->SetOLEObjectType(type); }
int QDRTOLEObject::GetNoVisualizeFlag() const { return GetRTOLEObjectBody()->GetFlag(QDOLEFLAG_NO_VISUALIZE); }
int QDRTOLEObject::GetSaveWhenChangedFlag() const
{
    return GetRTOLEObjectBody()->GetFlag(QDOLEFLAG_SAVE_WHEN_CHANGED);
}
int QDRTOLEObject::GetPastedFlag() const { return GetRTOLEObjectBody()->GetFlag(QDOLEFLAG_PASTED); }
int QDRTOLEObject::GetNewObjectFlag() const { return GetRTOLEObjectBody()->GetFlag(QDOLEFLAG_NEW_OBJECT); }
QDRESULT QDRTOLEObject::SetNoVisualizeFlag(int on) { return GetRTOLEObjectBody()->SetFlag(QDOLEFLAG_NO_VISUALIZE, on); }
QDRESULT QDRTOLEObject::SetSaveWhenChangedFlag(int on)
{
    return GetRTOLEObjectBody()->SetFlag(QDOLEFLAG_SAVE_WHEN_CHANGED, on);
}
QDRESULT QDRTOLEObject::SetPastedFlag(int on) { return GetRTOLEObjectBody()->SetFlag(QDOLEFLAG_PASTED, on); }
QDRESULT QDRTOLEObject::SetNewObjectFlag(int on) { return GetRTOLEObjectBody()->SetFlag(QDOLEFLAG_NEW_OBJECT, on); }
QDRESULT QDRTOLEObject::Detach(const QDString& path, int flags) { return GetRTOLEObjectBody()->Detach(path, flags); }

/* ---- embedded objects ---- */

QDRT_KIND_HANDLE(QDRTEmbeddedObject, QDRTTYPE_EMBEDDED_OBJECT)

/* ---- finding and deleting objects in rich text ---- */

namespace {

/* The attachment name of an object; a damaged begin record carries none, so that searches by
 * name pass over it. */
QDString NameOrNone(QDRTObjectBody* body)
{
    try {
        return static_cast<QDRTOLEObjectBody*>(body)->GetAttachmentName();
    } catch (QDRESULT) {
        return QDString("");
    }
}

/* The first OLE object of the name below the container in document order, or an empty handle;
 * `skip` is passed over (the element being deleted). An object is one element: nothing inside it
 * is visited. */
QDRTObject FindNamed(const QDRTObjectBody* container, const QDString& name, const QDRTObjectBody* skip = nullptr)
{
    QDRTObject child;
    static_cast<const QDRTBaseContainerBody*>(container)->GetFirstChild(&child);
    while (!child.IsNull()) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        if (body->IsType(QDRTTYPE_OLE_OBJECT)) {
            if (body != skip && QDStringCompare(NameOrNone(body), name, 0) == 0)
                return child;
        } else if (body->IsType(QDRTTYPE_BASE_CONTAINER) && !body->IsType(QDRTTYPE_COMPOSITE_DATA)) {
            QDRTObject inside = FindNamed(body, name, skip);
            if (!inside.IsNull())
                return inside;
        }
        QDRTObject next;
        body->GetNextSibling(&next);
        child = next;
    }
    return QDRTObject();
}

/* Takes the element out of its tree whole, with the records of its group. */
[[nodiscard]] QDRESULT RemoveElement(const QDRTObject& element)
{
    QDRTObject hold(element);
    return hold.GetRTObjectBody()->RemoveThis(1);
}

}  // namespace

BOOL QDRichTextBody::RefersToOLEObject(const QDString& name) const
{
    if (Parsed() != 0)
        return FALSE;
    QDThrowAllErrorsScope quiet(0);
    return FindNamed(TopContainer->GetRTObjectBody(), name).IsNull() ? FALSE : TRUE;
}

QDRESULT QDRichTextBody::GetOLEObject(const QDString& name, QDRTOLEObject* out) const
{
    if (name.GetLength() == 0 || !out)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTObject found = FindNamed(TopContainer->GetRTObjectBody(), name);
    if (found.IsNull())
        return QDWARN_NOT_FOUND;
    *out = found;
    return 0;
}

/*
 * The note's item goes only when no element of the note's rich text still shows it, and only once
 * the element is out: a failure of either step is the result, the first one first. A note that
 * has no item of the name has nothing left to delete.
 */
[[nodiscard]] static QDRESULT DeleteNoteItemIfUnused(QDNoteBody* note, const QDString& name)
{
    if (!note->IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (!note->FindOLEObject(name))
        return 0;
    const QDObjectList& cache = note->GetItemCache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        auto* item = static_cast<QDItemBody*>(p);
        if (item->GetClassID() == QDCLASSID_QDRICHTEXTBODY && static_cast<QDRichTextBody*>(item)->RefersToOLEObject(name))
            return 0;
    }
    return note->DeleteOLEObject(name, 0);
}

QDRESULT QDRichTextBody::DeleteOLEObject(const QDString& name, int alsoNote)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTObject found = FindNamed(TopContainer->GetRTObjectBody(), name);
    if (found.IsNull())
        return QDWARN_NOT_FOUND;
    if (QDRESULT status = RemoveElement(found))
        return QDReport(status);
    if (!alsoNote || !Note)
        return 0;
    return DeleteNoteItemIfUnused(Note, name);
}

QDRESULT QDRichTextBody::DeleteOLEObject(QDRTOLEObject& object, int alsoNote)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (object.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The very element given goes, not merely the first that carries its name.
    QDRTObject top;
    (void)object.GetRTObjectBody()->GetTopParentContainer(&top, 0);  // an empty top is refused below
    if (top.GetRTObjectBody() != TopContainer->GetRTObjectBody())
        return QDReport(QDERR_RICH_TEXT_OBJECT_NOT);
    QDString name = object.GetAttachmentName();
    if (QDRESULT status = RemoveElement(object))
        return QDReport(status);
    object = QDRTOLEObject();
    if (!alsoNote || !Note)
        return 0;
    return DeleteNoteItemIfUnused(Note, name);
}

/* ---- creating objects at a cursor ---- */

namespace {

/* The checks every creating operation makes first: a cursor, and a container in rich text of a
 * note. */
[[nodiscard]] QDRESULT NoteForObject(const QDRTContainerBody* container, const QDRTCursor* cursor, QDRichText* item, QDNote* note)
{
    if (!cursor || cursor->IsNull())
        return QDERR_RICH_TEXT_CURSOR_INVALID;
    QDRESULT status;
    {
        QDThrowAllErrorsScope quiet(0);
        status = container->GetRichTextItem(item);
    }
    if (status == QDWARN_NOT_FOUND)
        return QDERR_EMBEDDED_OLE_OBJECT_NOTE;
    if (status)
        return status;
    *note = item->GetNote();
    if (note->IsNull())
        return QDERR_EMBEDDED_OLE_OBJECT_NOTE;
    return 0;
}

/* The last step of every creating operation: the object goes in at the cursor and shows the
 * note's item. An item the operation made for it leaves the note again when the object cannot be
 * placed; an item that was there before stays as it is. */
[[nodiscard]] QDRESULT PlaceShowing(QDRTContainerBody* container, QDRTOLEObject& made, QDNote& note, const QDOLEObject& shown,
                      bool madeForIt, QDRTCursor* cursor, QDRTOLEObject* out)
{
    QDRTObject inserted;
    if (QDRESULT status = container->InsertObject(made, 1, 0, 1, cursor, &inserted)) {
        if (!madeForIt)
            return status;
        QDThrowAllErrorsScope quiet(0);
        QDOLEObject item = shown;
        (void)note.GetNoteBody()->DeleteOLEObject(&item, 0);  // clean-up: the first failure is reported
        return QDReport(status);
    }
    if (QDRESULT status = made.SetOLEObject(shown))
        return status;
    if (out)
        *out = inserted;
    return 0;
}

}  // namespace

QDRESULT QDRTContainerBody::CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT, const QDString& className,
                                            QDRTCursor* cursor, QDRTOLEObject* out)
{
    if (object.IsNull())
        return QDReport(QDERR_NO_BODY);
    QDString name = object.GetAttachmentName();
    QDRichText item;
    QDNote note;
    if (QDRESULT status = NoteForObject(this, cursor, &item, &note))
        return QDReport(status);
    QDRTOLEObject made;
    try {
        made = QDRTOLEObject(note, QDOLECLIPBOARDFORMAT_DEFAULT, className, &name);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    // The object shows the item; the item itself stays as it is.
    return PlaceShowing(this, made, note, object, false, cursor, out);
}

QDRESULT QDRTContainerBody::CreateOLEObject(const QDRTOLEObject& source, QDRTCursor* cursor, QDRTOLEObject* out)
{
    QDRichText item;
    QDNote note;
    if (QDRESULT status = NoteForObject(this, cursor, &item, &note))
        return QDReport(status);
    QDString name;
    QDRTOLEObject made;
    try {
        made = QDRTOLEObject(
            new QDRTOLEObjectBody(note, static_cast<QDRTOLEObjectBody*>(source.GetRTObjectBody()), &name));
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    QDOLEObject sourceItem;
    if (QDRESULT status = source.GetOLEObject(&sourceItem))
        return QDReport(status);
    // The copy needs the data of its own: the note copies the item under the new name.
    QDOLEObject copied;
    if (QDRESULT status = note.GetNoteBody()->CreateOLEObject(sourceItem, item.GetName(), name, &copied))
        return QDReport(status);
    return PlaceShowing(this, made, note, copied, true, cursor, out);
}

/*
 * The object's data lives in an item and an attachment of the note, so the note makes them before
 * the object goes into the tree; an object that cannot be inserted takes its new item along out.
 */
QDRESULT QDRTContainerBody::CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT,
                                            const QDString& className, const QDString& third, QDRTCursor* cursor,
                                            const QDString& attachmentName, QDRTOLEObject* out)
{
    QDRichText item;
    QDNote note;
    if (QDRESULT status = NoteForObject(this, cursor, &item, &note))
        return QDReport(status);
    QDString name = attachmentName;
    QDRTOLEObject made;
    try {
        made = QDRTOLEObject(note, QDOLECLIPBOARDFORMAT_DEFAULT, className, &name);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    QDOLEObject created;
    // The note's item is named after the field the object shows in.
    if (QDRESULT status = note.GetNoteBody()->CreateOLEObject(path, classID, QDOLECLIPBOARDFORMAT_DEFAULT,
                                                              item.GetName(), third, 1, name, &created))
        return QDReport(status);
    return PlaceShowing(this, made, note, created, true, cursor, out);
}

QDRESULT QDRichTextBody::CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT format,
                                         const QDString& className, QDRTCursor* cursor, QDRTOLEObject* out)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsInitialized())
        return QDReport(QDERR_WRONG_SITUATION);
    return TopContainer->GetRTContainerBody()->CreateOLEObject(object, format, className, cursor, out);
}

QDRESULT QDRichTextBody::CreateOLEObject(const QDRTOLEObject& source, QDRTCursor* cursor, QDRTOLEObject* out)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsInitialized())
        return QDReport(QDERR_WRONG_SITUATION);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return TopContainer->GetRTContainerBody()->CreateOLEObject(source, cursor, out);
}

/* ---- the handles' forwarders ---- */

QDRESULT QDRichText::GetOLEObject(const QDString& name, QDRTOLEObject* out) const
{
    QDRichTextBody* rich = GetRichTextBody();
    if (!rich) {
        if (out)
            *out = QDRTOLEObject();
        return QDWARN_NOT_FOUND;
    }
    return rich->GetOLEObject(name, out);
}

QDRESULT QDRichText::DeleteOLEObject(QDRTOLEObject& object, int alsoNote)
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->DeleteOLEObject(object, alsoNote); });
}

QDRESULT QDRichText::CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT format, const QDString& className,
                                     QDRTCursor* cursor, QDRTOLEObject* out) const
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->CreateOLEObject(object, format, className, cursor, out); });
}

QDRESULT QDRichText::CreateOLEObject(const QDRTOLEObject& source, QDRTCursor* cursor, QDRTOLEObject* out) const
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->CreateOLEObject(source, cursor, out); });
}

QDRESULT QDRTContainer::CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT format,
                                        const QDString& className, QDRTCursor* cursor, QDRTOLEObject* out) const
{
    QDRTContainerBody* container = GetRTContainerBody();
    return container ? container->CreateOLEObject(object, format, className, cursor, out) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::CreateOLEObject(const QDRTOLEObject& source, QDRTCursor* cursor, QDRTOLEObject* out) const
{
    QDRTContainerBody* container = GetRTContainerBody();
    return container ? container->CreateOLEObject(source, cursor, out) : QDReport(QDERR_NO_BODY);
}

QDRESULT QDRTContainer::CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT format,
                                        const QDString& className, const QDString& third, QDRTCursor* cursor,
                                        const QDString& attachmentName, QDRTOLEObject* out) const
{
    QDRTContainerBody* container = GetRTContainerBody();
    return container ? container->CreateOLEObject(path, classID, format, className, third, cursor, attachmentName, out)
                     : QDReport(QDERR_NO_BODY);
}
