/*
 * qdrtstored.h: a writer of little-endian fields into a fixed-size buffer at compile time, for the
 * stored records the library keeps built in (the attachment icon, the OLE object's first picture).
 * It serves no record read at run time; its rule: the buffers are built in constant expressions,
 * so a write past one fails the build.
 */
#ifndef QDRTSTORED_H
#define QDRTSTORED_H

#include <array>
#include <cstddef>

#include "pctypes.h"

template <size_t N>
struct QDRTStoredBytes {
    std::array<BYTE, N> Bytes{};
    size_t At = 0;
    constexpr void Byte(BYTE b) { Bytes[At++] = b; }
    constexpr void Word(WORD w)
    {
        Byte((BYTE)(w & 0xFF));
        Byte((BYTE)(w >> 8));
    }
    constexpr void Dword(DWORD d)
    {
        Word((WORD)(d & 0xFFFF));
        Word((WORD)(d >> 16));
    }
    constexpr void Zeros(size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Byte(0);
    }
    constexpr void Text(const char* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Byte((BYTE)text[i]);
    }
    /* A record's long header: signature and length. */
    constexpr void Header(WORD signature, DWORD length)
    {
        Word(signature);
        Dword(length);
    }
    /* The N bytes into `out`, a buffer of at least that many. */
    constexpr void CopyTo(BYTE* out) const
    {
        for (size_t i = 0; i < N; ++i)
            out[i] = Bytes[i];
    }
};

/* The pattern table both built-in pictures carry, header and all: four patterns of 24 bytes
 * (solid, dotted, hatched, crossed). */
template <class Writer>
constexpr void QDRTWritePatternTable(Writer& out)
{
    out.Header(0x0098, 102);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 24; ++i)
            out.Byte(p == 0 ? 0xFF : p == 1 ? (i % 2 ? 0xAA : 0x55) : p == 2 ? (BYTE)(0x11 << (i % 4)) : 0x81);
}

#endif
