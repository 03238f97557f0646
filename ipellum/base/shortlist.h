/*
 * shortlist.h: a list of up to N values on the stack and more on the heap, for the per-note lists
 * of a save, an open or a close, which most notes keep within N and then take no allocation.
 */
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace ipellum {

/* Sized once, by Resize; each value used is assigned before it is read. */
template <class T, size_t N>
class ShortList {
public:
    ShortList() = default;
    ShortList(const ShortList&) = delete;
    ShortList& operator=(const ShortList&) = delete;
    void Resize(size_t count)
    {
        if (count > N) {
            heap.resize(count);
            at = heap.data();
        }
        this->count = count;
    }
    T& operator[](size_t i) { return at[i]; }
    const T& operator[](size_t i) const { return at[i]; }
    size_t size() const { return count; }
    T* data() { return at; }

private:
    std::array<T, N> stack;  // each one used is assigned before it is read
    std::vector<T> heap;
    T* at = stack.data();
    size_t count = 0;
};

}  // namespace ipellum
