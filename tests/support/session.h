/*
 * session.h: a fresh data directory with a session initialised over its settings file, for tests
 * that need the library and the platform started.
 */
#ifndef TESTS_SUPPORT_SESSION_H
#define TESTS_SUPPORT_SESSION_H

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "datadir.h"
#include "qdsession.h"

namespace qdtest {

class TempSession {
public:
    /* Writes the settings (with "Directory") and initialises the session; throws when it cannot. */
    explicit TempSession(const std::map<std::string, std::string>& settings = {});
    /* The session ends itself when it is still initialised. */
    ~TempSession() = default;
    TempSession(const TempSession&) = delete;
    TempSession& operator=(const TempSession&) = delete;

    QDPellumSession& session() { return started; }
    TempDataDir& dir() { return directory; }

private:
    TempDataDir directory;  /* outlives the session */
    QDPellumSession started;
};

/* A test whose every case runs with a started session. */
class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(const std::map<std::string, std::string>& settings = {}) : temp(settings) {}
    TempSession temp;
    QDPellumSession& session = temp.session();
};

}  // namespace qdtest

#endif
