/*
 * author.cpp: who wrote a note: the first name of its "$UpdatedBy" names list, where the programs
 * that save a note on someone's behalf record them. It changes nothing; its rule: the answer
 * comes from the note's own item, and a note without a first name there has no author.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pcmem.h"
#include "pcnote.h"

namespace ipellum {

namespace {

constexpr char kUpdatedBy[] = "$UpdatedBy";
constexpr WORD kUpdatedByLength = sizeof kUpdatedBy - 1;

/* The entries of a stored text or text-list value (type word first); empty when it is neither or
 * does not hold what its header counts. */
std::vector<std::string> Entries(NOTEHANDLE note, BLOCKID value, DWORD length)
{
    std::vector<std::string> entries;
    if (length < 2)
        return entries;
    const BYTE* p = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
    auto word = [&](DWORD at) { return (WORD)(p[at] | p[at + 1] << 8); };
    WORD type = word(0);
    if (type == TYPE_TEXT) {
        entries.emplace_back((const char*)p + 2, length - 2);
    } else if (type == TYPE_TEXT_LIST && length >= 4) {
        WORD count = word(2);
        DWORD at = 4 + 2u * count;
        if (at <= length) {
            for (WORD i = 0; i < count; ++i) {
                WORD size = word(4 + 2u * i);
                if (size > length - at) {
                    entries.clear();
                    break;
                }
                entries.emplace_back((const char*)p + at, size);
                at += size;
            }
        }
    }
    PcMemUnlock(value.pool);
    (void)note;
    return entries;
}

}  // namespace

}  // namespace ipellum

STATUS PcNoteGetAuthor(NOTEHANDLE note, char* retname, WORD size, WORD* retlength, DWORD reserved)
{
    (void)reserved;
    if (retlength)
        *retlength = 0;
    BLOCKID value{};
    DWORD length = 0;
    STATUS status = PcItemInfo(note, ipellum::kUpdatedBy, ipellum::kUpdatedByLength, nullptr, nullptr, &value,
                               &length);
    if (status != NOERROR)
        return status;
    std::vector<std::string> entries = ipellum::Entries(note, value, length);
    if (entries.empty() || entries.front().empty())
        return ERR_ITEM_NOT_FOUND;
    WORD n = (WORD)std::min<size_t>(entries.front().size(), retname ? size : 0);
    if (retname)
        std::memcpy(retname, entries.front().data(), n);
    if (retlength)
        *retlength = n;
    return NOERROR;
}
