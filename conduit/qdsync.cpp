/*
 * qdsync: the native side of the handheld synchronisation conduit. The Java classes PellumJava and
 * PellumDocument start a session, open the user's database and the map database, and read and
 * write the items of documents through the class library.
 *
 * Java never holds a native address: every int it gets for a record list, a record or a document
 * is a handle into one table that checks each value coming back, so a stale or invented value
 * finds nothing and the native gives its failure result.
 */
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "os2.h"
#include "pcaddrbk.h"
#include "pcmem.h"
#include "qdcommon.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qddts.h"
#include "qdnote.h"
#include "qdnum.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "qdstring.h"
#include "qdtext.h"
#include "qdview.h"
#include "qdvfnav.h"
#include "qdformula.h"

/* Built once more against the headers javac makes of the Java classes, so that a signature that
 * differs from its Java declaration cannot compile. */
#ifdef QDSYNC_JAVA_HEADERS
#include "com_ulvex_harlowen_Conduit_QD_pellumjni_PellumDocument.h"
#include "com_ulvex_harlowen_Conduit_QD_pellumjni_PellumJava.h"
#endif

#define QDSYNC_EXPORT extern "C" JNIEXPORT

namespace {

/* ---- Handles handed to Java ------------------------------------------------------------------ */

/* A Document is the shared new document; a RecordDocument names the user document of a record. */
enum class Kind : unsigned char { Free, List, Record, Document, RecordDocument };

/* One slot per live object; a handle is the slot's index and its generation, so a handle of a
 * freed slot never matches the object that takes the slot later. */
struct Slot {
    Kind kind = Kind::Free;
    unsigned generation = 0;
    void* object = nullptr;
};

class HandleTable {
public:
    jint Add(Kind kind, void* object)
    {
        /* No slot below the hint is free: a listing of many records does not search from 0. */
        size_t index = firstFree < slots.size() ? firstFree : slots.size();
        while (index < slots.size() && slots[index].kind != Kind::Free)
            ++index;
        if (index == slots.size()) {
            if (slots.size() >= 0x7FFF)
                return 0;
            slots.emplace_back();
        }
        firstFree = index + 1;
        Slot& slot = slots[index];
        slot.kind = kind;
        slot.object = object;
        slot.generation = (slot.generation + 1) & 0xFFFF;
        if (slot.generation == 0)
            slot.generation = 1;
        return (jint)((slot.generation << 15) | (index + 1));
    }
    void* Find(jint handle, Kind kind) const
    {
        if (handle <= 0)
            return nullptr;
        size_t index = ((unsigned)handle & 0x7FFF);
        unsigned generation = (unsigned)handle >> 15;
        if (index == 0 || index > slots.size())
            return nullptr;
        const Slot& slot = slots[index - 1];
        if (slot.kind != kind || slot.generation != generation)
            return nullptr;
        return slot.object;
    }
    void Remove(jint handle)
    {
        if (handle <= 0)
            return;
        size_t index = ((unsigned)handle & 0x7FFF);
        if (index == 0 || index > slots.size())
            return;
        Slot& slot = slots[index - 1];
        if (slot.generation == ((unsigned)handle >> 15)) {
            slot.kind = Kind::Free;
            slot.object = nullptr;
            if (index - 1 < firstFree)
                firstFree = index - 1;
        }
    }

private:
    std::vector<Slot> slots;
    size_t firstFree = 0;
};

/* ---- Records and the record list ------------------------------------------------------------- */

/* A handheld record: ties a handheld record id and category to a user document, and keeps that tie
 * on disk as a map document ("PilotNoteRef", "PilotRecordId", "PilotNoteSequenceTime",
 * "PilotCategory"). The operations live after the logging helpers they use. */
struct PdaDoc {
    QDDocument userDoc;
    QDDocument mapDoc;
    jint recordId = 0;
    DWORD unid[4] = {0, 0, 0, 0};
    int category = -1;
    bool modified = false;
    bool deleted = false;
    bool pending = false;
    /* The user document was closed by the bridge (not by send) and opens again when next used. */
    bool userParked = false;
    jint handle = 0;
    jint documentHandle = 0;
};

/* The records of one run in the order they were added. Records taken out by the clean-up move to
 * `removed`: the Java side may still hold their addresses, so they live until the list goes. */
struct PdaDocList {
    std::vector<std::unique_ptr<PdaDoc>> records;
    std::vector<std::unique_ptr<PdaDoc>> removed;
    size_t plainCursor = 0;
    size_t modifiedCursor = 0;
    jint handle = 0;

    /* A listing looks every document and every map document up among the records: indexes keep
     * that from growing with the square of a large mailbox. `byUnid` holds the first record of
     * each universal id, as a search from the front finds it. Saving a record (its id may change)
     * and removing one make them stale; the next lookup builds them again. */
    std::unordered_map<std::string, PdaDoc*> byUnid;
    std::unordered_set<DWORD> mapNotes;
    bool indexStale = false;

    static std::string Key(const DWORD unid[4]) { return std::string((const char*)unid, 4 * sizeof(DWORD)); }
    void Index(PdaDoc& record)
    {
        byUnid.emplace(Key(record.unid), &record);
        if (!record.mapDoc.IsNull())
            mapNotes.insert(record.mapDoc.GetNoteID());
    }
    void Fresh()
    {
        if (!indexStale)
            return;
        byUnid.clear();
        mapNotes.clear();
        for (auto& record : records)
            Index(*record);
        indexStale = false;
    }
};

/* ---- Process-wide state ---------------------------------------------------------------------- */

struct Bridge {
    QDPellumSession conduitSession;
    QDDatabase pellumDb;
    QDDatabase mapDb;
    QDDocument newDocument;
    HAB anchorBlock = 0;
    HMQ messageQueue = 0;

    HandleTable handles;
    std::unique_ptr<PdaDocList> list;
    /* Lists of earlier initApp calls of this run: no longer current, but the Java side may still
     * hold their records, so they live until termApp. */
    std::vector<std::unique_ptr<PdaDocList>> retiredLists;
    jint newDocumentHandle = 0;

    /* The logging target. */
    jobject javaSession = nullptr;
    bool traceEnabled = false;
    bool sessionStarted = false;
};

Bridge& State()
{
    static Bridge* bridge = new Bridge;
    return *bridge;
}

/* The environment of the native being run: log lines go through it, never through one saved
 * from an earlier call (environments are valid only for their own thread and call). */
thread_local JNIEnv* CurrentEnv = nullptr;

/* The bridge's state (the record lists, the handles, the databases) is one for the process, and
 * Java may call in from any of its threads: one native runs at a time, the others wait. The lock
 * is recursive, since a native's call back into Java may call another native on its thread. */
std::recursive_mutex& BridgeLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

/* Held by every native for its whole run: the bridge to itself, the caller's environment for the
 * log lines, and throw-all-errors on, whatever thread the call came on; the program's own setting
 * holds again on that thread once the native returns. */
class NativeCall {
public:
    explicit NativeCall(JNIEnv* env) : hold(BridgeLock()), previous(CurrentEnv), errors(1) { CurrentEnv = env; }
    ~NativeCall() { CurrentEnv = previous; }
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

private:
    std::lock_guard<std::recursive_mutex> hold;
    JNIEnv* previous;
    QDThrowAllErrorsScope errors;
};

/* A pending Java exception is cleared and reported on standard error: the native then fails
 * instead of calling on into a broken JNI state. */
bool JavaFailed(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

/* ---- Text between Java and the library ------------------------------------------------------- */

jstring NewJavaString(JNIEnv* env, const char* text)
{
    if (!env || !text)
        return nullptr;
    jsize length = (jsize)std::strlen(text);
    jbyteArray bytes = env->NewByteArray(length);
    if (!bytes || JavaFailed(env))
        return nullptr;
    env->SetByteArrayRegion(bytes, 0, length, (const jbyte*)text);
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass || JavaFailed(env)) {
        env->DeleteLocalRef(bytes);
        return nullptr;
    }
    jmethodID init = env->GetMethodID(stringClass, "<init>", "([B)V");
    jstring result = nullptr;
    if (init && !JavaFailed(env)) {
        result = (jstring)env->NewObject(stringClass, init, bytes);
        if (JavaFailed(env))
            result = nullptr;
    } else {
        JavaFailed(env);
    }
    env->DeleteLocalRef(stringClass);
    env->DeleteLocalRef(bytes);
    return result;
}

/* The string's bytes in the Java side's default encoding, every one of them; empty for a null
 * string. `ok` turns false when Java itself failed. */
std::string CopyJavaText(JNIEnv* env, jstring text, bool* ok = nullptr)
{
    if (ok)
        *ok = true;
    if (!text)
        return {};
    jclass cls = env->GetObjectClass(text);
    jmethodID getBytes = cls ? env->GetMethodID(cls, "getBytes", "()[B") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!getBytes || JavaFailed(env)) {
        if (ok)
            *ok = false;
        return {};
    }
    auto bytes = (jbyteArray)env->CallObjectMethod(text, getBytes);
    if (!bytes || JavaFailed(env)) {
        if (ok)
            *ok = false;
        return {};
    }
    jsize length = env->GetArrayLength(bytes);
    std::string copy((size_t)length, '\0');
    if (length > 0)
        env->GetByteArrayRegion(bytes, 0, length, (jbyte*)copy.data());
    env->DeleteLocalRef(bytes);
    return copy;
}

/* A name built from the copy ends at a NUL inside it, as C text does; a value is kept whole. The
 * platform's text holds no NUL, so one inside a value is stored as a line feed, and what follows
 * it is not lost. */
std::string CopyJavaValue(JNIEnv* env, jstring text)
{
    std::string copy = CopyJavaText(env, text);
    std::replace(copy.begin(), copy.end(), '\0', '\n');
    return copy;
}

/* Names and paths taken as modified UTF-8, as the platform calls expect them. */
std::string CopyJavaUtf(JNIEnv* env, jstring text)
{
    if (!text)
        return {};
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (!chars) {
        JavaFailed(env);
        return {};
    }
    std::string copy(chars);
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

/* ---- Logging --------------------------------------------------------------------------------- */

constexpr size_t ErrorLineSize = 256;
constexpr size_t ErrorTextSize = 512;
constexpr size_t TraceLineSize = 260;

void SendLogMessage(int level, const char* text)
{
    Bridge& bridge = State();
    JNIEnv* env = CurrentEnv;
    if (!env || !bridge.javaSession)
        return;
    if (env->ExceptionCheck())
        return; /* a call made now would be undefined; the native reports the exception */
    jclass cls = env->GetObjectClass(bridge.javaSession);
    jmethodID method = cls ? env->GetMethodID(cls, "logMessage", "(ILjava/lang/String;)V") : nullptr;
    if (!method) {
        if (env->ExceptionCheck())
            env->ExceptionClear();
        if (cls)
            env->DeleteLocalRef(cls);
        std::printf("LogMessage: methodID is NULL\n");
        std::printf("LogMessage: %s\n", text);
        std::fflush(stdout);
        return;
    }
    jstring line = NewJavaString(env, text);
    env->CallVoidMethod(bridge.javaSession, method, (jint)level, line);
    JavaFailed(env);
    if (line)
        env->DeleteLocalRef(line);
    env->DeleteLocalRef(cls);
}

void LogError(const char* context, QDRESULT status)
{
    /* An error line is cut to its 255 characters: a long platform message never overruns it. */
    std::string line = context ? context : "";
    if (status != 0) {
        char text[ErrorTextSize] = "";
        QDGetErrorMessageText(status, text, sizeof text);
        text[sizeof text - 1] = '\0';
        line += ": msg: ";
        line += text;
    }
    if (line.size() > ErrorLineSize - 1)
        line.resize(ErrorLineSize - 1);
    SendLogMessage(2, line.c_str());
}

[[gnu::format(printf, 2, 3)]] void FormatLine(int level, const char* format, ...)
{
    char line[TraceLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (level == 3 && !State().traceEnabled)
        return;
    SendLogMessage(level, line);
}

#define TraceLine(...) FormatLine(3, __VA_ARGS__)
#define InfoLine(...) FormatLine(0, __VA_ARGS__)

/* A failure that is not a library status still ends the native with its failure value; it is
 * reported so that nothing is lost silently. */
void LogUnexpected(const char* context)
{
    char line[ErrorLineSize];
    std::snprintf(line, sizeof line, "%s: msg: unexpected failure in the bridge", context);
    SendLogMessage(2, line);
}

void Raise(QDRESULT status)
{
    if (status)
        QDThrow(status);
}

/* Runs a native's work with every failure ending in its failure value: a library status (logged
 * under the context when one is given) or any other exception. */
template <typename Result, typename Work>
Result Guarded(const char* context, Result failure, Work work)
{
    try {
        return work();
    } catch (QDRESULT status) {
        if (context)
            LogError(context, status);
    } catch (...) {
        if (context)
            LogUnexpected(context);
    }
    return failure;
}

/* ---- Open documents -------------------------------------------------------------------------- */

/* Every open note holds memory handles of the platform, whose space is far smaller than a large
 * mailbox: a listing of ten thousand messages cannot keep both documents of every record open.
 * So a record keeps its map document closed between uses, and the listing and the save close the
 * user document again once they are done with it; the first native that needs it opens it again.
 * A document the Java side changed stays open until it is saved. */
void Park(PdaDoc& record)
{
    if (!record.userDoc.IsNull() && record.userDoc.IsOpen()) {
        record.userDoc.Close();
        record.userParked = true;
    }
}

void Unpark(PdaDoc& record)
{
    if (record.userParked) {
        record.userParked = false;
        Raise(record.userDoc.Open(0));
    }
}

/* The map document, open for the length of one step. */
class MapOpen {
public:
    explicit MapOpen(PdaDoc& record) : doc(record.mapDoc)
    {
        if (!doc.IsOpen())
            Raise(doc.Open(0));
    }
    ~MapOpen()
    {
        QDThrowAllErrorsScope quiet(0);
        doc.Close();
    }
    MapOpen(const MapOpen&) = delete;
    MapOpen& operator=(const MapOpen&) = delete;

private:
    QDDocument& doc;
};

/* ---- Documents seen by PellumDocument -------------------------------------------------------- */

/* The document a PellumDocument stands for: its getCppObj handle looked up in the table. */
QDDocument* FindDocument(JNIEnv* env, jobject self)
{
    Bridge& bridge = State();
    if (!env || !self || !bridge.sessionStarted)
        return nullptr;
    jclass cls = env->GetObjectClass(self);
    jmethodID method = cls ? env->GetMethodID(cls, "getCppObj", "()I") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!method || JavaFailed(env))
        return nullptr;
    jint handle = env->CallIntMethod(self, method);
    if (JavaFailed(env) || handle == 0)
        return nullptr;
    if (void* document = bridge.handles.Find(handle, Kind::Document)) {
        auto* shared = static_cast<QDDocument*>(document);
        return shared->IsNull() ? nullptr : shared;
    }
    auto* record = static_cast<PdaDoc*>(bridge.handles.Find(handle, Kind::RecordDocument));
    if (!record)
        return nullptr;
    /* A document that cannot be opened again stays closed: the native then fails on it. */
    Guarded<int>(nullptr, 0, [&] {
        Unpark(*record);
        return 0;
    });
    return &record->userDoc;
}

jstring EmptyString(JNIEnv* env)
{
    return NewJavaString(env, "");
}

jstring TextResult(JNIEnv* env, const QDString& text)
{
    return NewJavaString(env, text.GetPlatformTextPtr());
}

QDString JoinedText(QDText& text)
{
    QDString result = QDString(text[0]);
    for (DWORD i = 1; i < text.GetCount(); ++i) {
        result += QDString("\n");
        result += QDString(text[i]);
    }
    return result;
}

/* ---- Calendars ------------------------------------------------------------------------------- */

/* The fields of an incoming calendar; false when Java failed or the argument is null. */
bool ReadCalendar(JNIEnv* env, jobject calendar, bool withTime, int fields[6])
{
    if (!calendar)
        return false;
    jclass cls = env->GetObjectClass(calendar);
    jmethodID get = cls ? env->GetMethodID(cls, "get", "(I)I") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!get || JavaFailed(env))
        return false;
    static const jint numbers[6] = {1, 2, 5, 11, 12, 13};
    int count = withTime ? 6 : 3;
    for (int i = 0; i < count; ++i) {
        fields[i] = env->CallIntMethod(calendar, get, numbers[i]);
        if (JavaFailed(env))
            return false;
    }
    return true;
}

QDDatetime MakeDatetime(const int fields[6], bool withTime)
{
    QDDatetime value;
    if (fields[0] < 0 || fields[1] < 0 || fields[2] < 0)
        QDThrow(0xC0000019);
    Raise(value.SetDate((DWORD)fields[1] + 1, (DWORD)fields[2], (DWORD)fields[0]));
    if (withTime) {
        if (fields[3] < 0 || fields[4] < 0 || fields[5] < 0)
            QDThrow(0xC0000019);
        Raise(value.SetTime((DWORD)fields[3], (DWORD)fields[4], (DWORD)fields[5], 0));
    }
    return value;
}

jobject NewCalendar(JNIEnv* env, const QDDatetime& value)
{
    /* The date getters throw for a value without a date: they are read before Java is touched. */
    bool withTime = value.IsTimeValid();
    jint year = (jint)value.GetYear(), month = (jint)value.GetMonth() - 1, day = (jint)value.GetDay();
    jint hour = 0, minute = 0, second = 0;
    if (withTime) {
        hour = (jint)value.GetHour();
        minute = (jint)value.GetMinute();
        second = (jint)value.GetSecond();
    }
    jclass cls = env->FindClass("java/util/GregorianCalendar");
    if (!cls || JavaFailed(env))
        return nullptr;
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    jmethodID clear = init ? env->GetMethodID(cls, "clear", "()V") : nullptr;
    jmethodID set = clear ? env->GetMethodID(cls, "set", withTime ? "(IIIIII)V" : "(III)V") : nullptr;
    if (!set || JavaFailed(env)) {
        env->DeleteLocalRef(cls);
        return nullptr;
    }
    jobject calendar = env->NewObject(cls, init);
    if (calendar && !JavaFailed(env)) {
        env->CallVoidMethod(calendar, clear);
        if (!JavaFailed(env)) {
            if (withTime)
                env->CallVoidMethod(calendar, set, year, month, day, hour, minute, second);
            else
                env->CallVoidMethod(calendar, set, year, month, day);
        }
        if (JavaFailed(env)) {
            env->DeleteLocalRef(calendar);
            calendar = nullptr;
        }
    } else {
        calendar = nullptr;
    }
    env->DeleteLocalRef(cls);
    return calendar;
}

/* ---- Databases ------------------------------------------------------------------------------- */

int CreateMapDB(const QDString& path)
{
    Bridge& bridge = State();
    TraceLine("CreateMapDB");
    return Guarded("CreateMapDB", 1, [&] {
        QDDatabase templateDb;
        Raise(bridge.conduitSession.GetDatabase(QDString("PILOTMAP.VTX"), &templateDb, QDString("")));
        QDCreateDatabaseOptions options;
        Raise(bridge.conduitSession.CreateDatabaseFromTemplate(templateDb, path, QDString(""), options,
                                                               &bridge.mapDb));
        Raise(bridge.mapDb.SetTitle(QDString("PILOTMAP")));
        TraceLine("PILOTMAP Database created.");
        return 0;
    });
}

/* The path of the first local address book, "NAMES.VDX" when there is none. */
QDString AddressBookPath()
{
    WORD count = 0, length = 0;
    MEMHANDLE handle = 0;
    PcAddressBookList(nullptr, 0, &count, &length, &handle);
    if (count == 0 || !handle) {
        if (handle)
            PcMemFree(handle);
        return QDString("NAMES.VDX");
    }
    const char* block = static_cast<const char*>(PcMemLock(handle));
    std::string path = block ? std::string(block, strnlen(block, length)) : std::string("NAMES.VDX");
    PcMemUnlock(handle);
    PcMemFree(handle);
    return QDString(path.c_str());
}

/* Whether a file is at the map path (relative paths are in the data directory). */
bool MapFileExists(QDPellumSession& session, const QDString& map)
{
    std::string file = map.GetPlatformTextPtr();
    if (file.empty())
        return false;
    if (file[0] != '/') {
        QDString directory = session.GetDataDirectory();
        file = std::string(directory.GetPlatformTextPtr()) + "/" + file;
    }
    return access(file.c_str(), F_OK) == 0;
}

/* Deletes one record list with every record it ever held; their documents are closed and their
 * handles die with them. */
void DeleteList(Bridge& bridge, std::unique_ptr<PdaDocList>& list)
{
    if (!list)
        return;
    TraceLine("PdaDocList DEstructor");
    for (auto* group : {&list->records, &list->removed})
        for (auto& record : *group) {
            bridge.handles.Remove(record->documentHandle);
            bridge.handles.Remove(record->handle);
            record->userDoc.Close();
            record->mapDoc.Close();
        }
    bridge.handles.Remove(list->handle);
    list.reset();
}

void ReleaseList(Bridge& bridge)
{
    DeleteList(bridge, bridge.list);
    for (auto& retired : bridge.retiredLists)
        DeleteList(bridge, retired);
    bridge.retiredLists.clear();
}

/* The shared new document belongs to the user's database: it goes before that database closes.
 * Its handle stays, finding nothing until the next createDocument. */
void ReleaseNewDocument(Bridge& bridge)
{
    if (!bridge.newDocument.IsNull())
        bridge.newDocument.Close();
    bridge.newDocument.DeleteBody();
}

/* What a run holds, closed in order before the databases are let go: the records with their
 * documents, the new document, then the user's database and the map database. A database that
 * will not close is logged under "TermConduit" and both handles are kept as they are. */
bool CloseRun(Bridge& bridge)
{
    ReleaseList(bridge);
    ReleaseNewDocument(bridge);
    try {
        if (bridge.pellumDb.IsOpen())
            Raise(bridge.pellumDb.Close());
        if (bridge.mapDb.IsOpen())
            Raise(bridge.mapDb.Close());
    } catch (QDRESULT status) {
        LogError("TermConduit", status);
        return false;
    }
    bridge.pellumDb.DeleteBody();
    bridge.mapDb.DeleteBody();
    return true;
}

PdaDoc* FindRecord(jint handle)
{
    Bridge& bridge = State();
    if (!bridge.list)
        return nullptr;
    return static_cast<PdaDoc*>(bridge.handles.Find(handle, Kind::Record));
}

/* ---- Map documents --------------------------------------------------------------------------- */

/* The 32-digit text of a universal id: the words in the order 2, 1, 4, 3, eight digits each. */
std::string FormatUnid(const DWORD words[4])
{
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", (unsigned)words[1], (unsigned)words[0],
                  (unsigned)words[3], (unsigned)words[2]);
    return text;
}

void ParseUnid(const char* text, DWORD words[4])
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(text ? text : "", "%8X%8X%8X%8X", &a, &b, &c, &d);
    words[1] = a;
    words[0] = b;
    words[3] = c;
    words[2] = d;
}

void UnidOf(QDDocument& doc, DWORD words[4])
{
    const UNIVERSALNOTEID* id = doc.GetUniversalID();
    DWORD raw[4] = {id->file.time, id->file.date, id->note.time, id->note.date};
    /* Through the stored text and back, so that the record holds what the map will hold. */
    ParseUnid(FormatUnid(raw).c_str(), words);
}

/* Leading blanks, an optional sign, the digits that follow; no digits read as 0. */
jint ReadDecimal(const char* text)
{
    return text ? (jint)std::strtol(text, nullptr, 10) : 0;
}

void PutText(QDDocument& doc, const char* name, const std::string& value, QDITEMOPTION option)
{
    QDText entries;
    Raise(entries.SetValue(QDString(value.c_str())));
    Raise(doc.CreateItem(QDString(name), entries, 4, option, nullptr));
}

void PutTime(QDDocument& doc, const char* name, const QDDatetime& value, QDITEMOPTION option)
{
    QDDatetimes dates;
    Raise(dates.SetValue(value));
    Raise(doc.CreateItem(QDString(name), dates, 4, option, nullptr));
}

std::string FirstText(QDDocument& doc, const char* name)
{
    QDText entries;
    Raise(doc.GetItem(QDString(name), &entries));
    QDString first = QDString(entries[0]);
    return first.GetBuf() ? std::string(first.GetBuf(), first.GetBufLength()) : std::string();
}

void WriteMapItems(PdaDoc& record, const DWORD unid[4])
{
    PutText(record.mapDoc, "PilotNoteRef", FormatUnid(unid), QDITEMOPTION_REPLACE);
    PutText(record.mapDoc, "PilotRecordId", std::to_string(record.recordId), QDITEMOPTION_REPLACE);
    PutTime(record.mapDoc, "PilotNoteSequenceTime", record.userDoc.GetLastModified(), QDITEMOPTION_REPLACE);
    if (record.category != -1)
        PutText(record.mapDoc, "PilotCategory", std::to_string(record.category), QDITEMOPTION_REPLACE);
}

/* A record for a document met in a listing: a new map document whose sequence time lies ten years
 * back, so that the document counts as changed. A failure is logged and thrown on. */
std::unique_ptr<PdaDoc> RecordForDocument(QDDatabase& mapdb, const QDDocument& doc, int category)
{
    auto record = std::make_unique<PdaDoc>();
    record->userDoc = doc;
    record->category = category;
    try {
        if (!record->userDoc.IsOpen())
            Raise(record->userDoc.Open(0));
        UnidOf(record->userDoc, record->unid);
        Raise(mapdb.CreateDocument(&record->mapDoc));
        PutText(record->mapDoc, "PilotNoteRef", FormatUnid(record->unid), QDITEMOPTION_ADD);
        PutText(record->mapDoc, "PilotRecordId", "0", QDITEMOPTION_ADD);
        QDDatetime sequence = record->userDoc.GetLastModified();
        Raise(sequence.AdjustDate(0, 0, -10));
        PutTime(record->mapDoc, "PilotNoteSequenceTime", sequence, QDITEMOPTION_ADD);
        if (category != -1)
            PutText(record->mapDoc, "PilotCategory", std::to_string(category), QDITEMOPTION_REPLACE);
        record->deleted = false;
        record->modified = true;
        record->pending = false;
        Raise(record->mapDoc.Save(0));
        record->mapDoc.Close();
    } catch (QDRESULT status) {
        LogError("PdaDoc(mapdb, doc)", status);
        /* A map document that was never saved leaves nothing behind. */
        record->mapDoc.Close();
        throw;
    }
    return record;
}

/* A record loaded from the map: deleted until a listing meets its document. */
std::unique_ptr<PdaDoc> RecordFromMap(const QDDocument& mapdoc)
{
    auto record = std::make_unique<PdaDoc>();
    record->mapDoc = mapdoc;
    try {
        MapOpen open(*record);
        /* Item names match without regard to case: this reads "PilotRecordId". */
        record->recordId = ReadDecimal(FirstText(record->mapDoc, "PilotRecordID").c_str());
        ParseUnid(FirstText(record->mapDoc, "PilotNoteRef").c_str(), record->unid);
        if (record->mapDoc.HasItem(QDString("PilotCategory")))
            record->category = ReadDecimal(FirstText(record->mapDoc, "PilotCategory").c_str());
        record->deleted = true;
        record->modified = true;
    } catch (QDRESULT status) {
        LogError("PdaDoc(mapdoc2)", status);
        throw;
    }
    record->pending = false;
    return record;
}

bool RecordIsModified(PdaDoc& record)
{
    MapOpen open(record);
    QDDatetimes dates;
    Raise(record.mapDoc.GetItem(QDString("PilotNoteSequenceTime"), &dates));
    QDDatetime stored = dates[0];
    return record.userDoc.GetLastModified().Compare(stored) > 0;
}

void SetRecordDocument(PdaDoc& record, const QDDocument& doc)
{
    record.userDoc = doc;
    record.userParked = false;
    try {
        if (!record.userDoc.IsOpen())
            Raise(record.userDoc.Open(0));
        record.deleted = false;
        record.modified = RecordIsModified(record);
    } catch (QDRESULT status) {
        LogError("SetDocument()", status);
        throw;
    }
}

bool SaveRecord(PdaDoc& record)
{
    TraceLine("PdaDoc::Save");
    try {
        Unpark(record);
        Raise(record.userDoc.Save(0));
        DWORD before[4];
        std::memcpy(before, record.unid, sizeof before);
        UnidOf(record.userDoc, record.unid);
        if (std::memcmp(before, record.unid, sizeof before) != 0 && State().list)
            State().list->indexStale = true;
        {
            MapOpen open(record);
            WriteMapItems(record, record.unid);
            Raise(record.mapDoc.Save(0));
        }
        record.modified = record.deleted = record.pending = false;
        Park(record);
        return true;
    } catch (QDRESULT status) {
        LogError("PdaDoc:Save", status);
        return false;
    }
}

void SetRecordId(PdaDoc& record, jint recordId)
{
    record.recordId = recordId;
    try {
        Unpark(record);
        MapOpen open(record);
        DWORD unid[4];
        UnidOf(record.userDoc, unid);
        WriteMapItems(record, unid);
        Raise(record.mapDoc.Save(0));
    } catch (QDRESULT status) {
        LogError("PdaDoc:SetRecordID()", status);
    }
}

void DeleteRecordDocuments(PdaDoc& record)
{
    Bridge& bridge = State();
    TraceLine("PdaDoc:DeleteDoc");
    try {
        if (!record.deleted) {
            Unpark(record);
            Raise(bridge.pellumDb.DeleteDocument(&record.userDoc));
        }
        if (!record.mapDoc.IsOpen())
            Raise(record.mapDoc.Open(0));
        Raise(bridge.mapDb.DeleteDocument(&record.mapDoc));
        record.recordId = 0;
    } catch (QDRESULT status) {
        LogError("PdaDoc:DeleteDoc", status);
    }
}

void PrintRecord(PdaDoc& record, int index)
{
    TraceLine("PdaDoc:%i. recordId: %8i UNID: %s", index, (int)record.recordId, FormatUnid(record.unid).c_str());
    TraceLine("           deleted: %i  modified: %i  pending: %i", record.deleted ? 1 : 0, record.modified ? 1 : 0,
              record.pending ? 1 : 0);
}

/* Puts a record into the list and gives it and its user document their handles; 0 when the table
 * is full (the record is then not kept). */
jint AddRecord(std::unique_ptr<PdaDoc> record)
{
    Bridge& bridge = State();
    record->handle = bridge.handles.Add(Kind::Record, record.get());
    if (!record->handle)
        return 0;
    record->documentHandle = bridge.handles.Add(Kind::RecordDocument, record.get());
    bridge.list->Fresh();
    bridge.list->Index(*record);
    bridge.list->records.push_back(std::move(record));
    return bridge.list->records.back()->handle;
}

PdaDoc* FindByUnid(const DWORD unid[4])
{
    PdaDocList& list = *State().list;
    list.Fresh();
    auto found = list.byUnid.find(PdaDocList::Key(unid));
    return found == list.byUnid.end() ? nullptr : found->second;
}

bool HoldsMapDocument(DWORD noteId)
{
    PdaDocList& list = *State().list;
    list.Fresh();
    return list.mapNotes.count(noteId) != 0;
}

/* Takes a record out of the list after deleting its documents; the object stays for Java. */
void RemoveRecord(size_t position)
{
    PdaDocList& list = *State().list;
    TraceLine("PdaDocList:Remove");
    DeleteRecordDocuments(*list.records[position]);
    list.indexStale = true;
    list.removed.push_back(std::move(list.records[position]));
    list.records.erase(list.records.begin() + (std::ptrdiff_t)position);
}

}  // namespace

#define PJ(name) Java_com_ulvex_harlowen_Conduit_QD_pellumjni_PellumJava_##name
#define PD(name) Java_com_ulvex_harlowen_Conduit_QD_pellumjni_PellumDocument_##name

/* ==== PellumJava: session and databases ========================================================= */

QDSYNC_EXPORT void JNICALL PJ(initializeSession)(JNIEnv* env, jobject self, jboolean trace)
{
    NativeCall call(env);
    Bridge& bridge = State();
    try {
        if (!env || !self)
            return;
        /* A second start replaces the logging target; the session and the queue stay. */
        if (bridge.javaSession)
            env->DeleteGlobalRef(bridge.javaSession);
        bridge.traceEnabled = trace != 0;
        bridge.javaSession = env->NewGlobalRef(self);
        TraceLine("Initializing ZORIRIDOR Session");
        if (!bridge.anchorBlock)
            bridge.anchorBlock = WinInitialize(0);
        if (!bridge.messageQueue)
            bridge.messageQueue = WinCreateMsgQueue(bridge.anchorBlock, 0);
        Guarded("Init", 0, [&] {
            if (!QDIsPellumInitialized()) {
                Raise(bridge.conduitSession.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, nullptr));
                TraceLine("Initializing Pellum");
                TraceLine("API Program: %s", "Orvane OBJKIT Release 2.01 for Tavrin and Pellum 4.5");
                WORD version = 0;
                Raise(bridge.conduitSession.GetPellumVersion(&version, QDString("")));
                TraceLine("PellumVersion: %i Platform: %s", (int)version, "OS/2v2");
            }
            return 0;
        });
        bridge.sessionStarted = QDIsPellumInitialized() != 0;
    } catch (...) {
        LogUnexpected("Init");
    }
}

QDSYNC_EXPORT void JNICALL PJ(terminateSession)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!env || !bridge.javaSession)
        return;
    try {
        TraceLine("Terminating ZORIRIDOR Session");
        /* Nothing of the run outlives the session: the library terminates with nothing left. */
        CloseRun(bridge);
        if (bridge.messageQueue)
            WinDestroyMsgQueue(bridge.messageQueue);
        if (bridge.anchorBlock)
            WinTerminate(bridge.anchorBlock);
        bridge.messageQueue = 0;
        bridge.anchorBlock = 0;
        Guarded("TerminateSession", 0, [&] {
            bridge.mapDb.DeleteBody();
            bridge.pellumDb.DeleteBody();
            if (QDIsPellumInitialized())
                Raise(bridge.conduitSession.Term(0));
            return 0;
        });
    } catch (...) {
        LogUnexpected("TerminateSession");
    }
    bridge.sessionStarted = false;
    env->DeleteGlobalRef(bridge.javaSession);
    bridge.javaSession = nullptr;
}

QDSYNC_EXPORT jint JNICALL PJ(getVersion)(JNIEnv*, jobject)
{
    return 256;
}

QDSYNC_EXPORT jstring JNICALL PJ(getUserName)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    if (!env)
        return nullptr;
    if (!State().sessionStarted)
        return EmptyString(env);
    jstring result = Guarded<jstring>(nullptr, nullptr, [&] {
        QDString name = State().conduitSession.GetUserNameText();
        return TextResult(env, name);
    });
    return result ? result : EmptyString(env);
}

QDSYNC_EXPORT jboolean JNICALL PJ(openDBs)(JNIEnv* env, jobject, jstring mapPath, jint kind, jstring dbPath,
                                            jstring server)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!env || !bridge.sessionStarted)
        return JNI_FALSE;
    TraceLine("nOpenDBs");
    return Guarded("OpenDB", (jboolean)JNI_FALSE, [&]() -> jboolean {
        std::string mapText = CopyJavaUtf(env, mapPath);
        std::string dbText = CopyJavaUtf(env, dbPath);
        std::string serverText = CopyJavaUtf(env, server);
        if (mapText.empty()) {
            LogError("OpenDB: no map database path", 0);
            return JNI_FALSE;
        }
        QDString map;
        map.Assign(mapText.c_str());
        QDString path;
        path.Assign(dbText.c_str());
        QDString serverName;
        serverName.Assign(serverText.c_str());
        QDPellumSession& session = bridge.conduitSession;
        if (dbText.empty()) {
            switch (kind) {
            case 0:
                TraceLine("PellumDb is default JOURNAL");
                Raise(session.GetDatabase(QDString("JOURNAL.VDX"), &bridge.pellumDb, QDString("")));
                break;
            case 1:
                TraceLine("PellumDb is default NAMES");
                Raise(session.GetDatabase(AddressBookPath(), &bridge.pellumDb, QDString("")));
                break;
            case 2: {
                TraceLine("PellumDb is default MAIL");
                Raise(session.GetMailDatabase(&bridge.pellumDb));
                break;
            }
            case 3:
                TraceLine("PellumDb is default EXPENSE");
                Raise(session.GetDatabase(QDString("EXPENSE.VDX"), &bridge.pellumDb, QDString("")));
                break;
            default:
                break;
            }
        } else {
            Raise(session.GetDatabase(path, &bridge.pellumDb, serverName));
        }
        if (bridge.pellumDb.IsNull())
            QDThrow(0xC000001E);
        QDString where = bridge.pellumDb.GetServer();
        if (where.GetLength() == 0)
            where = QDString("Local");
        QDString abbreviated;
        Raise(session.AbbreviateName(where, &abbreviated));
        InfoLine("Pellum Database: %s  on %s", bridge.pellumDb.GetFilepath().GetPlatformTextPtr(),
                 abbreviated.GetPlatformTextPtr());
        Raise(bridge.pellumDb.Open());

        Raise(session.GetDatabase(map, &bridge.mapDb, QDString("")));
        QDRESULT opened;
        {
            QDThrowAllErrorsScope quiet(0);
            opened = bridge.mapDb.Open();
        }
        if (opened) {
            /* Only a map that is not there is made anew: one that exists but cannot be opened is
             * the user's data, reported and left as it is. */
            if (MapFileExists(session, map)) {
                LogError("OpenDB: the map database exists but cannot be opened", opened);
                return JNI_FALSE;
            }
            if (CreateMapDB(map) == 1)
                return JNI_FALSE;
        }
        TraceLine("MapDB: %s", bridge.mapDb.GetFilepath().GetPlatformTextPtr());
        return JNI_TRUE;
    });
}

/* ==== PellumJava: the record list =============================================================== */

QDSYNC_EXPORT jint JNICALL PJ(initApp)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.sessionStarted)
        return 0;
    return Guarded<jint>(nullptr, 0, [&]() -> jint {
        TraceLine("Initializing ZORIRIDOR for App");
        /* Every call starts an empty list; the one before stays alive for the records Java holds. */
        auto list = std::make_unique<PdaDocList>();
        list->handle = bridge.handles.Add(Kind::List, list.get());
        if (!list->handle)
            return 0;
        if (bridge.list)
            bridge.retiredLists.push_back(std::move(bridge.list));
        bridge.list = std::move(list);
        return bridge.list->handle;
    });
}

QDSYNC_EXPORT void JNICALL PJ(termApp)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.sessionStarted)
        return;
    Guarded<int>(nullptr, 0, [&] {
        TraceLine("Terminating ZORIRIDOR for App");
        CloseRun(bridge);
        return 0;
    });
}

namespace {

/* A record for a new handheld entry, with a new user document and an empty map document. When
 * either cannot be made or saved, what was made is deleted again and no record is kept: a half
 * made record would tie the handheld entry to nothing. */
jint CreateRecord(jint recordId, int category)
{
    Bridge& bridge = State();
    if (!bridge.list)
        return 0;
    auto record = std::make_unique<PdaDoc>();
    record->recordId = recordId;
    try {
        Raise(bridge.mapDb.CreateDocument(&record->mapDoc));
        Raise(bridge.pellumDb.CreateDocument(&record->userDoc));
        UnidOf(record->userDoc, record->unid);
        Raise(record->mapDoc.Save(0));
        Raise(record->userDoc.Save(0));
        record->mapDoc.Close();
    } catch (QDRESULT status) {
        LogError("PdaDoc(recid)", status);
        QDDatabase* dbs[2] = {&bridge.mapDb, &bridge.pellumDb};
        QDDocument* docs[2] = {&record->mapDoc, &record->userDoc};
        for (int i = 0; i < 2; ++i)
            Guarded<int>(nullptr, 0, [&] {
                if (!docs[i]->IsNull() && docs[i]->GetNoteID() != 0)
                    dbs[i]->DeleteDocument(docs[i]);
                else
                    docs[i]->Close();
                return 0;
            });
        return 0;
    }
    record->category = category;
    return AddRecord(std::move(record));
}

}  // namespace

QDSYNC_EXPORT jint JNICALL PJ(createPdaDoc)(JNIEnv* env, jobject, jint recordId)
{
    NativeCall call(env);
    return Guarded<jint>(nullptr, 0, [&] { return CreateRecord(recordId, -1); });
}

QDSYNC_EXPORT jint JNICALL PJ(createPdaDocInCategory)(JNIEnv* env, jobject, jint recordId, jbyte category)
{
    NativeCall call(env);
    return Guarded<jint>(nullptr, 0, [&] { return CreateRecord(recordId, (int)category); });
}

QDSYNC_EXPORT jboolean JNICALL PJ(pdaDocSave)(JNIEnv* env, jobject, jint rec)
{
    NativeCall call(env);
    PdaDoc* record = FindRecord(rec);
    if (!record)
        return JNI_FALSE;
    return Guarded<jboolean>(nullptr, JNI_FALSE, [&] { return SaveRecord(*record) ? JNI_TRUE : JNI_FALSE; });
}

QDSYNC_EXPORT void JNICALL PJ(pdaDocSetRecordId)(JNIEnv* env, jobject, jint rec, jint recordId)
{
    NativeCall call(env);
    if (PdaDoc* record = FindRecord(rec))
        Guarded<int>(nullptr, 0, [&] {
            SetRecordId(*record, recordId);
            return 0;
        });
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocGetRecordId)(JNIEnv* env, jobject, jint rec)
{
    NativeCall call(env);
    PdaDoc* record = FindRecord(rec);
    return record ? record->recordId : 0;
}

QDSYNC_EXPORT jbyte JNICALL PJ(pdaDocGetCategory)(JNIEnv* env, jobject, jint rec)
{
    NativeCall call(env);
    PdaDoc* record = FindRecord(rec);
    return record ? (jbyte)record->category : 0;
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocGetDocument)(JNIEnv* env, jobject, jint rec)
{
    NativeCall call(env);
    PdaDoc* record = FindRecord(rec);
    return record ? record->documentHandle : 0;
}

QDSYNC_EXPORT jboolean JNICALL PJ(pdaDocIsModified)(JNIEnv* env, jobject, jint rec)
{
    NativeCall call(env);
    PdaDoc* record = FindRecord(rec);
    return record && record->modified ? JNI_TRUE : JNI_FALSE;
}

QDSYNC_EXPORT jboolean JNICALL PJ(pdaDocIsDeleted)(JNIEnv* env, jobject, jint rec)
{
    NativeCall call(env);
    PdaDoc* record = FindRecord(rec);
    return record && record->deleted ? JNI_TRUE : JNI_FALSE;
}

QDSYNC_EXPORT void JNICALL PJ(pdaDocSetModified)(JNIEnv* env, jobject, jint rec, jboolean on)
{
    NativeCall call(env);
    if (PdaDoc* record = FindRecord(rec))
        record->modified = on != 0;
}

QDSYNC_EXPORT void JNICALL PJ(pdaDocSetDeleted)(JNIEnv* env, jobject, jint rec, jboolean on)
{
    NativeCall call(env);
    if (PdaDoc* record = FindRecord(rec))
        record->deleted = on != 0;
}

QDSYNC_EXPORT void JNICALL PJ(pdaDocSetPending)(JNIEnv* env, jobject, jint rec, jboolean on)
{
    NativeCall call(env);
    if (PdaDoc* record = FindRecord(rec))
        record->pending = on != 0;
}

QDSYNC_EXPORT void JNICALL PJ(pdaDocPrint)(JNIEnv* env, jobject, jint rec)
{
    NativeCall call(env);
    if (PdaDoc* record = FindRecord(rec))
        Guarded<int>(nullptr, 0, [&] {
            PrintRecord(*record, 1);
            return 0;
        });
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocListSize)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    return bridge.list ? (jint)bridge.list->records.size() : 0;
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocListElementAt)(JNIEnv* env, jobject, jint index)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.list || index < 0 || (size_t)index >= bridge.list->records.size())
        return 0;
    return bridge.list->records[(size_t)index]->handle;
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocListGetFirst)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.list)
        return 0;
    bridge.list->plainCursor = 0;
    return bridge.list->records.empty() ? 0 : bridge.list->records[0]->handle;
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocListGetNext)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.list)
        return 0;
    PdaDocList& list = *bridge.list;
    if (list.plainCursor < list.records.size())
        ++list.plainCursor;
    return list.plainCursor < list.records.size() ? list.records[list.plainCursor]->handle : 0;
}

namespace {

jint NextModified(bool anyCategory, int category)
{
    Bridge& bridge = State();
    if (!bridge.list)
        return 0;
    PdaDocList& list = *bridge.list;
    while (list.modifiedCursor < list.records.size()) {
        PdaDoc& record = *list.records[list.modifiedCursor++];
        if (record.modified && (anyCategory || record.category == category))
            return record.handle;
    }
    return 0;
}

}  // namespace

QDSYNC_EXPORT jint JNICALL PJ(pdaDocListGetNextModified)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    return NextModified(true, 0);
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocListGetNextModifiedInCategory)(JNIEnv* env, jobject, jbyte category)
{
    NativeCall call(env);
    return NextModified(false, (int)category);
}

QDSYNC_EXPORT void JNICALL PJ(pdaDocListResetModifiedIndex)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    if (State().list)
        State().list->modifiedCursor = 0;
}

/* Clears only the modified flags: deleted and pending records still await the clean-up. */
QDSYNC_EXPORT void JNICALL PJ(pdaDocListResetSyncFlags)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.list)
        return;
    for (auto& record : bridge.list->records)
        record->modified = false;
}

/* Deleted and pending records leave the list with their documents (a deleted record keeps its
 * user document, which the listing no longer met). */
QDSYNC_EXPORT void JNICALL PJ(pdaDocListCleanUp)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    TraceLine("nPdaDocListCleanUp");
    if (!bridge.list)
        return;
    Guarded<int>(nullptr, 0, [&] {
        size_t position = 0;
        while (position < bridge.list->records.size()) {
            PdaDoc& record = *bridge.list->records[position];
            if (record.deleted || record.pending)
                RemoveRecord(position);
            else
                ++position;
        }
        return 0;
    });
}

QDSYNC_EXPORT jint JNICALL PJ(pdaDocListSearchForRecId)(JNIEnv* env, jobject, jint recordId)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.list)
        return 0;
    for (auto& record : bridge.list->records)
        if (record->recordId == recordId)
            return record->handle;
    return 0;
}

/* ==== PellumJava: listing documents into the record list ======================================= */

namespace {

struct Listing {
    const char* start;
    const char* mapContext;
    const char* context;
    const char* end;
};

constexpr Listing MailListing{"ReadAllMail", "ReadAllMail() mapView", "ReadAllMail()", "ReadAllMail() end"};
constexpr Listing CalendarListing{"ReadAllCalendar()", "ReadallCalendar() mapView", "ReadAllCalendar()",
                                  "ReadAllCalendar() end"};
constexpr Listing ViewListing{"ReadAll()", "Readall() mapView", "ReadAll()", "ReadAll() end"};

/* Loads a record for every map document. A map document that a record of the list already holds
 * (an earlier listing of this run loaded it) is not loaded again: a second, deleted record for it
 * would have the clean-up delete the live record's map document. Answers 1 for an empty map. */
int LoadMap(const Listing& listing)
{
    Bridge& bridge = State();
    QDViewFolder view;
    Raise(bridge.mapDb.GetViewFolder(QDString("($PilotPellumMap)"), &view));
    Raise(view.Open(0));
    int result = 0;
    if (view.GetEntryCount() == 0) {
        result = 1;
    } else {
        QDVFEntry entry;
        Raise(view.GetEntry(&entry));
        QDRESULT moved = 0;
        do {
            QDDocument mapdoc;
            Raise(entry.GetDocument(&mapdoc));
            try {
                if (!HoldsMapDocument(mapdoc.GetNoteID()))
                    AddRecord(RecordFromMap(mapdoc));
            } catch (QDRESULT status) {
                LogError(listing.mapContext, status);
            }
            moved = view.Goto(QDNAVIGATION_NEXT, &entry);
        } while (moved == 0);
    }
    view.Close();
    return result;
}

void Reconcile(const QDDocument& doc, int category, bool takeCategory)
{
    Bridge& bridge = State();
    QDDocument copy = doc;
    DWORD unid[4];
    UnidOf(copy, unid);
    if (PdaDoc* record = FindByUnid(unid)) {
        SetRecordDocument(*record, copy);
        if (takeCategory)
            record->category = category;
        Park(*record);
    } else {
        auto made = RecordForDocument(bridge.mapDb, copy, category);
        Park(*made);
        AddRecord(std::move(made));
    }
}

/* Reads one view: every entry that is no category row and passes the test is reconciled. */
template <typename Test>
void ReadView(const QDString& name, DWORD flags, int category, bool takeCategory, QDNAVIGATION move, Test test)
{
    Bridge& bridge = State();
    QDViewFolder view;
    Raise(bridge.pellumDb.GetViewFolder(name, &view));
    Raise(view.Open(flags));
    if (view.GetEntryCount() != 0) {
        QDVFEntry entry;
        Raise(view.GetEntry(&entry));
        QDRESULT moved = 0;
        do {
            if (!entry.IsCategory() && test(entry)) {
                QDDocument doc;
                Raise(entry.GetDocument(&doc));
                if (test.WantsDocument(doc))
                    Reconcile(doc, category, takeCategory);
            }
            moved = view.Goto(move, &entry);
        } while (moved == 0);
    }
    view.Close();
}

template <typename Body>
jint RunListing(JNIEnv* env, const Listing& listing, Body body)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!bridge.list || !bridge.sessionStarted)
        return -1;
    TraceLine("%s", listing.start);
    int result = 0;
    try {
        result = LoadMap(listing);
        body();
    } catch (QDRESULT status) {
        LogError(listing.context, status);
        return -1;
    } catch (...) {
        LogUnexpected(listing.context);
        return -1;
    }
    TraceLine("%s", listing.end);
    return result;
}

struct EveryEntry {
    bool operator()(const QDVFEntry&) const { return true; }
    bool WantsDocument(QDDocument&) const { return true; }
};

struct UnreadEntry : EveryEntry {
    bool operator()(const QDVFEntry& entry) const { return entry.IsUnread() != 0; }
};

struct ModifiedAfter : EveryEntry {
    QDDatetime from;
    bool WantsDocument(QDDocument& doc) const { return doc.GetLastModified().Compare(from) > 0; }
};

/* Stationery in the drafts is no message: it is closed again and not listed. */
struct NotStationery : EveryEntry {
    bool WantsDocument(QDDocument& doc) const
    {
        Raise(doc.Open(0));
        if (doc.HasItem(QDString("IsMailStationery"))) {
            doc.Close();
            return false;
        }
        return true;
    }
};

}  // namespace

QDSYNC_EXPORT jint JNICALL PJ(readAllMail)(JNIEnv* env, jobject, jboolean inbox, jint mode, jobject from,
                                           jboolean drafts, jstring customView)
{
    if (!env)
        return -1;
    std::string custom = CopyJavaUtf(env, customView);
    return RunListing(env, MailListing, [&] {
        if (inbox == 1) {
            TraceLine("ReadAllMail() reading from INBOX");
            QDString name("($Inbox)");
            if (mode == 0) {
                ReadView(name, QDVFOPENFLAGS_USE_UNREAD_LIST, 0, true, QDNAVIGATION_NEXT, EveryEntry{});
            } else if (mode == 1) {
                ReadView(name, QDVFOPENFLAGS_USE_UNREAD_LIST, 0, true, QDNAVIGATION_NEXT_UNREAD, UnreadEntry{});
            } else if (mode == 2) {
                /* A from time that cannot be read would compare as a wildcard and list a
                 * different set of messages than asked for: the listing fails instead. */
                int fields[6] = {};
                if (!ReadCalendar(env, from, true, fields))
                    QDThrow(0xC0000019);
                ModifiedAfter test;
                test.from = MakeDatetime(fields, true);
                QDString text = test.from;
                TraceLine("ReadAllMail() fromDate: %s", text.GetPlatformTextPtr());
                ReadView(name, QDVFOPENFLAGS_USE_UNREAD_LIST, 0, true, QDNAVIGATION_NEXT, test);
            } else {
                QDViewFolder view;
                Raise(State().pellumDb.GetViewFolder(name, &view));
                Raise(view.Open(QDVFOPENFLAGS_USE_UNREAD_LIST));
                view.Close();
            }
        }
        if (drafts == 1) {
            TraceLine("ReadAllMail() reading from DRAFT");
            ReadView(QDString("($Drafts)"), QDVFOPENFLAGS_USE_UNREAD_LIST, 4, true, QDNAVIGATION_NEXT,
                     NotStationery{});
        }
        if (!custom.empty()) {
            TraceLine("ReadAllMail() reading from CUSTOM");
            ReadView(QDString(custom.c_str()), QDVFOPENFLAGS_USE_UNREAD_LIST, 3, true, QDNAVIGATION_NEXT,
                     EveryEntry{});
        }
    });
}

QDSYNC_EXPORT jint JNICALL PJ(readAllCalendar)(JNIEnv* env, jobject, jint monthsBack, jint monthsAhead)
{
    return RunListing(env, CalendarListing, [&] {
        TraceLine("ReadAllCalendar() reading from DB");
        std::string formula = "(Form = \"Appointment\":\"Notice\") & @IsAvailable(CalendarDateTime)";
        if (monthsBack != 0)
            formula += " & (StartDateTime > @Adjust(@Now; 0; -" + std::to_string(monthsBack) + "; 0; 0; 0; 0))";
        if (monthsAhead != 0)
            formula += " & (StartDateTime < @Adjust(@Now; 0; " + std::to_string(monthsAhead) + "; 0; 0; 0; 0))";
        TraceLine("ReadAllCalendar() begin: %i   end: %i", (int)monthsBack, (int)monthsAhead);
        TraceLine("ReadAllCalendar() formula: %s", formula.c_str());
        QDFormula compiled;
        compiled.Init(QDString(formula.c_str()));
        QDDocumentArray found;
        Raise(State().pellumDb.Search(compiled, &found, nullptr));
        TraceLine("ReadAllCalendar() found %i documents", (int)found.GetCount());
        for (DWORD i = 0; i < found.GetCount(); ++i)
            Reconcile(found[i], -1, false);
    });
}

QDSYNC_EXPORT jint JNICALL PJ(readAll)(JNIEnv* env, jobject, jstring viewName)
{
    if (!env)
        return -1;
    std::string name = CopyJavaUtf(env, viewName);
    return RunListing(env, ViewListing, [&] {
        TraceLine("ReadAll() reading from DB");
        ReadView(QDString(name.c_str()), 0, -1, false, QDNAVIGATION_NEXT, EveryEntry{});
    });
}

/* ==== PellumDocument: documents and their actions =============================================== */

QDSYNC_EXPORT jint JNICALL PD(createDocument)(JNIEnv* env, jobject)
{
    NativeCall call(env);
    Bridge& bridge = State();
    if (!env || !bridge.sessionStarted)
        return 0;
    return Guarded<jint>("CreateDocument", 0, [&]() -> jint {
        if (bridge.pellumDb.IsNull())
            QDThrow(0xC000001E);
        /* One document object for every call, under one handle for the life of the bridge: each
         * PellumDocument made from any result reaches the document made last. */
        if (!bridge.newDocumentHandle)
            bridge.newDocumentHandle = bridge.handles.Add(Kind::Document, &bridge.newDocument);
        if (!bridge.newDocumentHandle)
            QDThrow(QDERR_NO_MEMORY);
        Raise(bridge.pellumDb.CreateDocument(&bridge.newDocument));
        return bridge.newDocumentHandle;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(send)(JNIEnv* env, jobject self, jboolean alsoSave)
{
    NativeCall call(env);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    return Guarded("Send", (jboolean)JNI_FALSE, [&]() -> jboolean {
        Raise(doc->Send(0));
        if (alsoSave)
            Raise(doc->Save(0));
        Raise(doc->Close());
        return JNI_TRUE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(putInFolder)(JNIEnv* env, jobject self, jstring folder)
{
    NativeCall call(env);
    if (!env)
        return JNI_FALSE;
    std::string name = CopyJavaText(env, folder);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    return Guarded("PutInFolder", (jboolean)JNI_FALSE, [&]() -> jboolean {
        QDViewFolder target;
        Raise(State().pellumDb.GetViewFolder(QDString(name.c_str()), &target));
        Raise(target.Open(0));
        Raise(target.FolderAddDocument(*doc));
        Raise(target.Close());
        return JNI_TRUE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(processRepeat)(JNIEnv* env, jobject self)
{
    NativeCall call(env);
    return FindDocument(env, self) ? JNI_TRUE : JNI_FALSE;
}

QDSYNC_EXPORT jboolean JNICALL PD(hasAttachments)(JNIEnv* env, jobject self)
{
    NativeCall call(env);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    return Guarded<jboolean>(nullptr, JNI_FALSE, [&] { return doc->HasAttachments() ? JNI_TRUE : JNI_FALSE; });
}

/* The shape of every native on one item of a document: the item's name copied from Java, the
 * document found from its handle, and the work guarded; `failure` when any of that fails. */
template <typename Result, typename Work>
Result OnItem(JNIEnv* env, jobject self, jstring item, Result failure, Work work)
{
    NativeCall call(env);
    if (!env)
        return failure;
    std::string name = CopyJavaText(env, item);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return failure;
    return Guarded<Result>(nullptr, failure, [&]() -> Result { return work(*doc, QDString(name.c_str())); });
}

template <typename Work>
jboolean Setter(JNIEnv* env, jobject self, jstring item, Work work)
{
    return OnItem<jboolean>(env, self, item, JNI_FALSE, [&](QDDocument& doc, const QDString& name) -> jboolean {
        work(doc, name);
        return JNI_TRUE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(hasItem)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jboolean>(env, self, item, JNI_FALSE, [](QDDocument& doc, const QDString& name) -> jboolean {
        return doc.HasItem(name) ? JNI_TRUE : JNI_FALSE;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(removeItem)(JNIEnv* env, jobject self, jstring item)
{
    return Setter(env, self, item, [](QDDocument& doc, const QDString& name) { Raise(doc.DeleteItem(name)); });
}

/* ==== PellumDocument: item values ================================================================ */

namespace {

/* The frame of the text getters: name copied, document found, "" for every failure. */
template <typename Work>
jstring TextGetter(JNIEnv* env, jobject self, jstring item, Work work)
{
    NativeCall call(env);
    if (!env)
        return nullptr;
    std::string name = CopyJavaText(env, item);
    QDDocument* doc = FindDocument(env, self);
    jstring result = nullptr;
    if (doc)
        result = Guarded<jstring>(nullptr, nullptr, [&] { return TextResult(env, work(*doc, QDString(name.c_str()))); });
    return result ? result : EmptyString(env);
}

QDString RichTextOf(QDDocument& doc, const QDString& name, DWORD limit)
{
    QDItem item;
    Raise(doc.GetItem(name, &item));
    if (item.IsType(1)) {
        QDRichText rich;
        Raise(doc.GetItem(name, &rich));
        QDString text = rich.GetText();
        if (text.GetLength() > limit) {
            QDString cut("");
            if (limit > 0) /* a substring of no characters is refused: the marker stands alone */
                Raise(text.GetSubString(0, limit, &cut));
            cut += QDString("\n\n### Truncated ###");
            return cut;
        }
        return text;
    }
    if (item.IsType(0x501)) {
        QDText text;
        Raise(doc.GetItem(name, &text));
        return JoinedText(text);
    }
    return QDString("");
}

QDString NamesOf(QDDocument& doc, const QDString& name, bool all)
{
    QDText text;
    Raise(doc.GetItem(name, &text));
    QDString result;
    Raise(State().conduitSession.AbbreviateName(QDString(text[0]), &result));
    for (DWORD i = 1; all && i < text.GetCount(); ++i) {
        QDString next;
        Raise(State().conduitSession.AbbreviateName(QDString(text[i]), &next));
        result += QDString(", ");
        result += next;
    }
    return result;
}

double NumberOf(QDDocument& doc, const QDString& name)
{
    QDNumbers numbers;
    Raise(doc.GetItem(name, &numbers));
    return double(numbers[0]);
}

/* Every item is written in the summary (flag 4), but rich text, which the engine keeps out of the
 * summary, and every older item of the name goes first. */
void WriteItem(QDDocument& doc, const QDString& name, const QDItem& value, WORD flags = 4)
{
    Raise(doc.CreateItem(name, value, flags, QDITEMOPTION_REPLACE, nullptr));
}

}  // namespace

QDSYNC_EXPORT jstring JNICALL PD(getItemString)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item, [](QDDocument& doc, const QDString& name) {
        QDText text;
        Raise(doc.GetItem(name, &text));
        return JoinedText(text);
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemString)(JNIEnv* env, jobject self, jstring item, jstring value)
{
    std::string text = env ? CopyJavaValue(env, value) : std::string();
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        QDText entries;
        Raise(entries.SetValue(QDString(text.c_str())));
        WriteItem(doc, name, entries);
    });
}

QDSYNC_EXPORT jint JNICALL PD(getItemNumber)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jint>(env, self, item, -1, [](QDDocument& doc, const QDString& name) -> jint {
        double value = std::trunc(NumberOf(doc, name));
        if (!(value >= -2147483648.0 && value <= 2147483647.0))
            return INT32_MIN;
        return (jint)value;
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemNumber)(JNIEnv* env, jobject self, jstring item, jint value)
{
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        QDNumbers numbers;
        Raise(numbers.SetValue((double)value));
        WriteItem(doc, name, numbers);
    });
}

QDSYNC_EXPORT jfloat JNICALL PD(getItemNumberFloat)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jfloat>(env, self, item, -1.0f,
                          [](QDDocument& doc, const QDString& name) { return (jfloat)NumberOf(doc, name); });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemNumberFloat)(JNIEnv* env, jobject self, jstring item, jfloat value)
{
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        QDNumbers numbers;
        Raise(numbers.SetValue((double)value));
        WriteItem(doc, name, numbers);
    });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemNames)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item,
                      [](QDDocument& doc, const QDString& name) { return NamesOf(doc, name, true); });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemName)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item,
                      [](QDDocument& doc, const QDString& name) { return NamesOf(doc, name, false); });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemRT)(JNIEnv* env, jobject self, jstring item)
{
    return TextGetter(env, self, item,
                      [](QDDocument& doc, const QDString& name) { return RichTextOf(doc, name, 4096); });
}

QDSYNC_EXPORT jstring JNICALL PD(getItemRTtrunc)(JNIEnv* env, jobject self, jstring item, jint maxLength)
{
    return TextGetter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        return RichTextOf(doc, name, (DWORD)maxLength);
    });
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemRT)(JNIEnv* env, jobject self, jstring item, jstring value)
{
    std::string text = env ? CopyJavaValue(env, value) : std::string();
    return Setter(env, self, item, [&](QDDocument& doc, const QDString& name) {
        /* An empty rich-text handle takes its first text through Append, which makes the body
         * for this note; the flag 0 keeps line breaks inside one paragraph. */
        QDRichText rich;
        Raise(rich.Append(QDString(text.c_str()), 0, doc.GetNoteBody()));
        WriteItem(doc, name, rich, 0);
    });
}

/* ==== PellumDocument: date-time values =========================================================== */

QDSYNC_EXPORT jobject JNICALL PD(getItemDateTime)(JNIEnv* env, jobject self, jstring item)
{
    return OnItem<jobject>(env, self, item, (jobject) nullptr, [&](QDDocument& doc, const QDString& name) -> jobject {
        QDDatetimes dates;
        Raise(doc.GetItem(name, &dates));
        QDDatetime value = dates[0];
        return NewCalendar(env, value);
    });
}

QDSYNC_EXPORT jobject JNICALL PD(getCreatedDateTime)(JNIEnv* env, jobject self)
{
    NativeCall call(env);
    if (!env)
        return nullptr;
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return nullptr;
    return Guarded<jobject>(nullptr, nullptr, [&] { return NewCalendar(env, doc->GetCreated()); });
}

namespace {

jboolean WriteDatetimes(JNIEnv* env, jobject self, jstring item, jobject first, jobject second, int form)
{
    NativeCall call(env);
    if (!env)
        return JNI_FALSE;
    std::string name = CopyJavaText(env, item);
    QDDocument* doc = FindDocument(env, self);
    if (!doc)
        return JNI_FALSE;
    bool withTime = form != 1;
    int begin[6] = {}, end[6] = {};
    if (!ReadCalendar(env, first, withTime, begin))
        return JNI_FALSE;
    if (form == 2 && !ReadCalendar(env, second, true, end))
        return JNI_FALSE;
    return Guarded<jboolean>(nullptr, JNI_FALSE, [&]() -> jboolean {
        QDDatetimes dates;
        if (form == 2) {
            QDDatetimeRange range;
            Raise(range.SetBegin(MakeDatetime(begin, true)));
            Raise(range.SetEnd(MakeDatetime(end, true)));
            Raise(dates.SetValue(range));
        } else {
            Raise(dates.SetValue(MakeDatetime(begin, withTime)));
        }
        WriteItem(*doc, QDString(name.c_str()), dates);
        return JNI_TRUE;
    });
}

}  // namespace

QDSYNC_EXPORT jboolean JNICALL PD(setItemDateTime)(JNIEnv* env, jobject self, jstring item, jobject value)
{
    return WriteDatetimes(env, self, item, value, nullptr, 0);
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemDate)(JNIEnv* env, jobject self, jstring item, jobject value)
{
    return WriteDatetimes(env, self, item, value, nullptr, 1);
}

QDSYNC_EXPORT jboolean JNICALL PD(setItemDateTimeRange)(JNIEnv* env, jobject self, jstring item, jobject begin,
                                                         jobject end)
{
    return WriteDatetimes(env, self, item, begin, end, 2);
}
