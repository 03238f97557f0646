/*
 * qdfile.cpp: the heap scratch buffer and files through the runtime's buffered streams.
 */
#include "qdfile.h"

#include <cstring>
#include <new>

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

const char* const ModeStrings[] = {"rb", "r+b", "w+b", "a+b", "r", "r+", "w+", "a+"};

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
    if (mode >= sizeof ModeStrings / sizeof ModeStrings[0])
        return QDReport(QDERR_INVALID_FILE_MODE);
    // Opening again replaces the stream rather than losing the old one.
    if (Stream) {
        std::fclose(Stream);
        Stream = nullptr;
    }
    Stream = std::fopen(Path.GetPlatformTextPtr(), ModeStrings[mode]);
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
