/*
 * attach_support.h: host files of known bytes and the "$FILE" items of a note, for the tests of
 * attachments and of the objects notes carry between databases.
 */
#ifndef TESTS_IPELLUM_ATTACH_SUPPORT_H
#define TESTS_IPELLUM_ATTACH_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pellum.h"

namespace qdtest::attach {

// The same size and seed give the same bytes again, so a test can rebuild the expected content
// instead of keeping a copy. Size 0 gives an empty vector.
inline std::vector<char> Bytes(size_t size, unsigned seed)
{
    std::vector<char> bytes(size);
    std::mt19937_64 random(seed);
    for (size_t i = 0; i < size; i += 8) {
        unsigned long long word = random();
        // The last word is cut to what remains: with size 10 the second round starts at 8 and
        // copies 2 bytes.
        std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, size - i));
    }
    return bytes;
}

inline void WriteHostFile(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::vector<char> ReadHostFile(const std::filesystem::path& path)
{
    // file_size throws when the path is missing, so a file that was never written does not pass as
    // an empty one.
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), (std::streamsize)bytes.size());
    return bytes;
}

struct Attachment {
    BLOCKID item{};
    BLOCKID value{};
    DWORD length = 0;
    FILEOBJECT header{};
    std::string name;
};

/* The last "$FILE" item of the note, with its header and name. */
inline Attachment LastFile(NOTEHANDLE note)
{
    Attachment found;
    BLOCKID item{};
    WORD type = 0;
    BLOCKID value{};
    DWORD length = 0;
    STATUS status = PcItemInfo(note, "$FILE", 5, &item, &type, &value, &length);
    // Each hit is kept before the search goes on behind it, so the loop ends holding the last
    // match.
    while (status == NOERROR) {
        found.item = item;
        found.value = value;
        found.length = length;
        status = PcItemInfoNext(note, item, "$FILE", 5, &item, &type, &value, &length);
    }
    // A null item pool is how callers learn that the note has no such item.
    if (!found.item.pool)
        return found;
    EXPECT_EQ(type, TYPE_OBJECT);
    const char* base = (const char*)PcMemLock(found.value.pool) + found.value.offset;
    // Skips the two-byte type word in front of the value. PcOdsRead then moves the cursor past the
    // header, which leaves it on the name; the name's length comes from the header.
    const void* cursor = base + 2;
    PcOdsRead(&cursor, ODS_FILEOBJECT, &found.header, 1);
    found.name.assign((const char*)cursor, found.header.FileNameLength);
    PcMemUnlock(found.value.pool);
    return found;
}

}  // namespace qdtest::attach

#endif
