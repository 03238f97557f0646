/*
 * bootstrap.cpp: a weak stand-in for a call whose real area lands separately; the real
 * definition overrides it. Removed once that area is in.
 */
#include <cstring>

#include "pellum.h"

extern "C" __attribute__((weak)) WORD PcTextTranslate(WORD, const char* src, WORD srclength, char* dst, WORD dstsize)
{
    WORD n = srclength < dstsize ? srclength : dstsize;
    std::memcpy(dst, src, n);
    return n;
}
