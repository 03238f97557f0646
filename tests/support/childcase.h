/*
 * childcase.h: runs one case of the running test binary in a child process, with settings for it
 * added to the environment, and checks that the child exited with success.
 */
#ifndef TESTS_SUPPORT_CHILDCASE_H
#define TESTS_SUPPORT_CHILDCASE_H

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace qdtest {

/* `testcase` is a gtest filter ("Suite.Case"); `env` holds "NAME=value" entries for the child. */
inline void RunChildCase(const std::string& testcase, std::vector<std::string> env)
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
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace qdtest

#endif
