/*
 * The record list natives of PellumJava: a run's list of records begun and ended, records made,
 * read, flagged and walked, and the clean-up. It owns no listing of the databases; its rule: a
 * record is reached only through its handle, so a stale or invented one finds nothing.
 */
#include "bridge.h"

#include <memory>

using namespace qdsync;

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
        RaiseUnlessZero(bridge.mapDb.CreateDocument(&record->mapDoc));
        RaiseUnlessZero(bridge.pellumDb.CreateDocument(&record->userDoc));
        UnidOf(record->userDoc, record->unid);
        RaiseUnlessZero(record->mapDoc.Save(0));
        RaiseUnlessZero(record->userDoc.Save(0));
        record->mapDoc.Close();
    } catch (QDRESULT status) {
        LogError("PdaDoc(recid)", status);
        QDDatabase* dbs[2] = {&bridge.mapDb, &bridge.pellumDb};
        QDDocument* docs[2] = {&record->mapDoc, &record->userDoc};
        for (int i = 0; i < 2; ++i)
            Guarded<int>(nullptr, 0, [&] {
                if (!docs[i]->IsNull() && docs[i]->GetNoteID() != 0) {
                    if (QDRESULT undone = dbs[i]->DeleteDocument(docs[i]); QDIsError(undone))
                        LogError("PdaDoc(recid) undo", undone);
                } else {
                    docs[i]->Close();
                }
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
