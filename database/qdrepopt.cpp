/*
 * qdrepopt.cpp: replication options and statistics. The options keep the platform's replication
 * word; the statistics are byte copies of the platform's counter records. Neither replicates
 * anything: the database's replicate call reads and fills them.
 */
#include <cstring>

#include "qddbarr.h"
#include "qdrepopt.h"

namespace {

const DWORD DirectionBits = 0x0003;
const DWORD ReceiveBit = 0x0001;
const DWORD SendBit = 0x0002;
const DWORD DatabasesBit = 0x0004;
const DWORD TemplatesBit = 0x0400;
const DWORD CloseSessionBit = 0x0040;
const DWORD MediumBit = 0x4000;
const DWORD HighBit = 0x8000;

}  // namespace

QDReplicationOptions::QDReplicationOptions() : Flags(QDREPLICATION_DEFAULT_FLAGS) {}

QDReplicationOptions::QDReplicationOptions(const QDReplicationOptions& other) : QDPellumClass(other), Flags(0)
{
    CopyOpts(other);
}

QDReplicationOptions& QDReplicationOptions::operator=(const QDReplicationOptions& other)
{
    if (this != &other)
        CopyOpts(other);
    return *this;
}

QDReplicationOptions::~QDReplicationOptions() = default;

void QDReplicationOptions::CopyOpts(const QDReplicationOptions& other)
{
    FileList = other.FileList;
    Port = other.Port;
    Flags = other.Flags;
}

QDRESULT QDReplicationOptions::SetPort(const QDString& port)
{
    Port = port;
    return 0;
}

QDRESULT QDReplicationOptions::SetFileList(const QDText& files)
{
    FileList = files;
    return 0;
}

QDRESULT QDReplicationOptions::SetFileList(QDDatabaseArray& databases)
{
    QDText files;
    for (DWORD i = 0; i < databases.GetCount(); ++i) {
        if (QDRESULT status = files.Insert(files.GetCount(), databases[i].GetFilename()))
            return QDReport(status);
    }
    FileList = files;
    return 0;
}

QDRESULT QDReplicationOptions::SetDirection(QDREPLICATIONDIRECTION direction)
{
    static const DWORD bits[] = {ReceiveBit | SendBit, ReceiveBit, SendBit};
    if (direction > QDREPLICATIONDIRECTION_SEND)
        return QDReport(QDERR_INVALID_PARAMETER);
    Flags = (Flags & ~DirectionBits) | bits[direction];
    return 0;
}

QDREPLICATIONDIRECTION QDReplicationOptions::GetDirection() const
{
    switch (Flags & DirectionBits) {
    case ReceiveBit:
        return QDREPLICATIONDIRECTION_RECEIVE;
    case SendBit:
        return QDREPLICATIONDIRECTION_SEND;
    default:
        return QDREPLICATIONDIRECTION_BOTH;
    }
}

QDRESULT QDReplicationOptions::SetFileType(QDREPLICATIONFILETYPE type)
{
    static const DWORD bits[] = {0, DatabasesBit, TemplatesBit, DatabasesBit | TemplatesBit};
    if (type > QDREPLICATIONFILETYPE_ALL)
        return QDReport(QDERR_INVALID_PARAMETER);
    Flags = (Flags & ~(DatabasesBit | TemplatesBit)) | bits[type];
    return 0;
}

QDREPLICATIONFILETYPE QDReplicationOptions::GetFileType() const
{
    bool databases = Flags & DatabasesBit, templates = Flags & TemplatesBit;
    if (databases && templates)
        return QDREPLICATIONFILETYPE_ALL;
    if (templates)
        return QDREPLICATIONFILETYPE_TEMPLATES;
    return databases ? QDREPLICATIONFILETYPE_DATABASES : QDREPLICATIONFILETYPE_NONE;
}

QDRESULT QDReplicationOptions::SetPriority(QDREPLICATIONPRIORITY priority)
{
    QDAssert((priority == QDREPLICATIONPRIORITY_HIGH) || (priority == QDREPLICATIONPRIORITY_LOW) ||
                 (priority == QDREPLICATIONPRIORITY_MEDIUM),
             "(priority == QDREPLICATIONPRIORITY_HIGH) || (priority == QDREPLICATIONPRIORITY_LOW) || "
             "(priority == QDREPLICATIONPRIORITY_MEDIUM)",
             "qdrepopt", __LINE__);
    Flags &= ~(MediumBit | HighBit);
    if (priority == QDREPLICATIONPRIORITY_HIGH)
        Flags |= HighBit;
    else if (priority == QDREPLICATIONPRIORITY_MEDIUM)
        Flags |= MediumBit;
    return 0;
}

QDREPLICATIONPRIORITY QDReplicationOptions::GetPriority() const
{
    if (Flags & HighBit)
        return QDREPLICATIONPRIORITY_HIGH;
    return (Flags & MediumBit) ? QDREPLICATIONPRIORITY_MEDIUM : QDREPLICATIONPRIORITY_LOW;
}

void QDReplicationOptions::SetCloseSession(int on)
{
    if (on)
        Flags |= CloseSessionBit;
    else
        Flags &= ~CloseSessionBit;
}

QDReplicationStatistics::QDReplicationStatistics() { std::memset(&Stats, 0, sizeof Stats); }

QDReplicationStatistics::QDReplicationStatistics(const REPLSERVSTATS* stats)
{
    std::memcpy(&Stats, stats, sizeof Stats);
}

QDReplicationStatistics::QDReplicationStatistics(const QDReplicationStatistics& other) : QDPellumClass(other)
{
    std::memcpy(&Stats, &other.Stats, sizeof Stats);
}

QDReplicationStatistics& QDReplicationStatistics::operator=(const QDReplicationStatistics& other)
{
    if (this != &other)
        std::memcpy(&Stats, &other.Stats, sizeof Stats);
    return *this;
}

QDReplicationStatistics::~QDReplicationStatistics() = default;

QDReplicationFileStatistics::QDReplicationFileStatistics() { std::memset(&Stats, 0, sizeof Stats); }

QDReplicationFileStatistics::QDReplicationFileStatistics(const REPLFILESTATS* stats)
{
    std::memcpy(&Stats, stats, sizeof Stats);
}

QDReplicationFileStatistics::QDReplicationFileStatistics(const QDReplicationFileStatistics& other)
    : QDPellumClass(other)
{
    std::memcpy(&Stats, &other.Stats, sizeof Stats);
}

QDReplicationFileStatistics& QDReplicationFileStatistics::operator=(const QDReplicationFileStatistics& other)
{
    if (this != &other)
        std::memcpy(&Stats, &other.Stats, sizeof Stats);
    return *this;
}

QDReplicationFileStatistics::~QDReplicationFileStatistics() = default;
