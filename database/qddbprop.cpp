/*
 * qddbprop.cpp: a database's properties: the fields of its information string (mirrored into the
 * icon note's "$TITLE"), its replication settings, its kind, sizes, times, ids, server and file
 * name. It caches nothing the platform may change. Its rule: getters throw their failure; setters
 * write through to the platform at once.
 */
#include <cstring>

#include "dbtext.h"
#include "pcdb.h"
#include "pcnet.h"
#include "pcnote.h"
#include "pctime.h"
#include "qddb.h"

using qddb::FromPlatform;
using qddb::ToPlatform;

namespace {

const char TitleItem[] = "$TITLE";
const WORD TitleItemLength = 6;

/* The longest text one field of the information string can hold. */
const DWORD InfoFieldMax = DB_INFO_SIZE - 1;

void ThrowStatus(STATUS status)
{
    if (status)
        QDThrow(QDPlatformStatus(status));
}

}  // namespace

/* Information string. */

QDString QDDatabaseBody::InfoField(WORD selector)
{
    ThrowIfNotOpen();
    char info[DB_INFO_SIZE] = {0};
    ThrowStatus(PcDbInfoGet(DbHandle, info));
    char field[DB_INFO_SIZE] = {0};
    ThrowStatus(PcDbInfoField(info, selector, field, (WORD)sizeof field));
    return FromPlatform(field);
}

QDRESULT QDDatabaseBody::SetDbInfo(WORD selector, const char* text) const
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    QDAssert(selector == INFOPARSE_TITLE || selector == INFOPARSE_CATEGORIES || selector == INFOPARSE_CLASS ||
                 selector == INFOPARSE_DESIGN_CLASS,
             "selector == INFOPARSE_TITLE || selector == INFOPARSE_CATEGORIES || selector == INFOPARSE_CLASS || "
             "selector == INFOPARSE_DESIGN_CLASS",
             "qddbprop", __LINE__);
    if (!text)
        return QDReport(QDERR_NULL_POINTER);
    /* A text the information string cannot hold is refused before anything is written. */
    if (std::strlen(text) > InfoFieldMax)
        return QDReport(QDERR_INVALID_PARAMETER);
    char info[DB_INFO_SIZE] = {0};
    if (STATUS status = PcDbInfoGet(DbHandle, info))
        return QDReport(QDPlatformStatus(status));
    if (STATUS status = PcDbInfoFieldSet(info, selector, text))
        return QDReport(ERR(status) == ERR_DB_INFO_TOO_LONG ? QDERR_INVALID_PARAMETER : QDPlatformStatus(status));
    if (STATUS status = PcDbInfoSet(DbHandle, info))
        return QDReport(QDPlatformStatus(status));

    /* Mirror the string into the icon note's "$TITLE" when the note carries one. */
    NOTEHANDLE note = NULLHANDLE;
    if (PcNoteOpen(DbHandle, NOTE_ID_ICON, 0, &note))
        return 0;
    STATUS status = 0;
    if (!PcItemInfo(note, TitleItem, TitleItemLength, nullptr, nullptr, nullptr, nullptr)) {
        status = PcItemSetText(note, TitleItem, info, 0xFFFF);
        if (!status)
            status = PcNoteUpdate(note, 0);
    }
    PcNoteClose(note);
    return QDReport(QDPlatformStatus(status));
}

QDRESULT QDDatabaseBody::SetInfoText(WORD selector, const QDString& text)
{
    return SetDbInfo(selector, ToPlatform(text));
}

QDString QDDatabaseBody::GetTitle()
{
    if (Title.IsNull() && IsOpen())
        Title = InfoField(INFOPARSE_TITLE);
    return Title;
}

QDRESULT QDDatabaseBody::SetTitle(const QDString& title)
{
    QDRESULT status = SetInfoText(INFOPARSE_TITLE, title);
    if (!status)
        Title = title;
    return status;
}

QDString QDDatabaseBody::GetTemplateName()
{
    return InfoField(INFOPARSE_CLASS);
}

QDRESULT QDDatabaseBody::SetTemplateName(const QDString& name)
{
    return SetInfoText(INFOPARSE_CLASS, name);
}

QDString QDDatabaseBody::GetInheritsFromTemplateName()
{
    return InfoField(INFOPARSE_DESIGN_CLASS);
}

QDRESULT QDDatabaseBody::SetInheritsFromTemplateName(const QDString& name)
{
    return SetInfoText(INFOPARSE_DESIGN_CLASS, name);
}

QDText QDDatabaseBody::GetDatabaseCatalogCategories()
{
    QDString field = InfoField(INFOPARSE_CATEGORIES);
    QDText categories;
    if (field.IsNull())
        return categories;
    const QDString comma(",");
    DWORD start = 0;
    /* A comma at the very end leaves nothing to search: the last entry is empty. */
    while (start < field.GetLength()) {
        DWORD pos = 0;
        QDRESULT found = field.FindChar(comma, start, &pos);
        if (found == QDWARN_NOT_FOUND)
            break;
        QDThrowIfError(found);
        QDString entry;
        if (pos > start)
            QDThrowIfError(field.GetSubString(start, pos - start, &entry));
        QDThrowIfError(categories.Insert(categories.GetCount(), entry));
        start = pos + 1;
    }
    QDString last;
    DWORD length = field.GetLength();
    if (start < length)
        QDThrowIfError(field.GetSubString(start, length - start, &last));
    QDThrowIfError(categories.Insert(categories.GetCount(), last));
    return categories;
}

QDRESULT QDDatabaseBody::SetDatabaseCatalogCategories(const QDText& categories)
{
    QDString joined;
    QDRESULT status = categories.GetText(&joined, QDString(","));
    if (QDIsError(status))
        return QDReport(status);
    return SetInfoText(INFOPARSE_CATEGORIES, joined);
}

/* Replication settings. */

DBREPLICAINFO QDDatabaseBody::ReadReplInfo()
{
    ThrowIfNotOpen();
    DBREPLICAINFO info;
    std::memset(&info, 0, sizeof info);
    ThrowStatus(PcDbReplInfoGet(DbHandle, &info));
    return info;
}

int QDDatabaseBody::ReplFlag(WORD bit)
{
    return (ReadReplInfo().Flags & bit) ? TRUE : FALSE;
}

QDRESULT QDDatabaseBody::ChangeReplInfo(WORD clear, WORD set)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    DBREPLICAINFO info;
    std::memset(&info, 0, sizeof info);
    if (STATUS status = PcDbReplInfoGet(DbHandle, &info))
        return QDReport(QDPlatformStatus(status));
    info.Flags = (WORD)((info.Flags & ~clear) | set);
    return QDReport(QDPlatformStatus(PcDbReplInfoSet(DbHandle, &info)));
}

QDRESULT QDDatabaseBody::SetReplFlag(WORD bit, int on)
{
    return on ? ChangeReplInfo(0, bit) : ChangeReplInfo(bit, 0);
}

TIMEDATE* QDDatabaseBody::GetReplicaID()
{
    ReplicaID = ReadReplInfo().ID;
    return &ReplicaID;
}

QDREPLICATIONPRIORITY QDDatabaseBody::GetReplicationPriority()
{
    return (QDREPLICATIONPRIORITY)(ReadReplInfo().Flags & REPLFLG_PRIORITY_MASK);
}

QDRESULT QDDatabaseBody::SetReplicationPriority(QDREPLICATIONPRIORITY priority)
{
    /* Only the three priorities: any other value would set bits the platform gives no meaning. */
    if (priority != QDREPLICATIONPRIORITY_HIGH && priority != QDREPLICATIONPRIORITY_MEDIUM &&
        priority != QDREPLICATIONPRIORITY_LOW)
        return QDReport(QDERR_INVALID_PARAMETER);
    return ChangeReplInfo(REPLFLG_PRIORITY_MASK, (WORD)priority);
}

DWORD QDDatabaseBody::GetRemoveOldDocumentsDays()
{
    return ReadReplInfo().CutoffInterval;
}

QDRESULT QDDatabaseBody::SetRemoveOldDocumentsDays(DWORD days)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    /* The interval is 16 bits wide: a larger value would be cut to something else. */
    if (days > 0xFFFFu)
        return QDReport(QDERR_OUT_OF_RANGE);
    DBREPLICAINFO info;
    std::memset(&info, 0, sizeof info);
    if (STATUS status = PcDbReplInfoGet(DbHandle, &info))
        return QDReport(QDPlatformStatus(status));
    info.CutoffInterval = (WORD)days;
    return QDReport(QDPlatformStatus(PcDbReplInfoSet(DbHandle, &info)));
}

int QDDatabaseBody::GetDisableReplication() { return ReplFlag(REPLFLG_DISABLE); }
QDRESULT QDDatabaseBody::SetDisableReplication(int on) { return SetReplFlag(REPLFLG_DISABLE, on); }
int QDDatabaseBody::GetHideDesign() { return ReplFlag(REPLFLG_HIDDEN_DESIGN); }
QDRESULT QDDatabaseBody::SetHideDesign(int on) { return SetReplFlag(REPLFLG_HIDDEN_DESIGN, on); }
int QDDatabaseBody::GetListInDatabaseCatalog() { return !ReplFlag(REPLFLG_NOT_IN_CATALOG); }
QDRESULT QDDatabaseBody::SetListInDatabaseCatalog(int on) { return SetReplFlag(REPLFLG_NOT_IN_CATALOG, !on); }
int QDDatabaseBody::GetRemoveOldDocuments() { return ReplFlag(REPLFLG_CUTOFF_DELETE); }
QDRESULT QDDatabaseBody::SetRemoveOldDocuments(int on) { return SetReplFlag(REPLFLG_CUTOFF_DELETE, on); }
int QDDatabaseBody::GetNeverReplicate() { return ReplFlag(REPLFLG_NEVER_REPLICATE); }
QDRESULT QDDatabaseBody::SetNeverReplicate(int on) { return SetReplFlag(REPLFLG_NEVER_REPLICATE, on); }
int QDDatabaseBody::GetReplicateReceiveSummaries() { return ReplFlag(REPLFLG_ABSTRACT); }
QDRESULT QDDatabaseBody::SetReplicateReceiveSummaries(int on) { return SetReplFlag(REPLFLG_ABSTRACT, on); }
int QDDatabaseBody::GetShowInOpenDatabaseDialog() { return !ReplFlag(REPLFLG_NOT_IN_OPEN_DIALOG); }
QDRESULT QDDatabaseBody::SetShowInOpenDatabaseDialog(int on) { return SetReplFlag(REPLFLG_NOT_IN_OPEN_DIALOG, !on); }
int QDDatabaseBody::GetDisableBackgroundAgents() { return ReplFlag(REPLFLG_NO_BACKGROUND_AGENTS); }
QDRESULT QDDatabaseBody::SetDisableBackgroundAgents(int on) { return SetReplFlag(REPLFLG_NO_BACKGROUND_AGENTS, on); }
int QDDatabaseBody::GetReplicateSendDeletions() { return !ReplFlag(REPLFLG_NO_SEND_DELETIONS); }
QDRESULT QDDatabaseBody::SetReplicateSendDeletions(int on) { return SetReplFlag(REPLFLG_NO_SEND_DELETIONS, !on); }

int QDDatabaseBody::GetReplicateSendTitleAndCatalogInfo()
{
    ThrowIfNotOpen();
    NOTEHANDLE note = NULLHANDLE;
    ThrowStatus(PcNoteOpen(DbHandle, NOTE_ID_ICON, 0, &note));
    STATUS found = PcItemInfo(note, TitleItem, TitleItemLength, nullptr, nullptr, nullptr, nullptr);
    PcNoteClose(note);
    return found == 0;
}

QDRESULT QDDatabaseBody::SetReplicateSendTitleAndCatalogInfo(int on)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    NOTEHANDLE note = NULLHANDLE;
    if (STATUS status = PcNoteOpen(DbHandle, NOTE_ID_ICON, 0, &note))
        return QDReport(QDPlatformStatus(status));
    char info[DB_INFO_SIZE] = {0};
    STATUS status = PcDbInfoGet(DbHandle, info);
    if (!status) {
        if (on)
            status = PcItemSetText(note, TitleItem, info, 0xFFFF);
        else if ((status = PcItemDelete(note, TitleItem, TitleItemLength)) == ERR_ITEM_NOT_FOUND)
            status = NOERROR; /* a missing item is no failure */
        if (!status)
            status = PcNoteUpdate(note, 0);
    }
    PcNoteClose(note);
    return QDReport(QDPlatformStatus(status));
}

/* Kind, sizes, times and ids. */

WORD QDDatabaseBody::GetType()
{
    ThrowIfNotOpen();
    WORD type = 0;
    ThrowStatus(PcDbGetType(DbHandle, &type));
    return type;
}

void QDDatabaseBody::ReadSizes(DWORD* used, DWORD* unused)
{
    ThrowIfNotOpen();
    *used = *unused = 0;
    ThrowStatus(PcDbSize(DbHandle, used, unused));
}

DWORD QDDatabaseBody::GetSize()
{
    DWORD used, unused;
    ReadSizes(&used, &unused);
    /* The sum in 64 bits: a file past 4 GB reads as the largest size rather than a small one. */
    unsigned long long total = (unsigned long long)used + unused;
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)total;
}

double QDDatabaseBody::GetPercentageUsed()
{
    DWORD used, unused;
    ReadSizes(&used, &unused);
    unsigned long long total = (unsigned long long)used + unused;
    return total ? (double)used / (double)total * 100.0 : 0.0;
}

void QDDatabaseBody::ReadModifiedTimes(TIMEDATE* data, TIMEDATE* design)
{
    ThrowIfNotOpen();
    ThrowStatus(PcDbModifiedTimes(DbHandle, data, design));
}

QDDatetime QDDatabaseBody::GetLastModified()
{
    TIMEDATE data, design;
    ReadModifiedTimes(&data, &design);
    return QDDatetime(PcTimeCompare(&data, &design) < 0 ? design : data);
}

QDDatetime QDDatabaseBody::GetDataLastModified()
{
    TIMEDATE data, design;
    ReadModifiedTimes(&data, &design);
    return QDDatetime(data);
}

QDDatetime QDDatabaseBody::GetDesignLastModified()
{
    TIMEDATE data, design;
    ReadModifiedTimes(&data, &design);
    return QDDatetime(design);
}

TIMEDATE* QDDatabaseBody::GetDatabaseID()
{
    ThrowIfNotOpen();
    ThrowStatus(PcDbGetId(DbHandle, &DatabaseID));
    return &DatabaseID;
}

QDDatetime QDDatabaseBody::GetCreated()
{
    return QDDatetime(*GetDatabaseID());
}

/* Location. */

QDString QDDatabaseBody::GetServer() const
{
    if (IsOpen() && (OpenFlags & QDDBOPEN_EXPANDED_SERVER)) {
        char expanded[MAXPATH] = {0};
        ThrowStatus(PcDbGetPath(DbHandle, nullptr, expanded));
        char server[MAXPATH] = {0};
        char file[MAXPATH] = {0};
        ThrowStatus(PcNetPathParse(expanded, nullptr, server, file));
        return FromPlatform(server);
    }
    return FromPlatform(ServerName);
}

QDString QDDatabaseBody::GetFilename()
{
    if (!FileNamePosition) {
        /* The name starts after the last separator. Separators are single bytes that never occur
         * inside a multi-byte character of the platform set, so a byte scan finds them exactly. */
        const char* position = FilePath;
        for (const char* p = FilePath; *p; ++p)
            if (*p == '/' || *p == '\\' || *p == ':')
                position = p + 1;
        FileNamePosition = position;
    }
    return FromPlatform(FileNamePosition);
}

QDRESULT QDDatabaseBody::SetOwnerName(const QDString& name)
{
    OwnerName = name;
    return 0;
}
