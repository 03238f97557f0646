/*
 * viewdesign_fuzz.cpp: libFuzzer target for the stored design of a view: its selection formula,
 * a column formula, "$ViewFormat" and "$Collation" as a database file may hold them. Formulas come
 * as text (compiled, then stored whole, cut short or with a byte changed, at places the input
 * chooses) or as raw code; the design records are built from the input's options or taken as raw
 * bytes. The view is saved, opened, read through and looked up in; none of it may crash, hang,
 * read past an item's bytes or leak.
 *
 * Input: a flags byte, two cut bytes and two change bytes, then up to four parts, each a 16-bit
 * little-endian length and its bytes: the selection, the column formula, "$ViewFormat", "$Collation".
 *   flags 0x01 selection is raw code    0x02 column formula is raw code   0x04 cut compiled code short
 *         0x08 change a byte of it       0x10 categorized first column     0x20 responses shown flat
 *         0x40 "$ViewFormat" raw          0x80 "$Collation" raw
 */
#include <string>
#include <vector>

#include "viewfuzz.h"

namespace {

viewfuzz::Platform& Started()
{
    static viewfuzz::Platform platform(24);
    return platform;
}

/* The stored code of a formula part: raw, or compiled and then damaged as the input says. */
std::string StoredCode(const std::string& part, bool raw, uint8_t flags, size_t cut, size_t change, uint8_t with)
{
    if (raw)
        return part;
    std::string code = viewfuzz::Compile(part);
    if (code.empty())
        return code;
    if (flags & 0x04)
        code.resize(cut % code.size() + 1);
    if (flags & 0x08)
        code[change % code.size()] = (char)(code[change % code.size()] ^ (with ? with : 0x80));
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    DBHANDLE db = Started().Db();
    uint8_t flags = data[0];
    size_t cut = data[1] | data[2] << 8, change = data[3];
    uint8_t with = data[4];
    std::vector<std::string> parts;
    for (size_t at = 5; at + 2 <= size && parts.size() < 4;) {
        size_t length = data[at] | data[at + 1] << 8;
        at += 2;
        length = std::min(length, size - at);
        parts.emplace_back((const char*)data + at, length);
        at += length;
    }
    parts.resize(4);

    std::string selection = StoredCode(parts[0], flags & 0x01, flags, cut, change, with);
    std::vector<viewfuzz::Column> columns = {
        {"Cat", (WORD)(flags & 0x10 ? viewfuzz::kCategory : 0), 0x0100, ""},
        {"Name", viewfuzz::kSorted, 0, ""},
        {"Num", 0, 0x0004, ""},
        {"$4", viewfuzz::kSorted, 0, StoredCode(parts[1], flags & 0x02, flags, cut >> 4, change >> 1, with)},
    };
    std::string format = flags & 0x40 ? parts[2] : viewfuzz::ViewFormat(columns, flags & 0x20);
    std::string collation = flags & 0x80 ? parts[3] : viewfuzz::Collation(columns);
    NOTEID view = viewfuzz::SaveView(db, format, collation, selection);
    if (!view)
        return 0;
    HCOLLECTION c = NULLHANDLE;
    if (PcCollectionOpen(db, db, view, 0, NULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr) == NOERROR) {
        viewfuzz::Walk(c, parts[0]);
        (void)PcCollectionUpdate(c);
        viewfuzz::Walk(c, parts[1]);
        PcCollectionClose(c);
    }
    qdfuzz::Must(PcNoteDelete(db, view, 0));
    return 0;
}
