/*
 * qdcreate.cpp: the note-body factory and note creation in a database: empty notes of a class,
 * documents, and plain or encrypted copies of notes from this or another open database. It saves
 * nothing: a new note lives in memory until its program saves it. Its rule: every note is given
 * the body its class calls for by the one factory, never made by hand elsewhere.
 */
#include <memory>

#include "pcdb.h"
#include "pcident.h"
#include "pcnote.h"
#include "qddb.h"
#include "qdagent.h"
#include "../note/qdnotetype.h"
#include "qddoc.h"
#include "qdsbform.h"
#include "qdview.h"

QDNoteBody* QDDatabaseBody::CreateNoteBody(DWORD notetype, NOTEHANDLE handle, QDRESULT* error)
{
    QDAssert(handle && error, "handle && error", __FILE__, __LINE__);
    DWORD t = notetype & ~0x8000u;
    // The class bits and design type pick the body class; other notes take plain note bodies.
    // Callers pass the class alone or with the design type; the note itself has the last word.
    // The handle that has just opened the note read its design type already (the hint).
    const QDNoteTypeHint* hint = QDNoteTypeHint::For(handle, (WORD)(notetype & 0xFFFF));
    QDNOTETYPEEXT ext = hint ? hint->Ext : QDGetNoteTypeExt(handle, (WORD)(t & 0xFFFF), nullptr);
    std::unique_ptr<QDNoteBody> made;
    QDNoteBodyOnHeap onheap(handle);
    if (t & QDDOCUMENT_CLASS_BITS)
        made = std::make_unique<QDDocumentBody>(this, handle, error);
    else if ((t & NOTE_CLASS_VIEW) && ext == QDNOTETYPEEXT_VIEWFOLDER)
        made = std::make_unique<QDViewFolderBody>(this, handle, error, QDVFTYPE_UNKNOWN, 0);
    else if ((t & NOTE_CLASS_FORM) && ext == QDNOTETYPEEXT_FORM)
        made = std::make_unique<QDFormBody>(this, handle, error);
    else if ((t & NOTE_CLASS_FORM) && ext == QDNOTETYPEEXT_SUBFORM)
        made = std::make_unique<QDSubformBody>(this, handle, error);
    else if ((t & NOTE_CLASS_FILTER) && ext == QDNOTETYPEEXT_AGENT)
        made = std::make_unique<QDAgentBody>(this, handle, error);
    else if (t & NOTE_CLASS_FIELD)
        made = std::make_unique<QDSharedFieldBody>(this, handle, error);
    else
        made = std::make_unique<QDNoteBody>(handle, this, error);
    if (*error != 0)
        return nullptr;
    return made.release();
}

QDRESULT QDDatabaseBody::CreateNote(DWORD notetype, QDNote* note)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!note)
        return QDReport(QDERR_NULL_POINTER);
    QDCLASSID handleclass = note->GetClassID();
    bool documentClass = false;
    switch (notetype) {
    case NOTE_CLASS_INFO:
    case NOTE_CLASS_HELP:
        documentClass = true;
        if (handleclass != QDCLASSID_QDDOCUMENT && handleclass != QDCLASSID_QDMAILMESSAGE &&
            handleclass != QDCLASSID_QDNOTE)
            return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
        break;
    case NOTE_CLASS_ICON:
    case NOTE_CLASS_HELP_INDEX:
    case NOTE_CLASS_FIELD:
    case NOTE_CLASS_REPLFORMULA:
    case NOTE_CLASS_PRIVATE:
        if (handleclass != QDCLASSID_QDNOTE)
            return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
        break;
    default:
        return QDReport(QDERR_INVALID_PARAMETER);
    }
    QDRESULT status = 0;
    std::unique_ptr<QDNoteBody> made;
    if (documentClass) {
        made = std::make_unique<QDDocumentBody>(this, &status, QDMAILMSGTYPE_DOCUMENT);
        if (status == 0)
            made->SetNoteType(notetype | NOTE_CLASS_DEFAULT);
    } else {
        DWORD type = notetype == NOTE_CLASS_ICON ? (DWORD)(NOTE_CLASS_ICON | NOTE_CLASS_DEFAULT) : notetype;
        made = std::make_unique<QDNoteBody>(this, type, &status);
    }
    if (status != 0)
        return QDReport(status);
    *note = made.release();
    return 0;
}

namespace {

/* Makes an in-memory copy of the note a new note of the database: a new originator id, no note id. */
[[nodiscard]] QDRESULT MakeNewNoteOf(DBHANDLE db, NOTEHANDLE copy)
{
    ORIGINATORID oid{};
    STATUS status = PcDbNewOid(db, &oid);
    if (status != NOERROR) {
        PcNoteClose(copy);
        return QDPlatformStatus(status);
    }
    // The move to the database can fail (its objects are copied into the file): a copy still
    // tied to its source would be saved there.
    status = PcNoteInfoSet(copy, NOTE_OID, &oid);
    if (status == NOERROR)
        status = PcNoteInfoSet(copy, NOTE_ID, nullptr);
    if (status == NOERROR)
        status = PcNoteInfoSet(copy, NOTE_DB, &db);
    if (status != NOERROR) {
        PcNoteClose(copy);
        return QDPlatformStatus(status);
    }
    return 0;
}

/* A new in-memory note of the database: bound to the handle, or, without one, saved and closed. */
[[nodiscard]] QDRESULT BindOrSave(QDDatabaseBody* db, NOTEHANDLE copy, DWORD notetype, QDNote* note)
{
    if (!note) {
        STATUS status = PcNoteUpdate(copy, db->GetUpdateFlags());
        PcNoteClose(copy);
        return status != NOERROR ? QDReport(QDPlatformStatus(status)) : 0;
    }
    QDRESULT result = 0;
    QDNoteBody* made = db->CreateNoteBody(notetype, copy, &result);
    if (!made)
        return QDReport(result);
    *note = made;
    return 0;
}

}  // namespace

QDRESULT QDDatabaseBody::CreateNote(QDNote& source, QDNote* note)
{
    QDDatabaseBody* sourcedb = source.GetDatabase().GetDatabaseBody();
    if (!sourcedb)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (!IsOpen() || !sourcedb->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    bool openedHere = false;
    if (!source.IsOpen()) {
        QDRESULT opened = source.Open(0);
        if (opened)
            return QDReport(opened);
        openedHere = true;
    } else {
        QDRESULT synced = source.GetNoteBody()->Sync();
        if (synced)
            return QDReport(synced);
    }
    auto closeSource = [&] {
        if (openedHere)
            source.Close();
    };
    DWORD notetype = source.GetNoteType();
    if (note && !QDNoteTypeFitsClassID(note->GetClassID(), notetype)) {
        closeSource();
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    }
    NOTEHANDLE copy = 0;
    STATUS status = PcNoteDuplicate(source.GetNoteBody()->GetNoteHandle(), &copy);
    closeSource();
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    if (QDRESULT result = MakeNewNoteOf(DbHandle, copy))
        return QDReport(result);
    return BindOrSave(this, copy, notetype, note);
}

QDRESULT QDDatabaseBody::CreateEncryptedNote(QDNote& source, QDENCRYPTOPTION option, QDNote* note)
{
    QDDatabaseBody* sourcedb = source.GetDatabase().GetDatabaseBody();
    if (!sourcedb)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (option != QDENCRYPTOPTION_0 && option != QDENCRYPTOPTION_1)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!IsOpen() || !sourcedb->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    // A note of another database is first copied into this one, unsaved, and encrypted there.
    QDNote copy;
    QDNote* target = &source;
    bool openedHere = false;
    if (sourcedb != this) {
        if (QDRESULT made = CreateNote(source, &copy))
            return QDReport(made);
        target = &copy;
        openedHere = true;
    } else if (!source.IsOpen()) {
        if (QDRESULT opened = source.Open(0))
            return QDReport(opened);
        openedHere = true;
    } else if (QDRESULT synced = source.GetNoteBody()->Sync()) {
        return QDReport(synced);
    }
    auto closeTarget = [&] {
        if (openedHere)
            target->Close();
    };
    DWORD notetype = target->GetNoteBody()->GetNoteType();
    if (note && !QDNoteTypeFitsClassID(note->GetClassID(), notetype)) {
        closeTarget();
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    }
    NOTEHANDLE encrypted = 0;
    STATUS status = PcNoteEncrypt(target->GetNoteBody()->GetNoteHandle(), (WORD)option, &encrypted);
    closeTarget();
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    if (QDRESULT result = MakeNewNoteOf(DbHandle, encrypted))
        return QDReport(result);
    return BindOrSave(this, encrypted, notetype, note);
}

/* The keys are written into the source's "SecretEncryptionKeys" for the platform to read, and
 * the source's own item (or its absence) and modified flag are put back afterwards. The inner
 * call runs with throw-all-errors on, so that each of its failures arrives here as a throw. */
QDRESULT QDDatabaseBody::CreateEncryptedNote(QDNote& source, const QDText& keys, QDNote* note)
{
    QDDatabaseBody* sourcedb = source.GetDatabase().GetDatabaseBody();
    if (!sourcedb || keys.GetCount() == 0)
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (QDString(keys[0]).IsNull())
        return QDReport(QDERR_NULL_STRING);
    if (!IsOpen() || !sourcedb->IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    bool openedHere = false;
    if (!source.IsOpen()) {
        if (QDRESULT opened = source.Open(0))
            return QDReport(opened);
        openedHere = true;
    }
    QDNoteBody* body = source.GetNoteBody();
    const QDString name(ITEM_NAME_ENCRYPTION_KEYS);
    constexpr WORD kFlags = ITEM_SUMMARY;
    const BOOL wasModified = body->IsModified();
    QDRESULT result = 0;
    {
        QDThrowAllErrorsScope throwing;  // the caller's setting comes back however this block ends
        QDText kept;
        bool hadItem = false, wrote = false;
        try {
            if (body->HasItem(name)) {
                QDItem old;
                QDThrowIfError(body->GetItem(name, &old));
                QDThrowIfError(kept.SetValue(QDText(old)));
                hadItem = true;
            }
            QDThrowIfError(body->CreateItem(name, keys, kFlags, QDITEMOPTION_REPLACE, nullptr));
            wrote = true;
            QDThrowIfError(CreateEncryptedNote(source, QDENCRYPTOPTION_0, note));
        } catch (QDRESULT thrown) {
            result = thrown;
        }
        throwing.Set(0);  // the restoring steps report nothing: their failures must not throw
        if (hadItem)
            (void)body->CreateItem(name, kept, kFlags, QDITEMOPTION_REPLACE, nullptr);
        else if (wrote)
            (void)body->DeleteItem(name, 1);
        if (openedHere)
            source.Close();
        else
            body->SetModified(wasModified);
    }
    return QDReport(result);
}

QDRESULT QDDatabaseBody::CreateEncryptedNote(QDNote& source, const QDString& key, QDNote* note)
{
    if (key.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDText keys;
    keys << key;
    return CreateEncryptedNote(source, keys, note);
}

QDRESULT QDDatabaseBody::CreateDocument(QDDocument* document)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (!document)
        return QDReport(QDERR_NULL_POINTER);
    switch (document->GetClassID()) {
    case QDCLASSID_QDDOCUMENT:
    case QDCLASSID_QDMAILMESSAGE:
    case QDCLASSID_QDNOTE:
    case QDCLASSID_QDCALENDARENTRY:
        break;
    default:
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    }
    QDRESULT status = 0;
    auto made = std::make_unique<QDDocumentBody>(this, &status, QDMAILMSGTYPE_DOCUMENT);
    if (status != 0)
        return QDReport(status);
    *document = made.release();
    return 0;
}

QDRESULT QDDatabaseBody::CreateDocument(QDDocument* document, const QDString& formname)
{
    if (!document)
        return QDReport(QDERR_NULL_POINTER);
    if (formname.IsNull())
        return QDReport(QDERR_NULL_STRING);
    QDCLASSID handleclass = document->GetClassID();
    if (handleclass != QDCLASSID_QDDOCUMENT && handleclass != QDCLASSID_QDMAILMESSAGE &&
        handleclass != QDCLASSID_QDCALENDARENTRY)
        return QDReport(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    QDRESULT result = CreateDocument(document);
    if (result)
        return result;
    return document->SetFormNote(formname);
}

QDRESULT QDDatabaseBody::CreateDocument(QDDocument& source, QDDocument* document)
{
    return CreateNote(source, document);
}
