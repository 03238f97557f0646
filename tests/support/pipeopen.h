/*
 * pipeopen.h: runs a call that must not wait on a named pipe. Should it still be running after
 * about three seconds, another thread opens the pipe's other end to let it go, so that a fault
 * fails the case at once in place of holding the test run.
 */
#ifndef TESTS_SUPPORT_PIPEOPEN_H
#define TESTS_SUPPORT_PIPEOPEN_H

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace qdtest {

/* Runs `call`; `otherEnd` is how the pipe at `fifo` is opened should the call wait (O_RDWR or
 * O_WRONLY; it is opened without blocking). True when the call did wait and the other end had to
 * be opened: the case expects false. */
template <class Call>
bool NeededThePipesOtherEnd(const std::string& fifo, int otherEnd, Call&& call)
{
    std::atomic<bool> done{false}, released{false};
    std::thread releaser([&] {
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done)
            return;
        released = true;
        int other = ::open(fifo.c_str(), otherEnd | O_NONBLOCK | O_CLOEXEC);
        if (other >= 0)
            ::close(other);
    });
    call();
    done = true;
    releaser.join();
    return released;
}

}  // namespace qdtest

#endif
