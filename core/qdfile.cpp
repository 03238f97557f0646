/*
 * qdfile.cpp: the heap scratch buffer and files through the runtime's buffered streams. It never
 * reaches the platform or a database; its rule: every failure of the runtime comes back as a
 * status through QDReport, and a file is closed by the object that opened it.
 */
#include "qdfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

QDBuffer::QDBuffer(DWORD size) : buffer(nullptr), size(0)
{
    Reallocate(size, 0);
}

QDBuffer::~QDBuffer()
{
    Free();
}

void* QDBuffer::Reallocate(DWORD newSize, int keep)
{
    if (newSize == 0)
        QDThrow(QDERR_OUT_OF_RANGE);
    if (newSize == size)
        return buffer;
    BYTE* block = new (std::nothrow) BYTE[newSize];
    if (!block)
        QDThrow(QDERR_NO_MEMORY);
    if (keep && buffer)
        std::memcpy(block, buffer, newSize < size ? newSize : size);
    delete[] buffer;
    buffer = block;
    size = newSize;
    return buffer;
}

void QDBuffer::Free()
{
    delete[] buffer;
    buffer = nullptr;
    size = 0;
}

namespace {

/* The stream's mode string and what the open asks of the file system for it. The truncation of
 * "w+" waits until the file is known to be a regular file. */
struct OpenMode {
    const char* stream;
    int flags;
    bool writes, truncates;
};

const OpenMode Modes[] = {
    {"rb", O_RDONLY, false, false},          {"r+b", O_RDWR, true, false},
    {"w+b", O_RDWR | O_CREAT, true, true},   {"a+b", O_RDWR | O_CREAT | O_APPEND, true, false},
    {"r", O_RDONLY, false, false},           {"r+", O_RDWR, true, false},
    {"w+", O_RDWR | O_CREAT, true, true},    {"a+", O_RDWR | O_CREAT | O_APPEND, true, false},
};

/* A descriptor of the regular file at path, or -1. The caller may name anything: the path is
 * looked at before the open (opening some devices acts on them), opened without waiting on a
 * pipe, and looked at again as opened. A mode that writes never goes through a link at the last
 * name, so a link planted there cannot turn the write onto another file. */
int OpenRegular(const char* path, const OpenMode& mode)
{
    struct stat info {};
    int looked = mode.writes ? ::lstat(path, &info) : ::stat(path, &info);
    if (looked == 0 ? !S_ISREG(info.st_mode) : (errno != ENOENT || !(mode.flags & O_CREAT)))
        return -1;
    int flags = mode.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (mode.writes ? O_NOFOLLOW : 0);
    int fd = ::open(path, flags, 0666);
    if (fd < 0)
        return -1;
    bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Reads and writes of the stream wait as ever; only the open was not to.
    usable = usable && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    usable = usable && (!mode.truncates || ::ftruncate(fd, 0) == 0);
    if (!usable) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

QDFile::QDFile(const QDString& path) : Path(path), Stream(nullptr)
{
}

QDFile::~QDFile()
{
    // A stream left open would keep its descriptor and its unwritten buffer until the process ends.
    if (Stream)
        std::fclose(Stream);
}

QDRESULT QDFile::Open(QDFILEOPENMODE mode)
{
    if (mode >= sizeof Modes / sizeof Modes[0])
        return QDReport(QDERR_INVALID_FILE_MODE);
    // Opening again replaces the stream rather than losing the old one.
    if (Stream) {
        std::fclose(Stream);
        Stream = nullptr;
    }
    // Only a regular file opens: a pipe, a device, a folder or, for a mode that writes, a link
    // is refused with the status of a failed open.
    int fd = OpenRegular(Path.GetPlatformTextPtr(), Modes[mode]);
    if (fd >= 0 && !(Stream = ::fdopen(fd, Modes[mode].stream)))
        ::close(fd);
    return QDReport(Stream ? 0 : QDERR_FILE_OPEN);
}

QDRESULT QDFile::Write(DWORD count, const void* data)
{
    if (!Stream || !data || count == 0)
        return QDReport(QDERR_FILE_WRITE);
    return QDReport(std::fwrite(data, 1, count, Stream) == count ? 0 : QDERR_FILE_WRITE);
}

QDRESULT QDFile::Read(DWORD count, void* data) const
{
    if (!Stream || !data || count == 0)
        return QDReport(QDERR_FILE_READ);
    return QDReport(std::fread(data, count, 1, Stream) == 1 ? 0 : QDERR_FILE_READ);
}

QDRESULT QDFile::GetOffset(DWORD* offset) const
{
    if (!offset)
        return QDReport(QDERR_NULL_POINTER);
    if (!Stream || std::fseek(Stream, 0, SEEK_END) != 0)
        return QDReport(QDERR_FILE_SEEK);
    long position = std::ftell(Stream);
    // A length that does not fit the 32-bit result is an error too, not a truncated length.
    if (position < 0 || (unsigned long)position > 0xFFFFFFFFul) {
        *offset = (DWORD)-1;
        return QDReport(QDERR_FILE_TELL);
    }
    *offset = (DWORD)position;
    if (std::fseek(Stream, 0, SEEK_SET) != 0)
        return QDReport(QDERR_FILE_SEEK);
    return 0;
}

QDRESULT QDFile::SetOffset(DWORD offset, QDFILEPOSITION origin)
{
    if (!Stream || std::fseek(Stream, (long)offset, origin) != 0)
        return QDReport(QDERR_FILE_SEEK);
    return 0;
}

QDRESULT QDFile::Close()
{
    if (!Stream)
        return QDReport(QDERR_FILE_CLOSE);
    int result = std::fclose(Stream);
    Stream = nullptr;
    return QDReport(result == 0 ? 0 : QDERR_FILE_CLOSE);
}

QDRESULT QDFile::Delete()
{
    return QDReport(std::remove(Path.GetPlatformTextPtr()) == 0 ? 0 : QDERR_FILE_REMOVE);
}
