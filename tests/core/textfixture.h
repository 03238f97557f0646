/*
 * textfixture.h: the library and the platform started over a fresh data directory, for the tests
 * of strings and characters; at the end every body made with QDNew must be gone.
 */
#ifndef TESTS_CORE_TEXTFIXTURE_H
#define TESTS_CORE_TEXTFIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "datadir.h"
#include "framework.h"
#include "pcenv.h"
#include "qdstring.h"

namespace qdtest {

class StartedLibrary : public ::testing::Test {
protected:
    explicit StartedLibrary(const std::map<std::string, std::string>& settings = {}) : dir(settings) {}

    void SetUp() override
    {
        ASSERT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u);
        ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR);
    }
    void TearDown() override
    {
        QDSetThrowAllErrors(0);
        EXPECT_EQ(QDMemoryLiveCount(), 0u) << "bodies left behind";
        PcTerm();
        EXPECT_EQ(QDTerminateAPI(), 0u);
    }

    TempDataDir dir;
};

/* The same with a single-byte native character set. */
class Latin1Library : public StartedLibrary {
protected:
    Latin1Library() : StartedLibrary({{"NativeCharset", "ISO-8859-1"}}) {}
};

inline std::string Text(const QDString& s)
{
    return std::string(s.GetBuf(), s.GetBufLength());
}

}  // namespace qdtest

#endif
