/*
 * conduit_bench: the handheld conduit's listings through the bridge, driven from a real Java
 * virtual machine made in this process, beside the same listings done with the class library
 * alone in the same run: 10,000 inbox messages, 5,000 calendar entries, and an incremental sync
 * after 100 messages changed. Each prints bridge_ms, library_ms, their ratio and the bridge's
 * overhead per record in microseconds.
 */
#include <jni.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchdb.h"
#include "pellum.h"
#include "qddb.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qddts.h"
#include "qdformula.h"
#include "qdsession.h"
#include "qdtext.h"
#include "qdview.h"

namespace {

constexpr int kInbox = 10000;
constexpr int kCalendar = 5000;
constexpr int kChanged = 100;

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

/* ---- The Java side: a virtual machine with the conduit's classes and the bridge loaded ---- */

struct Java {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jobject pj = nullptr;
    jmethodID initializeSession, terminateSession, openDBs, initApp, termApp, readAllMail, readAllCalendar,
        nextModified, resetModified, save, size;
    jfieldID lines;
    std::string log;

    /* The lines the bridge logged since the last call (the Java side keeps them in a list). */
    std::string TakeLines()
    {
        jobject list = env->GetObjectField(pj, lines);
        jclass cls = env->GetObjectClass(list);
        auto text = (jstring)env->CallObjectMethod(list, env->GetMethodID(cls, "toString", "()Ljava/lang/String;"));
        const char* chars = env->GetStringUTFChars(text, nullptr);
        std::string result = chars;
        env->ReleaseStringUTFChars(text, chars);
        env->CallVoidMethod(list, env->GetMethodID(cls, "clear", "()V"));
        env->DeleteLocalRef(text);
        env->DeleteLocalRef(cls);
        env->DeleteLocalRef(list);
        return result;
    }

    bool Start()
    {
        std::string classpath = std::string("-Djava.class.path=") + QDSYNC_CLASSES;
        std::string library = std::string("-Djava.library.path=") + QDSYNC_LIBDIR;
        JavaVMOption options[2] = {{classpath.data(), nullptr}, {library.data(), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_10;
        args.nOptions = 2;
        args.options = options;
        if (JNI_CreateJavaVM(&vm, (void**)&env, &args) != JNI_OK)
            return false;
        jclass cls = env->FindClass("com/ulvex/harlowen/Conduit/QD/pellumjni/PellumJava");
        if (!cls)
            return false;
        auto method = [&](const char* name, const char* signature) { return env->GetMethodID(cls, name, signature); };
        initializeSession = method("initializeSession", "(Z)V");
        terminateSession = method("terminateSession", "()V");
        openDBs = method("openDBs", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z");
        initApp = method("initApp", "()I");
        termApp = method("termApp", "()V");
        readAllMail = method("readAllMail", "(ZILjava/util/Calendar;ZLjava/lang/String;)I");
        readAllCalendar = method("readAllCalendar", "(II)I");
        nextModified = method("pdaDocListGetNextModified", "()I");
        resetModified = method("pdaDocListResetModifiedIndex", "()V");
        save = method("pdaDocSave", "(I)Z");
        size = method("pdaDocListSize", "()I");
        lines = env->GetFieldID(cls, "lines", "Ljava/util/List;");
        jobject local = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
        if (!local || env->ExceptionCheck())
            return false;
        pj = env->NewGlobalRef(local);
        env->DeleteLocalRef(local);
        env->CallVoidMethod(pj, initializeSession, JNI_FALSE);
        return !env->ExceptionCheck();
    }

    /* One conduit run as the Java side makes it: a list, the databases, a listing, the modified
     * records walked (and saved when asked), the run ended. The number of records listed. */
    int Run(const char* map, bool calendar, bool saveModified, int* modified)
    {
        env->PushLocalFrame(16);
        int listed = -1;
        *modified = 0;
        env->CallIntMethod(pj, initApp);
        jstring mapPath = env->NewStringUTF(map), empty = env->NewStringUTF("");
        if (env->CallBooleanMethod(pj, openDBs, mapPath, 2, empty, empty)) {
            int result = calendar ? env->CallIntMethod(pj, readAllCalendar, 0, 0)
                                  : env->CallIntMethod(pj, readAllMail, JNI_TRUE, 0, nullptr, JNI_FALSE, empty);
            if (result >= 0) {
                listed = env->CallIntMethod(pj, size);
                env->CallVoidMethod(pj, resetModified);
                for (jint rec = env->CallIntMethod(pj, nextModified); rec; rec = env->CallIntMethod(pj, nextModified)) {
                    ++*modified;
                    if (saveModified && !env->CallBooleanMethod(pj, save, rec))
                        listed = -1;
                }
            }
        }
        env->CallVoidMethod(pj, termApp);
        log = TakeLines();
        env->PopLocalFrame(nullptr);
        return env->ExceptionCheck() ? -1 : listed;
    }
};

/* ---- The same listing through the class library alone ---- */

struct Mapped {
    QDDocument map;
    QDDocument user;
    bool modified = true;
};

std::string UnidText(const QDDocument& doc)
{
    const UNIVERSALNOTEID* id = doc.GetUniversalID();
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", (unsigned)id->file.date, (unsigned)id->file.time,
                  (unsigned)id->note.date, (unsigned)id->note.time);
    return text;
}

std::string FirstText(QDDocument& doc, const char* name)
{
    QDText text;
    if (doc.GetItem(QDString(name), &text) || text.GetCount() == 0)
        return std::string();
    return QDString(text[0]).GetPlatformTextPtr();
}

/* A step of the library's run: it runs under throw-all-errors, so a failure throws and ends the run
 * with -1 (see Guarded); a failing status that still comes back ends it the same way. */
inline void Must(QDRESULT status)
{
    if (QDIsError(status))
        throw status;
}

/* The work the bridge does for a listing, without Java: every map document read into a record,
 * every listed document opened and matched to its record by universal id, its last change
 * compared with the stored sequence time, and (when asked) each changed one saved with its map
 * items written again. */
struct LibraryRun {
    QDPellumSession& session;
    std::vector<Mapped> records;
    std::unordered_map<std::string, size_t> byUnid;

    int Run(const char* mapFile, bool calendar, bool saveModified, int* modified)
    {
        QDDatabase mail, map;
        Must(session.GetMailDatabase(&mail));
        Must(mail.Open());
        Must(session.GetDatabase(QDString(mapFile), &map, QDString("")));
        Must(map.Open());
        records.clear();
        byUnid.clear();
        LoadMap(map);
        if (calendar) {
            QDDocumentArray found;
            Must(mail.Search(QDFormula(QDString("(Form = \"Appointment\":\"Notice\") & @IsAvailable(CalendarDateTime)")),
                        &found, nullptr));
            for (DWORD i = 0; i < found.GetCount(); ++i)
                Reconcile(found[i]);
        } else {
            QDViewFolder inbox;
            Must(mail.GetViewFolder(QDString("($Inbox)"), &inbox));
            Must(inbox.Open(QDVFOPENFLAGS_USE_UNREAD_LIST));
            if (inbox.GetEntryCount()) {
                QDVFEntry entry;
                Must(inbox.GetEntry(&entry));
                do {
                    if (!entry.IsCategory()) {
                        QDDocument doc;
                        Must(entry.GetDocument(&doc));
                        Reconcile(doc);
                    }
                } while (inbox.Goto(QDNAVIGATION_NEXT, &entry) == 0);
            }
            inbox.Close();
        }
        *modified = 0;
        for (Mapped& record : records)
            if (record.modified && !record.user.IsNull()) {
                ++*modified;
                if (saveModified)
                    Save(record);
            }
        int listed = (int)records.size();
        for (Mapped& record : records) {
            record.user.Close();
            record.map.Close();
        }
        records.clear();
        mail.Close();
        map.Close();
        return listed;
    }

    void LoadMap(QDDatabase& map)
    {
        QDViewFolder view;
        Must(map.GetViewFolder(QDString("($PilotPellumMap)"), &view));
        Must(view.Open(0));
        if (view.GetEntryCount()) {
            QDVFEntry entry;
            Must(view.GetEntry(&entry));
            do {
                Mapped record;
                Must(entry.GetDocument(&record.map));
                Must(record.map.Open(0));
                std::strtol(FirstText(record.map, "PilotRecordId").c_str(), nullptr, 10);
                std::string unid = FirstText(record.map, "PilotNoteRef");
                if (record.map.HasItem(QDString("PilotCategory")))
                    std::strtol(FirstText(record.map, "PilotCategory").c_str(), nullptr, 10);
                record.map.Close(); /* the platform's memory handles do not last for every record */
                byUnid.emplace(unid, records.size());
                records.push_back(std::move(record));
            } while (view.Goto(QDNAVIGATION_NEXT, &entry) == 0);
        }
        view.Close();
    }

    void Reconcile(QDDocument doc)
    {
        auto found = byUnid.find(UnidText(doc));
        if (found == byUnid.end())
            return; /* the benchmarks list over a full map */
        Mapped& record = records[found->second];
        record.user = doc;
        if (!record.user.IsOpen())
            Must(record.user.Open(0));
        Must(record.map.Open(0));
        QDDatetimes dates;
        Must(record.map.GetItem(QDString("PilotNoteSequenceTime"), &dates));
        record.modified = record.user.GetLastModified().Compare(QDDatetime(dates[0])) > 0;
        record.map.Close();
        record.user.Close();
    }

    static void Save(Mapped& record)
    {
        Must(record.user.Open(0));
        Must(record.map.Open(0));
        Must(record.user.Save(0));
        QDText ref, id;
        Must(ref.SetValue(QDString(UnidText(record.user).c_str())));
        Must(id.SetValue(QDString(FirstText(record.map, "PilotRecordId").c_str())));
        QDDatetimes sequence;
        Must(sequence.SetValue(record.user.GetLastModified()));
        Must(record.map.CreateItem(QDString("PilotNoteRef"), ref, 4, QDITEMOPTION_REPLACE, nullptr));
        Must(record.map.CreateItem(QDString("PilotRecordId"), id, 4, QDITEMOPTION_REPLACE, nullptr));
        Must(record.map.CreateItem(QDString("PilotNoteSequenceTime"), sequence, 4, QDITEMOPTION_REPLACE, nullptr));
        Must(record.map.Save(0));
        record.map.Close();
        record.user.Close();
    }
};

/* ---- The data directory: a mail file with the inbox and the calendar, the map template ---- */

struct World : qdbench::DataDirectory {
    World()
        : DataDirectory("UserName=CN=Bench User/O=Bench\nMailFile=mail/bench.vdx\nMailServer=\nMailRouter=0\n")
    {
        std::filesystem::create_directories(root / "mail");
        /* The bridge starts its session without a settings file: the platform finds it on PATH. */
        std::string path = root.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        setenv("PATH", path.c_str(), 1);
        if (!java.Start()) {
            why = "the Java virtual machine or the bridge did not start";
            return;
        }
        /* The library side shares the platform the bridge started, on this thread. */
        if (session.InitThread()) {
            why = "the library's session";
            return;
        }
        MakeFiles();
        /* Each listing has a map of its own, filled by a first sync whose records are all saved. */
        int modified = 0;
        int listed = java.Run("inbox.vdx", false, true, &modified);
        if (listed != kInbox || modified != kInbox) {
            std::fprintf(stderr, "first inbox sync: %d records, %d modified %s\n", listed, modified, java.log.c_str());
            why = "the first inbox sync";
        } else if ((listed = java.Run("calendar.vdx", true, true, &modified)) != kCalendar || modified != kCalendar) {
            std::fprintf(stderr, "first calendar sync: %d records, %d modified %s\n", listed, modified, java.log.c_str());
            why = "the first calendar sync";
        }
    }
    ~World()
    {
        // At exit, with every run over: a failure to let go of the thread changes no figure.
        (void)session.TermThread();
        if (java.pj)
            java.env->CallVoidMethod(java.pj, java.terminateSession);
    }

    void MakeFiles()
    {
        qdbench::SetUp(PcDbCreate("mail/bench.vdx", 0, TRUE, 0, 0, 0), "mail/bench.vdx");
        qdbench::SetUp(PcDbCreate("PILOTMAP.VTX", 0, TRUE, 0, 0, 0), "PILOTMAP.VTX");
        DBHANDLE handle;
        qdbench::SetUp(PcDbOpen("PILOTMAP.VTX", &handle), "PILOTMAP.VTX");
        char info[DB_INFO_SIZE] = "";
        qdbench::SetUp(PcDbInfoGet(handle, info), "PILOTMAP.VTX");
        qdbench::SetUp(PcDbInfoFieldSet(info, INFOPARSE_CLASS, "PilotMap"), "PILOTMAP.VTX");
        qdbench::SetUp(PcDbInfoSet(handle, info), "PILOTMAP.VTX");
        PcDbClose(handle);
        QDDatabase templ;
        qdbench::SetUp(session.GetDatabase(QDString("PILOTMAP.VTX"), &templ, QDString("")), "files");
        qdbench::SetUp(templ.Open(), "files");
        View(templ, "($PilotPellumMap)", nullptr);
        templ.Close();

        QDDatabase mail;
        qdbench::SetUp(session.GetDatabase(QDString("mail/bench.vdx"), &mail, QDString("")), "files");
        qdbench::SetUp(mail.Open(), "files");
        View(mail, "($Inbox)", "SELECT Form = \"Memo\"");
        DBHANDLE db = mail.GetDatabaseBody()->GetDbHandle();
        TIMEDATE now;
        PcTimeNow(&now);
        for (int i = 0; i < kInbox + kCalendar; ++i) {
            NOTEHANDLE note;
            qdbench::SetUp(PcNoteCreate(db, &note), "document");
            bool memo = i < kInbox;
            qdbench::PutList(note, "Form", {memo ? "Memo" : "Appointment"});
            qdbench::PutList(note, "Subject", {(memo ? "message " : "meeting ") + std::to_string(i)});
            if (!memo) {
                qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "StartDateTime", 13, TYPE_TIME, &now, sizeof now),
                               "document");
                qdbench::SetUp(PcItemAppend(note, ITEM_SUMMARY, "CalendarDateTime", 16, TYPE_TIME, &now, sizeof now),
                               "document");
            }
            qdbench::SetUp(PcNoteUpdate(note, i + 1 == kInbox + kCalendar ? 0 : UPDATE_NOCOMMIT), "document");
            PcNoteClose(note);
        }
        mail.Close();
    }

    static void View(QDDatabase& db, const char* name, const char* selection)
    {
        QDViewFolder view;
        qdbench::SetUp(db.CreateView(QDString(name), &view), "files");
        if (selection)
            qdbench::SetUp(view.SetSelectionFormula(QDFormula(QDString(selection))), "files");
        qdbench::SetUp(view.Save(0), "files");
        view.Close();
    }

    /* A later change to the first `count` inbox messages. */
    void Change(int count)
    {
        QDDatabase mail;
        qdbench::SetUp(session.GetMailDatabase(&mail), "change");
        qdbench::SetUp(mail.Open(), "change");
        QDViewFolder inbox;
        qdbench::SetUp(mail.GetViewFolder(QDString("($Inbox)"), &inbox), "change");
        qdbench::SetUp(inbox.Open(0), "change");
        QDVFEntry entry;
        qdbench::SetUp(inbox.GetEntry(&entry), "change");
        for (int i = 0; i < count; ++i) {
            QDDocument doc;
            qdbench::SetUp(entry.GetDocument(&doc), "change");
            qdbench::SetUp(doc.Open(0), "change");
            QDText text;
            qdbench::SetUp(text.SetValue(QDString(std::to_string(++changes).c_str())), "change");
            qdbench::SetUp(doc.CreateItem(QDString("Changed"), text, 4, QDITEMOPTION_REPLACE, nullptr), "change");
            qdbench::SetUp(doc.Save(0), "change");
            doc.Close();
            if (inbox.Goto(QDNAVIGATION_NEXT, &entry))
                break;
        }
        inbox.Close();
        mail.Close();
    }

    Java java;
    QDPellumSession session;
    const char* why = nullptr;
    int changes = 0;
};

/* The bridge leaves throw-all-errors on for its thread: a failing library call of the yardstick
 * ends its run with -1. */
template <typename Work>
int Guarded(Work work)
{
    try {
        return work();
    } catch (QDRESULT) {
        return -1;
    }
}

World& TheWorld()
{
    static World world;
    return world;
}

/* The sums of every iteration; the counters are their means. */
struct Totals {
    double bridge = 0, library = 0;
    int records = 0;

    void Take(benchmark::State& state, double bridgeMs, double libraryMs, int listed)
    {
        state.SetIterationTime(bridgeMs / 1000.0);
        bridge += bridgeMs;
        library += libraryMs;
        records = listed;
    }
    void Report(benchmark::State& state) const
    {
        auto mean = [&](double sum) { return benchmark::Counter(sum, benchmark::Counter::kAvgIterations); };
        state.counters["bridge_ms"] = mean(bridge);
        state.counters["library_ms"] = mean(library);
        state.counters["ratio"] = library > 0 ? bridge / library : 0;
        state.counters["overhead_us_per_record"] = mean(records > 0 ? (bridge - library) * 1000.0 / records : 0);
    }
};

/* A listing over a full map where nothing changed: the bridge, then the library. */
void Listing(benchmark::State& state, const char* map, bool calendar, int expected)
{
    World& w = TheWorld();
    if (w.why)
        return state.SkipWithError(w.why);
    LibraryRun library{w.session, {}, {}};
    Totals totals;
    for (auto _ : state) {
        int modified = 0;
        auto start = std::chrono::steady_clock::now();
        int listed = w.java.Run(map, calendar, false, &modified);
        double bridge = Milliseconds(start);
        if (listed != expected || modified != 0)
            return state.SkipWithError("the bridge's listing");
        start = std::chrono::steady_clock::now();
        listed = Guarded([&] { return library.Run(map, calendar, false, &modified); });
        double alone = Milliseconds(start);
        if (listed != expected || modified != 0)
            return state.SkipWithError("the library's listing");
        totals.Take(state, bridge, alone, expected);
    }
    totals.Report(state);
    state.SetItemsProcessed(state.iterations() * expected);
}

void BM_InboxListing(benchmark::State& state)
{
    Listing(state, "inbox.vdx", false, kInbox);
}
BENCHMARK(BM_InboxListing)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CalendarListing(benchmark::State& state)
{
    Listing(state, "calendar.vdx", true, kCalendar);
}
BENCHMARK(BM_CalendarListing)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

/* 100 messages changed since the last sync: the listing finds them and saves their records. */
void BM_IncrementalSync(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.why)
        return state.SkipWithError(w.why);
    LibraryRun library{w.session, {}, {}};
    Totals totals;
    for (auto _ : state) {
        int modified = 0;
        w.Change(kChanged);
        auto start = std::chrono::steady_clock::now();
        int listed = w.java.Run("inbox.vdx", false, true, &modified);
        double bridge = Milliseconds(start);
        if (listed != kInbox || modified != kChanged)
            return state.SkipWithError("the bridge's sync");
        w.Change(kChanged);
        start = std::chrono::steady_clock::now();
        listed = Guarded([&] { return library.Run("inbox.vdx", false, true, &modified); });
        double alone = Milliseconds(start);
        if (listed != kInbox || modified != kChanged)
            return state.SkipWithError("the library's sync");
        totals.Take(state, bridge, alone, kInbox);
    }
    totals.Report(state);
    state.SetItemsProcessed(state.iterations() * kInbox);
}
BENCHMARK(BM_IncrementalSync)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
