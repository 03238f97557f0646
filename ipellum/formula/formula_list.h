/*
 * formula_list.h: the entries of a formula value. Nearly every value a formula makes is a single
 * entry (a field's text, a constant, a comparison's result), so a list keeps its first entry in
 * place and goes to the heap only for a second one: evaluating a formula over a note then costs no
 * allocation per value. The interface is the part of std::vector the evaluator uses.
 */
#ifndef IPELLUM_FORMULA_LIST_H
#define IPELLUM_FORMULA_LIST_H

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace ipellum::formula {

template <class T>
class EntryList {
public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    EntryList() = default;
    EntryList(const EntryList& other) { Append(other.begin(), other.end()); }
    EntryList(EntryList&& other) noexcept { Take(other); }
    EntryList(std::initializer_list<T> entries) { Append(entries.begin(), entries.end()); }
    EntryList(const std::vector<T>& entries) { Append(entries.begin(), entries.end()); }
    EntryList(std::vector<T>&& entries)
    {
        reserve(entries.size());
        for (T& entry : entries)
            push_back(std::move(entry));
    }
    ~EntryList() { Release(); }

    EntryList& operator=(const EntryList& other)
    {
        if (this != &other) {
            clear();
            Append(other.begin(), other.end());
        }
        return *this;
    }
    EntryList& operator=(EntryList&& other) noexcept
    {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    EntryList& operator=(std::vector<T>&& entries) { return *this = EntryList(std::move(entries)); }
    EntryList& operator=(const std::vector<T>& entries) { return *this = EntryList(entries); }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    T* data() { return heap ? heap : Inline(); }
    const T* data() const { return heap ? heap : Inline(); }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    size_t capacity() const { return heap ? room : 1; }
    iterator begin() { return data(); }
    iterator end() { return data() + count; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + count; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[count - 1]; }
    const T& back() const { return data()[count - 1]; }

    void reserve(size_t wanted)
    {
        if (wanted > capacity())
            Grow(wanted);
    }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (count == capacity()) {
            // The new entry may be made from one of ours: make it before the entries move.
            T made(std::forward<Args>(args)...);
            Grow(count * 2);
            return *new (data() + count++) T(std::move(made));
        }
        return *new (data() + count++) T(std::forward<Args>(args)...);
    }
    void push_back(const T& entry) { emplace_back(entry); }
    void push_back(T&& entry) { emplace_back(std::move(entry)); }
    void pop_back() { data()[--count].~T(); }
    void clear()
    {
        std::destroy(begin(), end());
        count = 0;
    }
    void resize(size_t n) { resize(n, T()); }
    void resize(size_t n, const T& fill)
    {
        if (n < count) {
            std::destroy(begin() + n, end());
            count = n;
            return;
        }
        reserve(n);
        while (count < n)
            new (data() + count++) T(fill);
    }
    void assign(size_t n, const T& fill)
    {
        clear();
        resize(n, fill);
    }

    /* Inserts [first, last) before `at`; the range may be this list's own entries. */
    template <class It>
    iterator insert(const_iterator at, It first, It last)
    {
        size_t index = (size_t)(at - begin());
        EntryList joined;
        joined.reserve(count + (size_t)std::distance(first, last));
        for (size_t i = 0; i < index; ++i)
            joined.push_back(data()[i]);
        joined.Append(first, last);
        for (size_t i = index; i < count; ++i)
            joined.push_back(data()[i]);
        *this = std::move(joined);
        return begin() + index;
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        T* from = begin() + (first - begin());
        T* to = begin() + (last - begin());
        if (from == to)
            return from;  // moving entries onto themselves would empty them
        T* kept = std::move(to, end(), from);
        std::destroy(kept, end());
        count -= (size_t)(to - from);
        return from;
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }

    friend bool operator==(const EntryList& a, const EntryList& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    T* Inline() { return std::launder(reinterpret_cast<T*>(local)); }
    const T* Inline() const { return std::launder(reinterpret_cast<const T*>(local)); }

    template <class It>
    void Append(It first, It last)
    {
        reserve(count + (size_t)std::distance(first, last));
        for (; first != last; ++first)
            new (data() + count++) T(*first);
    }
    void Grow(size_t wanted)
    {
        size_t newRoom = std::max<size_t>(wanted, 2);
        T* fresh = static_cast<T*>(::operator new(newRoom * sizeof(T), std::align_val_t(alignof(T))));
        T* old = data();
        for (size_t i = 0; i < count; ++i) {
            new (fresh + i) T(std::move(old[i]));
            old[i].~T();
        }
        FreeHeap();
        heap = fresh;
        room = newRoom;
    }
    void FreeHeap()
    {
        if (heap)
            ::operator delete(heap, std::align_val_t(alignof(T)));
        heap = nullptr;
        room = 0;
    }
    void Release()
    {
        clear();
        FreeHeap();
    }
    /* Takes the other's entries (its heap block, or its one entry in place); leaves it empty. */
    void Take(EntryList& other)
    {
        if (other.heap) {
            heap = other.heap;
            room = other.room;
            count = other.count;
            other.heap = nullptr;
            other.room = 0;
            other.count = 0;
            return;
        }
        for (size_t i = 0; i < other.count; ++i)
            new (Inline() + i) T(std::move(other.Inline()[i]));
        count = other.count;
        other.clear();
    }

    T* heap = nullptr;
    size_t count = 0;
    size_t room = 0;  // of the heap block
    alignas(T) unsigned char local[sizeof(T)];
};

}  // namespace ipellum::formula

#endif
