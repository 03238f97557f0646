/*
 * file_fuzz.cpp: libFuzzer target for "$FILE" file-object values (the bytes behind the type word:
 * the stored FILEOBJECT header, then the attachment name). Each input becomes the "$FILE" item of a
 * fresh note, which the note's item cache reads; the engine then checks it as an attachment and
 * extracts it (and detaches it, unless it names the one real object, which must stay).
 */
#include "fuzzsupport.h"
#include "pcattach.h"

namespace {

/* The id of a real file object the database keeps for the whole run, so that an input can name it. */
DWORD KeptObject()
{
    static DWORD id = [] {
        qdfuzz::Platform& platform = qdfuzz::Started();
        std::string source = platform.Path("source.txt");
        std::ofstream(source) << "attached bytes\n";
        NOTEHANDLE note = NULLHANDLE;
        BLOCKID value{};
        DWORD length = 0;
        if (PcNoteCreate(platform.Db(), &note) || PcNoteAttachFile(note, "$FILE", 5, source.c_str(), "a.txt", 0) ||
            PcNoteUpdate(note, 0) || PcItemInfo(note, "$FILE", 5, nullptr, nullptr, &value, &length) || length < 8)
            std::abort();
        const BYTE* p = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
        DWORD rrv = p[4] | p[5] << 8 | p[6] << 16 | (DWORD)p[7] << 24;
        PcMemUnlock(value.pool);
        PcNoteClose(note);
        return rrv;
    }();
    return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xF000)
        return 0;
    const DWORD kept = KeptObject();
    qdfuzz::FuzzNote note("$FILE", TYPE_OBJECT, data, size, ITEM_SIGN | ITEM_SEAL);
    if (note.Body())
        (void)note.Body()->GetItemCount();
    BLOCKID item{};
    if (PcItemInfo(note.Handle(), "$FILE", 5, &item, nullptr, nullptr, nullptr))
        return 0;
    std::string out = qdfuzz::Started().Path("extracted");
    (void)PcNoteExtractFile(note.Handle(), item, out.c_str(), nullptr);
    DWORD rrv = size >= 6 ? data[2] | data[3] << 8 | data[4] << 16 | (DWORD)data[5] << 24 : 0;
    if (rrv != kept)
        (void)PcNoteDetachFile(note.Handle(), item);
    return 0;
}
