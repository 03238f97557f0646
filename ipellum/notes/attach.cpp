/*
 * attach.cpp: file attachments. Attaching reads a host file into a storage object of the note's
 * database and appends an object item describing it; extracting writes the object's bytes back out
 * to a host file; detaching deletes the item, and its object once nothing names it any longer.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "item.h"
#include "note.h"
#include "noteobjects.h"
#include "objects.h"
#include "pcattach.h"
#include "pcmem.h"

namespace ipellum {
namespace {

// Files move between the host and an object one range at a time: 1 MB, so that a large file
// costs few system calls (in 64 KB ranges, writing out a 50 MB file took a quarter longer).
constexpr DWORD kRange = 0x100000;
constexpr long long kUnixEpochTicks = 2440588LL * 8640000LL;

/* Closes a host file descriptor when it goes out of scope. */
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

/* The file name part of a host path: the text after the last '/', '\\' or ':'. */
std::string FileNamePart(const char* path)
{
    std::string text(path);
    size_t cut = text.find_last_of("/\\:");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

TIMEDATE StatTime(const struct timespec& when)
{
    return TicksToTimedate(kUnixEpochTicks + (long long)when.tv_sec * 100 + when.tv_nsec / 10000000);
}

/* Moves exactly `length` bytes through `transfer` (a read or a write), again after an
 * interruption; a file that ends sooner (it shrank meanwhile) fails. */
template <typename Byte, typename Transfer>
bool TransferFully(int fd, Byte* bytes, size_t length, Transfer transfer)
{
    while (length) {
        ssize_t done = transfer(fd, bytes, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        length -= (size_t)done;
    }
    return true;
}

bool ReadFully(int fd, void* buffer, size_t length)
{
    return TransferFully(fd, static_cast<unsigned char*>(buffer), length, ::read);
}

bool WriteFully(int fd, const void* buffer, size_t length)
{
    return TransferFully(fd, static_cast<const unsigned char*>(buffer), length, ::write);
}

/* The item of a BLOCKID when it belongs to this note, and its index there. */
Item* ItemOfNote(NOTEHANDLE handle, Note& note, BLOCKID block, size_t* retindex)
{
    NOTEHANDLE owner = NULLHANDLE;
    Item* item = FindItem(block.pool, &owner);
    if (!item || owner != handle)
        return nullptr;
    for (size_t i = 0; i < note.items.size(); ++i)
        if (note.items[i].get() == item) {
            *retindex = i;
            return item;
        }
    return nullptr;
}

/* The file object header of an attachment item; ERR_ATTACH_NOT_FILE unless the value is an
 * object item of kind OBJECT_FILE whose name fits inside the value. */
STATUS ReadHeader(const Item& item, FILEOBJECT* header)
{
    const DWORD headerLength = ODSLength(ODS_FILEOBJECT);
    if (item.valueLength < 2 + headerLength)
        return ERR_ATTACH_NOT_FILE;
    const void* cursor = LockValue(item);
    WORD type = 0;
    PcOdsRead(&cursor, ODS_WORD, &type, 1);
    PcOdsRead(&cursor, ODS_FILEOBJECT, header, 1);
    UnlockValue(item);
    if (type != TYPE_OBJECT || (header->Header.ObjectType & OBJECT_TYPE_MASK) != OBJECT_FILE ||
        2 + headerLength + header->FileNameLength > item.valueLength)
        return ERR_ATTACH_NOT_FILE;
    return NOERROR;
}

/* Streams an open host file of `size` bytes into a new object of the database, in one
 * transaction: on failure no object stays behind. */
STATUS StoreFile(DBHANDLE dbhandle, Database& db, int fd, DWORD size, DWORD* retid)
{
    Transaction transaction(db.sql);
    if (transaction.status())
        return transaction.status();
    if (STATUS status = PcDbObjectAlloc(dbhandle, size, OBJECT_FILE, 0, retid))
        return status;
    if (size) {
        ObjectBytes object(db, *retid, true);
        if (object.status())
            return object.status();
        ObjectStream stream(db.sql, size);
        std::vector<unsigned char> range(std::min(size, kRange));
        for (DWORD offset = 0; offset < size;) {
            DWORD length = std::min(size - offset, kRange);
            if (!ReadFully(fd, range.data(), length))
                return ERR_ATTACH_FILE_OPEN;
            if (STATUS status = object.Write(range.data(), length, offset))
                return status;
            offset += length;
        }
        if (STATUS status = object.Finish())
            return status;
    }
    return transaction.Commit();
}

/* Extraction makes a regular file: a target that exists as anything else (a pipe, a device, a
 * symbolic link, a folder) is refused rather than replaced. */
STATUS CheckTarget(const char* hostpath)
{
    struct stat info {};
    if (::lstat(hostpath, &info) != 0)
        return errno == ENOENT ? NOERROR : ERR_ATTACH_FILE_WRITE;
    return S_ISREG(info.st_mode) ? NOERROR : ERR_ATTACH_NOT_REGULAR;
}

/* Writes the object's bytes to a new file beside the target, then renames it over the target. */
STATUS WriteFile(Database& db, DWORD id, const char* hostpath)
{
    if (STATUS status = CheckTarget(hostpath))
        return status;
    ReadTransaction snapshot(db.sql);
    // The note in memory may name any id: the object is written out only where the user reaches it.
    if (STATUS status = MayReachObject(db, id, false))
        return status;
    ObjectBytes object(db, id, false);
    if (object.status())
        return object.status();
    ObjectStream stream(db.sql, object.Size());
    std::string temporary = std::string(hostpath) + ".XXXXXX";
    Descriptor out;
    out.fd = ::mkstemp(temporary.data());
    if (out.fd < 0)
        return ERR_ATTACH_FILE_WRITE;
    STATUS status = NOERROR;
    DWORD size = object.Size();
    std::vector<unsigned char> range(std::min(size, kRange));
    for (DWORD offset = 0; offset < size && !status;) {
        DWORD length = std::min(size - offset, kRange);
        status = object.Read(range.data(), length, offset);
        if (!status && !WriteFully(out.fd, range.data(), length))
            status = ERR_ATTACH_FILE_WRITE;
        offset += length;
    }
    // The extracted file gets the usual permissions, not mkstemp's owner-only ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (!status && ::fchmod(out.fd, 0666 & ~mask) != 0)
        status = ERR_ATTACH_FILE_WRITE;
    if (::close(out.fd) != 0 && !status)
        status = ERR_ATTACH_FILE_WRITE;
    out.fd = -1;
    // Again just before the rename: the target may have been made meanwhile.
    if (!status)
        status = CheckTarget(hostpath);
    if (!status && ::rename(temporary.c_str(), hostpath) != 0)
        status = ERR_ATTACH_FILE_WRITE;
    if (status)
        ::unlink(temporary.c_str());
    return status;
}

/* The attachment item of an open note (its place among the items and its stored header) and the
 * database that holds its file. */
STATUS FindAttachment(NOTEHANDLE handle, Note& note, BLOCKID block, size_t* index, FILEOBJECT* header,
                      Database** db)
{
    Item* found = ItemOfNote(handle, note, block, index);
    if (!found)
        return ERR_ITEM_INVALID_BLOCK;
    if (STATUS status = ReadHeader(*found, header))
        return status;
    *db = FindDatabase(note.db);
    return *db ? NOERROR : ERR_DB_BAD_HANDLE;
}

}  // namespace
}  // namespace ipellum

using namespace ipellum;

STATUS PcNoteAttachFile(NOTEHANDLE note, const char* itemname, WORD namelength, const char* hostpath,
                        const char* attachname, WORD encoding)
{
    if (!itemname || !hostpath)
        return ERR_NOTE_NULL_ARGUMENT;
    const DWORD headerLength = ODSLength(ODS_FILEOBJECT);
    std::string name = attachname && *attachname ? std::string(attachname) : FileNamePart(hostpath);
    if (name.empty() || name.size() > MAXVALUELENGTH - 2 - headerLength)
        return ERR_ATTACH_NAME;
    return WithNote(note, [&](Note& n) -> STATUS {
        Database* db = FindDatabase(n.db);
        if (!db)
            return ERR_DB_BAD_HANDLE;
        Descriptor in;
        in.fd = ::open(hostpath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not block the open
        struct stat info {};
        if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
            return ERR_ATTACH_FILE_OPEN;
        if ((unsigned long long)info.st_size > 0xFFFFFFFFull)
            return ERR_ATTACH_TOO_LARGE;

        FILEOBJECT header{};
        header.Header.ObjectType = OBJECT_FILE;
        header.FileNameLength = (WORD)name.size();
        header.HostType = encoding & HOST_MASK;
        header.CompressionType = (encoding & ATTACH_COMPRESS) ? COMPRESS_HUFF : COMPRESS_NONE;
        header.FileAttributes = (info.st_mode & S_IWUSR) ? 0 : ATTRIB_READONLY;
        header.Flags = (encoding & ATTACH_INDOC) ? FILEFLAG_INDOC : 0;
        header.FileSize = (DWORD)info.st_size;
        // The host keeps no creation time everywhere: both stamps are the file's last change.
        header.FileModified = header.FileCreated = StatTime(info.st_mtim);
        if (STATUS status = StoreFile(n.db, *db, in.fd, header.FileSize, &header.Header.RRV))
            return status;

        std::vector<unsigned char> value(headerLength + name.size());
        void* cursor = value.data();
        PcOdsWrite(&cursor, ODS_FILEOBJECT, &header, 1);
        std::memcpy(value.data() + headerLength, name.data(), name.size());
        STATUS status = PcItemAppend(note, ITEM_SIGN | ITEM_SEAL | ITEM_SUMMARY, itemname, namelength, TYPE_OBJECT,
                                     value.data(), (DWORD)value.size());
        if (status == ERR_NOT_SUMMARY)
            status = PcItemAppend(note, ITEM_SIGN | ITEM_SEAL, itemname, namelength, TYPE_OBJECT, value.data(),
                                  (DWORD)value.size());
        if (status)
            (void)PcDbObjectFree(n.db, header.Header.RRV);  // clean-up after the failure returned
        else
            n.objects.insert(header.Header.RRV);  // freed again if the note is closed unsaved
        return status;
    });
}

STATUS PcNoteExtractFile(NOTEHANDLE note, BLOCKID item, const char* hostpath, const void* key)
{
    (void)key;
    if (!hostpath || !*hostpath)
        return ERR_NOTE_NULL_ARGUMENT;
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t index = 0;
        FILEOBJECT header;
        Database* db = nullptr;
        if (STATUS status = FindAttachment(note, n, item, &index, &header, &db))
            return status;
        return WriteFile(*db, header.Header.RRV, hostpath);
    });
}

STATUS PcNoteDetachFile(NOTEHANDLE note, BLOCKID item)
{
    return WithNote(note, [&](Note& n) -> STATUS {
        size_t index = 0;
        FILEOBJECT header;
        Database* db = nullptr;
        if (STATUS status = FindAttachment(note, n, item, &index, &header, &db))
            return status;
        if (STATUS status = RemoveItem(n, index))
            return status;
        // The stored note may still reference the object: then the update that drops it frees
        // it, and a note closed without saving keeps its attachment. An object nothing stored or
        // open names (attached since the last save) goes now. Failing to free it leaves it
        // behind, never the item.
        (void)ReleaseObject(*db, header.Header.RRV);
        return NOERROR;
    });
}
