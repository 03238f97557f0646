/*
 * rtparse_fuzz.cpp: libFuzzer target for the rich-text record parser. The input after its first
 * byte is split at twice that byte into two values of one field of a note; the parser builds the
 * tree over them (bit 0 of the first byte decides whether the session's handler accepts damage),
 * and a tree that parsed without damage is written back, which must give the same records in the
 * same order and length.
 */
#include "rtfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0xF000)
        return 0;
    size_t split = std::min<size_t>(data[0] * 2u, size - 1);
    bool accept = data[0] & 1;
    ++data, --size;
    const char* bytes = reinterpret_cast<const char*>(data);
    qdfuzz::ParseAndWriteBack({std::string(bytes, split), std::string(bytes + split, size - split)}, accept);
    return 0;
}
