/*
 * noteread.cpp: the identity and the items of an open note, for readers of a whole note. It
 * changes nothing; its rule: each is told in one call under one hold of the note's lock.
 */
#include <algorithm>
#include <cstring>

#include "note.h"
#include "pcnoteread.h"
#include "pcmem.h"

using namespace ipellum;

STATUS PcNoteIdentity(NOTEHANDLE note, NOTEID* retid, ORIGINATORID* retoid, WORD* retclass, TIMEDATE* retmodified)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        if (retid)
            *retid = n.id;
        if (retoid)
            *retoid = n.oid;
        if (retclass)
            *retclass = n.noteClass;
        if (retmodified)
            *retmodified = TicksToTimedate(n.modified);
        return NOERROR;
    });
}

STATUS PcItemList(NOTEHANDLE note, DWORD first, ITEMLISTENTRY* entries, WORD capacity, char* names, DWORD namessize,
                  WORD* retcount, DWORD* rettotal)
{
    if (retcount)
        *retcount = 0;
    if (rettotal)
        *rettotal = 0;
    if (!entries)
        capacity = 0;
    if (!names)
        namessize = 0;
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t total = n.items.size();
        if (rettotal)
            *rettotal = (DWORD)total;
        WORD count = 0;
        DWORD used = 0;
        for (size_t i = first; i < total && count < capacity; ++i) {
            const Item& item = *n.items[i];
            size_t length = item.name.size();
            if (length > namessize - used)
                break;
            std::memcpy(names + used, item.name.data(), length);
            ITEMLISTENTRY& entry = entries[count++];
            entry.item = BLOCKID{item.block, 0};
            entry.value = BLOCKID{item.value, item.valueOffset};
            entry.length = item.valueLength;
            entry.flags = item.flags;
            entry.namelength = (WORD)length;
            entry.name = used;
            entry.type = 0;
            if (item.valueLength >= 2) {
                const void* cursor = LockValue(item);
                PcOdsRead(&cursor, ODS_WORD, &entry.type, 1);
                UnlockValue(item);
            }
            used += (DWORD)length;
        }
        if (retcount)
            *retcount = count;
        return NOERROR;
    });
}
