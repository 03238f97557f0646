/*
 * cdrecord_fuzz.cpp: libFuzzer target for QDGetCDSignatureAndLength, which reads the signature and
 * length of a rich-text record's header (at most 6 bytes; the caller holds at least a header).
 */
#include <cstdlib>
#include <vector>

#include "qdcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t kLongestHeader = 6;
    if (size < kLongestHeader)
        return 0;
    // A copy of exactly the input, so that a read past it is caught.
    std::vector<uint8_t> record(data, data + size);
    DWORD length = 0;
    WORD signature = QDGetCDSignatureAndLength(record.data(), &length);
    if (QDGetCDSignatureAndLength(record.data(), nullptr) != signature)
        std::abort();
    return 0;
}
