/*
 * qdrtlink.cpp: link records in rich text. The record names its target through an index into the
 * note's link table; the target is kept beside the record so that a link answers without the
 * table. Behind the fixed part lie three zero-ended texts, of which a reader accepts fewer.
 */
#include "qdrtlink.h"

#include <cstring>
#include <string>

#include "pcmem.h"
#include "qdlinks.h"

namespace {

/* One zero-ended text of the area from `at`; a text without its zero byte ends with the area. */
std::string TextAt(const std::string& area, size_t at)
{
    if (at >= area.size())
        return std::string();
    size_t end = area.find('\0', at);
    return area.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

QDString FromPlatform(const std::string& text)
{
    return QDString(QDPlatformText(text.c_str()), (DWORD)text.size());
}

}  // namespace

QDRTLinkBody::QDRTLinkBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDLinks* links,
                           const QDPellumSession* session)
    : QDRTElementBody(signature, pool, offset, length), LinkTarget{}
{
    SetRTType(QDRTTYPE_LINK);
    if (!session)
        QDThrow(QDERR_INVALID_PARAMETER);
    SetSession(session);
    if (signature != SIG_CDLINK)
        QDThrow(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    if (!links)
        QDThrow(QDERR_CORRUPT);
    CDLINK fixed{};
    QDThrowIfError(ReadFixed(&fixed));
    if (!links->IsNull())
        LinkTarget = (*links)[fixed.LinkID];
    static const BYTE zero[sizeof(UNID)] = {};
    QDRTTYPE type = std::memcmp(&LinkTarget.view, zero, sizeof zero) == 0   ? QDRTTYPE_DATABASE_LINK
                    : std::memcmp(&LinkTarget.note, zero, sizeof zero) != 0 ? QDRTTYPE_DOCUMENT_LINK
                                                                             : QDRTTYPE_VIEW_LINK;
    std::string anchor;
    QDThrowIfError(ReadTexts(nullptr, nullptr, &anchor, nullptr));
    if (!anchor.empty())
        type = QDRTTYPE_ANCHOR_LINK;
    SetRTType(type);
}

QDRTLinkBody::QDRTLinkBody(QDRTTYPE type) : QDRTElementBody(0), LinkTarget{}
{
    SetRTType(type);
    CDLINK fixed{SIG_CDLINK, (WORD)ODSLength(ODS_CDLINK), 0};
    QDThrowIfError(WriteODS(ODS_CDLINK, &fixed, 0, 0));
}

QDRESULT QDRTLinkBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsClosed() || source->IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source->GetClassID() != QDCLASSID_QDRTLINKBODY)
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    auto* link = static_cast<QDRTLinkBody*>(source);
    if (GetSession() && link->GetSession() && GetSession() != link->GetSession())
        return QDReport(QDERR_CORRUPT);
    if (!GetSession())
        SetSession(link->GetSession());
    LinkTarget = link->LinkTarget;
    return QDRTElementBody::CopyRTObject(source, option);
}

QDRTLinkBody::~QDRTLinkBody()
{
    Close();
}

QDRESULT QDRTLinkBody::Close()
{
    return QDRTElementBody::Close();
}

QDRESULT QDRTLinkBody::ReadFixed(CDLINK* fixed) const
{
    if (IsClosed())
        return QDERR_ALREADY_CLOSED;
    if (GetCDSignature() != SIG_CDLINK)
        return QDERR_CORRUPT;
    // A record shorter than its fixed part is damage, never a link with a made-up id.
    if (RecordSize() < ODSLength(ODS_CDLINK))
        return QDERR_CORRUPT;
    return ReadODS(ODS_CDLINK, fixed, 0);
}

QDRESULT QDRTLinkBody::ReadTexts(std::string* description, std::string* hint, std::string* anchor,
                                 std::string* area) const
{
    CDLINK fixed{};
    if (QDRESULT status = ReadFixed(&fixed))
        return status;
    const DWORD head = ODSLength(ODS_CDLINK);
    if (fixed.Length < head || fixed.Length > RecordSize())
        return QDERR_CORRUPT;
    std::string bytes(fixed.Length - head, '\0');
    if (!bytes.empty())
        if (QDRESULT status = Read((DWORD)bytes.size(), bytes.data(), head))
            return status;
    std::string d = TextAt(bytes, 0);
    std::string h = bytes.size() > d.size() + 2 ? TextAt(bytes, d.size() + 1) : std::string();
    std::string a = bytes.size() > d.size() + h.size() + 2 ? TextAt(bytes, d.size() + h.size() + 2) : std::string();
    if (description)
        *description = d;
    if (hint)
        *hint = h;
    if (anchor)
        *anchor = a;
    if (area)
        *area = bytes;
    return 0;
}

DWORD QDRTLinkBody::GetLinkID() const
{
    CDLINK fixed{};
    QDThrowIfError(ReadFixed(&fixed));
    return fixed.LinkID;
}

QDString QDRTLinkBody::GetDescription() const
{
    std::string text;
    QDThrowIfError(ReadTexts(&text, nullptr, nullptr, nullptr));
    return FromPlatform(text);
}

QDString QDRTLinkBody::GetAnchorText() const
{
    std::string text;
    QDThrowIfError(ReadTexts(nullptr, nullptr, &text, nullptr));
    return FromPlatform(text);
}

QDRESULT QDRTLinkBody::GetLinkedServerHint(QDString* hint) const
{
    if (!hint)
        return QDReport(QDERR_INVALID_PARAMETER);
    *hint = QDString();
    std::string text;
    if (QDRESULT status = ReadTexts(nullptr, &text, nullptr, nullptr))
        return QDReport(status);
    *hint = FromPlatform(text);
    return text.empty() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDRTLinkBody::SetLinkID(DWORD id)
{
    CDLINK fixed{};
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    // The stored id has 16 bits: a larger one would silently point at another entry.
    if (id > 0xFFFFu)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (id == fixed.LinkID)
        return 0;
    fixed.LinkID = (WORD)id;
    return WriteODS(ODS_CDLINK, &fixed, 0, fixed.Length);
}

QDRESULT QDRTLinkBody::SetDescription(const QDString& description)
{
    CDLINK fixed{};
    std::string old, area;
    if (QDRESULT status = ReadFixed(&fixed))
        return QDReport(status);
    if (QDRESULT status = ReadTexts(&old, nullptr, nullptr, &area))
        return QDReport(status);
    const char* bytes = description.GetPlatformTextPtr();
    const std::string text(bytes, std::strlen(bytes));
    if (area.empty())
        area.assign(2, '\0');
    // The description is replaced; what followed it (its zero byte, hint, anchor) moves as a block.
    std::string rest = area.size() > old.size() ? area.substr(old.size()) : std::string();
    const DWORD head = ODSLength(ODS_CDLINK);
    const DWORD length = (DWORD)fixed.Length + (DWORD)text.size() - (DWORD)old.size();
    // The record's length field has 16 bits: a longer record would be cut short when read.
    if (length > 0xFFFFu)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (fixed.Length == head)
        rest.clear();
    std::string record = text + rest;
    record.resize(length - head, '\0');
    if (length != fixed.Length) {
        fixed.Length = (WORD)length;
        // The private copy takes exactly the new (even) size, so a shorter record leaves no tail.
        SwitchToValueBlock(length + (length & 1));
        if (QDRESULT status = WriteODS(ODS_CDLINK, &fixed, 0, length))
            return status;
    }
    if (record.empty())
        return 0;
    return Write((DWORD)record.size(), record.data(), head, length);
}
