/*
 * queue.cpp: named message queues shared between the processes of a data directory.
 *
 * A queue is a file mapped into every process that opens it: a header page, then a ring of message
 * records. The header holds a robust process-shared mutex, so that a process killed while it holds
 * the lock leaves a lock the next process takes over, and two copies of the queue's state (head,
 * tail, count). A change writes the message bytes or computes the new state in the copy not in
 * use and only then switches a single word to it: a process that dies half-way leaves the previous
 * state whole, so no message that a put reported as sent is lost and none is delivered twice.
 * Readers wait on a futex word in the mapping, which every put and the quit request bump.
 *
 * Nothing a file holds is trusted to stop a caller for long: the lock is waited for a bounded time,
 * a lock whose holder no longer runs is taken over, and each message carries a CRC-32C (over its
 * place in the ring, its head and its bytes) checked before it is handed out, so that a damaged
 * message is reported, never delivered changed.
 */
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "checksum.h"
#include "pcqueue.h"
#include "settings.h"

namespace ipellum {
namespace {

namespace fs = std::filesystem;

constexpr char Magic[8] = {'P', 'L', 'Q', 'U', 'E', 'U', 'E', '1'};
/* Version 2 records carry their checksum. A version 1 file (records without one) is read as it
 * stands and becomes version 2 the first time it is empty. */
constexpr uint32_t FormatVersion = 2, VersionWithoutChecks = 1;
constexpr size_t HeaderSize = 4096;
/* The ring: room for about 128 messages of the greatest length; the file is sparse until used. */
constexpr uint64_t RingSize = 8u << 20;
/* A record's head: u32 length (below 64 KB), u16 put value, u16 mark, then in version 2 the u32
 * CRC-32C. The mark is 0 in version 1 and RecordMark in version 2, so that a header that claims
 * the wrong version is caught at the first record instead of shifting every message it reads. */
constexpr size_t RecordHeadWithoutCheck = 8, RecordHead = 12;
constexpr uint16_t RecordMark = 0x5152;
/* The longest any holder keeps the lock in sound use is a copy of one message: a lock held far
 * longer is damaged or its holder hangs. */
constexpr auto LockPatience = std::chrono::seconds(2);

struct State {
    uint64_t head, tail;  // byte offsets into the ring, only ever growing
    uint32_t count, spare;
};

struct Header {
    char magic[8];
    uint32_t version, capacity;
    uint64_t ringSize;
    char boot[40];  // the machine start the queue belongs to
    pthread_mutex_t mutex;
    std::atomic<uint32_t> current;  // which of the states is the queue's
    uint32_t spare;
    State states[2];
    std::atomic<uint32_t> quit;
    std::atomic<uint32_t> waiters;
    std::atomic<uint32_t> wake;  // futex word
};
static_assert(sizeof(Header) <= HeaderSize);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    id.resize(sizeof(Header::boot) - 1, ' ');
    return id;
}

/* The file of a queue: letters, digits, "-" and "_" stand for themselves (letters folded to lower
 * case, since names compare without case), every other byte as %XX. */
STATUS QueuePath(const char* name, std::string& path)
{
    if (!name)
        return ERR_QUEUE_NULL_ARGUMENT;
    size_t length = std::strlen(name);
    if (length == 0 || length > QUEUE_MAX_NAME)
        return ERR_QUEUE_BAD_NAME;
    std::string directory = DataDirectory();
    if (directory.empty())
        return ERR_QUEUE_IO;
    std::string file;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)name[i];
        if (std::isalnum(c) && c < 0x80)
            file += (char)std::tolower(c);
        else if (c == '-' || c == '_')
            file += (char)c;
        else {
            static const char hex[] = "0123456789abcdef";
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    path = directory + "/queues/" + file + ".queue";
    return NOERROR;
}

struct Mapping {
    int fd = -1;
    Header* header = nullptr;
    unsigned char* ring = nullptr;
    ~Mapping()
    {
        if (header)
            ::munmap(header, HeaderSize + RingSize);
        if (fd >= 0)
            ::close(fd);
    }
};

/* Maps a queue file; checks that it is one of this machine start. */
STATUS MapQueue(const std::string& path, Mapping& map)
{
    map.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (map.fd < 0)
        return errno == ENOENT ? ERR_QUEUE_NOT_FOUND : ERR_QUEUE_IO;
    struct stat info {};
    if (::fstat(map.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return ERR_QUEUE_IO;
    if ((uint64_t)info.st_size != HeaderSize + RingSize)
        return ERR_QUEUE_DAMAGED;
    void* address = ::mmap(nullptr, HeaderSize + RingSize, PROT_READ | PROT_WRITE, MAP_SHARED, map.fd, 0);
    if (address == MAP_FAILED)
        return ERR_QUEUE_IO;
    map.header = (Header*)address;
    map.ring = (unsigned char*)address + HeaderSize;
    Header& h = *map.header;
    if (std::memcmp(h.magic, Magic, sizeof Magic) != 0 ||
        (h.version != FormatVersion && h.version != VersionWithoutChecks) || h.ringSize != RingSize ||
        h.current.load() > 1)
        return ERR_QUEUE_DAMAGED;
    if (std::memcmp(h.boot, BootId().c_str(), sizeof h.boot - 1) != 0)
        return ERR_QUEUE_NOT_FOUND;  // left from an earlier start of the machine
    return NOERROR;
}

/* The queue's lock. A holder that dies leaves it to the next taker (the mutex is robust); the
 * state is whole even then, since a change becomes the queue's only by its last step. A lock that
 * names a holder no longer running (damage, or a death the kernel could not report) is taken over
 * once it has been held past the patience; one held past it by a live process, or one that is not
 * a lock at all, makes the call fail with ERR_QUEUE_DAMAGED instead of waiting without end. */
class QueueLock {
public:
    explicit QueueLock(Header& header) : mutex(&header.mutex)
    {
        if (!Take())
            mutex = nullptr;
    }
    ~QueueLock()
    {
        if (mutex)
            pthread_mutex_unlock(mutex);
    }
    bool held() const { return mutex != nullptr; }

private:
    /* The word the kernel and the C library keep the holder's thread id in: the mutex's first. */
    std::atomic<uint32_t>& Word() { return *reinterpret_cast<std::atomic<uint32_t>*>(mutex); }
    static bool Runs(uint32_t thread)
    {
        // Any thread of the machine has its folder here, the leader of its process or not.
        std::string folder = "/proc/" + std::to_string(thread);
        struct stat info {};
        return ::stat(folder.c_str(), &info) == 0 || errno != ENOENT;
    }
    bool Take()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            struct timespec until {};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_sec += std::chrono::duration_cast<std::chrono::seconds>(LockPatience).count();
            int result = pthread_mutex_timedlock(mutex, &until);
            if (result == 0)
                return true;
            if (result == EOWNERDEAD) {
                if (pthread_mutex_consistent(mutex) == 0)
                    return true;
                pthread_mutex_unlock(mutex);
                return false;
            }
            if (result != ETIMEDOUT)
                return false;
            // Held all that time: by whom?
            uint32_t word = Word().load();
            uint32_t holder = word & FUTEX_TID_MASK;
            if (holder == 0 || (word & FUTEX_OWNER_DIED))
                continue;
            if (Runs(holder))
                return false;
            // What the kernel does when a holder dies: mark the lock, so that the next take
            // reports the death and takes it over.
            Word().compare_exchange_strong(word, word | FUTEX_OWNER_DIED);
        }
        return false;
    }

    pthread_mutex_t* mutex;
};

void RingWrite(unsigned char* ring, uint64_t at, const void* data, size_t length)
{
    size_t offset = (size_t)(at % RingSize);
    size_t first = std::min(length, (size_t)(RingSize - offset));
    std::memcpy(ring + offset, data, first);
    std::memcpy(ring, (const unsigned char*)data + first, length - first);
}

void RingRead(const unsigned char* ring, uint64_t at, void* data, size_t length)
{
    size_t offset = (size_t)(at % RingSize);
    size_t first = std::min(length, (size_t)(RingSize - offset));
    std::memcpy(data, ring + offset, first);
    std::memcpy((unsigned char*)data + first, ring, length - first);
}

/* The bytes a record of that length takes in the ring, of a file of the given version. */
uint64_t RecordSize(uint32_t version, size_t length)
{
    size_t head = version == VersionWithoutChecks ? RecordHeadWithoutCheck : RecordHead;
    return (head + length + 7) & ~uint64_t(7);
}

/* The checksum of a record: its place in the ring (only ever growing, so that a record left from
 * an earlier turn of the ring or moved elsewhere fails too), its first 8 head bytes and its text,
 * read from the ring. */
uint32_t RecordChecksum(const unsigned char* ring, uint64_t at, const unsigned char* head, size_t length)
{
    unsigned char place[8];
    for (int i = 0; i < 8; ++i)
        place[i] = (unsigned char)(at >> (8 * i));
    uint32_t crc = Crc32c(place, sizeof place);
    crc = Crc32c(head, RecordHeadWithoutCheck, crc);
    size_t offset = (size_t)((at + RecordHead) % RingSize);
    size_t first = std::min(length, (size_t)(RingSize - offset));
    crc = Crc32c(ring + offset, first, crc);
    return Crc32c(ring, length - first, crc);
}

/* A file of the earlier form takes checked records from the moment it holds none: no record of
 * the old form is then left to be read. Under the lock. */
void UpgradeWhenEmpty(Header& h, const State& state)
{
    if (h.version == VersionWithoutChecks && state.count == 0)
        h.version = FormatVersion;
}

/* The queue's state, when the header's words make one: the file may have changed since it was
 * mapped, and a word read from it never indexes or spans memory unchecked. */
bool CurrentState(const Header& h, State& state)
{
    uint32_t current = h.current.load(std::memory_order_acquire);
    if (current > 1)
        return false;
    state = h.states[current];
    return state.tail >= state.head && state.tail - state.head <= RingSize &&
           (state.count > 0 || state.tail == state.head);
}

/* Makes the queue's state the given one: written beside the current one, then switched to. */
void Commit(Header& h, const State& next)
{
    uint32_t other = 1 - h.current.load(std::memory_order_relaxed);
    h.states[other] = next;
    h.current.store(other, std::memory_order_release);
}

void WakeReaders(Header& h)
{
    h.wake.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, (uint32_t*)&h.wake, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

struct OpenQueue {
    Mapping map;
};

struct QueueTable {
    std::mutex mutex;
    DWORD next = 1;
    std::map<DWORD, std::shared_ptr<OpenQueue>> open;
};
QueueTable& Table()
{
    static QueueTable* table = new QueueTable;  // outlives every static user at exit
    return *table;
}

std::shared_ptr<OpenQueue> Find(DWORD handle)
{
    QueueTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.open.find(handle);
    return found == table.open.end() ? nullptr : found->second;
}

/* Writes a fresh queue file beside its place and renames it into it. */
STATUS WriteNewQueue(const std::string& path, WORD capacity)
{
    static std::atomic<unsigned> counter{0};
    std::string temporary = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return ERR_QUEUE_IO;
    STATUS status = ERR_QUEUE_IO;
    if (::ftruncate(fd, (off_t)(HeaderSize + RingSize)) == 0) {
        void* address = ::mmap(nullptr, HeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address != MAP_FAILED) {
            Header* h = new (address) Header();
            std::memcpy(h->magic, Magic, sizeof Magic);
            h->version = FormatVersion;
            h->capacity = capacity;
            h->ringSize = RingSize;
            std::memcpy(h->boot, BootId().c_str(), sizeof h->boot - 1);
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            bool made = pthread_mutex_init(&h->mutex, &attributes) == 0;
            pthread_mutexattr_destroy(&attributes);
            if (made && ::msync(address, HeaderSize, MS_SYNC) == 0)
                status = NOERROR;
            ::munmap(address, HeaderSize);
        }
    }
    ::close(fd);
    if (status == NOERROR && ::rename(temporary.c_str(), path.c_str()) != 0)
        status = ERR_QUEUE_IO;
    if (status != NOERROR)
        ::unlink(temporary.c_str());
    return status;
}

}  // namespace
}  // namespace ipellum

using namespace ipellum;

STATUS PcQueueCreate(const char* name, WORD capacity, DWORD)
{
    std::string path;
    if (STATUS status = QueuePath(name, path))
        return status;
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error)
        return ERR_QUEUE_IO;
    {
        // A queue in use, or holding messages, is never replaced.
        Mapping old;
        STATUS status = MapQueue(path, old);
        if (status == NOERROR) {
            if (::flock(old.fd, LOCK_EX | LOCK_NB) != 0)
                return ERR_QUEUE_EXISTS;
            State state;
            if (CurrentState(*old.header, state) && state.count != 0)
                return ERR_QUEUE_EXISTS;
        } else if (status == ERR_QUEUE_IO) {
            return status;
        }
    }
    return WriteNewQueue(path, capacity);
}

STATUS PcQueueOpen(const char* name, DWORD, DWORD* rethandle)
{
    if (!rethandle)
        return ERR_QUEUE_NULL_ARGUMENT;
    *rethandle = 0;
    std::string path;
    if (STATUS status = QueuePath(name, path))
        return status;
    auto queue = std::make_shared<OpenQueue>();
    if (STATUS status = MapQueue(path, queue->map))
        return status;
    // Held while the queue is open here: a create elsewhere sees that the queue is in use.
    if (::flock(queue->map.fd, LOCK_SH) != 0)
        return ERR_QUEUE_IO;
    QueueTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    DWORD handle = table.next++;
    if (table.next == 0)
        table.next = 1;
    table.open[handle] = std::move(queue);
    *rethandle = handle;
    return NOERROR;
}

STATUS PcQueueClose(DWORD handle, DWORD)
{
    QueueTable& table = Table();
    std::shared_ptr<OpenQueue> queue;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.open.find(handle);
        if (found == table.open.end())
            return ERR_QUEUE_BAD_HANDLE;
        queue = std::move(found->second);
        table.open.erase(found);
    }
    return NOERROR;  // the mapping goes with the last user of this handle
}

STATUS PcQueuePut(DWORD handle, WORD putvalue, const char* message, WORD length, DWORD)
{
    if (!message && length)
        return ERR_QUEUE_NULL_ARGUMENT;
    std::shared_ptr<OpenQueue> queue = Find(handle);
    if (!queue)
        return ERR_QUEUE_BAD_HANDLE;
    Header& h = *queue->map.header;
    QueueLock lock(h);
    if (!lock.held())
        return ERR_QUEUE_DAMAGED;
    if (h.quit.load())
        return ERR_QUEUE_QUIT;
    State state;
    if (!CurrentState(h, state))
        return ERR_QUEUE_DAMAGED;
    UpgradeWhenEmpty(h, state);
    const bool checked = h.version != VersionWithoutChecks;
    uint64_t size = RecordSize(h.version, length);
    if ((h.capacity && state.count >= h.capacity) || state.tail - state.head + size > RingSize)
        return ERR_QUEUE_FULL;
    unsigned char head[RecordHead] = {};
    head[0] = (unsigned char)length;
    head[1] = (unsigned char)(length >> 8);
    head[4] = (unsigned char)putvalue;
    head[5] = (unsigned char)(putvalue >> 8);
    size_t headSize = checked ? RecordHead : RecordHeadWithoutCheck;
    if (length)
        RingWrite(queue->map.ring, state.tail + headSize, message, length);
    if (checked) {
        head[6] = (unsigned char)RecordMark;
        head[7] = (unsigned char)(RecordMark >> 8);
        uint32_t crc = RecordChecksum(queue->map.ring, state.tail, head, length);
        for (int i = 0; i < 4; ++i)
            head[8 + i] = (unsigned char)(crc >> (8 * i));
    }
    RingWrite(queue->map.ring, state.tail, head, headSize);
    state.tail += size;
    state.count += 1;
    Commit(h, state);
    if (h.waiters.load())
        WakeReaders(h);
    return NOERROR;
}

STATUS PcQueueGet(DWORD handle, char* buffer, WORD size, BOOL wait, DWORD timeout, WORD* retlength)
{
    if (retlength)
        *retlength = 0;
    if (!buffer)
        return ERR_QUEUE_NULL_ARGUMENT;
    std::shared_ptr<OpenQueue> queue = Find(handle);
    if (!queue)
        return ERR_QUEUE_BAD_HANDLE;
    Header& h = *queue->map.header;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        uint32_t seen;
        {
            QueueLock lock(h);
            if (!lock.held())
                return ERR_QUEUE_DAMAGED;
            State state;
            if (!CurrentState(h, state))
                return ERR_QUEUE_DAMAGED;
            if (state.count > 0) {
                // The record is checked whole before anything of it, even its length, is told.
                const bool checked = h.version != VersionWithoutChecks;
                const size_t headSize = checked ? RecordHead : RecordHeadWithoutCheck;
                unsigned char head[RecordHead] = {};
                RingRead(queue->map.ring, state.head, head, headSize);
                WORD length = WORD(head[0] | (head[1] << 8));
                uint16_t mark = uint16_t(head[6] | (head[7] << 8));
                if (head[2] || head[3] || mark != (checked ? RecordMark : 0) ||
                    state.tail - state.head < RecordSize(h.version, length))
                    return ERR_QUEUE_DAMAGED;
                if (checked) {
                    uint32_t stored = uint32_t(head[8]) | (uint32_t(head[9]) << 8) | (uint32_t(head[10]) << 16) |
                                      (uint32_t(head[11]) << 24);
                    if (RecordChecksum(queue->map.ring, state.head, head, length) != stored)
                        return ERR_QUEUE_DAMAGED;
                }
                if (retlength)
                    *retlength = length;
                if (length > size)
                    return ERR_QUEUE_BUFFER;
                // The copy comes before the commit: a get cut short by a kill leaves its message
                // in the queue, so a reader that keeps what reached its buffer loses nothing.
                RingRead(queue->map.ring, state.head + headSize, buffer, length);
                if (length < size)
                    buffer[length] = '\0';
                state.head += RecordSize(h.version, length);
                state.count -= 1;
                Commit(h, state);
                UpgradeWhenEmpty(h, state);  // once the last old record is no longer the queue's
                return NOERROR;
            }
            if (h.quit.load())
                return ERR_QUEUE_QUIT;
            if (!wait || std::chrono::steady_clock::now() >= deadline)
                return ERR_QUEUE_EMPTY;
            seen = h.wake.load(std::memory_order_acquire);
            h.waiters.fetch_add(1);
        }
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() > 0) {
            struct timespec span;
            span.tv_sec = (time_t)(left.count() / 1000000000);
            span.tv_nsec = (long)(left.count() % 1000000000);
            syscall(SYS_futex, (uint32_t*)&h.wake, FUTEX_WAIT, seen, &span, nullptr, 0);
        }
        h.waiters.fetch_sub(1);
    }
}

STATUS PcQueueQuit(DWORD handle)
{
    std::shared_ptr<OpenQueue> queue = Find(handle);
    if (!queue)
        return ERR_QUEUE_BAD_HANDLE;
    Header& h = *queue->map.header;
    // Under the lock: a reader between its look at the request and its wait would miss the wake.
    QueueLock lock(h);
    if (!lock.held())
        return ERR_QUEUE_DAMAGED;
    h.quit.store(1);
    WakeReaders(h);
    return NOERROR;
}

BOOL PcQueueIsQuitPending(DWORD handle)
{
    std::shared_ptr<OpenQueue> queue = Find(handle);
    return queue && queue->map.header->quit.load() ? TRUE : FALSE;
}

WORD PcQueueCount(DWORD handle)
{
    std::shared_ptr<OpenQueue> queue = Find(handle);
    if (!queue)
        return 0;
    Header& h = *queue->map.header;
    State state;
    if (!CurrentState(h, state))
        return 0;
    uint32_t count = state.count;
    return count > 0xFFFF ? 0xFFFF : (WORD)count;
}
