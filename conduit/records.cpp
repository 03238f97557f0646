/*
 * Records and the map database: a handheld record tied to its user document by a map document, the
 * map database made when missing, the close of a run; no native, no Java object. Its rule: a
 * record's documents stay closed between uses, and a failure is logged under the operation's name.
 */
#include "bridge.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qdcreopt.h"
#include "qddts.h"

namespace qdsync {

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
        RaiseUnlessZero(record.userDoc.Open(0));
    }
}

namespace {

/* The map document, open for the length of one step. */
class MapOpen {
public:
    explicit MapOpen(PdaDoc& record) : doc(record.mapDoc)
    {
        if (!doc.IsOpen())
            RaiseUnlessZero(doc.Open(0));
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

}  // namespace

/* ---- The map database and the end of a run --------------------------------------------------- */

int CreateMapDB(const QDString& path)
{
    Bridge& bridge = State();
    TraceLine("CreateMapDB");
    return Guarded("CreateMapDB", 1, [&] {
        QDDatabase templateDb;
        RaiseUnlessZero(bridge.conduitSession.GetDatabase(QDString("PILOTMAP.VTX"), &templateDb, QDString("")));
        QDCreateDatabaseOptions options;
        RaiseUnlessZero(bridge.conduitSession.CreateDatabaseFromTemplate(templateDb, path, QDString(""), options,
                                                                         &bridge.mapDb));
        RaiseUnlessZero(bridge.mapDb.SetTitle(QDString("PILOTMAP")));
        TraceLine("PILOTMAP Database created.");
        return 0;
    });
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

namespace {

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

}  // namespace

/* What a run holds, closed in order before the databases are let go: the records with their
 * documents, the new document, then the user's database and the map database. A database that
 * will not close is logged under "TermConduit" and both handles are kept as they are. */
bool CloseRun(Bridge& bridge)
{
    ReleaseList(bridge);
    ReleaseNewDocument(bridge);
    try {
        if (bridge.pellumDb.IsOpen())
            RaiseUnlessZero(bridge.pellumDb.Close());
        if (bridge.mapDb.IsOpen())
            RaiseUnlessZero(bridge.mapDb.Close());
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

namespace {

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

}  // namespace

void UnidOf(QDDocument& doc, DWORD words[4])
{
    const UNIVERSALNOTEID* id = doc.GetUniversalID();
    DWORD raw[4] = {id->file.time, id->file.date, id->note.time, id->note.date};
    /* Through the stored text and back, so that the record holds what the map will hold. */
    ParseUnid(FormatUnid(raw).c_str(), words);
}

namespace {

/* Leading blanks, an optional sign, the digits that follow; no digits read as 0. */
jint ReadDecimal(const char* text)
{
    return text ? (jint)std::strtol(text, nullptr, 10) : 0;
}

void PutText(QDDocument& doc, const char* name, const std::string& value, QDITEMOPTION option)
{
    QDText entries;
    RaiseUnlessZero(entries.SetValue(QDString(value.c_str())));
    RaiseUnlessZero(doc.CreateItem(QDString(name), entries, 4, option, nullptr));
}

void PutTime(QDDocument& doc, const char* name, const QDDatetime& value, QDITEMOPTION option)
{
    QDDatetimes dates;
    RaiseUnlessZero(dates.SetValue(value));
    RaiseUnlessZero(doc.CreateItem(QDString(name), dates, 4, option, nullptr));
}

std::string FirstText(QDDocument& doc, const char* name)
{
    QDText entries;
    RaiseUnlessZero(doc.GetItem(QDString(name), &entries));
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

}  // namespace

/* A record for a document met in a listing: a new map document whose sequence time lies ten years
 * back, so that the document counts as changed. A failure is logged and thrown on. */
std::unique_ptr<PdaDoc> RecordForDocument(QDDatabase& mapdb, const QDDocument& doc, int category)
{
    auto record = std::make_unique<PdaDoc>();
    record->userDoc = doc;
    record->category = category;
    try {
        if (!record->userDoc.IsOpen())
            RaiseUnlessZero(record->userDoc.Open(0));
        UnidOf(record->userDoc, record->unid);
        RaiseUnlessZero(mapdb.CreateDocument(&record->mapDoc));
        PutText(record->mapDoc, "PilotNoteRef", FormatUnid(record->unid), QDITEMOPTION_ADD);
        PutText(record->mapDoc, "PilotRecordId", "0", QDITEMOPTION_ADD);
        QDDatetime sequence = record->userDoc.GetLastModified();
        RaiseUnlessZero(sequence.AdjustDate(0, 0, -10));
        PutTime(record->mapDoc, "PilotNoteSequenceTime", sequence, QDITEMOPTION_ADD);
        if (category != -1)
            PutText(record->mapDoc, "PilotCategory", std::to_string(category), QDITEMOPTION_REPLACE);
        record->deleted = false;
        record->modified = true;
        record->pending = false;
        RaiseUnlessZero(record->mapDoc.Save(0));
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

namespace {

bool RecordIsModified(PdaDoc& record)
{
    MapOpen open(record);
    QDDatetimes dates;
    RaiseUnlessZero(record.mapDoc.GetItem(QDString("PilotNoteSequenceTime"), &dates));
    QDDatetime stored = dates[0];
    return record.userDoc.GetLastModified().Compare(stored) > 0;
}

}  // namespace

void SetRecordDocument(PdaDoc& record, const QDDocument& doc)
{
    record.userDoc = doc;
    record.userParked = false;
    try {
        if (!record.userDoc.IsOpen())
            RaiseUnlessZero(record.userDoc.Open(0));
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
        RaiseUnlessZero(record.userDoc.Save(0));
        DWORD before[4];
        std::memcpy(before, record.unid, sizeof before);
        UnidOf(record.userDoc, record.unid);
        if (std::memcmp(before, record.unid, sizeof before) != 0 && State().list)
            State().list->indexStale = true;
        {
            MapOpen open(record);
            WriteMapItems(record, record.unid);
            RaiseUnlessZero(record.mapDoc.Save(0));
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
        RaiseUnlessZero(record.mapDoc.Save(0));
    } catch (QDRESULT status) {
        LogError("PdaDoc:SetRecordID()", status);
    }
}

namespace {

void DeleteRecordDocuments(PdaDoc& record)
{
    Bridge& bridge = State();
    TraceLine("PdaDoc:DeleteDoc");
    try {
        if (!record.deleted) {
            Unpark(record);
            RaiseUnlessZero(bridge.pellumDb.DeleteDocument(&record.userDoc));
        }
        if (!record.mapDoc.IsOpen())
            RaiseUnlessZero(record.mapDoc.Open(0));
        RaiseUnlessZero(bridge.mapDb.DeleteDocument(&record.mapDoc));
        record.recordId = 0;
    } catch (QDRESULT status) {
        LogError("PdaDoc:DeleteDoc", status);
    }
}

}  // namespace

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

}  // namespace qdsync
