/*
 * checksum_test.cpp: the checksums every stored row carries must come out as the stored files
 * have them, whatever path computes them: CRC-32C of any length, alignment and run (long runs go
 * through lanes side by side) against a plain bit-by-bit one, and an item row's checksum against
 * the CRC of its bytes laid out in order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "bitwisecrc.h"
#include "checksum.h"

namespace {

using qdtest::BitwiseCrc32c;

std::vector<unsigned char> Bytes(size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char)(seed * 131 + i * 29 + (i >> 3));
    return bytes;
}

TEST(Checksums, Crc32cOfEveryShortLengthAndAlignmentIsTheStandardOne)
{
    const std::string check = "123456789";
    EXPECT_EQ(ipellum::Crc32c(check.data(), check.size()), 0xE3069283u);
    EXPECT_EQ(ipellum::Crc32c("", 0), 0u);
    const std::vector<unsigned char> bytes = Bytes(80, 7);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t size = 0; offset + size <= bytes.size(); ++size)
            ASSERT_EQ(ipellum::Crc32c(bytes.data() + offset, size, 0x1234u),
                      BitwiseCrc32c(bytes.data() + offset, size, 0x1234u))
                << "offset " << offset << ", size " << size;
}

TEST(Checksums, AnItemRowsChecksumIsTheCrcOfItsBytesInOrder)
{
    auto little = [](std::vector<unsigned char>& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back((unsigned char)(value >> (8 * i)));
    };
    std::vector<unsigned char> sums;  // the checksums so far, as the header's sum takes them
    uint32_t summed = 0;
    for (size_t nameLength : {0, 1, 3, 5, 8, 15, 31})
        // Short values in line, long ones (from three lanes' worth) through the lanes: either side
        // of where the two part.
        for (size_t valueLength : {0, 1, 2, 4, 7, 9, 16, 33, 200, 8183, 8184, 8185, 20000}) {
            const std::vector<unsigned char> nameBytes = Bytes(nameLength, 3), value = Bytes(valueLength, 5);
            const std::string name(nameBytes.begin(), nameBytes.end());
            const long long note = 0x1234567, position = (long long)valueLength, flags = 0x0405,
                            modified = 0x0123456789ABLL;
            std::vector<unsigned char> row;
            little(row, (uint64_t)note, 8);
            little(row, (uint64_t)position, 8);
            little(row, (uint64_t)flags, 8);
            little(row, (uint64_t)modified, 8);
            little(row, nameLength, 4);
            row.insert(row.end(), nameBytes.begin(), nameBytes.end());
            row.insert(row.end(), value.begin(), value.end());
            const uint32_t checksum = BitwiseCrc32c(row.data(), row.size());
            EXPECT_EQ(ipellum::ItemChecksum(note, position, name, flags, modified, value.data(), value.size()), checksum)
                << "name " << nameLength << ", value " << valueLength;
            // A read's every row: the same checksum, and the header's sum taken one row further.
            sums.push_back((unsigned char)checksum);
            sums.push_back((unsigned char)(checksum >> 8));
            sums.push_back((unsigned char)(checksum >> 16));
            sums.push_back((unsigned char)(checksum >> 24));
            EXPECT_EQ(ipellum::ItemChecksumSummed(note, position, name, flags, modified, value.data(), value.size(),
                                                  &summed),
                      checksum)
                << "name " << nameLength << ", value " << valueLength;
            EXPECT_EQ(summed, BitwiseCrc32c(sums.data(), sums.size()))
                << "name " << nameLength << ", value " << valueLength;
        }
}

// A header row's checksum is the CRC of its fifteen columns' little-endian bytes in order, each
// column told apart from its neighbours, the top bytes included.
TEST(Checksums, ANoteHeadersChecksumIsTheCrcOfItsColumnsInOrder)
{
    ipellum::NoteRow row;
    long long* const columns[] = {&row.id,        &row.unidFile, &row.unidNote, &row.sequence, &row.sequenceTime,
                                  &row.noteClass, &row.privileges, &row.flags,  &row.added,    &row.modified,
                                  &row.accessed,  &row.parent,   &row.changed,  &row.deleted,  &row.itemsSum};
    for (long long top : {0LL, (long long)0x8000000000000000ull, -1LL}) {
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i < std::size(columns); ++i) {
            *columns[i] = top ^ (long long)(0x0102030405060708ull * (i + 1));
            for (int b = 0; b < 8; ++b)
                bytes.push_back((unsigned char)((uint64_t)*columns[i] >> (8 * b)));
        }
        EXPECT_EQ(ipellum::NoteChecksum(row), BitwiseCrc32c(bytes.data(), bytes.size())) << "top " << top;
    }
}

// A header's sum of its items is the CRC of the item checksums' little-endian bytes in position
// order, continued row by row: a sum built of words must chain exactly as the bytes do.
TEST(Checksums, TheItemsSumIsTheCrcOfTheChecksumsInOrder)
{
    const uint32_t checksums[] = {0u, 1u, 0x80u, 0xFF00u, 0x01020304u, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu};
    std::vector<unsigned char> bytes;
    uint32_t sum = 0;
    for (uint32_t checksum : checksums) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((unsigned char)(checksum >> (8 * i)));
        sum = ipellum::ItemsSumAdd(sum, checksum);
        ASSERT_EQ(sum, BitwiseCrc32c(bytes.data(), bytes.size())) << "after " << bytes.size() / 4 << " rows";
    }
}

// Long runs are checked in lanes side by side: lengths on either side of one and two rounds of
// three lanes, an object piece, starts off a word boundary, and runs continued from a checksum.
TEST(Checksums, EveryLengthAndStartGivesTheBitwiseChecksum)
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

}  // namespace
