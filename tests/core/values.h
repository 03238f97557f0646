/*
 * values.h: fixtures for the value classes: the library started for the test, a process zone, filled
 * international settings, and a way to run a step as if the library were not started.
 */
#ifndef TESTS_CORE_VALUES_H
#define TESTS_CORE_VALUES_H

#include <gtest/gtest.h>

#include <cstring>

#include "qdcommon.h"
#include "qdinter.h"
#include "timezone.h"

namespace qdtest {

/* The library started for one test. */
class LibraryScope {
public:
    LibraryScope() { EXPECT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u); }
    ~LibraryScope() { EXPECT_EQ(QDTerminateAPI(), 0u); }
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;
};

/* Runs f while the library counts as not started, with objects made before kept alive. */
template <class F>
void AsIfNotInitialized(F&& f)
{
    DWORD saved = QDGlobalData.InitCount;
    QDGlobalData.InitCount = 0;
    try {
        f();
    } catch (...) {
        QDGlobalData.InitCount = saved;
        throw;
    }
    QDGlobalData.InitCount = saved;
}

/* Settings that belong to a session. Only the owner's identity is needed here; the session class
 * itself lives elsewhere. */
inline const QDPellumSession* SomeSession()
{
    static int owner;
    return reinterpret_cast<const QDPellumSession*>(&owner);
}

inline QDInternational CurrentInternational()
{
    INTLFORMAT record;
    PcIntlGet(&record);
    return QDInternational(SomeSession(), &record);
}

/* The current settings with another date order, separators and clock. */
inline QDInternational Continental()
{
    INTLFORMAT record;
    PcIntlGet(&record);
    record.flags = (WORD)((record.flags & ~(INTL_DATE_MDY | INTL_DATE_YMD)) | INTL_DATE_DMY | INTL_CLOCK_24_HOUR);
    std::strcpy(record.dateString, ".");
    std::strcpy(record.decimalString, ",");
    std::strcpy(record.thousandString, ".");
    return QDInternational(SomeSession(), &record);
}

}  // namespace qdtest

#endif
