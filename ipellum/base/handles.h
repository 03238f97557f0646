/*
 * handles.h: a table of objects addressed by 16-bit handles (databases, notes). Handles are handed
 * out in rising order and reused only after the whole range has been used, so a stale handle
 * rarely names a new object; 0 is never a handle.
 */
#ifndef IPELLUM_HANDLES_H
#define IPELLUM_HANDLES_H

#include <memory>
#include <vector>

#include "pctypes.h"

namespace ipellum {

template <class Object>
class HandleTable {
public:
    /* The new handle, or 0 when all are in use. */
    WORD Add(std::unique_ptr<Object> object)
    {
        if (slots.size() < 2)
            slots.resize(64);
        for (size_t tried = 0; tried < 0xFFFF; ++tried) {
            WORD handle = next;
            next = next == 0xFFFF ? 1 : (WORD)(next + 1);
            if (handle >= slots.size())
                slots.resize(std::min<size_t>(0x10000, std::max<size_t>(slots.size() * 2, handle + 1u)));
            if (!slots[handle]) {
                slots[handle] = std::move(object);
                return handle;
            }
        }
        return 0;
    }

    Object* Find(WORD handle) const
    {
        return handle && handle < slots.size() ? slots[handle].get() : nullptr;
    }

    std::unique_ptr<Object> Remove(WORD handle)
    {
        if (!handle || handle >= slots.size())
            return nullptr;
        return std::move(slots[handle]);
    }

    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (size_t handle = 1; handle < slots.size(); ++handle)
            if (slots[handle])
                visit((WORD)handle, *slots[handle]);
    }

private:
    std::vector<std::unique_ptr<Object>> slots;
    WORD next = 1;
};

}  // namespace ipellum

#endif
