/*
 * textfilter.cpp: the plain-text filter pair, built twice as loadable modules. The import module
 * turns each line of a text file into a paragraph of one text run in an exchange file; the export
 * module writes the text runs of an exchange file out as lines. Each reads only a regular file, and
 * no more than it can convert; each writes a new file that replaces a regular one, never what a
 * link, a pipe or a device stands for. Every failure is a status.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pclibrary.h"
#include "pcmem.h"

namespace {

constexpr DWORD kFilterOpen = ERR_FILTER_FILE;
constexpr DWORD kFilterWrite = ERR_FILTER_WRITE;
constexpr DWORD kFilterFormat = ERR_FILTER_FORMAT;
constexpr DWORD kNotRegular = ERR_FILTER_NOT_REGULAR;
constexpr DWORD kTooLarge = ERR_FILTER_TOO_LARGE;

constexpr size_t kNameSize = 100;
constexpr WORD kTextSig = 0xFF85;
constexpr BYTE kParagraphSig = 0x81;
// The library takes back an exchange file of at most one item value, and the text of a file grows
// on the way in: a larger text file could never be imported.
[[maybe_unused]] constexpr size_t kImportLimit = 0xFFFF;
// The exchange file of an export holds a whole rich-text item of many values.
[[maybe_unused]] constexpr size_t kExportLimit = size_t(64) << 20;

[[maybe_unused]] void Put16(std::string& out, unsigned v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

/* Reads the whole of a regular file (links followed) of at most `limit` bytes. A pipe would block
 * the open or the read, and a device or a file that keeps growing would feed the filter without
 * end: those are refused. Looked at before opening (opening some devices acts on them), and again
 * on what was opened. */
DWORD ReadFile(const char* path, size_t limit, std::string* bytes)
{
    struct stat info{};
    if (::stat(path, &info) != 0)
        return kFilterOpen;
    if (!S_ISREG(info.st_mode))
        return kNotRegular;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return kFilterOpen;
    DWORD status = 0;
    if (::fstat(fd, &info) != 0)
        status = kFilterOpen;
    else if (!S_ISREG(info.st_mode))
        status = kNotRegular;
    else if ((unsigned long long)info.st_size > limit)
        status = kTooLarge;
    char buffer[8192];
    while (!status) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            status = kFilterOpen;
        else if (n == 0)
            break;
        else if (bytes->size() + (size_t)n > limit)
            status = kTooLarge;  // it grew while it was read
        else
            bytes->append(buffer, (size_t)n);
    }
    ::close(fd);
    return status;
}

/* A target that stands as anything but a regular file (a symbolic link, a pipe, a device, a
 * folder) is refused rather than written through or replaced. */
DWORD CheckTarget(const char* path)
{
    struct stat info{};
    if (::lstat(path, &info) != 0)
        return errno == ENOENT ? 0 : kFilterWrite;
    return S_ISREG(info.st_mode) ? 0 : kNotRegular;
}

bool WriteAll(int fd, const std::string& bytes)
{
    const char* at = bytes.data();
    size_t left = bytes.size();
    while (left) {
        ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= (size_t)n;
    }
    return true;
}

/* Writes a new file beside the target and renames it over the target, as extracting an
 * attachment does: a failure leaves the target as it was, and the check of the target is made
 * again just before the rename, since it may have been made meanwhile. The rename itself replaces
 * a name, never what a link there points to. */
DWORD WriteFile(const char* path, const std::string& bytes)
{
    if (DWORD status = CheckTarget(path))
        return status;
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return kFilterWrite;
    bool written = WriteAll(fd, bytes);
    // The written file gets the usual permissions, not mkstemp's owner-only ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    written = written && ::fchmod(fd, 0666 & ~mask) == 0;
    written = ::close(fd) == 0 && written;
    DWORD status = written ? CheckTarget(path) : kFilterWrite;
    if (!status && ::rename(temporary.c_str(), path) != 0)
        status = kFilterWrite;
    if (status)
        ::unlink(temporary.c_str());
    return status;
}

#ifdef QD_TEXT_IMPORT
// The record: the exchange file's name (NUL-terminated within 100 bytes), then the default font id.
DWORD Import(BYTE* record, const char* source)
{
    if (!std::memchr(record, 0, kNameSize))
        return kFilterOpen;
    std::string text;
    if (DWORD status = ReadFile(source, kImportLimit, &text))
        return status;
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
        if (out.size() > kImportLimit)
            return kTooLarge;  // short lines: more records than the library takes back
    }
    return WriteFile(reinterpret_cast<const char*>(record), out);
}
#else
// The record: the exchange file's name, two bytes, then the file's length.
DWORD Export(BYTE* record, const char* target)
{
    if (!std::memchr(record, 0, kNameSize))
        return kFilterOpen;
    std::string cd;
    if (DWORD status = ReadFile(reinterpret_cast<const char*>(record), kExportLimit, &cd))
        return status;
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
    return WriteFile(target, clean);
}
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD PcFilterEntry(void* record, WORD command, DWORD,
                                                                     const char*, const char* file)
{
    if (!record || !file || command != FILTER_CMD_CONVERT)
        return kFilterOpen;
    // No exception may leave through the entry point: its caller knows only statuses.
    try {
#ifdef QD_TEXT_IMPORT
        return Import(static_cast<BYTE*>(record), file);
#else
        return Export(static_cast<BYTE*>(record), file);
#endif
    } catch (const std::bad_alloc&) {
        return ERR_MEM_INSUFFICIENT;
    } catch (...) {
        return kFilterFormat;
    }
}
