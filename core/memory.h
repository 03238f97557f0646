/*
 * memory.h: the allocator's services for the library's own start and stop (not public). Nothing
 * outside core/ takes the manager's mutex; a batch is the only way to hold it over several calls.
 */
#ifndef CORE_MEMORY_H
#define CORE_MEMORY_H

/* Takes the block of a body that survives QDDeleteAllObjects out of the live list. */
void QDUnlinkBlock(void* object);
/* The object of the newest live block, or null; read under the allocator's mutex. */
QDPellumClass* QDNewestObject();

void Lock();
void Unlock();

/* Holds the manager's mutex over a run of allocations and releases made by one thread (the items
 * of a note as it opens or closes), so that each of them does not take it again. Other threads
 * wait for the whole run: keep it short, and never wait inside it for another thread. Nested
 * batches of the same thread are one. */
class QDMemoryBatch {
public:
    QDMemoryBatch();
    ~QDMemoryBatch() noexcept(false);
    QDMemoryBatch(const QDMemoryBatch&) = delete;
    QDMemoryBatch& operator=(const QDMemoryBatch&) = delete;

private:
    const bool outer;
};

#endif
