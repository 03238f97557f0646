/*
 * childcase.h: runs one case of the running test binary in a child process, with settings for it
 * added to the environment, and checks that the child exited with success.
 */
#ifndef TESTS_SUPPORT_CHILDCASE_H
#define TESTS_SUPPORT_CHILDCASE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "childwait.h"

extern char** environ;

namespace qdtest {

namespace childcase {

/* Spawns this test binary on one case, with `env` added to the environment and, when `errFd` is
 * not negative, the child's stderr sent there; the child's pid, or -1 when it could not start. */
inline pid_t Spawn(const std::string& testcase, std::vector<std::string> env, int errFd)
{
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + testcase;
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

}  // namespace childcase

/* How long a child case may run: a limit for one that never ends (a lock it waits for that nothing
 * lets go of), far beyond what any case takes on a loaded machine, not a speed check. Within the
 * run's own limit for a test, so that a stuck child fails its case by name and is killed rather
 * than outliving the run. */
inline constexpr std::chrono::minutes kChildCaseLimit{4};

/* `testcase` is a gtest filter ("Suite.Case"); `env` holds "NAME=value" entries for the child. */
inline void RunChildCase(const std::string& testcase, std::vector<std::string> env)
{
    pid_t pid = childcase::Spawn(testcase, std::move(env), -1);
    ASSERT_GT(pid, 0);
    ChildEnd end = WaitForChildWithin(pid, kChildCaseLimit);
    ASSERT_FALSE(end.killed) << testcase << " never ended in its child";
    ASSERT_TRUE(WIFEXITED(end.how)) << testcase << ": " << end.how;
    EXPECT_EQ(WEXITSTATUS(end.how), 0) << testcase;
}

/* What a child case left behind: its exit code (-1 when a signal ended it) and all it wrote to stderr. */
struct ChildOutcome {
    int exitCode = -1;
    std::string stderrText;
};

/* Runs one case like RunChildCase, with the child's stderr caught in a file, and checks nothing:
 * for a child that is meant to end the program itself. */
inline ChildOutcome RunChildCaseCaught(const std::string& testcase, std::vector<std::string> env)
{
    ChildOutcome outcome;
    char path[] = "/tmp/qdtest-child-stderr-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return outcome;
    pid_t pid = childcase::Spawn(testcase, std::move(env), fd);
    close(fd);
    EXPECT_GT(pid, 0);
    if (pid > 0) {
        ChildEnd end = WaitForChildWithin(pid, kChildCaseLimit);
        EXPECT_FALSE(end.killed) << testcase << " never ended in its child";
        outcome.exitCode = end.ExitCode();
    }
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    outcome.stderrText = text.str();
    std::remove(path);
    return outcome;
}

}  // namespace qdtest

#endif
