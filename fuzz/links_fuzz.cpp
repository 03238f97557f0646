/*
 * links_fuzz.cpp: libFuzzer target for "$Links" note-link lists (the bytes behind the type word),
 * read and edited as QDLinks, stand-alone or as the item of a note (bit 1 of the first byte).
 */
#include <vector>

#include "fuzzsupport.h"
#include "qdlinks.h"

namespace {

void Exercise(QDLinks& links)
{
    DWORD count = 0;
    // A count that cannot be read is taken as 0, so the loop reads nothing and the edits still
    // run.
    if (qdfuzz::Try([&] { count = links.GetCount(); }))
        count = 0;
    for (DWORD i = 0; i < count && i < 64; ++i)
        qdfuzz::Try([&] { volatile NOTELINK link = links[i]; (void)link; });
    // One past the last link, tried even when the loop stopped at 64.
    qdfuzz::Try([&] { NOTELINK beyond = links[count]; (void)beyond; });
    NOTELINK link{};
    link.file = {1, 2};
    link.note = {{3, 4}, {5, 6}};
    QDLinks copy;
    (void)copy.SetValue(link);
    (void)copy.Append(links);
    (void)copy.Insert(0, links);
    (void)links.Insert(count, link);
    (void)links.Append(link);
    (void)links.Delete(0, 1);
    // If the edits above each add or remove one link, count + 1 remain: with count 0, position 2
    // lies past the end.
    const DWORD positions[] = {0, 2};
    (void)links.Delete(2, positions);
    qdfuzz::Try([&] { links << link << copy; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte must exist, and the limit keeps the stored length within a WORD: at most
    // 0xEFFF + 2 = 0xF001.
    if (size == 0 || size > 0xF000)
        return 0;
    qdfuzz::Started();
    const bool inNote = data[0] & 2;
    ++data, --size;
    if (inNote) {
        qdfuzz::FuzzNote note("$Links", TYPE_NOTELINK_LIST, data, size, ITEM_SUMMARY);
        if (!note.Item().GetItemBody())
            return 0;
        qdfuzz::Try([&] {
            QDLinks links(note.Item());
            Exercise(links);
        });
    } else {
        // Type word, low byte first, then the list; declared outside the lambda so the buffer
        // outlives links.
        std::vector<BYTE> stored(2 + size);
        stored[0] = TYPE_NOTELINK_LIST & 0xFF;
        stored[1] = TYPE_NOTELINK_LIST >> 8;
        std::memcpy(stored.data() + 2, data, size);
        qdfuzz::Try([&] {
            QDLinks links(new QDItemBody(stored.data(), TYPE_NOTELINK_LIST, (WORD)stored.size()));
            Exercise(links);
        });
    }
    return 0;
}
