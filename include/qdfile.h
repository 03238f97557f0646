/*
 * qdfile.h: a growable scratch buffer of heap memory, and files of the host's file system through
 * the runtime's buffered streams.
 */
#ifndef QDFILE_H
#define QDFILE_H

#include <cstdio>

#include "qdcommon.h"
#include "qdstring.h"

/*
 * A block of ordinary heap memory (not the tracked allocator), never cleared. Its users read the
 * two fields directly. A size of 0 or a failed allocation is thrown (0xC000001A, 0xC0000028).
 */
class QDAPI QDBuffer {
public:
    explicit QDBuffer(DWORD size);
    ~QDBuffer();
    QDBuffer(const QDBuffer&) = delete;
    QDBuffer& operator=(const QDBuffer&) = delete;

    /* Replaces the block by one of size bytes, keeping the leading bytes when keep is nonzero;
     * the same size keeps the block as it is. A failure leaves the old block in place. */
    void* Reallocate(DWORD size, int keep);
    void Free();

    BYTE* buffer;
    DWORD size;
};

/* The open mode 0 to 7: the stream's mode string "rb", "r+b", "w+b", "a+b", "r", "r+", "w+" or "a+". */
typedef BYTE QDFILEOPENMODE;

/* The origin of SetOffset, passed to the stream's seek as it is: 0 start, 1 current position, 2 end. */
typedef BYTE QDFILEPOSITION;

/*
 * A file named by a path; the stream exists between Open and Close. Each failure of the stream is
 * reported by the operation's own status. Only a regular file opens, without waiting on a pipe;
 * a mode that writes does not go through a link at the path's last name. The handle never has a
 * body.
 */
class QDAPI QDFile : public QDHandle<QDBody> {
public:
    explicit QDFile(const QDString& path);
    /* Closes a stream that was left open. */
    ~QDFile();
    QDFile(const QDFile&) = delete;
    QDFile& operator=(const QDFile&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFILE; }

    QD_NODISCARD QDRESULT Open(QDFILEOPENMODE mode);
    /* Succeeds only when all count bytes were written. */
    QD_NODISCARD QDRESULT Write(DWORD count, const void* data);
    /* Succeeds only when all count bytes were read. */
    QD_NODISCARD QDRESULT Read(DWORD count, void* data) const;
    /* The length of the file; the position is left at its start. */
    QD_NODISCARD QDRESULT GetOffset(DWORD* offset) const;
    QD_NODISCARD QDRESULT SetOffset(DWORD offset, QDFILEPOSITION origin);
    QDRESULT Close();
    /* Removes the file named by the path. */
    QD_NODISCARD QDRESULT Delete();

private:
    QDString Path;
    std::FILE* Stream;
};

#endif
