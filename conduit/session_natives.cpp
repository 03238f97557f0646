/*
 * The session natives of PellumJava: the session started and ended, the user's name, the user's
 * database and the map database opened; no record, no document item. Its rule: nothing of a run
 * outlives the session, and a native that needs the session gives its failure value without it.
 */
#include "bridge.h"

#include <cstring>
#include <string>

#include "pcaddrbk.h"
#include "pcmem.h"

using namespace qdsync;

namespace {

/* The path of the first local address book, "NAMES.VDX" when there is none. */
QDString AddressBookPath()
{
    WORD count = 0, length = 0;
    MEMHANDLE handle = 0;
    // A failed listing gives count 0 and no block, so the default book is opened, and a failure
    // to open it is what the caller hears.
    (void)PcAddressBookList(nullptr, 0, &count, &length, &handle);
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

}  // namespace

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
                RaiseUnlessZero(bridge.conduitSession.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, nullptr));
                TraceLine("Initializing Pellum");
                TraceLine("API Program: %s", "Orvane OBJKIT Release 2.01 for Tavrin and Pellum 4.5");
                WORD version = 0;
                RaiseUnlessZero(bridge.conduitSession.GetPellumVersion(&version, QDString("")));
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
                RaiseUnlessZero(bridge.conduitSession.Term(0));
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
                RaiseUnlessZero(session.GetDatabase(QDString("JOURNAL.VDX"), &bridge.pellumDb, QDString("")));
                break;
            case 1:
                TraceLine("PellumDb is default NAMES");
                RaiseUnlessZero(session.GetDatabase(AddressBookPath(), &bridge.pellumDb, QDString("")));
                break;
            case 2: {
                TraceLine("PellumDb is default MAIL");
                RaiseUnlessZero(session.GetMailDatabase(&bridge.pellumDb));
                break;
            }
            case 3:
                TraceLine("PellumDb is default EXPENSE");
                RaiseUnlessZero(session.GetDatabase(QDString("EXPENSE.VDX"), &bridge.pellumDb, QDString("")));
                break;
            default:
                break;
            }
        } else {
            RaiseUnlessZero(session.GetDatabase(path, &bridge.pellumDb, serverName));
        }
        if (bridge.pellumDb.IsNull())
            QDThrow(0xC000001E);
        QDString where = bridge.pellumDb.GetServer();
        if (where.GetLength() == 0)
            where = QDString("Local");
        QDString abbreviated;
        RaiseUnlessZero(session.AbbreviateName(where, &abbreviated));
        InfoLine("Pellum Database: %s  on %s", bridge.pellumDb.GetFilepath().GetPlatformTextPtr(),
                 abbreviated.GetPlatformTextPtr());
        RaiseUnlessZero(bridge.pellumDb.Open());

        RaiseUnlessZero(session.GetDatabase(map, &bridge.mapDb, QDString("")));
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
