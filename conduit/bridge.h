/*
 * qdsync, the native side of the handheld synchronisation conduit: this private header holds the
 * bridge's process-wide state, handle table and records, the logging and failure rule every native
 * keeps, and what one unit gives another; it declares no native. Its rule: all of it lives in the
 * namespace qdsync, which libqdsync.so does not export (qdsync.map).
 *
 * Java never holds a native address: every int it gets for a record list, a record or a document
 * is a handle into one table that checks each value coming back, so a stale or invented value
 * finds nothing and the native gives its failure result.
 */
#pragma once

#include <jni.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "os2.h"
#include "qdcommon.h"
#include "qddb.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qdsession.h"
#include "qdstring.h"
#include "qdtext.h"

/* Built once more against the headers javac makes of the Java classes, so that a signature that
 * differs from its Java declaration cannot compile. Every unit that defines a native includes
 * this header and is compiled so. */
#ifdef QDSYNC_JAVA_HEADERS
#include "com_ulvex_harlowen_Conduit_QD_pellumjni_PellumDocument.h"
#include "com_ulvex_harlowen_Conduit_QD_pellumjni_PellumJava.h"
#endif

#define QDSYNC_EXPORT extern "C" JNIEXPORT

#define PJ(name) Java_com_ulvex_harlowen_Conduit_QD_pellumjni_PellumJava_##name
#define PD(name) Java_com_ulvex_harlowen_Conduit_QD_pellumjni_PellumDocument_##name

namespace [[gnu::visibility("hidden")]] qdsync {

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
 * "PilotCategory"). Its operations are in records.cpp. */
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

Bridge& State();

/* Held by every native for its whole run: the bridge to itself, the caller's environment for the
 * log lines, and throw-all-errors on, whatever thread the call came on; the program's own setting
 * holds again on that thread once the native returns. The lock is recursive, since a native's call
 * back into Java may call another native on its thread. */
class NativeCall {
public:
    explicit NativeCall(JNIEnv* env);
    ~NativeCall();
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

private:
    std::lock_guard<std::recursive_mutex> hold;
    JNIEnv* previous;
    QDThrowAllErrorsScope errors;
};

bool JavaFailed(JNIEnv* env);

/* ---- Logging (bridge.cpp) -------------------------------------------------------------------- */

void SendLogMessage(int level, const char* text);
void LogError(const char* context, QDRESULT status);
[[gnu::format(printf, 2, 3)]] void FormatLine(int level, const char* format, ...);
#define TraceLine(...) ::qdsync::FormatLine(3, __VA_ARGS__)
#define InfoLine(...) ::qdsync::FormatLine(0, __VA_ARGS__)
/* A failure that is not a library status still ends the native with its failure value; it is
 * reported so that nothing is lost silently. */
void LogUnexpected(const char* context);

/* The bridge's rule for a status, stricter than the library's QDThrowIfError, which throws errors
 * only: every status but 0 is thrown, a warning as well as an error. A step that ends in a warning
 * so ends the native with its failure value, logged as its errors are: Java is told of success
 * only when every step did what it was asked. */
void RaiseUnlessZero(QDRESULT status);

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

/* ---- Text between Java and the library (java_text.cpp) --------------------------------------- */

jstring NewJavaString(JNIEnv* env, const char* text);
/* The string's bytes in the Java side's default encoding, every one of them; empty for a null
 * string. `ok` turns false when Java itself failed. */
std::string CopyJavaText(JNIEnv* env, jstring text, bool* ok = nullptr);
std::string CopyJavaValue(JNIEnv* env, jstring text);
std::string CopyJavaUtf(JNIEnv* env, jstring text);
jstring EmptyString(JNIEnv* env);
jstring TextResult(JNIEnv* env, const QDString& text);

/* ---- Calendars (java_calendars.cpp) ---------------------------------------------------------- */

bool ReadCalendar(JNIEnv* env, jobject calendar, bool withTime, int fields[6]);
QDDatetime MakeDatetime(const int fields[6], bool withTime);
jobject NewCalendar(JNIEnv* env, const QDDatetime& value);

/* ---- Records and the map database (records.cpp) ---------------------------------------------- */

/* A record's user document closed between uses, and opened again by the first native that needs
 * it. */
void Park(PdaDoc& record);
void Unpark(PdaDoc& record);

int CreateMapDB(const QDString& path);
bool MapFileExists(QDPellumSession& session, const QDString& map);
/* Closes the records, the new document and both databases; false when a database will not close. */
bool CloseRun(Bridge& bridge);

PdaDoc* FindRecord(jint handle);
void UnidOf(QDDocument& doc, DWORD words[4]);
std::unique_ptr<PdaDoc> RecordForDocument(QDDatabase& mapdb, const QDDocument& doc, int category);
std::unique_ptr<PdaDoc> RecordFromMap(const QDDocument& mapdoc);
void SetRecordDocument(PdaDoc& record, const QDDocument& doc);
bool SaveRecord(PdaDoc& record);
void SetRecordId(PdaDoc& record, jint recordId);
void PrintRecord(PdaDoc& record, int index);
jint AddRecord(std::unique_ptr<PdaDoc> record);
PdaDoc* FindByUnid(const DWORD unid[4]);
bool HoldsMapDocument(DWORD noteId);
void RemoveRecord(size_t position);

}  // namespace qdsync
