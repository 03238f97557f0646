/*
 * childwait.h: waits for a forked child at most a given time, and kills one that is still running
 * then, so that a child stuck for ever (a lock its parent's thread held as it forked) fails its
 * test instead of hanging the run; owns a child so that a test that fails early leaves none behind,
 * and reads what a child writes within a limit too.
 */
#ifndef TESTS_SUPPORT_CHILDWAIT_H
#define TESTS_SUPPORT_CHILDWAIT_H

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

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
    if (child <= 0) {
        end.killed = true;  // a fork that failed (or the child's own side): nothing to wait for
        return end;
    }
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

/* Owns a forked child until it is waited for. A test that leaves early (a failed assertion, a fork
 * that failed among several) kills and reaps the child on its way out: one left running keeps the
 * run's output open, and the run waiting on it, long after its test failed. */
class OwnedChild {
public:
    explicit OwnedChild(pid_t child) : child_(child) {}
    OwnedChild(OwnedChild&& other) noexcept : child_(std::exchange(other.child_, 0)), waited_(other.waited_) {}
    OwnedChild& operator=(OwnedChild&&) = delete;
    ~OwnedChild()
    {
        if (child_ > 0 && !waited_)
            WaitForChildWithin(child_, std::chrono::milliseconds(0));
    }
    /* The child's id, still given once it was waited for (0 on the child's own side of the fork). */
    pid_t pid() const { return child_; }
    /* Waits as WaitForChildWithin does; the child is no longer this object's to end. */
    ChildEnd WaitWithin(std::chrono::milliseconds limit)
    {
        waited_ = true;
        return WaitForChildWithin(child_, limit);
    }

private:
    pid_t child_;
    bool waited_ = false;
};

/* Reads from a pipe a child writes, waiting at most `limit` for something to come (a limit for a
 * child that never writes nor ends, not a speed check): read's result, or -1 with errno ETIMEDOUT
 * when nothing came. */
inline ssize_t ReadWithin(int fd, void* buffer, size_t size, std::chrono::milliseconds limit)
{
    pollfd watch{fd, POLLIN, 0};
    int ready;
    do
        ready = poll(&watch, 1, (int)limit.count());
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        errno = ETIMEDOUT;
    return ready > 0 ? read(fd, buffer, size) : -1;
}

}  // namespace qdtest

#endif
