/*
 * rtrecord_fuzz.cpp: libFuzzer target for one record reader of the rich-text parser; the build
 * makes one target per record kind, naming its signature in QD_FUZZ_SIGNATURE. The input after
 * its first byte is the body of one record of that kind; the first byte chooses the records in
 * front of it (none, an open bitmap, an open metafile, a colour record), the header form of a
 * kind below 0x100 (short or long), whether the handler accepts damage, and whether the record
 * stands in the bracket of its kind (a cell in a table, a field behind its extended record, a
 * hotspot or OLE object closed by its end record). A text run follows, so that what the record
 * leaves open is closed by the next one.
 */
#include <utility>

#include "rtfuzz.h"

#ifndef QD_FUZZ_SIGNATURE
#error "QD_FUZZ_SIGNATURE names the record kind of the target"
#endif

namespace {

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Even(std::string record)
{
    if (record.size() & 1)
        record += '\0';
    return record;
}
std::string Long(unsigned sig, const std::string& body) { return Even(Le16(sig) + Le32(6 + (unsigned)body.size()) + body); }
std::string Text(const std::string& text) { return Even(Le16(0xFF85) + Le16(8 + (unsigned)text.size()) + Le32(0x0A000001) + text); }

/* What stands before the record: a picture in progress takes its parts, a colour record its run. */
std::string Context(unsigned choice)
{
    switch (choice) {
    case 1: /* a graphic with a bitmap announcing two segments, colours and patterns */
        return Long(0x99, std::string(22, 'g')) + Long(0x95, std::string(26, 'h') + Le16(2) + Le16(1) + Le16(1));
    case 2: /* a graphic with a Windows metafile announcing two segments */
        return Long(0x99, std::string(22, 'g')) + Long(0x9F, std::string(14, 'w') + Le16(2));
    case 3:
        return Even(Le16(0xFFC3) + Le16(8) + Le32(0x0A02B001));
    default:
        return "";
    }
}

/* The records around one of the given kind that make the bracket it belongs in: without them a
 * cell, an end or an extended field is only ever damage or raw, and its reader is never reached. */
std::pair<std::string, std::string> Bracket(unsigned signature)
{
    const std::string tableBegin = std::string{char(0xA3), 14} + std::string(12, '\0');
    const std::string tableEnd = std::string{char(0xA5), 6} + std::string(4, '\0');
    const std::string field = Le16(0xFF8A) + Le16(40) + Le16(0x0008) + Le16(0x0500) + Le16(0x2002) +
                              std::string{2, 0, 0, 0, 0, 0, 0, 2} + Le32(0x0A000001) + Le16(0) + Le16(0) +
                              Le16(0) + Le16(0) + Le16(4) + Le16(0) + Le16(0) + "Name";
    const std::string button = Le16(0xFFA9) + Le16(12) + Le16(3) + Le32(0) + Le16(0);
    switch (signature) {
    case 0xA3: return {"", tableEnd};
    case 0xA4: return {tableBegin, tableEnd};
    case 0xA5: return {tableBegin, ""};
    case 0xFFB0: return {"", field};
    case 0xFF8A:
    case 0xFF84: return {Le16(0xFFB0) + Le16(20) + Le32(0x00010000) + Le32(0) + Le16(3) + Le16(0) + Le16(0) + Le16(1), ""};
    case 0xFFA9: return {"", std::string{char(0xAA), 2}};
    case 0xFFAD: return {"", std::string{char(0xAE), 2}};
    case 0xAA:
    case 0xAE: return {button, ""};
    case 0xFFA7: return {"", Le16(0xFFA8) + Le16(8) + Le32(0)};
    case 0xFFA8: return {Le16(0xFFA7) + Le16(18) + Le16(2) + Le32(1) + Le16(9) + Le16(0) + Le16(0) + Le16(0), ""};
    default: return {"", ""};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xF000)
        return 0;
    const unsigned options = data[0];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const WORD signature = QD_FUZZ_SIGNATURE;
    std::string record;
    if (signature >= 0xFF00) {
        if (body.size() > 0xFFFF - 4)
            return 0;
        record = Le16(signature) + Le16(4 + (unsigned)body.size()) + body;
    } else if ((options & 4) && body.size() <= 0xFE - 2) {
        record = std::string{char(signature), char(2 + body.size())} + body;
    } else {
        record = Le16(signature) + Le32(6 + (unsigned)body.size()) + body;
    }
    const auto around = (options & 16) ? Bracket(signature) : std::pair<std::string, std::string>();
    qdfuzz::ParseAndWriteBack({Context(options & 3) + around.first + Even(record) + around.second + Text("after")},
                              (options & 8) != 0);
    return 0;
}
