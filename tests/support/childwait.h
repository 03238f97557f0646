/*
 * childwait.h: waits for a forked child at most a given time, and kills one that is still running
 * then, so that a child stuck for ever (a lock its parent's thread held as it forked) fails its
 * test instead of hanging the run.
 */
#ifndef TESTS_SUPPORT_CHILDWAIT_H
#define TESTS_SUPPORT_CHILDWAIT_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qdtest {

/* How a child waited for ended: its wait status, and whether it had to be killed. */
struct ChildEnd {
    int how = 0;
    bool killed = false;
    bool Succeeded() const { return !killed && WIFEXITED(how) && WEXITSTATUS(how) == 0; }
    int ExitCode() const { return !killed && WIFEXITED(how) ? WEXITSTATUS(how) : -1; }
};

/* Waits for the child at most `limit` (a limit for a child that never ends, never a speed check):
 * one still running then is killed, with its process group when it leads one. Only sleeps and
 * system calls run here, so a parent with other threads may call it between forks. */
inline ChildEnd WaitForChildWithin(pid_t child, std::chrono::milliseconds limit)
{
    ChildEnd end;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pid_t ended = waitpid(child, &end.how, WNOHANG);
        if (ended == child)
            return end;
        if (ended < 0) {
            end.killed = true;  // not our child, or already reaped: no status to give
            return end;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end.killed = true;
    if (getpgid(child) == child)
        kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, &end.how, 0);
    return end;
}

}  // namespace qdtest

#endif
