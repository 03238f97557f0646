/*
 * memory.h: the allocator's services for the library's own start and stop (not public).
 */
#ifndef CORE_MEMORY_H
#define CORE_MEMORY_H

/* Takes the block of a body that survives QDDeleteAllObjects out of the live list. */
void QDUnlinkBlock(void* object);
/* The object of the newest live block, or null; read under the allocator's mutex. */
QDPellumClass* QDNewestObject();

void Lock();
void Unlock();

#endif
