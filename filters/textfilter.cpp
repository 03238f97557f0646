/*
 * textfilter.cpp: the plain-text filter pair, built twice as loadable modules. The import module
 * turns each line of a text file into a paragraph of one text run in an exchange file; the export
 * module writes the text runs of an exchange file out as lines.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "pclibrary.h"

namespace {

constexpr DWORD kFilterOpen = ERR_FILTER_FILE;
constexpr DWORD kFilterWrite = ERR_FILTER_WRITE;
[[maybe_unused]] constexpr DWORD kFilterFormat = ERR_FILTER_FORMAT;

constexpr size_t kNameSize = 100;
constexpr WORD kTextSig = 0xFF85;
constexpr BYTE kParagraphSig = 0x81;

[[maybe_unused]] void Put16(std::string& out, unsigned v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

[[maybe_unused]] bool ReadFile(const char* path, std::string* bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, n);
    bool ok = !std::ferror(file);
    return std::fclose(file) == 0 && ok;
}

[[maybe_unused]] bool WriteFile(const char* path, const std::string& bytes)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

#ifdef QD_TEXT_IMPORT
// The record: the exchange file's name (NUL-terminated within 100 bytes), then the default font id.
DWORD Import(BYTE* record, const char* source)
{
    if (!std::memchr(record, 0, kNameSize))
        return kFilterOpen;
    std::string text;
    if (!ReadFile(source, &text))
        return kFilterOpen;
    DWORD font;
    std::memcpy(&font, record + kNameSize, 4);
    std::string out;
    Put16(out, 1);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (end == text.size() && line.empty() && at > 0)
            break;  // the final line delimiter starts no empty paragraph
        out += char(kParagraphSig);
        out += char(2);
        // Runs of at most a few kilobytes, so that no record grows past a value block.
        size_t pos = 0;
        do {
            std::string run = line.substr(pos, 4096);
            Put16(out, kTextSig);
            Put16(out, 8 + (unsigned)run.size());
            for (int i = 0; i < 4; ++i)
                out += char((font >> (8 * i)) & 0xFF);
            out += run;
            if (run.size() & 1)
                out += '\0';
            pos += 4096;
        } while (pos < line.size());
        at = end + 1;
    }
    return WriteFile(reinterpret_cast<const char*>(record), out) ? 0 : kFilterWrite;
}
#else
// The record: the exchange file's name, two bytes, then the file's length.
DWORD Export(BYTE* record, const char* target)
{
    if (!std::memchr(record, 0, kNameSize))
        return kFilterOpen;
    std::string cd;
    if (!ReadFile(reinterpret_cast<const char*>(record), &cd))
        return kFilterOpen;
    if (cd.size() < 2 || BYTE(cd[0]) != 1 || cd[1] != 0)
        return kFilterFormat;
    std::string text;
    bool inParagraph = false;
    size_t at = 2;
    while (at + 2 <= cd.size()) {
        BYTE low = BYTE(cd[at]), high = BYTE(cd[at + 1]);
        size_t length;
        if (high == 0xFF) {
            if (at + 4 > cd.size())
                return kFilterFormat;
            length = BYTE(cd[at + 2]) | (size_t(BYTE(cd[at + 3])) << 8);
        } else if (high == 0) {
            if (at + 6 > cd.size())
                return kFilterFormat;
            length = BYTE(cd[at + 2]) | (size_t(BYTE(cd[at + 3])) << 8) | (size_t(BYTE(cd[at + 4])) << 16) |
                     (size_t(BYTE(cd[at + 5])) << 24);
        } else {
            length = high;
        }
        if (length < 2 || at + length > cd.size())
            return kFilterFormat;
        WORD sig = WORD(low | (high == 0xFF ? 0xFF00 : 0));
        if (sig == kTextSig && length >= 8) {
            text.append(cd, at + 8, length - 8);
        } else if (low == kParagraphSig && high != 0xFF && high != 0) {
            if (inParagraph)
                text += '\n';
            inParagraph = true;
        }
        at += length + (length & 1);
    }
    // A run's text may end in the pad byte of an odd record: the stored form keeps no length of
    // its own text beyond the record's.
    std::string clean;
    for (char c : text)
        if (c)
            clean += c;
    if (inParagraph || !clean.empty())
        clean += '\n';
    return WriteFile(target, clean) ? 0 : kFilterWrite;
}
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD PcFilterEntry(void* record, WORD command, DWORD,
                                                                     const char*, const char* file)
{
    if (!record || !file || command != FILTER_CMD_CONVERT)
        return kFilterOpen;
#ifdef QD_TEXT_IMPORT
    return Import(static_cast<BYTE*>(record), file);
#else
    return Export(static_cast<BYTE*>(record), file);
#endif
}
