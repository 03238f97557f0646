/*
 * qdrtbody.cpp: the composite-item base and the rich-text body: the pieces of a rich-text field,
 * reading its records, writing them back, and the edits the note needs (text, links, attachment
 * icons, fonts and links of copied rich text); OLE objects are in qdrtole.cpp. Its rule: a save
 * writes only a changed item, into values of at most 40960 bytes.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "qdrtactn.h"
#include "../core/arena.h"
#include "qdattach.h"
#include "qdlinks.h"
#include "qdmblock.h"
#include "qdnote.h"
#include "qdrtattach.h"
#include "qdrtcont.h"
#include "qdrtext.h"
#include "qdrtitem.h"
#include "qdrtparse.h"
#include "qdsession.h"

#include "pcmem.h"
#include "../core/scoped.h"
#include "pcnote.h"

namespace {

constexpr WORD kTypeWord = TYPE_COMPOSITE;

WORD Signature(const std::vector<BYTE>& record)
{
    return QDGetCDSignatureAndLength(record.data(), nullptr);
}

bool IsHotspotBegin(WORD sig) { return sig == SIG_CDHOTSPOTBEGIN || sig == SIG_CDV4HOTSPOTBEGIN; }
bool IsLinkRecord(WORD sig) { return sig == SIG_CDLINK || sig == SIG_CDLINKEXPORT; }

/* The fixed part of a hotspot begin record, or false when the record is too short for it. */
bool ReadHotspot(const std::vector<BYTE>& record, CDHOTSPOTBEGIN* out)
{
    if (!IsHotspotBegin(Signature(record)) || record.size() < ODSLength(ODS_CDHOTSPOTBEGIN))
        return false;
    const void* p = record.data();
    PcOdsRead(&p, ODS_CDHOTSPOTBEGIN, out, 1);
    return true;
}

}  // namespace

/* ---- The composite-item base ---- */

QDCompositeItemBody::QDCompositeItemBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags,
                                         BLOCKID value, DWORD length)
    : QDItemBody(note, item, datatype, itemflags, value, length), Closed(FALSE)
{
}

QDCompositeItemBody::QDCompositeItemBody() : QDItemBody(nullptr, kTypeWord, 2), Closed(FALSE)
{
    void* p = LockValuePtr();
    WORD type = kTypeWord;
    PcOdsWrite(&p, ODS_WORD, &type, 1);
    UnlockValuePtr();
}

QDRESULT QDCompositeItemBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    Closed = TRUE;
    return QDItemBody::Close();
}

QDRESULT QDCompositeItemBody::Write(DWORD, DWORD, const void*)
{
    return QDReport(QDERR_WRONG_SITUATION);
}

QDRESULT QDCompositeItemBody::WriteODS(DWORD, WORD, const void*)
{
    return QDReport(QDERR_WRONG_SITUATION);
}

void QDCompositeItemBody::SwapValue(MEMHANDLE handle, DWORD size)
{
    UnlockValuePtr(1);
    ReplaceStandAloneValue(handle, size);
    ValueFlags |= QDITEMBODY_OWNS_VALUE;
}

STATUS QDCompositeItemBody::QueryItem(char* name, WORD* namelength, WORD* itemflags) const
{
    if (!Note || !Note->IsOpen())
        return ERR_NOTE_INVALID_HANDLE;
    *namelength = 0;
    *itemflags = 0;
    STATUS status = PcItemQuery(Note->GetNoteHandle(), ItemBlock, name, MAXITEMNAME + 1, namelength, itemflags,
                                nullptr, nullptr, nullptr);
    if (*namelength > MAXITEMNAME + 1)
        *namelength = MAXITEMNAME + 1;
    name[*namelength] = 0;
    return status;
}

QDRESULT QDCompositeItemBody::Save(const char* name)
{
    if (!name && !IsDirty())
        return 0;
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Update())
        return status;
    if (!Note) {
        SetDirty(0);
        return 0;
    }
    NOTEHANDLE note = Note->GetNoteHandle();
    char stored[MAXITEMNAME + 2];
    WORD storedlength = 0, itemflags = 0;
    // Without the old item's flags nothing is appended or deleted.
    if (STATUS queried = QueryItem(stored, &storedlength, &itemflags))
        return QDReport(QDPlatformStatus(queried));
    const char* newname = name ? name : stored;
    WORD namelength = name ? (WORD)std::strlen(name) : storedlength;
    // The note adopts the block it is given: a value the body does not own (the note's own, when
    // nothing was rebuilt) goes in as a copy.
    UnlockValuePtr(1);
    BLOCKID block = Value;
    bool owned = (ValueFlags & QDITEMBODY_OWNS_VALUE) != 0;
    if (!owned)
        if (QDRESULT status = CopyValue(&block))
            return status;
    BLOCKID newitem{};
    STATUS status =
        QDNoteBody::VDXItemAppendByBLOCKID(note, itemflags, newname, namelength, block, ValueSize, &newitem);
    if (status != NOERROR) {
        if (!owned)
            PcMemFree(block.pool);
        return QDReport(QDPlatformStatus(status));
    }
    ValueFlags &= (WORD)~QDITEMBODY_OWNS_VALUE;
    status = PcItemDeleteBlock(note, ItemBlock);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    WORD datatype = 0;
    status = PcItemQuery(note, newitem, nullptr, 0, nullptr, nullptr, &datatype, &Value, &ValueSize);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    ItemBlock = newitem;
    if (name)
        if (QDRESULT status = SetName(name, namelength))
            return status;
    SetDirty(0);
    return 0;
}

/* ---- The rich-text body: construction and pieces ---- */

namespace {

/* Text written by SetValue and Append goes into runs of at most this many characters. */
constexpr DWORD kRunChars = 8192;
constexpr DWORD kMostText = 0xFFFD;
/* The bit of a style mask that takes the face. */
constexpr DWORD kFaceMask = 0x00020000;

/* The record of a body as bytes. */
std::vector<BYTE> RecordOf(const QDRTObjectBody* body)
{
    // The body's own record: a run's size also counts the colour record it writes before it.
    std::vector<BYTE> record(body->RecordSize());
    if (!record.empty() && body->Read((DWORD)record.size(), record.data(), 0) != 0)
        record.clear();
    if (!record.empty()) {
        // The stored length, without the filler byte that rounds it up.
        DWORD length = 0;
        QDGetCDSignatureAndLength(record.data(), &length);
        if (length < record.size())
            record.resize(length);
    }
    return record;
}

/* The attachment name of a file hotspot's begin record, read as the icon class reads it. */
bool IconNameOf(const QDRTObjectBody* body, QDString* name)
{
    CDHOTSPOTBEGIN hotspot{};
    if (!body->GetSize() || !ReadHotspot(RecordOf(body), &hotspot) || hotspot.Type != HOTSPOTREC_TYPE_FILE)
        return false;
    *name = QDRTAttachmentBody::AttachmentNameOf(body);
    return true;
}

/* Calls visit on every body below the container, depth first in document order. */
/* The bits of a font id's attribute byte that a text record never stores. */
constexpr DWORD kUnstoredEffectBits = 0x8000u | 0x2000u | 0x1000u;

void PutLe32(std::vector<BYTE>& bytes, size_t at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = (BYTE)(value >> (8 * i));
}

/* A run's records as a write lays them out: for a font with an effect, the colour record (the
 * one the run holds, or the one it makes) carrying the whole font id, then the text record
 * without the effect bits. */
template <typename Emit> QDRESULT LayOutRun(const QDStylizedTextBody* run, Emit&& emit)
{
    std::vector<BYTE> record(run->RecordSize());
    if (record.empty())
        return 0;
    if (QDRESULT status = run->Read((DWORD)record.size(), record.data(), 0))
        return status;
    DWORD font = 0;
    QDFontStyle style;
    if (run->GetFontStyle(&style) == 0 && !style.IsNull())
        font = style.GetFontID();
    else if (QDRESULT status = run->GetFontID(&font))
        return status;
    // The run writes a colour record exactly when its size counts one.
    if (run->GetSize() > run->RecordSize() && record.size() >= 8) {
        QDRTObject colour;
        run->GetFirstChild(&colour);
        std::vector<BYTE> bytes;
        if (!colour.IsNull() && colour.IsType(QDRTTYPE_COLOR_RECORD) && colour.GetRTObjectBody()->RecordSize() >= 8) {
            bytes.resize(colour.GetRTObjectBody()->RecordSize());
            if (QDRESULT status = colour.GetRTObjectBody()->Read((DWORD)bytes.size(), bytes.data(), 0))
                return status;
        } else {
            bytes = {(BYTE)(SIG_CDCOLOR & 0xFF), (BYTE)(SIG_CDCOLOR >> 8), 8, 0, 0, 0, 0, 0};
        }
        PutLe32(bytes, 4, font);
        if (QDRESULT status = emit(bytes))
            return status;
        PutLe32(record, 4, font & ~kUnstoredEffectBits);
    }
    return emit(record);
}

/* The records of a tree in the order and form a write lays them out, each padded to even. */
template <typename Emit> QDRESULT LayOut(const QDRTObject& container, Emit&& emit)
{
    QDRTBaseContainerBody* base = container.GetRTBaseContainerBody();
    if (!base)
        return 0;
    QDRTObject child;
    base->GetFirstChild(&child);
    while (!child.IsNull()) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        if (body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            if (QDRESULT status = LayOutRun(static_cast<const QDStylizedTextBody*>(body), emit))
                return status;
        } else {
            auto emitRecord = [&](const QDRTObjectBody* of) -> QDRESULT {
                std::vector<BYTE> record(of ? of->RecordSize() : 0);
                if (record.empty())
                    return 0;
                if (QDRESULT status = of->Read((DWORD)record.size(), record.data(), 0))
                    return status;
                return emit(record);
            };
            // Records an object keeps beside its children: right behind its own, and at its end.
            std::vector<const QDRTObjectBody*> leads;
            const QDRTObjectBody* trail = nullptr;
            QDRTMemberRecords(body, &leads, &trail);
            if (QDRESULT status = emitRecord(body))
                return status;
            for (const QDRTObjectBody* lead : leads)
                if (QDRESULT status = emitRecord(lead))
                    return status;
            if (body->IsType(QDRTTYPE_BASE_CONTAINER))
                if (QDRESULT status = LayOut(child, emit))
                    return status;
            if (QDRESULT status = emitRecord(trail))
                return status;
        }
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return 0;
}

/* The bytes the records of a tree take as a write lays them out (LayOut), counted without copying. */
DWORD LaidOutSize(const QDRTObject& container)
{
    QDRTBaseContainerBody* base = container.GetRTBaseContainerBody();
    if (!base)
        return 0;
    DWORD total = 0;
    QDRTObject child;
    base->GetFirstChild(&child);
    while (!child.IsNull()) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        if (body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            // A run's size counts the colour record it writes before its text.
            total += body->GetSize();
        } else {
            total += body->RecordSize();
            std::vector<const QDRTObjectBody*> leads;
            const QDRTObjectBody* trail = nullptr;
            QDRTMemberRecords(body, &leads, &trail);
            for (const QDRTObjectBody* lead : leads)
                total += lead->RecordSize();
            total += trail ? trail->RecordSize() : 0;
            if (body->IsType(QDRTTYPE_BASE_CONTAINER))
                total += LaidOutSize(child);
        }
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return total;
}

template <typename Visit> QDRESULT Walk(const QDRTObject& container, Visit&& visit)
{
    QDRTBaseContainerBody* base = container.GetRTBaseContainerBody();
    if (!base)
        return 0;
    QDRTObject child;
    base->GetFirstChild(&child);
    while (!child.IsNull()) {
        if (QDRESULT status = visit(child.GetRTObjectBody()))
            return status;
        if (child.GetRTObjectBody()->IsType(QDRTTYPE_BASE_CONTAINER))
            if (QDRESULT status = Walk(child, visit))
                return status;
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return 0;
}


/* Locks a piece's block; holds nothing when its value does not lie inside its memory. */
QDLockedBlock LockPiece(BLOCKID value, DWORD length)
{
    DWORD size = 0;
    QDLockedBlock locked(value.pool, &size);
    if (!locked || (DWORD)value.offset > size || length > size - value.offset)
        return QDLockedBlock();
    return locked;
}

/* The pieces of a field locked for one parse, each unlocked when the parse ends however it ends
 * (a parse error thrown to the caller included). */
class LockedPieces {
public:
    LockedPieces() = default;
    LockedPieces(const LockedPieces&) = delete;
    LockedPieces& operator=(const LockedPieces&) = delete;

    /* False when the value does not lie inside its memory. */
    bool Add(BLOCKID value, DWORD length)
    {
        QDLockedBlock piece = LockPiece(value, length);
        if (!piece)
            return false;
        Blocks.push_back({value, piece.As<const char>() + value.offset, length});
        Locks.push_back(std::move(piece));
        return true;
    }
    const QDRTValueBlock* Data() const { return Blocks.data(); }
    DWORD Count() const { return (DWORD)Blocks.size(); }

private:
    std::vector<QDRTValueBlock> Blocks;  // what the parse reads
    std::vector<QDLockedBlock> Locks;    // the pieces' locks, one for each block
};

}  // namespace

QDRichTextBody::QDRichTextBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                               DWORD length)
    : QDCompositeItemBody(note, item, datatype, itemflags, value, length), FirstBlockUsed(0),
      Top(new QDRTTopHolder), TopContainer(&Top->Container), ParseState(0), ParseStatus(0), BlockIDCapacity(0), BlockIDCount(0),
      BlockIDArray(nullptr), OwnsPieces(FALSE), MBIndex(MBINDEXUNUSED), SaveSize(0), Writing(FALSE)
{
}

QDRichTextBody::QDRichTextBody()
    : FirstBlockUsed(0), Top(new QDRTTopHolder), TopContainer(&Top->Container), ParseState(0), ParseStatus(0), BlockIDCapacity(0),
      BlockIDCount(0), BlockIDArray(nullptr), OwnsPieces(FALSE), MBIndex(MBINDEXUNUSED), SaveSize(0), Writing(FALSE)
{
}

QDRichTextBody::~QDRichTextBody()
{
    QDRichTextBody::Close();
    Top.reset();
    // Bodies still held elsewhere keep their chunks; the field only stops filling the last one.
    Arena.reset();
}

QDRESULT QDRichTextBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    // The top container stays as a closed container (one is made for a tree never read), so that
    // an edit through it is refused instead of going into a new tree nobody saves. When the
    // library gathers what was left open at its end nothing may be allocated, and nobody edits.
    if (TopContainer->IsNull() && !QDGlobalData.DeleteAll)
        *TopContainer = new QDRTContainerBody(0);
    if (QDRTObjectBody* top = TopContainer->GetRTObjectBody())
        if (!top->IsClosed())
            top->Close();
    FreeOwnedPieces();
    FreeBlockIDArray();
    FreeWriteBlocks();
    return QDCompositeItemBody::Close();
}

void QDRichTextBody::FreeBlockIDArray()
{
    BlockIDArray.reset();
    BlockIDCapacity = BlockIDCount = 0;
}

void QDRichTextBody::FreeOwnedPieces()
{
    if (OwnsPieces)
        for (DWORD i = 0; i < BlockIDCount; ++i)
            PcMemFree(BlockIDArray[i].ValueBlockID.pool);
    OwnsPieces = FALSE;
}

QDRESULT QDRichTextBody::AddItemInfo(BLOCKID item, BLOCKID value, DWORD length)
{
    QDAssert(GetClassID() == QDCLASSID_QDRICHTEXTBODY, "GetClassID() == QDCLASS_QDRICHTEXTBODY", "qdrtbody",
             __LINE__);
    if (BlockIDCount == BlockIDCapacity) {
        std::unique_ptr<RichTextExtension[]> grown(new RichTextExtension[BlockIDCapacity + 5]);
        if (BlockIDCount)
            std::memcpy(grown.get(), BlockIDArray.get(), BlockIDCount * sizeof(RichTextExtension));
        BlockIDArray = std::move(grown);
        BlockIDCapacity += 5;
    }
    if (QDRESULT status = AddBlockID(BlockIDCount, item, value, length))
        return status;
    BlockIDCount++;
    return 0;
}

QDRESULT QDRichTextBody::AddBlockID(DWORD index, BLOCKID item, BLOCKID value, DWORD length)
{
    BlockIDArray[index] = RichTextExtension{item, value, length};
    return 0;
}

QDRESULT QDRichTextBody::GetBIDArray(RichTextExtension** table, DWORD* count)
{
    if (table)
        *table = BlockIDArray.get();
    if (count)
        *count = BlockIDCount;
    return 0;
}

void QDRichTextBody::GetBlockID(DWORD index, BLOCKID* item, BLOCKID* value, DWORD* length) const
{
    if (index >= BlockIDCount)
        QDThrow(QDERR_OUT_OF_RANGE);
    const RichTextExtension& piece = BlockIDArray[index];
    if (item)
        *item = piece.ItemBlockID;
    if (value)
        *value = piece.ValueBlockID;
    if (length)
        *length = piece.ValueLength;
}

BOOL QDRichTextBody::IsBlockID(BLOCKID item) const
{
    if (QDItemBody::IsBlockID(item))
        return TRUE;
    if (item.pool == 0 && item.offset == 0)
        return FALSE;  // the pieces of a body without a note have no items
    for (DWORD i = 0; i < BlockIDCount; ++i)
        if (BlockIDArray[i].ItemBlockID.pool == item.pool && BlockIDArray[i].ItemBlockID.offset == item.offset)
            return TRUE;
    return FALSE;
}

DWORD QDRichTextBody::GetValueSize() const
{
    DWORD total = QDItemBody::GetValueSize();
    for (DWORD i = 0; i < BlockIDCount; ++i)
        total += BlockIDArray[i].ValueLength;
    return total;
}

BOOL QDRichTextBody::IsDirty() const
{
    if (Closed)
        return FALSE;
    if (QDRTObjectBody* top = TopContainer->GetRTObjectBody())
        if (top->IsDirty())
            return TRUE;
    return QDItemBody::IsDirty();
}

BOOL QDRichTextBody::IsValid() const
{
    return !Closed && !TopContainer->IsNull() && TopContainer->IsValid();
}

void QDRichTextBody::UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length)
{
    // The pieces and the tree read before belong to the old items; records of the tree may still
    // refer to the old values, so they copy themselves out as the tree closes.
    if (QDRTObjectBody* top = TopContainer->GetRTObjectBody())
        if (!top->IsClosed())
            top->Close();
    TopContainer->DeleteBody();
    FreeOwnedPieces();
    FreeBlockIDArray();
    ResetSaveInstanceData();
    ParseState = 0;
    ParseStatus = 0;
    QDItemBody::UpdateItemBody(item, datatype, itemflags, value, length);
}

/* ---- Parsing ---- */

QDRESULT QDRichTextBody::Initialize(DWORD otherBlockIds, QDFontTableBody* otherFonts, QDItemBody* otherLinks) const
{
    if (Closed)
        return QDReport(QDERR_CORRUPT);
    // Parsing on first need builds the tree; what the item says does not change.
    return const_cast<QDRichTextBody*>(this)->InitializeRTObjects(otherBlockIds, otherFonts, otherLinks);
}

QDRTContainer* QDRichTextBody::GetRTContainer() const
{
    // An empty top container would take edits into a tree of its own, which the parse would then
    // mix with the stored records and no save would write. A failed parse leaves the tree built so
    // far, which the operations on it refuse as not valid.
    if (!Closed && ParseState == 0) {
        QDThrowAllErrorsScope quiet(0);
        (void)Initialize(0, nullptr, nullptr);  // a tree that cannot be read reports it where it is used
    }
    return TopContainer;
}

QDRESULT QDRichTextBody::Parsed() const
{
    if (Closed)
        return QDERR_ALREADY_CLOSED;
    if (ParseState == 0)
        return Initialize(0, nullptr, nullptr);
    return ParseState == 2 ? 0 : ParseStatus;
}

QDRESULT QDRichTextBody::InitializeRTObjects(DWORD otherBlockIds, QDFontTableBody* otherFonts, QDItemBody* otherLinks)
{
    if (Closed)
        return QDReport(QDERR_CORRUPT);
    ParseState = 1;
    ParseStatus = QDERR_CORRUPT;
    if (TopContainer->IsNull())
        *TopContainer = new QDRTContainerBody(0);
    const DWORD totalBlockIds = BlockIDCount + 1;
    QDAssert(totalBlockIds >= otherBlockIds, "totalBlockIds >= otherBlockIds", "qdrtbody", __LINE__);
    QDAssert(otherBlockIds == 0 || otherBlockIds == totalBlockIds, "otherBlockIds == totalBlockIds", "qdrtbody",
             __LINE__);
    QDFontTable fonts;
    QDLinks links;
    if (otherBlockIds) {
        fonts = QDFontTable(otherFonts);
        links = QDLinks(otherLinks);
    } else if (Note && Note->IsOpen()) {
        QDRESULT status = Note->GetFontTable(&fonts);
        if (QDIsError(status))
            return QDReport(ParseStatus = status);
        QDString name(LinkTableName());
        if (Note->HasItem(name))
            if (QDRESULT got = Note->GetItem(name, &links); QDIsError(got))
                return QDReport(ParseStatus = got);
    }
    if (HasValue())
        if (QDRESULT status = ParseStoredRecords(fonts, &links)) {
            ParseStatus = status;
            // What was read is no change: the field is written back as stored unless an edit
            // marks the tree, and a save of a changed damaged tree is refused.
            (void)TopContainer->GetRTContainerBody()->SetTopContainer(this, true);  // the read's failure is reported
            return QDReport(status);
        }
    // The records were linked into a container without a range; placing it as the top container
    // gives every object its index value and marks it as read (no change) in one pass.
    if (QDRESULT status = TopContainer->GetRTContainerBody()->SetTopContainer(this, true))
        return QDReport(ParseStatus = status);
    ParseState = 2;
    ParseStatus = 0;
    return 0;
}

QDRESULT QDRichTextBody::ParseStoredRecords(const QDFontTable& fonts, QDLinks* links)
{
    // The pieces in field order, each locked for the whole parse (the parser looks one record
    // ahead, also into the next piece); those holding no record (the type word alone) are skipped.
    LockedPieces blocks;
    auto add = [&](BLOCKID value, DWORD length) -> QDRESULT {
        if (length <= 2)
            return 0;
        return blocks.Add(value, length) ? 0 : QDERR_CORRUPT;
    };
    UnlockValuePtr(1);
    QDRESULT status = add(Value, ValueSize);
    for (DWORD i = 0; status == 0 && i < BlockIDCount; ++i)
        status = add(BlockIDArray[i].ValueBlockID, BlockIDArray[i].ValueLength);
    if (status == 0) {
        // Every record is checked before it is read, and a failure goes to the session's handler.
        // The records go into the top container while it has no index range yet: placing it
        // afterwards gives every object its index value in one pass.
        // The bodies of this parse are made side by side in an arena of the field's own.
        Arena = std::make_unique<QDArena>();
        QDArena::Scope scope(Arena.get());
        QDRTInputParser parser(this);
        parser.SetTopContainer(*TopContainer);
        status = parser.Parse(blocks.Data(), blocks.Count(), fonts, links);
    }
    return status;
}

/* ---- Reading the records ---- */

QDRESULT QDRichTextBody::Read(DWORD offset, DWORD length, void* buffer)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (length && !buffer)
        return QDReport(QDERR_INVALID_PARAMETER);
    BYTE* out = static_cast<BYTE*>(buffer);
    if (ParseState == 2 && IsDirty()) {
        // The tree's records as a write would lay them out, without touching the item.
        DWORD at = 0;
        QDRESULT status = LayOut(*TopContainer, [&](const std::vector<BYTE>& record) -> QDRESULT {
            DWORD n = (DWORD)record.size();
            if (n == 0 || length == 0)
                return 0;
            if (offset < at + n) {
                DWORD from = offset - at;
                DWORD take = std::min(n - from, length);
                std::memcpy(out, record.data() + from, take);
                out += take;
                offset += take;
                length -= take;
            }
            at += n;
            return 0;
        });
        if (status)
            return QDReport(status);
        return length ? QDWARN_END_DATA_REACHED : 0;
    }
    UnlockValuePtr(1);
    BLOCKID value = Value;
    DWORD piece = ValueSize > 2 ? ValueSize - 2 : 0;
    DWORD base = 0;
    for (DWORD i = 0; length && i <= BlockIDCount; ++i) {
        if (i > 0) {
            value = BlockIDArray[i - 1].ValueBlockID;
            piece = BlockIDArray[i - 1].ValueLength > 2 ? BlockIDArray[i - 1].ValueLength - 2 : 0;
        }
        if (piece && offset < base + piece) {
            QDLockedBlock locked = LockPiece(value, piece + 2);
            if (!locked)
                return QDReport(QDERR_CORRUPT);
            const char* start = locked.As<const char>() + value.offset;
            DWORD take = std::min(base + piece - offset, length);
            std::memcpy(out, start + 2 + (offset - base), take);
            out += take;
            offset += take;
            length -= take;
        }
        base += piece;
    }
    return length ? QDWARN_END_DATA_REACHED : 0;
}

DWORD QDRichTextBody::GetRecordsLength() const
{
    if (Closed)
        return 0;
    DWORD total = 0;
    if (ParseState == 2 && IsDirty())
        return LaidOutSize(*TopContainer);
    total = ValueSize > 2 ? ValueSize - 2 : 0;
    for (DWORD i = 0; i < BlockIDCount; ++i)
        total += BlockIDArray[i].ValueLength > 2 ? BlockIDArray[i].ValueLength - 2 : 0;
    return total;
}

QDRESULT QDRichTextBody::ReadODS(DWORD offset, WORD type, void* out)
{
    DWORD n = ODSLength(type);
    std::vector<BYTE> bytes(n);
    QDRESULT status = Read(offset, n, bytes.data());
    if (status == 0) {
        const void* p = bytes.data();
        PcOdsRead(&p, type, out, 1);
    }
    return status;
}

QDRESULT QDRichTextBody::GetText(QDString* text)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    std::string bytes;
    const DWORD fixed = ODSLength(ODS_CDTEXT);
    QDRESULT status = Walk(*TopContainer, [&](const QDRTObjectBody* body) -> QDRESULT {
        if (bytes.size() > kMostText || body->GetSize() == 0)
            return 0;
        WORD sig = body->GetCDSignature();
        if (sig == SIG_CDTEXT) {
            std::vector<BYTE> record = RecordOf(body);
            if (record.size() > fixed)
                bytes.append(reinterpret_cast<const char*>(record.data() + fixed), record.size() - fixed);
        } else if (sig == (SIG_CDPARAGRAPH & 0xFF)) {
            bytes.push_back('\n');
        }
        return 0;
    });
    if (status)
        return QDReport(status);
    QDRESULT result = 0;
    if (bytes.size() > kMostText) {
        bytes.resize(kMostText);
        result = QDWARN_RICH_TEXT_ITEM_MORE;
    }
    *text = QDString(QDPlatformText(bytes.data()), (DWORD)bytes.size());
    return result;
}

/* ---- Queries over the tree ---- */

BOOL QDRichTextBody::HasType(QDRTTYPE type) const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    QDThrowIfError(Parsed());
    QDRTObject found;
    QDRESULT status = TopContainer->GetRTBaseContainerBody()->FindFirst(type, found);
    if (status == 0)
        return TRUE;
    if (status == QDWARN_NOT_FOUND)
        return FALSE;
    QDThrow(status);
}

QDRTTYPE QDRichTextBody::GetType() const
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    QDThrowIfError(Parsed());
    return TopContainer->GetType();
}

BOOL QDRichTextBody::IsPlainText() const
{
    if (Closed)
        return TRUE;
    QDThrowIfError(Parsed());
    QDRTObject child;
    TopContainer->GetRTBaseContainerBody()->GetFirstChild(&child);
    while (!child.IsNull()) {
        const QDRTObjectBody* body = child.GetRTObjectBody();
        if (!body->IsType(QDRTTYPE_PAB) && !body->IsType(QDRTTYPE_NEW_PARAGRAPH) &&
            !body->IsType(QDRTTYPE_STYLIZED_TEXT))
            return FALSE;
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return TRUE;
}

BOOL QDRichTextBody::IsEmpty() const
{
    if (Closed)
        return TRUE;
    QDThrowIfError(Parsed());
    QDRTObject child;
    TopContainer->GetRTBaseContainerBody()->GetFirstChild(&child);
    bool attributes = true;
    while (!child.IsNull()) {
        const QDRTObjectBody* body = child.GetRTObjectBody();
        if (!(attributes && body->IsType(QDRTTYPE_PAB))) {
            attributes = false;
            if (!body->IsType(QDRTTYPE_STYLIZED_TEXT) ||
                static_cast<const QDStylizedTextBody*>(body)->GetByteCount() != 0)
                return FALSE;
        }
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return TRUE;
}

QDRESULT QDRichTextBody::GetCursor(QDRTCursor* cursor) const
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return TopContainer->GetCursor(cursor);
}

QDRESULT QDRichTextBody::GetEndCursor(QDRTCursor* cursor) const
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return TopContainer->GetEndCursor(cursor);
}

QDRESULT QDRichTextBody::Delete(QDRTObject* object)
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return TopContainer->Delete(object);
}

WORD QDRichTextBody::GetNewPABID()
{
    if (Closed)
        QDThrow(QDERR_ALREADY_CLOSED);
    if (!IsInitialized())
        QDThrow(QDERR_WRONG_SITUATION);
    return TopContainer->GetNewPABID();
}

/* ---- Blocks of a write ---- */

/*
 * A write knows its length before it starts: the full blocks it needs at the least are made in
 * one call, as slices of one buffer that nobody clears first, since the records fill them. Records
 * that leave room at block ends may need more; those, and the last block at its exact size, are
 * made one by one as before.
 */
void QDRichTextBody::PrepareBlocks()
{
    ReleaseSpareBlocks();
    const DWORD payload = QDRICHTEXT_BLOCK_SIZE - 2;
    const DWORD blocks = SaveSize == 0 ? 1 : (SaveSize + payload - 1) / payload;
    if (blocks < 2)
        return;
    // In groups of 10 MB: a group is a mapping of its own in huge pages (five of them), which the
    // engine keeps for the next save of a long item; a field of a few blocks takes a buffer of
    // the heap's. One buffer for a whole item of 100 MB would be held as long as any of its
    // blocks is.
    constexpr DWORD kGroup = 256;
    SpareBlocks.resize(blocks - 1);
    for (DWORD made = 0; made < blocks - 1;) {
        const DWORD count = std::min(kGroup, blocks - 1 - made);
        if (PcMemAllocBlank(QDRICHTEXT_BLOCK_SIZE, count, SpareBlocks.data() + made) != NOERROR) {
            SpareBlocks.resize(made);  // the rest are made one by one
            break;
        }
        made += count;
    }
    // Taken from the back: the first made goes first.
    std::reverse(SpareBlocks.begin(), SpareBlocks.end());
}

void QDRichTextBody::ReleaseSpareBlocks()
{
    for (MEMHANDLE handle : SpareBlocks)
        PcMemFree(handle);
    SpareBlocks.clear();
}

void QDRichTextBody::FinishBlock()
{
    if (MemBlockArray.empty() || !MemBlockArray.back().Blank)
        return;
    WriteBlock& last = MemBlockArray.back();
    last.Blank = false;
    const DWORD size = last.MemBlock->Size;
    const DWORD used = std::max<DWORD>(last.Used, 2);
    if (used < size)
        if (void* bytes = last.MemBlock->Lock(0)) {
            std::memset(static_cast<BYTE*>(bytes) + used, 0, size - used);
            last.MemBlock->Unlock();
        }
}

QDRESULT QDRichTextBody::StartBlock(DWORD size, QDMemoryBlock** block)
{
    QDOwnedBlock handle;
    const bool blank = size == QDRICHTEXT_BLOCK_SIZE && !SpareBlocks.empty();
    if (blank) {
        handle.Reset(SpareBlocks.back());
        SpareBlocks.pop_back();
    } else if (STATUS status = handle.Alloc(0, size); status != NOERROR) {
        return QDReport(QDPlatformStatus(status));
    }
    FinishBlock();
    auto fresh = std::make_unique<QDMemoryBlock>();
    QDRESULT set = fresh->Set(handle.Get(), 0, size);
    const BYTE word[2] = {(BYTE)(TYPE_COMPOSITE & 0xFF), (BYTE)(TYPE_COMPOSITE >> 8)};
    if (set == 0)
        set = fresh->Write(2, word, 0);
    if (set != 0)
        return QDReport(set);
    // The array grows as blocks are needed: records that leave room at block ends may need more
    // blocks than the total size alone says. The block that was current is finished now; its
    // bytes join the running total, so a write of many blocks never sums them again.
    FinishedBytes = MemBlockArray.empty() ? 0 : FinishedBytes + std::max<DWORD>(MemBlockArray.back().Used, 2) - 2;
    QDMemoryBlock* made = fresh.get();
    MemBlockArray.push_back({std::move(fresh), 2, blank});
    // The block is the write's from here on: its memory goes with the item or is retired.
    handle.Release();
    MBIndex = MemBlockArray.size() == 1 ? MBINDEXUNUSED : (DWORD)MemBlockArray.size() - 2;
    *block = made;
    return 0;
}

BOOL QDRichTextBody::NeedNewBlock(DWORD needed, DWORD position) const
{
    if (MemBlockArray.empty())
        return TRUE;
    return MemBlockArray.back().MemBlock->Size < position + needed;
}

DWORD QDRichTextBody::GetTotalMBSizes() const
{
    // A finished block's used size never changes again, so the total kept as blocks start holds.
    return MemBlockArray.size() > 1 ? FinishedBytes : 0;
}

QDRESULT QDRichTextBody::GetCurrentMemoryBlock(DWORD needed, DWORD* position, QDMemoryBlock** block)
{
    if (!position || !block)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (NeedNewBlock(needed, *position)) {
        if (!MemBlockArray.empty())
            MemBlockArray.back().Used = std::max<DWORD>(MemBlockArray.back().Used, 2);
        DWORD written = GetTotalMBSizes() + (MemBlockArray.empty() ? 0 : MemBlockArray.back().Used - 2);
        // The last block is made at its exact size; SaveSize is known before writing starts. A
        // run that gains a colour record while it writes itself may still pass it: the rest then
        // goes into full blocks.
        DWORD remaining = Writing && SaveSize >= written ? SaveSize - written : QDRICHTEXT_BLOCK_SIZE;
        DWORD size = remaining + 2 <= QDRICHTEXT_BLOCK_SIZE ? remaining + 2 : QDRICHTEXT_BLOCK_SIZE;
        if (size < needed + 2)
            size = needed + 2;
        QDMemoryBlock* fresh = nullptr;
        if (QDRESULT status = StartBlock(size, &fresh))
            return status;
        *position = 2;
    }
    WriteBlock& current = MemBlockArray.back();
    if (*position + needed > current.Used)
        current.Used = *position + needed;
    if (MemBlockArray.size() == 1)
        FirstBlockUsed = current.Used;
    *block = current.MemBlock.get();
    return 0;
}

DWORD QDRichTextBody::GetMemoryBlockCount() const
{
    return (DWORD)MemBlockArray.size();
}

const QDMemoryBlock* QDRichTextBody::GetMemoryBlock(DWORD index, DWORD* used) const
{
    if (index >= MemBlockArray.size())
        QDThrow(QDERR_OUT_OF_RANGE);
    if (used)
        *used = MemBlockArray[index].Used;
    return MemBlockArray[index].MemBlock.get();
}

void QDRichTextBody::AbandonWrite()
{
    ReleaseSpareBlocks();
    // Records written in this pass refer to these blocks: they stay until the body closes.
    for (WriteBlock& entry : MemBlockArray) {
        BLOCKID id{};
        // A block without a handle of its own is the body's memory: there is nothing to retire.
        // The block that is the item's value is the item body's (or the note's) to free.
        if (entry.MemBlock->GetBlockID(&id) == 0 && id.pool != Value.pool)
            RetiredHandles.push_back(id.pool);
    }
    MemBlockArray.clear();
    MBIndex = MBINDEXUNUSED;
    FirstBlockUsed = 0;
    SaveSize = 0;
    Writing = FALSE;
}

void QDRichTextBody::ResetSaveInstanceData()
{
    AbandonWrite();
}

void QDRichTextBody::FreeWriteBlocks()
{
    AbandonWrite();
    for (MEMHANDLE handle : RetiredHandles)
        PcMemFree(handle);
    RetiredHandles.clear();
}

/* ---- Writing the tree back ---- */

QDRESULT QDRichTextBody::Update()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    // A pass never builds on an earlier one: its blocks are no longer what the item holds.
    AbandonWrite();
    Writing = TRUE;
    // The bytes every record body writes, summed as they write them (a run's colour record too).
    SaveSize = LaidOutSize(*TopContainer);
    PrepareBlocks();
    DWORD next = 2;
    QDRESULT status = TopContainer->Update(2, this, &next);
    if (status == 0 && MemBlockArray.empty()) {
        // An empty tree still stores its type word.
        QDMemoryBlock* block = nullptr;
        status = StartBlock(2, &block);
    }
    if (status == 0 && !IsValid())
        status = QDERR_RICH_TEXT_OBJECT_INVALID;
    if (status != 0) {
        // The item keeps its old value; the tree must be written again.
        AbandonWrite();
        (void)TopContainer->SetDirty(1);  // only flags: the failure to report is the write's
        return QDReport(status);
    }
    MemBlockArray.back().Used = std::max<DWORD>(MemBlockArray.back().Used, 2);
    FinishBlock();
    ReleaseSpareBlocks();
    FirstBlockUsed = MemBlockArray.front().Used;
    // The first block becomes the item's value, the body's until a save gives it to the note. The
    // pieces of an earlier pass (not given to the note) no longer hold any record.
    BLOCKID first{};
    if (QDRESULT status = MemBlockArray.front().MemBlock->GetBlockID(&first))
        return status;
    SwapValue(first.pool, FirstBlockUsed);
    // The new value is not the note's yet: a later save must still hand it over.
    SetDirty(1);
    return 0;
}

QDRESULT QDRichTextBody::Save(const char* name)
{
    if (!name && !IsDirty())
        return 0;
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Update())
        return status;
    std::vector<RichTextExtension> added;
    for (size_t i = 1; i < MemBlockArray.size(); ++i) {
        BLOCKID block{};
        if (QDRESULT status = MemBlockArray[i].MemBlock->GetBlockID(&block))
            return status;
        added.push_back(RichTextExtension{BLOCKID{0, 0}, block, MemBlockArray[i].Used});
    }
    if (!Note) {
        // Without a note the values stay the body's own: the further ones become its pieces, and
        // the pieces of an earlier save hold no record any more.
        FreeOwnedPieces();
        FreeBlockIDArray();
        for (const auto& piece : added)
            // Gives 0: it only grows a list.
            (void)AddItemInfo(piece.ItemBlockID, piece.ValueBlockID, piece.ValueLength);
        OwnsPieces = !added.empty();
        MemBlockArray.clear();
        ItemBlock = BLOCKID{0, 0};
        SetDirty(0);
        ResetSaveInstanceData();
        return 0;
    }
    NOTEHANDLE note = Note->GetNoteHandle();
    char stored[MAXITEMNAME + 2];
    WORD storedlength = 0, itemflags = 0;
    // Without the old item's flags nothing is appended or deleted.
    if (STATUS queried = QueryItem(stored, &storedlength, &itemflags))
        return QDReport(QDPlatformStatus(queried));
    const char* newname = name ? name : stored;
    WORD namelength = name ? (WORD)std::strlen(name) : storedlength;
    // Every new item goes in before any old one leaves: a refused append leaves the old items.
    UnlockValuePtr(1);
    BLOCKID first{};
    STATUS status = QDNoteBody::VDXItemAppendByBLOCKID(note, itemflags, newname, namelength, Value, ValueSize, &first);
    if (status != NOERROR) {
        (void)TopContainer->SetDirty(1);  // only flags: the failure to report is the engine's
        return QDReport(QDPlatformStatus(status));
    }
    ValueFlags &= (WORD)~QDITEMBODY_OWNS_VALUE;
    // The note holds the first block's memory now; a later pass must not free it.
    for (size_t i = 0; i < added.size(); ++i) {
        BLOCKID item{};
        status = QDNoteBody::VDXItemAppendByBLOCKID(note, itemflags, newname, namelength, added[i].ValueBlockID,
                                                    added[i].ValueLength, &item);
        if (status != NOERROR) {
            // Blocks the note took are its own; the rest stay the body's until it closes.
            for (size_t j = i; j < added.size(); ++j)
                RetiredHandles.push_back(added[j].ValueBlockID.pool);
            MemBlockArray.clear();
            ResetSaveInstanceData();
            (void)TopContainer->SetDirty(1);  // only flags: the failure to report is the engine's
            return QDReport(QDPlatformStatus(status));
        }
        added[i].ItemBlockID = item;
    }
    MemBlockArray.clear();
    ResetSaveInstanceData();
    // The old items go in one call: deleted one by one, each would close up the note's list over
    // the new pieces behind it.
    std::vector<BLOCKID> old;
    old.reserve((size_t)BlockIDCount + 1);
    old.push_back(ItemBlock);
    for (DWORD i = 0; i < BlockIDCount; ++i)
        old.push_back(BlockIDArray[i].ItemBlockID);
    status = PcItemDeleteBlocks(note, old.data(), (DWORD)old.size());
    if (status != NOERROR) {
        (void)TopContainer->SetDirty(1);  // only flags: the failure to report is the engine's
        return QDReport(QDPlatformStatus(status));
    }
    ItemBlock = first;
    FreeBlockIDArray();
    WORD datatype = 0;
    status = PcItemQuery(note, first, nullptr, 0, nullptr, nullptr, &datatype, &Value, &ValueSize);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    for (const auto& piece : added) {
        RichTextExtension located = piece;
        status = PcItemQuery(note, piece.ItemBlockID, nullptr, 0, nullptr, nullptr, nullptr, &located.ValueBlockID,
                             &located.ValueLength);
        if (status != NOERROR)
            return QDReport(QDPlatformStatus(status));
        // Gives 0: it only grows a list.
        (void)AddItemInfo(located.ItemBlockID, located.ValueBlockID, located.ValueLength);
    }
    if (name)
        if (QDRESULT status = SetName(name, namelength))
            return status;
    SetDirty(0);
    return 0;
}

/* ---- Edits ---- */

QDRESULT QDRichTextBody::AppendText(const QDString& text, int flag)
{
    // Runs of a bounded number of characters keep every record well inside one value.
    DWORD count = text.GetLength();
    for (DWORD at = 0; at < count; at += kRunChars) {
        QDString part;
        if (QDRESULT status = text.GetSubString(at, std::min(kRunChars, count - at), &part))
            return status;
        QDRESULT status = TopContainer->Append(part, flag);
        if (QDIsError(status))
            return status;
    }
    return 0;
}

QDRESULT QDRichTextBody::AppendParagraph()
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    QDRTObject paragraph(new QDRTObjectBody(0));
    paragraph.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
    const BYTE record[2] = {(BYTE)(SIG_CDPARAGRAPH & 0xFF), (BYTE)(SIG_CDPARAGRAPH >> 8)};
    if (QDRESULT status = paragraph.GetRTObjectBody()->Write(2, record, 0, 2))
        return status;
    return QDReport(TopContainer->GetRTBaseContainerBody()->AppendChild(&paragraph));
}

QDRESULT QDRichTextBody::SetValue(const QDString& text, int)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (QDRESULT status = TopContainer->GetRTBaseContainerBody()->RemoveAllChildren())
        return QDReport(status);
    if (QDRESULT status = TopContainer->SetDirty(1))
        return QDReport(status);
    return QDReport(AppendText(text, 0));
}

QDRESULT QDRichTextBody::Append(const QDString& text, int flag)
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    return QDReport(AppendText(text, flag));
}

BOOL QDRichTextBody::HasLinks() const
{
    if (Parsed() != 0)
        return FALSE;
    QDRESULT found = Walk(*TopContainer, [](const QDRTObjectBody* body) -> QDRESULT {
        if (!body->GetSize())
            return 0;
        WORD sig = body->GetCDSignature();
        CDHOTSPOTBEGIN hotspot{};
        if (IsLinkRecord(sig) ||
            (IsHotspotBegin(sig) && ReadHotspot(RecordOf(body), &hotspot) && hotspot.Type == HOTSPOTREC_TYPE_DOCLINK))
            return 1;
        return 0;
    });
    return found == 1;
}

QDRESULT QDRichTextBody::DeleteAllLinks()
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    // Link records go; a link hotspot is dissolved and keeps the text it covered.
    return TopContainer->GetRTContainerBody()->DeleteAllLinks();
}

QDRESULT QDRichTextBody::RemoveNamedGroup(const QDString& name, bool (*nameOf)(const QDRTObjectBody*, QDString*),
                                          WORD endsig1, WORD endsig2)
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    QDRTObject child;
    TopContainer->GetRTBaseContainerBody()->GetFirstChild(&child);
    std::vector<QDRTObject> group;
    int depth = 0;
    WORD beginsig = 0;
    while (!child.IsNull()) {
        const QDRTObjectBody* body = child.GetRTObjectBody();
        WORD sig = body->GetSize() ? body->GetCDSignature() : 0;
        if (group.empty()) {
            QDString found;
            if (nameOf(body, &found) && QDStringCompare(found, name, 0) == 0) {
                group.push_back(child);
                beginsig = sig;
                depth = 1;
            }
        } else {
            group.push_back(child);
            if (sig == beginsig || (IsHotspotBegin(beginsig) && IsHotspotBegin(sig)))
                ++depth;
            else if ((sig == endsig1 || sig == endsig2) && --depth == 0)
                break;
        }
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    if (group.empty())
        return QDWARN_NOT_FOUND;
    // A group without its end loses only its begin record: what follows may be other content.
    if (depth != 0)
        group.resize(1);
    for (QDRTObject& object : group)
        if (QDRESULT status = object.GetRTObjectBody()->RemoveThis(1))
            return status;
    return 0;
}

QDRESULT QDRichTextBody::DeleteAttachment(const QDString& name, int alsoNote)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    QDRESULT status = RemoveNamedGroup(name, IconNameOf, SIG_CDHOTSPOTEND, SIG_CDV4HOTSPOTEND);
    if (QDIsError(status) || !alsoNote || !Note)
        return status;
    QDRESULT deleted = Note->DeleteAttachment(name, 0);
    return status ? status : deleted;
}

/* ---- Named elements ---- */

QDRESULT QDRichTextBody::GetAttachment(const QDString& name, QDRTAttachment* out) const
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (name.GetLength() == 0 || !out)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Depth first, so the first icon in document order wins, also one inside a table or section.
    QDRTObject match;
    std::function<bool(const QDRTObject&)> search = [&](const QDRTObject& container) {
        QDRTBaseContainerBody* base = container.GetRTBaseContainerBody();
        if (!base)
            return false;
        QDRTObject child;
        base->GetFirstChild(&child);
        while (!child.IsNull()) {
            const QDRTObjectBody* body = child.GetRTObjectBody();
            // A parsed icon is a hotspot element of the attachment type: its name is read from
            // its record, whichever body class holds it.
            QDString found;
            if (body->IsType(QDRTTYPE_ATTACHMENT) && IconNameOf(body, &found) && QDStringCompare(found, name, 0) == 0) {
                match = child;
                return true;
            }
            if (body->IsType(QDRTTYPE_BASE_CONTAINER) && search(child))
                return true;
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return false;
    };
    if (!search(*TopContainer))
        return QDWARN_NOT_FOUND;
    *out = match;
    return 0;
}

QDRESULT QDRichTextBody::DeleteAttachment(const QDAttachment* attachment, int alsoNote)
{
    if (!attachment)
        return QDReport(QDERR_NULL_POINTER);
    if (attachment->IsNull())
        return QDReport(QDERR_UNINITIALIZED_ARGUMENT);
    return DeleteAttachment(attachment->GetAttachmentName(), alsoNote);
}

/* ---- Fonts and links of rich text copied from another note ---- */

const char* QDRichTextBody::LinkTableName() const
{
    QDCLASSID note = Note ? Note->GetClassID() : (QDCLASSID)0;
    return note == QDCLASSID_QDFORMBODY || note == QDCLASSID_QDSUBFORMBODY ? "$FormLinks" : "$Links";
}

QDRESULT QDRichTextBody::GetFontTable(QDFontTable* table) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!table)
        return QDReport(QDERR_INVALID_PARAMETER);
    *table = QDFontTable();
    if (!Note)
        return QDWARN_NOT_FOUND;
    return QDReport(Note->GetFontTable(table));
}

QDRESULT QDRichTextBody::GetLinkArray(QDLinks* links) const
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!links)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Note) {
        *links = QDLinks();
        return QDWARN_NOT_FOUND;
    }
    QDString name(LinkTableName());
    if (!Note->HasItem(name))
        return QDWARN_NOT_FOUND;
    return QDReport(Note->GetItem(name, links));
}

QDRESULT QDRichTextBody::AddCDFaceToFontTable(const QDFontStyle& source, QDFontStyle* result, DWORD mask)
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!result)
        return QDReport(QDERR_INVALID_PARAMETER);
    *result = source;
    if (!Note || !(mask & kFaceMask))
        return 0;
    return QDReport(Note->UpdateFontTable(result));
}

QDRESULT QDRichTextBody::AddNoteLinkToLinkArray(const NOTELINK& link, DWORD* index)
{
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!index)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDLinks table;
    QDRESULT status = GetLinkArray(&table);
    if (QDIsError(status))
        return status;
    if (status == 0 && !table.IsNull()) {
        if (QDRESULT appended = table.Append(link))
            return appended;
        *index = table.GetCount() - 1;
        return 0;
    }
    if (!Note)
        return QDReport(QDERR_WRONG_SITUATION);
    QDLinks fresh;
    if (QDRESULT appended = fresh.Append(link))
        return appended;
    *index = 0;
    return Note->CreateItem(QDString(LinkTableName()), fresh, 0, QDITEMOPTION_REPLACE, nullptr);
}

QDRESULT QDRichTextBody::FixupReferences(QDFontTableBody* fonts, QDItemBody* links, QDNoteBody* source)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (IsInitialized())
        return QDReport(QDERR_WRONG_SITUATION);
    if (!fonts && !links)
        return 0;
    if (!Note || !Note->IsOpen())
        return QDReport(QDERR_WRONG_SITUATION);
    (void)source;
    QDFontTable target;
    QDRESULT status = Note->GetFontTable(&target);
    if (QDIsError(status))
        return status;
    if (fonts && target.GetFontTableBody() == fonts && !links)
        return 0;
    if (QDRESULT read = Initialize(0, nullptr, nullptr))
        return read;
    if (fonts && target.GetFontTableBody() != fonts) {
        if (target.GetFontTableBody()) {
            // Every face a run uses gets its id in this note's table.
            status = Walk(*TopContainer, [&](QDRTObjectBody* body) -> QDRESULT {
                if (!body->IsType(QDRTTYPE_STYLIZED_TEXT))
                    return 0;
                auto* run = static_cast<QDStylizedTextBody*>(body);
                QDFontStyle style;
                if (QDRESULT got = run->GetFontStyle(&style))
                    return got;
                DWORD fontID = style.GetFontID();
                BYTE face = (BYTE)(fontID & 0xFF);
                if (face < QDFONT_FIRST_TABLE_FACE)
                    return 0;
                CDFACE entry{};
                QDRESULT found = fonts->GetCDFaceByFaceID(face, &entry);
                if (QDIsError(found))
                    return found;
                char id = 0;
                if (QDRESULT added = target.AddFace((char)entry.Family, entry.Name, &id))
                    return added;
                if ((BYTE)id == face)
                    return 0;
                // The run writes its colour record from its style again when it is saved.
                QDFontStyle moved((fontID & ~0xFFu) | (BYTE)id, &target);
                return run->SetFontStyle(moved);
            });
            if (status)
                return status;
        } else {
            QDFontTable copy(fonts);
            if (QDRESULT created = Note->CreateItem(QDString("$Fonts"), copy, 0, QDITEMOPTION_REPLACE, nullptr))
                return created;
        }
    }
    if (links) {
        const char* name = LinkTableName();
        QDString tableName(name);
        QDLinks sourceLinks(links);
        if (Note->HasItem(tableName)) {
            QDLinks table;
            if (QDRESULT got = Note->GetItem(tableName, &table))
                return got;
            DWORD offset = table.GetCount();
            if (QDRESULT appended = table.Append(sourceLinks))
                return appended;
            // The copied links now follow this note's own: every link id moves up by as many.
            status = Walk(*TopContainer, [&](QDRTObjectBody* body) -> QDRESULT {
                if (body->GetSize() < ODSLength(ODS_CDLINK) || body->GetCDSignature() != SIG_CDLINK)
                    return 0;
                CDLINK link{};
                if (QDRESULT read = body->ReadODS(ODS_CDLINK, &link, 0))
                    return read;
                link.LinkID = (WORD)(link.LinkID + offset);
                return body->WriteODS(ODS_CDLINK, &link, 0, 0);
            });
            if (status)
                return status;
        } else if (QDRESULT created = Note->CreateItem(tableName, sourceLinks, 0, QDITEMOPTION_REPLACE, nullptr)) {
            return created;
        }
    }
    return 0;
}

QDRESULT QDRichTextBody::FixupReferences(QDRichTextBody* source)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (IsInitialized())
        return QDReport(QDERR_WRONG_SITUATION);
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!Note)
        return QDReport(QDERR_WRONG_SITUATION);
    QDNoteBody* from = source->GetNote();
    if (!from || !from->IsOpen())
        return 0;
    QDFontTable fonts;
    QDRESULT status = from->GetFontTable(&fonts);
    if (QDIsError(status))
        return status;
    QDItemBody* links = nullptr;
    for (QDPellumClass* p = from->GetItemCache().GetFirst(); p && !links; p = from->GetItemCache().GetNext(p)) {
        QDItemBody* body = static_cast<QDItemBody*>(p);
        if (body->GetDataType() == TYPE_NOTELINK_LIST &&
            std::strcmp(body->GetName(), source->LinkTableName()) == 0)
            links = body;
    }
    return FixupReferences(fonts.GetFontTableBody(), links, from);
}

QDRESULT QDDeleteFromRichText(const QDNoteBody& note, const QDString& name,
                              QDRESULT (QDRichTextBody::*remove)(const QDString&, int))
{
    const QDObjectList& cache = note.GetItemCache();
    for (QDPellumClass* p = cache.GetFirst(); p; p = cache.GetNext(p)) {
        if (static_cast<QDItemBody*>(p)->GetClassID() != QDCLASSID_QDRICHTEXTBODY)
            continue;
        // Every element of the name goes: the item they show is about to be deleted.
        QDRESULT status;
        while ((status = (static_cast<QDRichTextBody*>(p)->*remove)(name, 0)) == 0) {
        }
        if (status != QDWARN_NOT_FOUND)
            return status;
    }
    return 0;
}

/* ---- The handle ---- */

QDRichText::QDRichText(QDRichTextBody* body) : QDItem(body) {}

QDRichText& QDRichText::operator=(const QDRichText& other)
{
    QDItem::operator=(other);
    return *this;
}

QDRichText::~QDRichText() = default;

QDRESULT QDRichText::Append(const QDString& text, int flags, QDNoteBody* note)
{
    // This makes the rich text of an item about to be created in the note: a handle that already
    // has one appends through the other forms, and the note decides how the text starts.
    if (GetRichTextBody())
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (!note)
        return QDReport(QDERR_WRONG_SITUATION);
    QDRichTextBody* made = new QDRichTextBody();
    Assign(nullptr, made);
    // A form's rich text starts with a paragraph.
    if (note->GetNoteClass() & NOTE_CLASS_FORM)
        if (QDRESULT status = made->AppendParagraph())
            return status;
    return made->Append(text, flags);
}

QDRESULT QDRichText::SetValue(const QDString& text, int flags)
{
    // A handle without a body takes the text into a new one.
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->SetValue(text, flags) : Append(text, flags);
}

QDString QDRichText::GetText() const
{
    QDString text;
    return ForwardValueAs<QDRichTextBody>([&](QDRichTextBody* rich) {
        QDThrowIfError(rich->GetText(&text));
        return text;
    });
}

BOOL QDRichText::HasLinks() const
{
    return ForwardValueAs<QDRichTextBody>([](QDRichTextBody* rich) { return rich->HasLinks(); });
}

QDRESULT QDRichText::Save()
{
    return ForwardResultAs<QDRichTextBody>([](QDRichTextBody* rich) { return rich->Save(); });
}

QDRichTextBody* QDRichText::MadeBody()
{
    if (!GetRichTextBody())
        Assign(nullptr, new QDRichTextBody());
    return GetRichTextBody();
}

QDRESULT QDRichText::Append(const QDString& text, int flag)
{
    return MadeBody()->Append(text, flag);
}

QDRESULT QDRichText::GetText(QDString* text, QDRTCursor* stop) const
{
    QDRichTextBody* rich = GetRichTextBody();
    if (rich)
        return rich->GetText(text, stop);
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    *text = QDString("");
    return 0;
}

QDRESULT QDRichText::Save(const char* name)
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->Save(name); });
}

BOOL QDRichText::IsValid() const
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich && rich->IsValid();
}

BOOL QDRichText::IsPlainText() const
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->IsPlainText() : TRUE;
}

BOOL QDRichText::IsEmpty() const
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->IsEmpty() : TRUE;
}

BOOL QDRichText::HasOLEObjects() const
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->HasOLEObjects() : FALSE;
}

BOOL QDRichText::HasAttachments() const
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->HasAttachments() : FALSE;
}

DWORD QDRichText::GetValueSize() const
{
    return ForwardValueAs<QDRichTextBody>([](QDRichTextBody* rich) { return rich->GetValueSize(); });
}

QDRTTYPE QDRichText::GetType() const
{
    return ForwardValueAs<QDRichTextBody>([](QDRichTextBody* rich) { return (QDRTTYPE)(rich->GetType() & 0xFF); });
}

QDRESULT QDRichText::GetCursor(QDRTCursor* cursor) const
{
    // A const operation that still gives the handle its body: the handle's state is the body.
    return const_cast<QDRichText*>(this)->MadeBody()->GetCursor(cursor);
}

QDRESULT QDRichText::GetEndCursor(QDRTCursor* cursor) const
{
    // An empty handle gains its body on first use, a query's too; the text stays as it was.
    return const_cast<QDRichText*>(this)->MadeBody()->GetEndCursor(cursor);
}

QDRESULT QDRichText::Delete(QDRTObject* object)
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->Delete(object); });
}

QDRESULT QDRichText::GetCurrentMemoryBlock(DWORD needed, DWORD* position, QDMemoryBlock** block)
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->GetCurrentMemoryBlock(needed, position, block); });
}

QDRESULT QDRichText::GetAttachment(const QDString& name, QDRTAttachment* out) const
{
    // Like the OLE lookup: without a body nothing has the name.
    QDRichTextBody* rich = GetRichTextBody();
    if (!rich) {
        if (out)
            *out = QDRTAttachment();
        return QDWARN_NOT_FOUND;
    }
    return rich->GetAttachment(name, out);
}

QDRESULT QDRichText::DeleteAttachment(const QDString& name, int alsoNote)
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->DeleteAttachment(name, alsoNote); });
}

QDRESULT QDRichText::DeleteAttachment(const QDAttachment* attachment, int alsoNote)
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->DeleteAttachment(attachment, alsoNote); });
}

QDRESULT QDRichText::DeleteOLEObject(const QDString& name, int alsoNote)
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->DeleteOLEObject(name, alsoNote); });
}
