/*
 * bitwisecrc.h: CRC-32C one bit at a time, as the polynomial defines it: what every stored
 * checksum must equal, whatever faster path the engine takes to it.
 */
#ifndef TESTS_SUPPORT_BITWISECRC_H
#define TESTS_SUPPORT_BITWISECRC_H

#include <cstddef>
#include <cstdint>

namespace qdtest {

inline uint32_t BitwiseCrc32c(const unsigned char* p, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    while (size--) {
        crc ^= *p++;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78u : 0);
    }
    return ~crc;
}

}  // namespace qdtest

#endif
