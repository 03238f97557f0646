/*
 * bootstrap.cpp: weak stand-ins for two calls whose real areas land separately; the real
 * definitions override these. Removed once both areas are in.
 */
#include <cstring>

#include "pellum.h"

extern "C" __attribute__((weak)) WORD PcTextTranslate(WORD, const char* src, WORD srclength, char* dst, WORD dstsize)
{
    WORD n = srclength < dstsize ? srclength : dstsize;
    std::memcpy(dst, src, n);
    return n;
}

extern "C" __attribute__((weak)) void PcOdsRead(const void** ppsrc, WORD type, void* dest, WORD count)
{
    const unsigned char* p = (const unsigned char*)*ppsrc;
    for (WORD i = 0; i < count; ++i) {
        if (type == ODS_WORD) {
            ((WORD*)dest)[i] = (WORD)(p[0] | p[1] << 8);
            p += 2;
        } else if (type == ODS_DWORD) {
            ((DWORD*)dest)[i] = (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
            p += 4;
        }
    }
    *ppsrc = p;
}
