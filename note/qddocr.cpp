/*
 * qddocr.cpp: response documents. A response names its parent in "$REF"; the platform keeps the
 * direct responses of every saved note, read here on a second handle of the note, so the
 * caller's handle is never moved. Arrays of responses are note arrays over ID tables owned by the
 * database body, which frees them.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "qddb.h"
#include "qddoc.h"

#include "pcidtab.h"
#include "pcmem.h"
#include "pcnote.h"

namespace {

/* Open flags of the second handle: the summary and the table of responses. */
const WORD ResponseOpenFlags = OPEN_RESPONSE_ID_TABLE | OPEN_SUMMARY;

/* The second handle closes on every path. */
class HeaderHandle {
public:
    ~HeaderHandle()
    {
        if (note)
            PcNoteClose(note);
    }
    NOTEHANDLE note = NULLHANDLE;
};

}  // namespace

QDRESULT QDDocumentBody::CheckResponses()
{
    QDDatabaseBody* db = GetDatabaseBody();
    if (!db)
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    db->GetDbHandle();  // throws 0xC0000030 for a closed database
    if (!NoteHandle || NoteID == 0)
        return QDERR_NOTE_NOT_OPEN;
    return 0;
}

QDRESULT QDDocumentBody::ReadHeader(WORD member, void* value)
{
    HeaderHandle second;
    STATUS status = PcNoteOpen(GetDatabaseBody()->GetDbHandle(), NoteID, ResponseOpenFlags, &second.note);
    if (!status)
        status = PcNoteInfoGet(second.note, member, value);
    return status ? QDPlatformStatus(status) : 0;
}

BOOL QDDocumentBody::IsResponse()
{
    QDDatabaseBody* db = GetDatabaseBody();
    if (!db)
        QDThrow(QDERR_DATABASE_NOT_OPEN);
    db->GetDbHandle();
    ThrowIfNotOpen();
    return HasItem(QDString("$REF"));
}

QDRESULT QDDocumentBody::MakeResponse(const QDDocument& parent)
{
    if (!NoteHandle)
        return QDReport(QDERR_NOTE_NOT_OPEN);
    if (parent.IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    if (parent.GetDatabase().GetDatabaseBody() != GetDatabaseBody())
        return QDReport(QDERR_CANT_MAKE_RESPONSE_DOCUMENT);
    // A document cannot answer itself: its own universal id in "$REF" makes a response cycle of
    // one, which no thread of documents has.
    const UNIVERSALNOTEID* unid = parent.GetUniversalID();
    if (parent.GetNoteBody() == this || std::memcmp(unid, GetOriginatorID(), sizeof(UNID)) == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    BYTE value[2 + sizeof(UNID)];
    void* cursor = value;
    WORD count = 1;
    UNID parentUnid;
    std::memcpy(&parentUnid, unid, sizeof parentUnid);
    PcOdsWrite(&cursor, ODS_WORD, &count, 1);
    PcOdsWrite(&cursor, ODS_UNID, &parentUnid, 1);
    return QDNoteBody::CreateItem(QDString("$REF"), TYPE_NOTEREF_LIST, value, sizeof value, ITEM_SUMMARY,
                                  QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDDocumentBody::GetParentDocument(QDDocument* parent)
{
    if (QDRESULT status = CheckResponses())
        return QDReport(status);
    if (!parent)
        return QDReport(QDERR_INVALID_PARAMETER);
    NOTEID id = 0;
    if (QDRESULT status = ReadHeader(NOTE_PARENT_NOTEID, &id))
        return QDReport(status);
    if (!id)
        return QDWARN_NOT_FOUND;
    parent->Assign(GetDatabaseBody(), (DWORD)id);
    return 0;
}

DWORD QDDocumentBody::GetResponseCount()
{
    if (QDRESULT status = CheckResponses())
        QDThrow(status);
    DWORD count = 0;
    if (QDRESULT status = ReadHeader(NOTE_RESPONSE_COUNT, &count))
        QDThrow(status);
    return count;
}

QDRESULT QDDocumentBody::BindResponses(IDTABLEHANDLE table, QDDocumentArray* responses)
{
    QDDatabaseBody* db = GetDatabaseBody();
    auto list = std::make_unique<QDIDTable>(table);
    QDRESULT status = 0;
    try {
        status = db->GetChildren().AddObject(list.get());
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (status)
        return status;
    return responses->Assign(db, list.release(), NOTE_CLASS_DOCUMENT);
}

QDRESULT QDDocumentBody::GetResponses(QDDocumentArray* responses)
{
    if (QDRESULT status = CheckResponses())
        return QDReport(status);
    if (!responses)
        return QDReport(QDERR_INVALID_PARAMETER);
    return QDReport(GetResponses2(responses, NULLHANDLE));
}

QDRESULT QDDocumentBody::GetResponses2(QDDocumentArray* responses, IDTABLEHANDLE total)
{
    QDASSERT(responses != nullptr);
    if (QDRESULT status = CheckResponses())
        return QDReport(status);
    IDTABLEHANDLE copy = NULLHANDLE;
    {
        HeaderHandle second;
        STATUS status = PcNoteOpen(GetDatabaseBody()->GetDbHandle(), NoteID, ResponseOpenFlags, &second.note);
        IDTABLEHANDLE table = NULLHANDLE;
        if (!status)
            status = PcNoteInfoGet(second.note, NOTE_RESPONSES, &table);
        if (status)
            return QDReport(QDPlatformStatus(status));
        // The platform may hand an empty table to a note without responses.
        if (!table || IDEntries(table) == 0) {
            *responses = QDDocumentArray();
            return QDWARN_NOT_FOUND;
        }
        if ((status = PcIdTableCopy(table, &copy)) != NOERROR)
            return QDReport(QDPlatformStatus(status));
    }
    if (total) {
        if (QDRESULT status = AddResponses(total, copy)) {
            PcIdTableDestroy(copy);
            return QDReport(status);
        }
    }
    return QDReport(BindResponses(copy, responses));
}

QDRESULT QDDocumentBody::AddResponses(IDTABLEHANDLE target, IDTABLEHANDLE source)
{
    NOTEID id = 0;
    for (BOOL more = PcIdTableScan(source, TRUE, &id); more; more = PcIdTableScan(source, FALSE, &id)) {
        if (STATUS status = PcIdTableInsert(target, id, nullptr))
            return QDReport(QDPlatformStatus(status));
    }
    return 0;
}

QDRESULT QDDocumentBody::GetAllResponses(QDDocumentArray* responses)
{
    if (QDRESULT status = CheckResponses())
        return QDReport(status);
    if (!responses)
        return QDReport(QDERR_INVALID_PARAMETER);
    IDTABLEHANDLE total = NULLHANDLE;
    if (STATUS status = PcIdTableCreate(sizeof(NOTEID), &total))
        return QDReport(QDPlatformStatus(status));
    QDDocumentArray scratch;
    QDRESULT walked = GetAllResponses2(&scratch, total);
    if (walked != 0 && walked != QDWARN_NOT_FOUND) {
        PcIdTableDestroy(total);
        return QDReport(walked);
    }
    if (IDEntries(total) == 0) {
        PcIdTableDestroy(total);
        *responses = QDDocumentArray();
        return QDWARN_NOT_FOUND;
    }
    return QDReport(BindResponses(total, responses));
}

QDRESULT QDDocumentBody::GetAllResponses2(QDDocumentArray* responses, IDTABLEHANDLE total)
{
    QDASSERT(responses != nullptr && total != NULLHANDLE);
    if (QDRESULT status = CheckResponses())
        return QDReport(status);
    // The direct responses, and of them only those new to the total: a response reached again
    // (a cycle of "$REF" items made outside the library, or replicated in) is not walked twice,
    // so the walk ends however the thread is knotted.
    QDDocumentArray direct;
    QDRESULT status = GetResponses2(&direct, NULLHANDLE);
    if (status)
        return status;
    std::vector<DWORD> fresh;
    for (DWORD i = 0; i < direct.GetCount(); ++i) {
        DWORD id = direct.GetNoteID(i);
        BOOL inserted = FALSE;
        if (STATUS insert = PcIdTableInsert(total, id, &inserted))
            return QDReport(QDPlatformStatus(insert));
        if (inserted && id != NoteID)
            fresh.push_back(id);
    }
    for (DWORD id : fresh) {
        QDDocument response(GetDatabaseBody(), id, 0);
        if (QDRESULT opened = response.Open(0))
            return opened;
        QDDocumentBody* body = static_cast<QDDocumentBody*>(response.GetNoteBody());
        QDRESULT walked = body->GetAllResponses2(responses, total);
        response.Close();
        if (walked != 0 && walked != QDWARN_NOT_FOUND)
            return walked;
    }
    return 0;
}

/* ---- The handle's forwarders ---- */

BOOL QDDocument::IsResponse() const { return DocumentBody()->IsResponse(); }
DWORD QDDocument::GetResponseCount() const { return DocumentBody()->GetResponseCount(); }

#define QDDOCUMENT_RESPONSE_FORWARD(call)              \
    QDDocumentBody* document = nullptr;                \
    if (QDRESULT status = DocumentStatus(&document))   \
        return status;                                 \
    return document->call;

QDRESULT QDDocument::MakeResponse(const QDDocument& parent) const { QDDOCUMENT_RESPONSE_FORWARD(MakeResponse(parent)) }
QDRESULT QDDocument::GetParentDocument(QDDocument* parent) const
{
    QDDOCUMENT_RESPONSE_FORWARD(GetParentDocument(parent))
}
QDRESULT QDDocument::GetResponses(QDDocumentArray* responses) const
{
    QDDOCUMENT_RESPONSE_FORWARD(GetResponses(responses))
}
QDRESULT QDDocument::GetAllResponses(QDDocumentArray* responses) const
{
    QDDOCUMENT_RESPONSE_FORWARD(GetAllResponses(responses))
}
