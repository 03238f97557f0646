/*
 * The listing natives of PellumJava: the map read into the record list, then the mail, the
 * calendar or a view reconciled with it. It owns no record operation of its own; its rule: a
 * listing that fails anywhere gives -1, and a map document already in the list is not loaded twice.
 */
#include "bridge.h"

#include <string>

#include "qdformula.h"
#include "qdview.h"
#include "qdvfnav.h"

using namespace qdsync;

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
    RaiseUnlessZero(bridge.mapDb.GetViewFolder(QDString("($PilotPellumMap)"), &view));
    RaiseUnlessZero(view.Open(0));
    int result = 0;
    if (view.GetEntryCount() == 0) {
        result = 1;
    } else {
        QDVFEntry entry;
        RaiseUnlessZero(view.GetEntry(&entry));
        QDRESULT moved = 0;
        do {
            QDDocument mapdoc;
            RaiseUnlessZero(entry.GetDocument(&mapdoc));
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
    RaiseUnlessZero(bridge.pellumDb.GetViewFolder(name, &view));
    RaiseUnlessZero(view.Open(flags));
    if (view.GetEntryCount() != 0) {
        QDVFEntry entry;
        RaiseUnlessZero(view.GetEntry(&entry));
        QDRESULT moved = 0;
        do {
            if (!entry.IsCategory() && test(entry)) {
                QDDocument doc;
                RaiseUnlessZero(entry.GetDocument(&doc));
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
        RaiseUnlessZero(doc.Open(0));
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
                RaiseUnlessZero(State().pellumDb.GetViewFolder(name, &view));
                RaiseUnlessZero(view.Open(QDVFOPENFLAGS_USE_UNREAD_LIST));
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
        RaiseUnlessZero(State().pellumDb.Search(compiled, &found, nullptr));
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
