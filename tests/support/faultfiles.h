/*
 * faultfiles.h: a file layer under SQLite for tests of the engine's storage. Once installed it is
 * SQLite's default, so every file the engine opens goes through it. It counts the syncs of log and
 * database files, and fails the next N writes or syncs of the files whose paths end with a given
 * text, the way a full or failing disk would: what the engine makes of an error it cannot avoid is
 * then seen by the test. Everything else goes straight to SQLite's own layer.
 *
 * Header only, for the test programs that link SQLite; the state is one per process.
 */
#ifndef TESTS_SUPPORT_FAULTFILES_H
#define TESTS_SUPPORT_FAULTFILES_H

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <string>

namespace qdtest {

class FaultFiles {
public:
    /* Makes the layer SQLite's default (once per process); files opened before stay as they are. */
    static void Install()
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.lower)
            return;
        s.lower = sqlite3_vfs_find(nullptr);
        s.vfs = *s.lower;
        s.vfs.zName = "qdtest-faults";
        s.vfs.szOsFile = (int)sizeof(File) + s.lower->szOsFile;
        s.vfs.xOpen = Open;
        s.vfs.pNext = nullptr;
        Methods(s.methods);
        sqlite3_vfs_register(&s.vfs, 1);
    }

    /* The next `count` writes (or syncs) of files whose path ends with `suffix` fail with `code`. */
    static void FailWrites(const std::string& suffix, int count, int code = SQLITE_IOERR_WRITE)
    {
        Arm(state().writes, suffix, count, code);
    }
    static void FailSyncs(const std::string& suffix, int count, int code = SQLITE_IOERR_FSYNC)
    {
        Arm(state().syncs, suffix, count, code);
    }
    /* Fails nothing more. */
    static void Clear()
    {
        Arm(state().writes, "", 0, SQLITE_OK);
        Arm(state().syncs, "", 0, SQLITE_OK);
    }
    /* How many of the armed failures have happened since they were armed. */
    static int FailedWrites() { return state().writes.failed; }
    static int FailedSyncs() { return state().syncs.failed; }

    /* Syncs of write-ahead logs and of database files since the counters were last reset. */
    static std::atomic<int>& LogSyncs() { return state().logSyncs; }
    static std::atomic<int>& FileSyncs() { return state().fileSyncs; }

private:
    struct Fault {
        std::string suffix;
        int remaining = 0;
        int code = SQLITE_OK;
        int failed = 0;
    };
    struct State {
        std::mutex mutex;
        sqlite3_vfs* lower = nullptr;
        sqlite3_vfs vfs{};
        sqlite3_io_methods methods{};
        Fault writes, syncs;
        std::atomic<int> logSyncs{0}, fileSyncs{0};
    };
    struct File {
        sqlite3_file base;
        bool log;
        char path[512];
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static State& state()
    {
        static State* s = new State;  // outlives every connection closed at exit
        return *s;
    }
    static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real(); }

    static void Arm(Fault& fault, const std::string& suffix, int count, int code)
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        fault.suffix = suffix;
        fault.remaining = count;
        fault.code = code;
        fault.failed = 0;
    }
    /* The code this call fails with, or SQLITE_OK to let it through. */
    static int Take(Fault& fault, const char* path)
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (fault.remaining <= 0)
            return SQLITE_OK;
        std::string name(path);
        if (name.size() < fault.suffix.size() ||
            name.compare(name.size() - fault.suffix.size(), fault.suffix.size(), fault.suffix) != 0)
            return SQLITE_OK;
        --fault.remaining;
        ++fault.failed;
        return fault.code;
    }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        State& s = state();
        File* f = Of(file);
        f->base.pMethods = nullptr;
        f->log = (flags & SQLITE_OPEN_WAL) != 0;
        f->path[0] = 0;
        if (name)
            sqlite3_snprintf((int)sizeof f->path, f->path, "%s", name);
        int code = s.lower->xOpen(s.lower, name, f->real(), flags, outFlags);
        if (f->real()->pMethods) {
            s.methods.iVersion = f->real()->pMethods->iVersion;
            f->base.pMethods = &s.methods;
        }
        return code;
    }

    static void Methods(sqlite3_io_methods& m)
    {
        m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
        m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); };
        m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            if (int code = Take(state().writes, Of(f)->path))
                return code;
            return Real(f)->pMethods->xWrite(Real(f), b, n, o);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); };
        m.xSync = [](sqlite3_file* f, int flags) {
            (Of(f)->log ? state().logSyncs : state().fileSyncs)++;
            if (int code = Take(state().syncs, Of(f)->path))
                return code;
            return Real(f)->pMethods->xSync(Real(f), flags);
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); };
        m.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        m.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); };
        m.xFileControl = [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); };
        m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
        m.xShmMap = [](sqlite3_file* f, int p, int s, int e, void volatile** map) {
            return Real(f)->pMethods->xShmMap(Real(f), p, s, e, map);
        };
        m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); };
        m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); };
    }
};

}  // namespace qdtest

#endif
