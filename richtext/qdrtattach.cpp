/*
 * qdrtattach.cpp: attachment icons in rich text: the begin record that names the note's
 * attachment and its file, the text beside the icon, and the search for a free attachment name.
 */
#include "qdrtattach.h"

#include <string>

#include "qdattach.h"
#include "qdnote.h"
#include "pcmem.h"
#include "pcrtext.h"
#include "qdrtkind.h"

namespace {

/* The data of an icon's begin record: attachment name, zero, file name, zero. */
std::string IconData(const QDString& name, const QDString& file)
{
    std::string data(name.GetBuf(), name.GetBufLength());
    data += '\0';
    data.append(file.GetBuf(), file.GetBufLength());
    data += '\0';
    return data;
}

/* The two names of the record's data; empty strings when it holds fewer. */
void IconNames(const QDRTObjectBody* body, std::string* name, std::string* file)
{
    name->clear();
    file->clear();
    DWORD length = 0;
    body->GetCDSignatureAndLength(&length);
    DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    if (length <= fixed)
        return;
    std::string data(length - fixed, '\0');
    if (body->Read((DWORD)data.size(), data.data(), fixed) != 0)
        return;
    size_t zero = data.find('\0');
    *name = data.substr(0, zero);
    if (zero != std::string::npos) {
        size_t second = data.find('\0', zero + 1);
        *file = data.substr(zero + 1, second == std::string::npos ? std::string::npos : second - zero - 1);
    }
}

}  // namespace

QDRTAttachmentBody::QDRTAttachmentBody(const QDString& path, const QDString& name)
    : QDHotspotElementBody(QDRTTYPE_ATTACHMENT)
{
    QDString file = QDExtractFilename(path);
    QDThrowIfError(SetNames(name, file));
    // The text beside the icon, then the end of the bracket.
    QDString shown(" - ");
    shown += file;
    QDStylizedText text(shown);
    QDThrowIfError(AppendChild(&text));
    QDRTObject end(new QDRTObjectBody(0));
    end.GetRTObjectBody()->SetRTType(QDRTTYPE_HOTSPOT_END);
    const BYTE record[2] = {(BYTE)SIG_CDHOTSPOTEND, 2};
    QDThrowIfError(end.GetRTObjectBody()->Write(2, record, 0, 2));
    QDThrowIfError(AppendChild(&end));
}

QDString QDRTAttachmentBody::AttachmentNameOf(const QDRTObjectBody* icon)
{
    std::string name, file;
    IconNames(icon, &name, &file);
    // The record holds the names as the platform stores text, not in the host's character set.
    return QDString(QDPlatformText(name.c_str()), (DWORD)name.size());
}

QDString QDRTAttachmentBody::GetAttachmentName() const { return AttachmentNameOf(this); }

QDString QDRTAttachmentBody::GetFilename() const
{
    std::string name, file;
    IconNames(this, &name, &file);
    return QDString(QDPlatformText(file.c_str()), (DWORD)file.size());
}

QDRESULT QDRTAttachmentBody::SetNames(const QDString& name, const QDString& file)
{
    std::string data = IconData(name, file);
    DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    if (fixed + data.size() > 0xFFFF)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDHOTSPOTBEGIN begin{SIG_CDHOTSPOTBEGIN, (WORD)(fixed + data.size()), HOTSPOTREC_TYPE_FILE, 9,
                         (WORD)data.size()};
    // The record is rebuilt whole: a shorter name must not leave the old tail behind.
    DWORD size = fixed + (DWORD)data.size();
    try {
        SwitchToValueBlock(size + (size & 1));
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    if (QDRESULT status = WriteODS(ODS_CDHOTSPOTBEGIN, &begin, 0, 0))
        return status;
    return Write((DWORD)data.size(), data.data(), fixed, 0);
}

QDRESULT QDRTAttachmentBody::SetAttachment(const QDAttachment& attachment)
{
    if (attachment.IsNull())
        return QDReport(QDERR_CANNOT_CREATE_NEW_ATTACHMENT_2);
    QDString path = attachment.GetFilepath();
    QDString name = attachment.GetAttachmentName();
    return SetNames(name, QDExtractFilename(path.GetLength() ? path : name));
}

QDRESULT QDRTAttachmentBody::GetNewAttachmentName(const QDNoteBody* note, QDString* name)
{
    if (!note || !name)
        return QDReport(QDERR_INVALID_PARAMETER);
    std::string original = name->GetPlatformTextPtr();
    size_t dot = original.rfind('.');
    std::string base = dot == std::string::npos ? original : original.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : original.substr(dot);
    for (unsigned counter = 1; counter <= 9999; ++counter) {
        std::string digits = std::to_string(counter);
        std::string stem = base.size() > digits.size() ? base.substr(0, base.size() - digits.size()) : "";
        std::string candidate = stem + digits + extension;
        QDString text(candidate.c_str());
        if (!note->FindAttachment(text)) {
            *name = text;
            return 0;
        }
    }
    return QDWARN_NOT_FOUND;
}

QDRTAttachment::QDRTAttachment(const QDString& path, const QDString& name)
    : QDRTEmbeddedObject(QDRTObject(static_cast<QDRTObjectBody*>(new QDRTAttachmentBody(path, name))))
{
}

QDRT_KIND_HANDLE(QDRTAttachment, QDRTTYPE_ATTACHMENT)

QDString QDRTAttachment::GetAttachmentName() const
{
    // Icons read from stored records are plain hotspot elements: the name is read from the record.
    return ForwardValue([](QDRTObjectBody* icon) { return QDRTAttachmentBody::AttachmentNameOf(icon); });
}
