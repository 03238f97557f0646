#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checksum.h"

namespace {

/* CRC-32C a bit at a time, as the polynomial defines it: what every stored checksum was made with. */
uint32_t BitwiseCrc32c(const unsigned char* p, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    while (size--) {
        crc ^= *p++;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78u : 0);
    }
    return ~crc;
}

}  // namespace

TEST(Checksum, TheCheckValueOfCrc32c)
{
    EXPECT_EQ(ipellum::Crc32c("123456789", 9), 0xE3069283u);
    EXPECT_EQ(ipellum::Crc32c("", 0), 0u);
}

// Long runs are checked in lanes side by side: lengths on either side of one and two rounds of
// three lanes, an object piece, starts off a word boundary, and runs continued from a checksum.
TEST(Checksum, EveryLengthAndStartGivesTheBitwiseChecksum)
{
    std::vector<unsigned char> bytes(100000);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (unsigned char& b : bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        b = (unsigned char)(state >> 56);
    }
    const size_t lengths[] = {0,     1,     7,     8,     9,     8183,  8184,  8185,  8191,  8192, 16367,
                              16368, 16369, 16383, 16384, 16385, 24551, 24552, 24553, 65536, 99990};
    for (size_t length : lengths)
        for (size_t start : {0, 1, 3, 8}) {
            SCOPED_TRACE(std::to_string(length) + " from " + std::to_string(start));
            const unsigned char* p = bytes.data() + start;
            uint32_t whole = BitwiseCrc32c(p, length);
            EXPECT_EQ(ipellum::Crc32c(p, length), whole);
            for (size_t cut : {(size_t)0, length / 3, length / 2 + 5, length}) {
                if (cut > length)
                    continue;
                EXPECT_EQ(ipellum::Crc32c(p + cut, length - cut, ipellum::Crc32c(p, cut)), whole) << "cut at " << cut;
            }
        }
}
