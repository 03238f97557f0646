/*
 * queue_bench.cpp: messages from one process to another through a message queue of the data
 * directory, beside the same messages through a pipe between the same two processes in the same
 * run. The queue writes every message into a shared file mapping under a process-shared lock and
 * wakes a waiting reader; the pipe is the kernel's own channel, which keeps nothing once a process
 * is gone. The ratio (queue_ms / pipe_ms) says what the queue's safety costs; the aim is 3 or less.
 * QDBENCH_MESSAGES sets the number of messages (default 100000), each of 32 bytes.
 */
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "benchdb.h"
#include "qdmqb.h"
#include "qdsession.h"

namespace {

using Clock = std::chrono::steady_clock;

int MessageCount()
{
    const char* text = std::getenv("QDBENCH_MESSAGES");
    int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 100000;
}

struct World : qdbench::DataDirectory {
    World() { status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, Settings().c_str()); }
    // Every figure is taken: a session that fails to stop changes none of them.
    ~World() { (void)session.Term(); }
    QDPellumSession session;
    QDRESULT status = 0;
    int queues = 0;
};

World& TheWorld()
{
    static World world;
    return world;
}

std::string Message(int i)
{
    std::string text = "message " + std::to_string(i);
    text.resize(32, '.');
    return text;
}

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool ChildSucceeded(pid_t child)
{
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* The writer is a forked process that opens the queue by name; the reader takes every message. */
bool ThroughQueue(World& w, int count)
{
    QDString name(("bench" + std::to_string(++w.queues)).c_str());
    QDMessageQueue queue;
    if (w.session.CreateMessageQueue(name, 1000, &queue))
        return false;
    pid_t writer = fork();
    if (writer == 0) {
        QDMessageQueue mine;
        if (w.session.GetMessageQueue(name, &mine) || mine.Open())
            _exit(2);
        for (int i = 0; i < count; ++i) {
            std::string text = Message(i);
            QDRESULT status;
            while ((status = mine.PutMessage(text.data(), 0)) == QDPlatformStatus(ERR_QUEUE_FULL))
                usleep(10);
            if (status)
                _exit(3);
        }
        _exit(0);
    }
    char buffer[64];
    unsigned long length = 0;
    bool ok = writer > 0;
    for (int i = 0; ok && i < count; ++i)
        ok = queue.GetNextMessage(sizeof buffer, buffer, &length, 10000) == 0 && length == 32;
    return ChildSucceeded(writer) && ok;
}

/* The same messages through a pipe, each written whole and read as its length and its bytes. */
bool ThroughPipe(int count)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        for (int i = 0; i < count; ++i) {
            std::string text = Message(i);
            std::string frame(1, (char)text.size());
            frame += text;
            if (write(fds[1], frame.data(), frame.size()) != (ssize_t)frame.size())
                _exit(3);
        }
        _exit(0);
    }
    close(fds[1]);
    bool ok = writer > 0;
    char buffer[256];
    for (int i = 0; ok && i < count; ++i) {
        unsigned char length = 0;
        ok = read(fds[0], &length, 1) == 1;
        size_t got = 0;
        while (ok && got < length) {
            ssize_t n = read(fds[0], buffer + got, length - got);
            ok = n > 0;
            got += ok ? (size_t)n : 0;
        }
    }
    close(fds[0]);
    return ChildSucceeded(writer) && ok;
}

void BM_QueueBesidePipe(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.status) {
        state.SkipWithError("the session did not start");
        return;
    }
    int count = MessageCount();
    double queueTotal = 0, pipeTotal = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        bool queued = ThroughQueue(w, count);
        double queueMs = Ms(start);
        start = Clock::now();
        bool piped = ThroughPipe(count);
        double pipeMs = Ms(start);
        if (!queued || !piped) {
            state.SkipWithError("a message was lost");
            return;
        }
        state.SetIterationTime((queueMs + pipeMs) / 1000.0);
        queueTotal += queueMs;
        pipeTotal += pipeMs;
    }
    double n = (double)state.iterations();
    state.counters["queue_ms"] = queueTotal / n;
    state.counters["pipe_ms"] = pipeTotal / n;
    state.counters["ratio"] = pipeTotal > 0 ? queueTotal / pipeTotal : 0;
    state.counters["messages"] = count;
}
BENCHMARK(BM_QueueBesidePipe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
