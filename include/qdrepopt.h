/*
 * qdrepopt.h: replication with a server: the options (port, files, direction, file type, priority,
 * close session) handed to the platform as they stand, and the counters it gives back.
 */
#ifndef QDREPOPT_H
#define QDREPOPT_H

#include "qdcommon.h"
#include "qddb.h"
#include "qdstring.h"
#include "qdtext.h"
#include "pcrepl.h"

class QDDatabaseArray;
class QDPellumSession;

enum QDREPLICATIONDIRECTION : BYTE {
    QDREPLICATIONDIRECTION_BOTH = 0,
    QDREPLICATIONDIRECTION_RECEIVE = 1,
    QDREPLICATIONDIRECTION_SEND = 2
};

enum QDREPLICATIONFILETYPE : BYTE {
    QDREPLICATIONFILETYPE_NONE = 0,
    QDREPLICATIONFILETYPE_DATABASES = 1,
    QDREPLICATIONFILETYPE_TEMPLATES = 2,
    QDREPLICATIONFILETYPE_ALL = 3
};

/* The replication word of default options. */
#define QDREPLICATION_DEFAULT_FLAGS 0x4447u

class QDAPI QDReplicationOptions : public QDPellumClass {
public:
    QDReplicationOptions();
    QDReplicationOptions(const QDReplicationOptions& other);
    QDReplicationOptions& operator=(const QDReplicationOptions& other);
    ~QDReplicationOptions() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDREPLICATIONOPTIONS; }

    QD_NODISCARD QDRESULT SetPort(const QDString& port);
    QD_NODISCARD QDRESULT SetFileList(const QDText& files);
    /* The bare file names of the array's databases. */
    QD_NODISCARD QDRESULT SetFileList(QDDatabaseArray& databases);
    QD_NODISCARD QDRESULT SetDirection(QDREPLICATIONDIRECTION direction);
    QDREPLICATIONDIRECTION GetDirection() const;
    QD_NODISCARD QDRESULT SetFileType(QDREPLICATIONFILETYPE type);
    QDREPLICATIONFILETYPE GetFileType() const;
    QD_NODISCARD QDRESULT SetPriority(QDREPLICATIONPRIORITY priority);
    QDREPLICATIONPRIORITY GetPriority() const;
    void SetCloseSession(int on);

    QDText FileList;
    QDString Port;
    DWORD Flags;

private:
    void CopyOpts(const QDReplicationOptions& other);
};

class QDAPI QDReplicationStatistics : public QDPellumClass {
public:
    QDReplicationStatistics();
    explicit QDReplicationStatistics(const REPLSERVSTATS* stats);
    QDReplicationStatistics(const QDReplicationStatistics& other);
    QDReplicationStatistics& operator=(const QDReplicationStatistics& other);
    ~QDReplicationStatistics() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDREPLICATIONSTATISTICS; }

    REPLSERVSTATS Stats;
};

class QDAPI QDReplicationFileStatistics : public QDPellumClass {
public:
    QDReplicationFileStatistics();
    explicit QDReplicationFileStatistics(const REPLFILESTATS* stats);
    QDReplicationFileStatistics(const QDReplicationFileStatistics& other);
    QDReplicationFileStatistics& operator=(const QDReplicationFileStatistics& other);
    ~QDReplicationFileStatistics() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDREPLICATIONFILESTATISTICS; }

    REPLFILESTATS Stats;
};

#endif
