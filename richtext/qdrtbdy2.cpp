/*
 * qdrtbdy2.cpp: rich text taken in from and written out to foreign files through filter modules.
 * The settings name the modules; it converts nothing itself. Its rule: records pass to and from a
 * filter through an exchange file in a private temporary folder for the one call, locked while in
 * use and removed when the call ends.
 */
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qddb.h"
#include "qddoc.h"
#include "qdform.h"
#include "qdnote.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"

#include "pccompound.h"
#include "pcenv.h"
#include "pclibrary.h"
#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnote.h"

extern "C" {
void (*impDlgProc)() = nullptr;
void (*expDlgProc)() = nullptr;
void* ProcAddress = nullptr;
unsigned short (*oldProc)(char*, unsigned short) = nullptr;

/* The filters' dialog callbacks: this library shows no dialogs, so every ask is answered the same. */
unsigned short impDialogProc(unsigned long, unsigned short, void (**)())
{
    return 295;
}

unsigned short expDialogProc(unsigned long, unsigned short, void (**)())
{
    return 295;
}

unsigned short MyMessageProc(char* text, unsigned short type)
{
    if (type != 1 && oldProc)
        return (unsigned short)(oldProc(text, type) & 0xFFFF);
    return 295;
}
}

namespace {

constexpr size_t kExchangeNameSize = 100;
constexpr size_t kExportRecordSize = 106;
constexpr DWORD kImportFontID = 0x0A000101u;
const char kExchangeName[] = "DEFAULT.CD";
constexpr WORD kTextSignature = 0xFF85;

/* The callback variables are process-wide: one filter call at a time. */
std::mutex& FilterMutex()
{
    static std::mutex mutex;
    return mutex;
}

const char kFolderPrefix[] = "qdcd-";

/* The maker's process id in an exchange folder's name ("qdcd-PID-XXXXXX"); false for any other name. */
bool MakerOf(const char* name, pid_t* pid)
{
    const size_t prefix = sizeof kFolderPrefix - 1;
    if (std::strncmp(name, kFolderPrefix, prefix) != 0)
        return false;
    const char* at = name + prefix;
    long long value = 0;
    const char* digits = at;
    while (*at >= '0' && *at <= '9' && at - digits < 10)
        value = value * 10 + (*at++ - '0');
    if (at == digits || *at != '-' || std::strlen(at + 1) != 6 || value <= 0 || value > 0x7FFFFFFF)
        return false;
    *pid = (pid_t)value;
    return true;
}

/* Removes what a killed import or export left in the temporary folder: an exchange folder of this
 * user whose maker is gone and that nobody holds locked (a live maker in another process
 * namespace does), with whatever the filter left in it. Nothing is followed: the folder is opened
 * as itself and its entries are unlinked by name. */
void ClearAbandonedFolders(const std::string& base)
{
    DIR* listing = ::opendir(base.c_str());
    if (!listing)
        return;
    const int baseFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        pid_t pid = 0;
        if (!MakerOf(entry->d_name, &pid) || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        int folder = ::openat(baseFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat info{};
        if (::fstat(folder, &info) == 0 && info.st_uid == ::geteuid() && ::flock(folder, LOCK_EX | LOCK_NB) == 0) {
            int inner = ::dup(folder);
            if (DIR* files = inner >= 0 ? ::fdopendir(inner) : nullptr) {
                while (const dirent* file = ::readdir(files))
                    if (std::strcmp(file->d_name, ".") != 0 && std::strcmp(file->d_name, "..") != 0)
                        ::unlinkat(folder, file->d_name, 0);
                ::closedir(files);
            } else if (inner >= 0) {
                ::close(inner);
            }
            ::unlinkat(baseFd, entry->d_name, AT_REMOVEDIR);
        }
        ::close(folder);
    }
    ::closedir(listing);
}

/* The first exchange of a process under a temporary folder clears what killed runs left there. */
void ClearAbandonedFoldersOnce(const std::string& base)
{
    // Never destroyed: a program's static objects may still exchange rich text as they go.
    static std::mutex& mutex = *new std::mutex;
    static auto& cleared = *new std::set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    if (cleared.insert(base).second)
        ClearAbandonedFolders(base);
}

/*
 * A folder only this process's user can enter, made fresh for one exchange: nobody can put a file
 * or a link in place of the exchange file beforehand. The library's own exchange file and the
 * folder go when the guard does, on every path. The folder's name carries the maker's process id,
 * and the maker holds it locked while it lives, so that a later process can tell what a killed
 * one left from what is in use.
 */
class ExchangeFolder {
public:
    ExchangeFolder() = default;
    ExchangeFolder(const ExchangeFolder&) = delete;
    ExchangeFolder& operator=(const ExchangeFolder&) = delete;
    ~ExchangeFolder()
    {
        if (Dir.empty())
            return;
        ::unlink(File().c_str());
        ::rmdir(Dir.c_str());
        if (Lock >= 0)
            ::close(Lock);
    }

    /* 0 or "Error opening file": the folder cannot be made, or its file's name would not fit a
     * filter's record. */
    QDRESULT Make()
    {
        std::error_code error;
        std::string base = std::filesystem::temp_directory_path(error).string();
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        if (error || base.empty() || base.size() + 32 >= kExchangeNameSize)
            base = "/tmp";
        ClearAbandonedFoldersOnce(base);
        std::string pattern = base + "/" + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data()))
            return QDERR_FILE_OPEN;
        Dir = name.data();
        Lock = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Lock < 0 || ::flock(Lock, LOCK_EX | LOCK_NB) != 0)
            return QDERR_FILE_OPEN;
        return 0;
    }
    std::string File() const { return Dir + "/" + kExchangeName; }

private:
    std::string Dir;
    int Lock = -1;
};

/* A file to import that exists as anything but a regular file (links followed) is refused before
 * any filter runs: no filter is handed a pipe to wait on or a device to read without end. A
 * missing file is the filter's to report. */
[[nodiscard]] QDRESULT CheckSource(const QDString& file)
{
    struct stat info{};
    if (::stat(file.GetBuf(), &info) == 0 && !S_ISREG(info.st_mode))
        return QDPlatformStatus(ERR_FILTER_NOT_REGULAR);
    return 0;
}

/* An export target that stands as anything but a regular file, a symbolic link included, is
 * refused as extracting an attachment refuses it: no filter writes through it or into a device. */
[[nodiscard]] QDRESULT CheckTarget(const QDString& file)
{
    struct stat info{};
    if (::lstat(file.GetBuf(), &info) == 0 && !S_ISREG(info.st_mode))
        return QDPlatformStatus(ERR_FILTER_NOT_REGULAR);
    return 0;
}

/* Unloads a filter module when the call ends. */
struct ModuleGuard {
    HMODULE Module = nullptr;
    ~ModuleGuard()
    {
        if (Module)
            PcLibraryFree(Module);
    }
};

[[nodiscard]] QDRESULT FilterStatus(DWORD result)
{
    return QDPlatformStatus((STATUS)(result & 0xFFFF));
}

/* The extension a file is known by: "." and the type when one is given, else the file name (what
 * follows the path's last "/") from its last "." on (".TXT" without one), upper-cased. A folder's
 * dots are not the file's. */
std::string ExtensionOf(const QDString& file, const QDString& type)
{
    QDString extension;
    if (type.GetLength()) {
        extension = QDString(".");
        extension += type;
    } else {
        std::string path(file.GetBuf(), file.GetLength());
        size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            extension = QDString(".TXT");
        else if (dot == 0)
            extension = QDString("");
        else
            extension = QDString(name.substr(dot).c_str());
    }
    (void)extension.ToUpper();  // a file extension is far below the text limit
    return std::string(extension.GetBuf(), extension.GetLength());
}

/* Finds the lowest-numbered setting prefix1 to prefix99 whose list names the extension. A value
 * with fewer than four commas names no module and is passed over. */
bool ChooseFilter(const char* prefix, const std::string& extension, std::string* library, std::string* argument)
{
    for (int n = 1; n <= 99; ++n) {
        std::string name = prefix + std::to_string(n);
        char value[257] = {};
        if (!PcEnvGetText(name.c_str(), value, 256))
            continue;
        std::string entry(value);
        size_t commas[4];
        size_t at = 0;
        int found = 0;
        for (; found < 4; ++found) {
            size_t c = entry.find(',', at);
            if (c == std::string::npos)
                break;
            commas[found] = c;
            at = c + 1;
        }
        if (found < 4)
            continue;
        std::string collected;
        for (size_t i = commas[3] + 1; i < entry.size(); ++i) {
            if (entry[i] != ',') {
                collected += entry[i];
                continue;
            }
            if (collected == extension) {
                *library = entry.substr(commas[1] + 1, commas[2] - commas[1] - 1);
                *argument = entry.substr(commas[2] + 1, commas[3] - commas[2] - 1);
                return true;
            }
            collected.clear();
        }
    }
    return false;
}

/* Makes stored records fit what a filter knows: faces of a font table become face 1, and an
 * attribute byte that carries a special effect loses it (the plain attributes stay). */
void PrepareRuns(std::string& records)
{
    size_t at = 0;
    while (at + 2 <= records.size()) {
        BYTE low = (BYTE)records[at], high = (BYTE)records[at + 1];
        size_t length;
        if (high == 0xFF) {
            if (at + 4 > records.size())
                return;
            length = (BYTE)records[at + 2] | (size_t((BYTE)records[at + 3]) << 8);
        } else if (high == 0) {
            if (at + 6 > records.size())
                return;
            length = (BYTE)records[at + 2] | (size_t((BYTE)records[at + 3]) << 8) |
                     (size_t((BYTE)records[at + 4]) << 16) | (size_t((BYTE)records[at + 5]) << 24);
        } else {
            length = high;
        }
        if (length < 2 || at + length > records.size())
            return;
        if (high == 0xFF && WORD(0xFF00 | low) == kTextSignature && length >= 8) {
            BYTE& face = reinterpret_cast<BYTE&>(records[at + 4]);
            BYTE& attributes = reinterpret_cast<BYTE&>(records[at + 5]);
            if (face >= QDFONT_FIRST_TABLE_FACE)
                face = 1;
            if (attributes & 0x80)
                attributes &= (BYTE) ~(0x80 | 0x20 | 0x10);
        }
        at += length + (length & 1);
    }
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}


/* Every run below the container in a face of a font table is put in face 1. */
[[nodiscard]] QDRESULT BuiltInFaces(QDRTBaseContainerBody* container)
{
    QDRTObject child;
    container->GetFirstChild(&child);
    while (!child.IsNull()) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        if (body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            auto* run = static_cast<QDStylizedTextBody*>(body);
            DWORD font = 0;
            if (run->GetFontID(&font) == 0 && (font & 0xFFu) >= QDFONT_FIRST_TABLE_FACE) {
                QDFontStyle builtIn((font & ~0xFFu) | 1u, static_cast<const QDFontTable*>(nullptr));
                if (QDRESULT status = run->SetFontStyle(builtIn))
                    return status;
            }
        } else if (body->IsType(QDRTTYPE_BASE_CONTAINER) && !body->IsType(QDRTTYPE_COMPOSITE_DATA)) {
            if (QDRESULT status = BuiltInFaces(static_cast<QDRTBaseContainerBody*>(body)))
                return status;
        }
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return 0;
}

/* The child of `top` that holds the object (the object itself when it is one). */
QDRTObject TopLevelOf(const QDRTObjectBody* top, const QDRTObject& object)
{
    QDRTObject node(object.GetRTObjectBody());
    for (;;) {
        QDRTObject parent;
        node.GetRTObjectBody()->GetParentContainer(&parent);
        if (parent.IsNull() || parent.GetRTObjectBody() == top)
            return parent.IsNull() ? QDRTObject() : node;
        node = parent;
    }
}

/* The characters of a run before a cursor's gap in it. */
DWORD CharactersBefore(const QDRTObject& position, int after)
{
    return position.GetOffset() - 1 + (after ? 1 : 0);
}

/* Puts deep copies of the children of `records` beside the cursor's place: a cursor inside a run
 * splits it, and the copies go between the two parts. */
[[nodiscard]] QDRESULT InsertCopiesAt(QDRTBaseContainerBody* records, const QDRTCursor& cursor)
{
    QDRTObject position;
    if (QDRESULT status = cursor.GetRTElement(&position))
        return status;
    bool after = cursor.IsAfter() != 0;
    QDRTObject anchor(position.GetRTObjectBody());
    if (position.HasOffset()) {
        auto* run = static_cast<QDStylizedTextBody*>(position.GetRTObjectBody());
        const DWORD count = run->GetCharacterCount();
        const DWORD before = CharactersBefore(position, after);
        if (before == 0) {
            after = false;
        } else if (before >= count) {
            after = true;
        } else {
            if (QDRESULT status = run->SplitText(before + 1))
                return status;
            after = true;
        }
    }
    QDRTObject child;
    records->GetFirstChild(&child);
    while (!child.IsNull()) {
        QDRTObject copy;
        if (QDRESULT status = copy.Copy(child))
            return status;
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
        if (after) {
            if (QDRESULT status = anchor.InsertNextSibling(&copy))
                return status;
            anchor = copy;
        } else if (QDRESULT status = anchor.InsertPreviousSibling(&copy)) {
            return status;
        }
    }
    return 0;
}

/* Drops the characters of a copied run outside [first, last] (1-based, inclusive); a run left
 * without characters goes. */
[[nodiscard]] QDRESULT TrimRun(QDRTContainerBody* top, QDRTObject run, DWORD first, DWORD last)
{
    auto* body = static_cast<QDStylizedTextBody*>(run.GetRTObjectBody());
    const DWORD count = body->GetCharacterCount();
    if (first > last || first > count || last == 0)
        return top->Delete(&run);
    if (last < count) {
        if (QDRESULT status = body->SplitText(last + 1))
            return status;
        QDRTObject tail;
        body->GetNextSibling(&tail);
        if (QDRESULT status = top->Delete(&tail))
            return status;
    }
    if (first > 1) {
        if (QDRESULT status = body->SplitText(first))
            return status;
        // The front part stays in the body; the wanted rest follows it as a run of its own.
        if (QDRESULT status = top->Delete(&run))
            return status;
    }
    return 0;
}

}  // namespace

QDRESULT QDRichTextBody::CopyRange(const QDRTCursor& start, const QDRTCursor& end, QDRichText* out)
{
    if (Closed)
        return QDERR_ALREADY_CLOSED;
    if (QDRESULT status = Parsed())
        return status;
    if (!IsValid())
        return QDERR_RICH_TEXT_OBJECT_INVALID;
    QDRTBaseContainerBody* top = TopContainer->GetRTBaseContainerBody();
    if (!start.IsValid(top) || !end.IsValid(top))
        return QDERR_RICH_TEXT_CURSOR_INVALID;
    if (end < start)
        return QDERR_INVALID_PARAMETER;
    QDRTObject from, to;
    (void)start.GetRTElement(&from);  // an empty element gives a null top below
    (void)end.GetRTElement(&to);
    QDRTObject first = TopLevelOf(top, from), last = TopLevelOf(top, to);
    if (first.IsNull() || last.IsNull())
        return QDERR_RICH_TEXT_CURSOR_INVALID;
    // A cursor before an element leaves it out at the end; one after it leaves it out at the start.
    const bool takeFirst = from.HasOffset() || !start.IsAfter() || first != from;
    const bool takeLast = to.HasOffset() || end.IsAfter() || last != to;

    QDRichText copy(new QDRichTextBody());
    QDRichTextBody* target = copy.GetRichTextBody();
    if (QDRESULT status = target->Parsed())
        return status;
    auto* into = static_cast<QDRTContainerBody*>(target->TopContainer->GetRTObjectBody());
    if (QDRESULT status = into->RemoveAllChildren())
        return status;
    // An empty range is empty rich text: not even the paragraph a copy would open with.
    if (!(start < end)) {
        *out = copy;
        return 0;
    }
    QDRTObject firstCopy, lastCopy;
    for (QDRTObject node = first; !node.IsNull();) {
        const bool isFirst = node == first, isLast = node == last;
        if ((!isFirst || takeFirst) && (!isLast || takeLast)) {
            QDRTObject placed;
            if (QDRESULT status = into->InsertObject(node, 1, 1, 1, nullptr, &placed))
                return status;
            if (isFirst)
                firstCopy = placed;
            if (isLast)
                lastCopy = placed;
        }
        if (isLast)
            break;
        QDRTObject next;
        node.GetNextSibling(&next);
        node = next;
    }
    // Runs at the ends keep only the characters inside the range.
    const DWORD kMax = 0xFFFFFFFFu;
    if (from.HasOffset() && !firstCopy.IsNull() && first == QDRTObject(from.GetRTObjectBody())) {
        const DWORD lastChar = (to.HasOffset() && last == first) ? CharactersBefore(to, end.IsAfter()) : kMax;
        if (QDRESULT status = TrimRun(into, firstCopy, CharactersBefore(from, start.IsAfter()) + 1, lastChar))
            return status;
        if (last == first)
            lastCopy = QDRTObject();
    }
    if (to.HasOffset() && !lastCopy.IsNull() && last == QDRTObject(to.GetRTObjectBody())) {
        if (QDRESULT status = TrimRun(into, lastCopy, 1, CharactersBefore(to, end.IsAfter())))
            return status;
    }
    // Rich text of its own starts with a paragraph: a range from inside one gets the mark.
    QDRTObject head;
    into->GetFirstChild(&head);
    if (!head.IsNull() && !head.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
        QDRTObject paragraph(new QDRTObjectBody(0));
        paragraph.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
        const BYTE record[2] = {(BYTE)(SIG_CDPARAGRAPH & 0xFF), (BYTE)(SIG_CDPARAGRAPH >> 8)};
        if (QDRESULT status = paragraph.GetRTObjectBody()->Write(2, record, 0, 2))
            return status;
        if (QDRESULT status = head.InsertPreviousSibling(&paragraph))
            return status;
    }
    *out = copy;
    return 0;
}

QDRESULT QDRichTextBody::ReadWrittenRecords(std::string* records) const
{
    if (Closed)
        return QDERR_ALREADY_CLOSED;
    records->clear();
    for (const WriteBlock& block : MemBlockArray) {
        if (block.Used <= 2)
            continue;
        if (block.MemBlock->Size < block.Used)
            return QDERR_CORRUPT;
        std::string bytes(block.Used, '\0');
        if (QDRESULT status = block.MemBlock->Read(block.Used, bytes.data(), 0))
            return status;
        // Each block opens with the type word, which the exchange file has once.
        records->append(bytes, 2, std::string::npos);
    }
    return 0;
}

QDRESULT QDRichTextBody::Import(const QDString& file, const QDString& library, QDRTCursor* cursor,
                                const QDString& argument)
{
    if (!file.GetLength())
        return QDReport(QDERR_REQUIRED_IMPORT_FILE_NAME);
    if (!library.GetLength())
        return QDReport(QDERR_CANT_FIND_ANY_IMPORT);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    try {
        ExchangeFolder folder;
        if (QDRESULT status = folder.Make())
            return QDReport(status);
        QDString exchange(folder.File().c_str());
        if (QDRESULT status = ImportCD(file, library, exchange, argument))
            return QDReport(status);
        // A filter may have written another file and named it: that one is read, and left where
        // the filter put it; only the library's own exchange file is deleted, by the folder guard.
        return QDReport(ReadCDFile(exchange, cursor));
    } catch (const std::bad_alloc&) {
        return QDReport(QDERR_NO_MEMORY);
    }
}

QDRESULT QDRichTextBody::Import(const QDString& file, QDRTCursor* cursor, const QDString& type)
{
    if (!file.GetLength())
        return QDReport(QDERR_REQUIRED_IMPORT_FILE_NAME);
    std::string library, argument;
    if (!ChooseFilter("EDITIMP", ExtensionOf(file, type), &library, &argument) || library.empty())
        return QDReport(QDERR_CANT_FIND_ANY_IMPORT);
    return Import(file, QDString(library.c_str()), cursor, QDString(argument.c_str()));
}

QDRESULT QDRichTextBody::ImportCD(const QDString& file, const QDString& library, QDString& exchange,
                                  const QDString& argument)
{
    if (!file.GetLength())
        return QDReport(QDERR_REQUIRED_IMPORT_FILE_NAME);
    if (!library.GetLength())
        return QDReport(QDERR_CANT_FIND_ANY_IMPORT);
    // The filter writes the file named here; its name must leave room for the terminating zero.
    if (!exchange.GetLength() || exchange.GetLength() >= kExchangeNameSize)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = CheckSource(file))
        return QDReport(status);
    std::lock_guard<std::mutex> lock(FilterMutex());
    ModuleGuard module;
    FILTERPROC entry = nullptr;
    if (STATUS status = PcLibraryLoad(library.GetBuf(), 0, &module.Module, &entry))
        return QDReport(QDPlatformStatus(status));
    impDlgProc = PcProcInstance(PROC_KIND_FILTER_DIALOG, reinterpret_cast<PCPROC>(&impDialogProc));
    BYTE record[kExchangeNameSize + 4] = {};
    std::memcpy(record, exchange.GetBuf(), exchange.GetLength());
    for (int i = 0; i < 4; ++i)
        record[kExchangeNameSize + i] = (BYTE)((kImportFontID >> (8 * i)) & 0xFF);
    DWORD result = entry(record, FILTER_CMD_CONVERT, 0, argument.GetBuf(), file.GetBuf());
    if (QDRESULT status = FilterStatus(result))
        return QDReport(status);
    // The name the filter left must end inside its field, and name something.
    const void* end = std::memchr(record, 0, kExchangeNameSize);
    if (!end || end == record)
        return QDReport(QDERR_CORRUPT);
    exchange = QDString(reinterpret_cast<const char*>(record));
    return 0;
}

QDRESULT QDRichTextBody::ReadCDFile(const QDString& exchange, QDRTCursor* cursor)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!exchange.GetLength())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The caller may name any file: looked at before opening (opening some devices acts on
    // them), opened without waiting on a pipe, and looked at again as opened.
    struct stat info{};
    if (::stat(exchange.GetBuf(), &info) != 0 || !S_ISREG(info.st_mode))
        return QDReport(QDERR_FILE_OPEN);
    int fd = ::open(exchange.GetBuf(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QDReport(QDERR_FILE_OPEN);
    QDRESULT refused = 0;
    if (::fstat(fd, &info) != 0)
        refused = QDERR_FILE_TELL;
    else if (!S_ISREG(info.st_mode))
        refused = QDERR_FILE_OPEN;
    else if (info.st_size < 2)
        refused = QDERR_CORRUPT;  // not even the type word
    else if ((unsigned long long)info.st_size > MAXVALUELENGTH)
        refused = QDERR_FILE_READ;  // more than one item value holds
    if (refused) {
        ::close(fd);
        return QDReport(refused);
    }
    DWORD length = (DWORD)info.st_size;
    DWORD even = length + (length & 1);
    QDOwnedBlock handle;
    if (STATUS status = handle.Alloc(MEM_SHARE, even)) {
        ::close(fd);
        return QDReport(QDPlatformStatus(status));
    }
    DWORD got = 0;
    {
        QDLockedBlock locked(handle.Get());
        char* bytes = locked.As<char>();
        if (!bytes) {
            ::close(fd);
            QDThrow(QDERR_NO_MEMORY);
        }
        bytes[even - 1] = 0;
        while (got < length) {
            ssize_t n = ::read(fd, bytes + got, length - got);
            if (n <= 0)
                break;
            got += (DWORD)n;
        }
    }
    bool closed = ::close(fd) == 0;
    if (got < length || !closed)
        return QDReport(got < length ? QDERR_FILE_READ : QDERR_FILE_CLOSE);
    // The records become a rich text of their own that owns the block, then join this one.
    QDRichTextBody* records = new QDRichTextBody();
    QDRichText holder(records);
    records->SwapValue(handle.Release(), even);
    if (QDRESULT status = records->Parsed())
        return QDReport(status);
    if (!records->IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDRTContainerBody* top = static_cast<QDRTContainerBody*>(TopContainer->GetRTObjectBody());
    if (cursor && !cursor->IsValid(top))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    QDRESULT status = cursor ? InsertCopiesAt(records->GetRTContainer()->GetRTBaseContainerBody(), *cursor)
                             : top->InsertObject(*records->GetRTContainer(), 0, 1, 1, nullptr, nullptr);
    return QDReport(status);
}

QDRESULT QDRichTextBody::Export(const QDString& file, const QDString& library, const QDRTCursor& start,
                                const QDRTCursor& end, const QDString& argument)
{
    if (!file.GetLength())
        return QDReport(QDERR_REQUIRED_EXPORT_FILE_NAME);
    if (!library.GetLength())
        return QDReport(QDERR_CANT_FIND_ANY_EXPORT);
    if (QDRESULT status = CheckTarget(file))
        return QDReport(status);
    try {
        ExchangeFolder folder;
        if (QDRESULT status = folder.Make())
            return QDReport(status);
        std::string exchange = folder.File();
        if (QDRESULT status = WriteCDFile(QDString(exchange.c_str()), start, end))
            return QDReport(status);
        struct stat info{};
        if (::stat(exchange.c_str(), &info) != 0)
            return QDReport(QDERR_FILE_TELL);
        std::lock_guard<std::mutex> lock(FilterMutex());
        ModuleGuard module;
        FILTERPROC entry = nullptr;
        STATUS loaded = PcLibraryLoad(library.GetBuf(), 0, &module.Module, &entry);
        ProcAddress = reinterpret_cast<void*>(entry);
        if (loaded)
            return QDReport(QDPlatformStatus(loaded));
        expDlgProc = PcProcInstance(PROC_KIND_FILTER_DIALOG, reinterpret_cast<PCPROC>(&expDialogProc));
        BYTE record[kExportRecordSize] = {};
        std::memcpy(record, exchange.c_str(), exchange.size());
        DWORD size = (DWORD)info.st_size;
        for (int i = 0; i < 4; ++i)
            record[102 + i] = (BYTE)((size >> (8 * i)) & 0xFF);
        DWORD result = reinterpret_cast<FILTERPROC>(ProcAddress)(record, FILTER_CMD_CONVERT, 0, argument.GetBuf(),
                                                                 file.GetBuf());
        if (QDRESULT status = FilterStatus(result))
            return QDReport(status);
        if (::unlink(exchange.c_str()) != 0)
            return QDReport(QDERR_FILE_REMOVE);
        return 0;
    } catch (const std::bad_alloc&) {
        return QDReport(QDERR_NO_MEMORY);
    }
}

QDRESULT QDRichTextBody::Export(const QDString& file, const QDRTCursor& start, const QDRTCursor& end,
                                const QDString& type)
{
    if (!file.GetLength())
        return QDReport(QDERR_REQUIRED_EXPORT_FILE_NAME);
    std::string library, argument;
    if (!ChooseFilter("EDITEXP", ExtensionOf(file, type), &library, &argument) || library.empty())
        return QDReport(QDERR_CANT_FIND_ANY_EXPORT);
    return Export(file, QDString(library.c_str()), start, end, QDString(argument.c_str()));
}

QDRESULT QDRichTextBody::WriteCDFile(const QDString& exchange, const QDRTCursor& start, const QDRTCursor& end)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!exchange.GetLength())
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    // The whole item, unchanged since it was read, is written from its stored records; a part of
    // it, or an item changed since, from a copy written out as a save would write it.
    QDRTCursor first, last;
    if (QDRESULT status = GetCursor(&first); QDIsError(status))
        return QDReport(status);
    if (QDRESULT status = GetEndCursor(&last); QDIsError(status))
        return QDReport(status);
    const bool whole = !IsDirty() && !first.IsNull() && !last.IsNull() && start.IsValid() && end.IsValid() &&
                       start == first && end == last;
    QDRichText range;
    QDRichTextBody* source = this;
    if (!whole) {
        if (QDRESULT status = CopyRange(start, end, &range))
            return QDReport(status);
        source = range.GetRichTextBody();
        // The copy belongs to no note: faces of this note's font table cannot stand in it, and a
        // filter knows only the built-in ones.
        if (QDRESULT status = BuiltInFaces(source->GetRTContainer()->GetRTBaseContainerBody()))
            return QDReport(status);
        // Written out as a save would write it (colour records where runs need them), into the
        // copy's own value.
        if (QDRESULT status = source->Update())
            return QDReport(status);
    }
    std::string records;
    if (whole) {
        records.assign(GetRecordsLength(), '\0');
        if (QDRESULT status = Read(0, (DWORD)records.size(), records.data()))
            return QDReport(QDIsError(status) ? status : QDERR_CORRUPT);
    } else if (QDRESULT status = source->ReadWrittenRecords(&records)) {
        return QDReport(status);
    }
    PrepareRuns(records);
    // Created new, never over a file or a link that stands there already.
    int fd = ::open(exchange.GetBuf(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QDReport(QDERR_FILE_OPEN);
    const char typeWord[2] = {1, 0};
    bool written = WriteAll(fd, typeWord, 2) && WriteAll(fd, records.data(), records.size());
    bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(exchange.GetBuf());
        return QDReport(written ? QDERR_FILE_CLOSE : QDERR_FILE_WRITE);
    }
    return 0;
}

namespace {

/* The one name under which a rendering stands in the target note until it has been appended. */
const char kRenderItem[] = "$$$OBJKITTempRTItem$$$";

/* The note-link table item of the note, if its cache holds one. */
QDItemBody* LinkTableOf(QDNoteBody* note)
{
    const QDObjectList& cache = note->GetItemCache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        if (body->GetDataType() == TYPE_NOTELINK_LIST && std::strcmp(body->GetName(), "$Links") == 0)
            return body;
    }
    return nullptr;
}

}  // namespace

QDRESULT QDRichTextBody::AppendRenderedDocument(QDDocument& document, QDForm* form)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (document.IsNull() || (form && form->IsNull()))
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!Note)
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (QDRESULT status = Note->Sync(); QDIsError(status))
        return QDReport(status);
    bool openedDocument = false, openedForm = false, rendered = false;
    if (!document.IsOpen()) {
        if (QDRESULT status = document.Open(0); QDIsError(status))
            return QDReport(status);
        openedDocument = true;
    }
    QDRESULT result = 0;
    if (form && !form->IsOpen()) {
        result = form->Open(0);
        openedForm = !QDIsError(result);
    }
    if (!QDIsError(result)) {
        result = 0;
        HCOMPOUND context = 0;
        STATUS status = PcCompoundCreate(Note->GetNoteHandle(), kRenderItem, &context);
        if (!status)
            status = PcCompoundAddNote(context, document.GetNoteBody()->GetNoteHandle(),
                                       form ? (DWORD)form->GetNoteBody()->GetNoteHandle() : 0, 0);
        if (!status) {
            // Closing ends the context whatever it returns.
            status = PcCompoundClose(context, 0, 0, 0, 0);
            context = 0;
        }
        if (status && context)
            // Clean-up after a failure already reported: that first failure is what the caller gets.
            PcCompoundDiscard(context);
        if (status)
            result = QDPlatformStatus(status);
        rendered = !status;
    }
    if (rendered) {
        int previous = QDSetThreadThrowAllErrors(1);
        try {
            QDThrowIfError(Note->RefreshItems());
            QDRichText rendering;
            QDThrowIfError(Note->GetItem(QDString(kRenderItem), &rendering));
            QDRichTextBody* body = rendering.GetRichTextBody();
            if (!body)
                QDThrow(QDERR_CORRUPT);
            QDNoteBody* source = document.GetNoteBody();
            QDFontTable fonts;
            QDThrowIfError(source->GetFontTable(&fonts));
            if (!fonts.GetFontTableBody() && form && form->GetNoteBody())
                QDThrowIfError(form->GetNoteBody()->GetFontTable(&fonts));
            QDThrowIfError(body->FixupReferences(fonts.GetFontTableBody(), LinkTableOf(source), source));
            QDThrowIfError(body->Parsed());
            if (!body->IsValid())
                QDThrow(QDERR_RICH_TEXT_OBJECT_INVALID);
            QDRTContainerBody* top = static_cast<QDRTContainerBody*>(TopContainer->GetRTObjectBody());
            result = top->InsertObject(*body->GetRTContainer(), 0, 1, 1, nullptr, nullptr);
        } catch (QDRESULT thrown) {
            result = thrown;
        }
        QDSetThreadThrowAllErrors(previous);
    }
    if (openedDocument)
        document.Close();
    if (openedForm)
        form->Close();
    if (rendered) {
        QDRESULT removed = Note->DeleteItem(QDString(kRenderItem), 1);
        if (!QDIsError(result) && QDIsError(removed))
            result = removed;
    }
    return QDReport(result);
}

QDRESULT QDRichTextBody::AppendRenderedDocument(QDDocument& document, const QDString& formName)
{
    if (!formName.GetLength())
        return AppendRenderedDocument(document, nullptr);
    if (document.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!Note)
        return QDReport(QDERR_OPERATION_CANNOT_PERFORMED_ITEM);
    QDDatabase database = document.GetDatabase();
    QDForm form;
    if (QDRESULT status = database.GetFormXYZ(formName, &form); QDIsError(status))
        return QDReport(status);
    return AppendRenderedDocument(document, &form);
}

QDRESULT QDRichText::Import(const QDString& file, const QDString& library, QDRTCursor* cursor,
                            const QDString& argument)
{
    return MadeBody()->Import(file, library, cursor, argument);
}

QDRESULT QDRichText::Import(const QDString& file, QDRTCursor* cursor, const QDString& type)
{
    return MadeBody()->Import(file, cursor, type);
}

QDRESULT QDRichText::Export(const QDString& file, const QDString& library, const QDRTCursor& start,
                            const QDRTCursor& end, const QDString& argument)
{
    return MadeBody()->Export(file, library, start, end, argument);
}

QDRESULT QDRichText::Export(const QDString& file, const QDRTCursor& start, const QDRTCursor& end,
                            const QDString& type)
{
    return MadeBody()->Export(file, start, end, type);
}

QDRESULT QDRichText::AppendRenderedDocument(QDDocument& document, QDForm& form)
{
    return MadeBody()->AppendRenderedDocument(document, &form);
}

QDRESULT QDRichText::AppendRenderedDocument(QDDocument& document)
{
    return MadeBody()->AppendRenderedDocument(document, nullptr);
}

QDRESULT QDRichText::AppendRenderedDocument(QDDocument& document, const QDString& formName)
{
    return MadeBody()->AppendRenderedDocument(document, formName);
}

/* ---- edits and appends through the top container ---- */

namespace {

/* The frame of the edits: open, parsed, and a valid tree. */
[[nodiscard]] QDRESULT ReadyToEdit(const QDRichTextBody* body)
{
    if (body->IsClosed())
        return QDERR_ALREADY_CLOSED;
    if (!body->IsInitialized()) {
        if (QDRESULT status = body->Initialize(0, nullptr, nullptr))
            return status;
    }
    return body->IsValid() ? 0 : QDERR_RICH_TEXT_OBJECT_INVALID;
}

}  // namespace

QDRESULT QDRichTextBody::Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result)
{
    if (QDRESULT status = ReadyToEdit(this))
        return QDReport(status);
    return TopContainer->Insert(object, cursor, result);
}

QDRESULT QDRichTextBody::Insert(const QDRichText& richText, QDRTCursor* cursor)
{
    if (QDRESULT status = ReadyToEdit(this))
        return QDReport(status);
    return TopContainer->Insert(richText, cursor);
}

QDRESULT QDRichTextBody::Insert(const QDString& text, QDRTCursor* cursor, int flag)
{
    if (QDRESULT status = ReadyToEdit(this))
        return QDReport(status);
    return TopContainer->Insert(text, cursor, flag);
}

QDRESULT QDRichTextBody::Append(const QDRTObject& object, int flag, QDRTObject* result)
{
    if (QDRESULT status = ReadyToEdit(this))
        return QDReport(status);
    return QDReport(TopContainer->Append(object, flag, result));
}

QDRESULT QDRichTextBody::Append(const QDRTObject& object, QDRTObject* result)
{
    if (QDRESULT status = ReadyToEdit(this))
        return QDReport(status);
    return QDReport(TopContainer->Append(object, result));
}

QDRESULT QDRichTextBody::Append(const QDRichText& richText)
{
    if (QDRESULT status = ReadyToEdit(this))
        return QDReport(status);
    QDRichTextBody* other = richText.GetRichTextBody();
    // Appending an item to itself would walk the children it is adding.
    if (!other || other == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = ReadyToEdit(other))
        return QDReport(status);
    // Copies of the other item's records go in, its links in export form.
    auto* top = static_cast<QDRTContainerBody*>(TopContainer->GetRTObjectBody());
    return QDReport(top->InsertObject(*other->GetRTContainer(), 0, 1, 1, nullptr, nullptr));
}

QDRESULT QDRichTextBody::GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    return cursor.GetFontStyle(style);
}

QDRESULT QDRichTextBody::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text, QDRTCursor*)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = ReadyToEdit(this))
        return QDReport(status);
    return TopContainer->GetText(start, end, text);
}

QDRESULT QDRichTextBody::ClearHotspot(QDRTObject* hotspot)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!IsInitialized())
        return QDReport(QDERR_WRONG_SITUATION);
    if (!hotspot)
        return QDReport(QDERR_NULL_POINTER);
    return QDReport(TopContainer->ClearHotspot(hotspot));
}

QDRESULT QDRichText::Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result)
{
    if (!cursor)
        return Append(object, result);
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->Insert(object, cursor, result); });
}

QDRESULT QDRichText::Insert(const QDRichText& richText, QDRTCursor* cursor)
{
    if (!cursor)
        return Append(richText);
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->Insert(richText, cursor); });
}

QDRESULT QDRichText::Insert(const QDString& text, QDRTCursor* cursor, int flag)
{
    if (!cursor)
        return Append(text, flag);
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->Insert(text, cursor, flag); });
}

QDRESULT QDRichText::Append(const QDRTObject& object, int flag, QDRTObject* result)
{
    return MadeBody()->Append(object, flag, result);
}

QDRESULT QDRichText::Append(const QDRTObject& object, QDRTObject* result)
{
    return MadeBody()->Append(object, result);
}

QDRESULT QDRichText::Append(const QDRichText& richText)
{
    return MadeBody()->Append(richText);
}

QDRichText& QDRichText::operator<<(const QDRTObject& object)
{
    if (QDRESULT status = Append(object, nullptr))
        QDThrow(status);
    return *this;
}

QDRichText& QDRichText::operator<<(const QDRichText& richText)
{
    if (QDRESULT status = Append(richText))
        QDThrow(status);
    return *this;
}

QDRichText& QDRichText::operator<<(const QDString& text)
{
    if (QDRESULT status = Append(text, 0))
        QDThrow(status);
    return *this;
}

QDRESULT QDRichText::GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->GetFontStyle(cursor, style); });
}

QDRESULT QDRichText::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text, QDRTCursor* stop) const
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->GetText(start, end, text, stop); });
}

QDRESULT QDRichText::ClearHotspot(QDRTObject* hotspot)
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->ClearHotspot(hotspot); });
}
