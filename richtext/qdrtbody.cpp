/*
 * qdrtbody.cpp: the composite-item base and the rich-text body: the pieces of a rich-text field,
 * reading its records, writing them back into values of at most 40960 bytes, and the edits the
 * note needs (text, links, attachment icons, OLE objects, fonts and links of copied rich text).
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "qdlinks.h"
#include "qdmblock.h"
#include "qdnote.h"
#include "qdrtext.h"

#include "pcmem.h"
#include "pcnote.h"

namespace {

constexpr WORD kTypeWord = TYPE_COMPOSITE;
/* The text of one run that SetValue and Append write: at most this many characters. */
constexpr DWORD kRunCharacters = 8192;

/* The header size that the first word of a record announces. */
DWORD HeaderSize(WORD first)
{
    switch (first >> 8) {
    case 0x00: return 6;
    case 0xFF: return 4;
    default: return 2;
    }
}

/* Appends the records of one value (type word first) to out. A record whose header or length
 * runs past the value is corruption: 0xC0000024, never a read past the end. */
QDRESULT ReadValueRecords(const BYTE* value, DWORD length, std::vector<std::vector<BYTE>>* out)
{
    if (length < 2)
        return QDERR_CORRUPT;
    DWORD at = 2;
    while (at < length) {
        DWORD left = length - at;
        if (left == 1 && (at & 1))
            break;  // the filler byte after a record of odd length
        if (left < 2 || left < HeaderSize(QDODSReadWORD(value + at)))
            return QDERR_CORRUPT;
        DWORD recordLength = 0;
        QDGetCDSignatureAndLength(value + at, &recordLength);
        if (recordLength < HeaderSize(QDODSReadWORD(value + at)) || recordLength > left)
            return QDERR_CORRUPT;
        out->emplace_back(value + at, value + at + recordLength);
        at += recordLength + (recordLength & 1);
    }
    return 0;
}

WORD Signature(const std::vector<BYTE>& record)
{
    return QDGetCDSignatureAndLength(record.data(), nullptr);
}

bool IsHotspotBegin(WORD sig) { return sig == SIG_CDHOTSPOTBEGIN || sig == SIG_CDV4HOTSPOTBEGIN; }
bool IsHotspotEnd(WORD sig) { return sig == SIG_CDHOTSPOTEND || sig == SIG_CDV4HOTSPOTEND; }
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

/* The attachment name of an attachment icon's begin record (its data up to the first NUL). */
bool IconAttachmentName(const std::vector<BYTE>& record, QDString* name)
{
    CDHOTSPOTBEGIN hotspot{};
    if (!ReadHotspot(record, &hotspot) || hotspot.Type != HOTSPOTREC_TYPE_FILE)
        return false;
    const DWORD fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    DWORD data = std::min<DWORD>(hotspot.DataLength, (DWORD)record.size() - fixed);
    const char* start = reinterpret_cast<const char*>(record.data() + fixed);
    const void* nul = std::memchr(start, 0, data);
    DWORD length = nul ? (DWORD)(static_cast<const char*>(nul) - start) : data;
    *name = QDString(QDPlatformText(start), length);
    return true;
}

/* The attachment name of an OLE object's begin record. */
bool OLEAttachmentName(const std::vector<BYTE>& record, QDString* name)
{
    const DWORD fixed = ODSLength(ODS_CDOLEBEGIN);
    if (Signature(record) != SIG_CDOLEBEGIN || record.size() < fixed)
        return false;
    CDOLEBEGIN begin{};
    const void* p = record.data();
    PcOdsRead(&p, ODS_CDOLEBEGIN, &begin, 1);
    DWORD length = std::min<DWORD>(begin.AttachNameLength, (DWORD)record.size() - fixed);
    *name = QDString(QDPlatformText(reinterpret_cast<const char*>(record.data() + fixed)), length);
    return true;
}

/* A text run (or the colour record ahead of one) carries a font id after its 4-byte header. */
bool CarriesFontID(const std::vector<BYTE>& record)
{
    WORD sig = Signature(record);
    return (sig == SIG_CDTEXT || sig == SIG_CDCOLOR) && record.size() >= 8;
}

std::vector<BYTE> TextRecord(const char* text, DWORD length)
{
    const DWORD fixed = ODSLength(ODS_CDTEXT);
    std::vector<BYTE> record(fixed + length);
    CDTEXT header{SIG_CDTEXT, (WORD)record.size(), QDFONTID_DEFAULT};
    void* p = record.data();
    PcOdsWrite(&p, ODS_CDTEXT, &header, 1);
    std::memcpy(record.data() + fixed, text, length);
    // A line break inside a run is stored as a NUL byte.
    for (DWORD i = fixed; i < record.size(); ++i)
        if (record[i] == '\n')
            record[i] = 0;
    return record;
}

std::vector<BYTE> ParagraphRecord()
{
    std::vector<BYTE> record(2);
    WORD header = SIG_CDPARAGRAPH;
    void* p = record.data();
    PcOdsWrite(&p, ODS_WORD, &header, 1);
    return record;
}

/* A value block of `size` bytes in new platform memory; its type word is written. */
QDRESULT NewBlock(DWORD size, MEMHANDLE* handle, BYTE** base)
{
    STATUS status = PcMemAlloc(0, size, handle);
    if (status != NOERROR)
        return QDPlatformStatus(status);
    *base = static_cast<BYTE*>(PcMemLock(*handle));
    if (!*base) {
        PcMemFree(*handle);
        return QDERR_NO_MEMORY;
    }
    void* p = *base;
    WORD type = kTypeWord;
    PcOdsWrite(&p, ODS_WORD, &type, 1);
    return 0;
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

bool QDCompositeItemBody::QueryItem(char* name, WORD* namelength, WORD* itemflags) const
{
    if (!Note || !Note->IsOpen())
        return false;
    *namelength = 0;
    *itemflags = 0;
    STATUS status = PcItemQuery(Note->GetNoteHandle(), ItemBlock, name, MAXITEMNAME + 1, namelength, itemflags,
                                nullptr, nullptr, nullptr);
    if (*namelength > MAXITEMNAME + 1)
        *namelength = MAXITEMNAME + 1;
    name[*namelength] = 0;
    return status == NOERROR;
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
    QueryItem(stored, &storedlength, &itemflags);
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
        SetName(name, namelength);
    SetDirty(0);
    return 0;
}

/* ---- The rich-text body: construction and pieces ---- */

QDRichTextBody::QDRichTextBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value,
                               DWORD length)
    : QDCompositeItemBody(note, item, datatype, itemflags, value, length), ParseState(0), RecordsChanged(FALSE),
      BlockIDCapacity(0), BlockIDCount(0), BlockIDArray(nullptr)
{
}

QDRichTextBody::QDRichTextBody()
    : ParseState(2), RecordsChanged(FALSE), BlockIDCapacity(0), BlockIDCount(0), BlockIDArray(nullptr)
{
}

QDRichTextBody::~QDRichTextBody()
{
    QDRichTextBody::Close();
}

QDRESULT QDRichTextBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    FreeBlockIDArray();
    FreePendingBlocks();
    FreeOwnedPieces();
    FreeWriteBlocks();
    Records.clear();
    ParseState = 0;
    RecordsChanged = FALSE;
    return QDCompositeItemBody::Close();
}

void QDRichTextBody::FreeBlockIDArray()
{
    delete[] BlockIDArray;
    BlockIDArray = nullptr;
    BlockIDCapacity = BlockIDCount = 0;
}

void QDRichTextBody::FreeOwnedPieces()
{
    for (const auto& block : OwnedPieces)
        PcMemFree(block.first);
    OwnedPieces.clear();
}

void QDRichTextBody::FreePendingBlocks()
{
    for (const auto& block : PendingBlocks)
        PcMemFree(block.first);
    PendingBlocks.clear();
}

QDRESULT QDRichTextBody::AddItemInfo(BLOCKID item, BLOCKID value, DWORD length)
{
    QDASSERT(GetClassID() == QDCLASSID_QDRICHTEXTBODY);
    if (BlockIDCount == BlockIDCapacity) {
        auto* grown = new RichTextExtension[BlockIDCapacity + 5];
        if (BlockIDCount)
            std::memcpy(grown, BlockIDArray, BlockIDCount * sizeof(RichTextExtension));
        delete[] BlockIDArray;
        BlockIDArray = grown;
        BlockIDCapacity += 5;
    }
    BlockIDArray[BlockIDCount++] = RichTextExtension{item, value, length};
    return 0;
}

QDRESULT QDRichTextBody::GetBIDArray(RichTextExtension** table, DWORD* count)
{
    if (table)
        *table = BlockIDArray;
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
    return RecordsChanged || QDItemBody::IsDirty();
}

void QDRichTextBody::UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length)
{
    // The pieces and records read before belong to the old items.
    FreeBlockIDArray();
    FreePendingBlocks();
    Records.clear();
    ParseState = 0;
    RecordsChanged = FALSE;
    QDItemBody::UpdateItemBody(item, datatype, itemflags, value, length);
}

/* ---- Reading the records ---- */

QDRESULT QDRichTextBody::Initialize() const
{
    if (ParseState == 2)
        return 0;
    if (Closed)
        return QDERR_ALREADY_CLOSED;
    ParseState = 1;
    Records.clear();
    auto readPiece = [&](BLOCKID value, DWORD length) -> QDRESULT {
        const BYTE* base = static_cast<const BYTE*>(PcMemLock(value.pool));
        if (!base)
            return QDERR_CORRUPT;
        DWORD size = PcMemSize(value.pool);
        QDRESULT status = (DWORD)value.offset > size || length > size - value.offset
                              ? QDERR_CORRUPT
                              : ReadValueRecords(base + value.offset, length, &Records);
        PcMemUnlock(value.pool);
        return status;
    };
    QDRESULT status = HasValue() ? readPiece(Value, ValueSize) : QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE;
    for (DWORD i = 0; status == 0 && i < BlockIDCount; ++i)
        status = readPiece(BlockIDArray[i].ValueBlockID, BlockIDArray[i].ValueLength);
    if (status != 0) {
        Records.clear();
        return status;
    }
    ParseState = 2;
    return 0;
}

QDRESULT QDRichTextBody::GetRecords(const std::vector<std::vector<BYTE>>** records)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!records)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = Initialize())
        return QDReport(status);
    *records = &Records;
    return 0;
}

QDRESULT QDRichTextBody::GetText(QDString* text)
{
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Initialize())
        return QDReport(status);
    std::string bytes;
    const DWORD fixed = ODSLength(ODS_CDTEXT);
    for (const auto& record : Records) {
        WORD sig = Signature(record);
        if (sig == SIG_CDTEXT && record.size() >= fixed)
            bytes.append(reinterpret_cast<const char*>(record.data() + fixed), record.size() - fixed);
        else if (sig == (SIG_CDPARAGRAPH & 0xFF) && !bytes.empty())
            bytes.push_back('\n');
        if (bytes.size() > 0xFFFD)
            break;
    }
    if (bytes.size() > 0xFFFD)
        bytes.resize(0xFFFD);
    *text = QDString(QDPlatformText(bytes.data()), (DWORD)bytes.size());
    return 0;
}

/* ---- Writing the records back ---- */

QDRESULT QDRichTextBody::Update()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Initialize())
        return QDReport(status);
    FreePendingBlocks();
    // Fill values in order; a record that does not fit into the rest of one starts the next.
    std::vector<std::pair<MEMHANDLE, DWORD>> blocks;
    std::vector<BYTE> current(2);
    auto finish = [&]() -> QDRESULT {
        MEMHANDLE handle = 0;
        BYTE* base = nullptr;
        if (QDRESULT status = NewBlock((DWORD)current.size(), &handle, &base))
            return status;
        std::memcpy(base + 2, current.data() + 2, current.size() - 2);
        PcMemUnlock(handle);
        blocks.emplace_back(handle, (DWORD)current.size());
        current.assign(2, 0);
        return 0;
    };
    QDRESULT status = 0;
    for (const auto& record : Records) {
        DWORD padded = (DWORD)record.size() + (record.size() & 1);
        if (current.size() > 2 && current.size() + record.size() > QDRICHTEXT_BLOCK_SIZE)
            if ((status = finish()) != 0)
                break;
        current.insert(current.end(), record.begin(), record.end());
        current.resize(current.size() + (padded - record.size()));
    }
    if (status == 0)
        status = finish();
    if (status != 0) {
        for (const auto& block : blocks)
            PcMemFree(block.first);
        return QDReport(status);
    }
    SwapValue(blocks.front().first, blocks.front().second);
    PendingBlocks.assign(blocks.begin() + 1, blocks.end());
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
    if (!Note) {
        // Without a note the values stay the body's own: the further ones become its pieces.
        FreeBlockIDArray();
        FreeOwnedPieces();
        for (const auto& block : PendingBlocks)
            AddItemInfo(BLOCKID{0, 0}, BLOCKID{block.first, 0}, block.second);
        OwnedPieces.swap(PendingBlocks);
        RecordsChanged = FALSE;
        SetDirty(0);
        return 0;
    }
    NOTEHANDLE note = Note->GetNoteHandle();
    char stored[MAXITEMNAME + 2];
    WORD storedlength = 0, itemflags = 0;
    QueryItem(stored, &storedlength, &itemflags);
    const char* newname = name ? name : stored;
    WORD namelength = name ? (WORD)std::strlen(name) : storedlength;
    // Every new item goes in before any old one leaves: a refused append leaves the field as it was.
    UnlockValuePtr(1);
    BLOCKID first{};
    STATUS status = QDNoteBody::VDXItemAppendByBLOCKID(note, itemflags, newname, namelength, Value, ValueSize, &first);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    ValueFlags &= (WORD)~QDITEMBODY_OWNS_VALUE;
    std::vector<RichTextExtension> added;
    for (size_t i = 0; i < PendingBlocks.size(); ++i) {
        BLOCKID item{};
        BLOCKID block{PendingBlocks[i].first, 0};
        status = QDNoteBody::VDXItemAppendByBLOCKID(note, itemflags, newname, namelength, block,
                                                    PendingBlocks[i].second, &item);
        if (status != NOERROR) {
            // The blocks the note did not take are still the body's.
            PendingBlocks.erase(PendingBlocks.begin(), PendingBlocks.begin() + (long)i);
            return QDReport(QDPlatformStatus(status));
        }
        added.push_back(RichTextExtension{item, block, PendingBlocks[i].second});
    }
    PendingBlocks.clear();
    status = PcItemDeleteBlock(note, ItemBlock);
    for (DWORD i = 0; status == NOERROR && i < BlockIDCount; ++i)
        status = PcItemDeleteBlock(note, BlockIDArray[i].ItemBlockID);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    FreeBlockIDArray();
    WORD datatype = 0;
    status = PcItemQuery(note, first, nullptr, 0, nullptr, nullptr, &datatype, &Value, &ValueSize);
    if (status != NOERROR)
        return QDReport(QDPlatformStatus(status));
    ItemBlock = first;
    for (const auto& piece : added) {
        RichTextExtension located = piece;
        PcItemQuery(note, piece.ItemBlockID, nullptr, 0, nullptr, nullptr, nullptr, &located.ValueBlockID,
                    &located.ValueLength);
        AddItemInfo(located.ItemBlockID, located.ValueBlockID, located.ValueLength);
    }
    if (name)
        SetName(name, namelength);
    // The records stay: they are what the new items hold.
    RecordsChanged = FALSE;
    SetDirty(0);
    return 0;
}

/* ---- Edits ---- */

QDRESULT QDRichTextBody::AppendText(const QDString& text)
{
    // Runs of a bounded number of characters keep every record well inside one value.
    DWORD count = text.GetLength();
    for (DWORD at = 0; at < count; at += kRunCharacters) {
        QDString part;
        if (QDRESULT status = text.GetSubString(at, std::min(kRunCharacters, count - at), &part))
            return status;
        Records.push_back(TextRecord(part.GetBuf(), part.GetBufLength()));
    }
    Touch();
    return 0;
}

QDRESULT QDRichTextBody::AppendParagraph()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Initialize())
        return QDReport(status);
    Records.push_back(ParagraphRecord());
    Touch();
    return 0;
}

QDRESULT QDRichTextBody::SetValue(const QDString& text, int)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    Records.clear();
    ParseState = 2;
    Touch();
    return QDReport(AppendText(text));
}

QDRESULT QDRichTextBody::Append(const QDString& text, int)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Initialize())
        return QDReport(status);
    return QDReport(AppendText(text));
}

BOOL QDRichTextBody::HasLinks() const
{
    if (Closed || Initialize() != 0)
        return FALSE;
    for (const auto& record : Records) {
        CDHOTSPOTBEGIN hotspot{};
        bool linkHotspot = ReadHotspot(record, &hotspot) && hotspot.Type == HOTSPOTREC_TYPE_DOCLINK;
        if (IsLinkRecord(Signature(record)) || linkHotspot)
            return TRUE;
    }
    return FALSE;
}

QDRESULT QDRichTextBody::DeleteAllLinks()
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Initialize())
        return QDReport(status);
    // Link records go; a link hotspot loses its brackets and keeps the text it covered.
    std::vector<std::vector<BYTE>> kept;
    std::vector<bool> linkHotspots;  // for each open hotspot, whether it is a link hotspot
    for (auto& record : Records) {
        WORD sig = Signature(record);
        CDHOTSPOTBEGIN hotspot{};
        if (IsLinkRecord(sig))
            continue;
        if (IsHotspotBegin(sig)) {
            bool link = ReadHotspot(record, &hotspot) && hotspot.Type == HOTSPOTREC_TYPE_DOCLINK;
            linkHotspots.push_back(link);
            if (link)
                continue;
        } else if (IsHotspotEnd(sig) && !linkHotspots.empty()) {
            bool link = linkHotspots.back();
            linkHotspots.pop_back();
            if (link)
                continue;
        }
        kept.push_back(std::move(record));
    }
    if (kept.size() != Records.size())
        Touch();
    Records.swap(kept);
    return 0;
}

void QDRichTextBody::RemoveGroup(size_t first, WORD endsig1, WORD endsig2)
{
    const WORD beginsig = Signature(Records[first]);
    size_t last = first;
    int depth = 0;
    for (size_t i = first; i < Records.size(); ++i) {
        WORD sig = Signature(Records[i]);
        if (sig == beginsig || (IsHotspotBegin(beginsig) && IsHotspotBegin(sig)))
            ++depth;
        else if ((sig == endsig1 || sig == endsig2) && --depth == 0) {
            last = i;
            break;
        }
    }
    // A group without its end loses only its begin record: what follows may be other content.
    Records.erase(Records.begin() + (long)first, Records.begin() + (long)last + 1);
    Touch();
}

QDRESULT QDRichTextBody::RemoveNamedGroup(const QDString& name, bool (*nameOf)(const std::vector<BYTE>&, QDString*),
                                          WORD endsig1, WORD endsig2)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (QDRESULT status = Initialize())
        return QDReport(status);
    for (size_t i = 0; i < Records.size(); ++i) {
        QDString found;
        if (nameOf(Records[i], &found) && QDStringCompare(found, name, 0) == 0) {
            RemoveGroup(i, endsig1, endsig2);
            return 0;
        }
    }
    return QDWARN_NOT_FOUND;
}

QDRESULT QDRichTextBody::DeleteAttachment(const QDString& name, int alsoNote)
{
    QDRESULT status = RemoveNamedGroup(name, IconAttachmentName, SIG_CDHOTSPOTEND, SIG_CDV4HOTSPOTEND);
    if (status == 0 && alsoNote && Note)
        return Note->DeleteAttachment(name, 0);
    return status;
}

QDRESULT QDRichTextBody::DeleteOLEObject(const QDString& name, int alsoNote)
{
    QDRESULT status = RemoveNamedGroup(name, OLEAttachmentName, SIG_CDOLEEND, SIG_CDOLEEND);
    if (status == 0 && alsoNote && Note)
        return Note->DeleteOLEObject(name, 0);
    return status;
}

/* ---- Fonts and links of rich text copied from another note ---- */

const char* QDRichTextBody::LinkTableName() const
{
    QDCLASSID note = Note ? Note->GetClassID() : (QDCLASSID)0;
    return note == QDCLASSID_QDFORMBODY || note == QDCLASSID_QDSUBFORMBODY ? "$FormLinks" : "$Links";
}

QDRESULT QDRichTextBody::FixupReferences(QDFontTableBody* fonts, QDItemBody* links, QDNoteBody* source)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (ParseState == 2)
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
    if (QDRESULT read = Initialize())
        return QDReport(read);
    if (fonts && target.GetFontTableBody() != fonts) {
        if (target.GetFontTableBody()) {
            // Every face a run uses gets its id in this note's table.
            for (auto& record : Records) {
                if (!CarriesFontID(record) || record[4] < QDFONT_FIRST_TABLE_FACE)
                    continue;
                CDFACE face{};
                QDRESULT found = fonts->GetCDFaceByFaceID(record[4], &face);
                if (QDIsError(found))
                    return QDReport(found);
                char id = 0;
                if (QDRESULT added = target.AddFace((char)face.Family, face.Name, &id))
                    return added;
                if ((BYTE)id != record[4]) {
                    record[4] = (BYTE)id;
                    Touch();
                }
            }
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
            for (auto& record : Records) {
                if (Signature(record) != SIG_CDLINK || record.size() < ODSLength(ODS_CDLINK))
                    continue;
                CDLINK link{};
                const void* in = record.data();
                PcOdsRead(&in, ODS_CDLINK, &link, 1);
                link.LinkID = (WORD)(link.LinkID + offset);
                void* out = record.data();
                PcOdsWrite(&out, ODS_CDLINK, &link, 1);
                Touch();
            }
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
    if (ParseState == 2)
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
        QDRESULT status = (static_cast<QDRichTextBody*>(p)->*remove)(name, 0);
        if (status != 0 && status != QDWARN_NOT_FOUND)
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
    if (QDRichTextBody* rich = GetRichTextBody())
        return rich->Append(text, flags);
    QDRichTextBody* made = new QDRichTextBody();
    Assign(nullptr, made);
    // A form's rich text starts with a paragraph.
    if (note && (note->GetNoteClass() & NOTE_CLASS_FORM))
        made->AppendParagraph();
    return made->Append(text, flags);
}

QDRESULT QDRichText::SetValue(const QDString& text, int flags)
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->SetValue(text, flags) : NoBody();
}

QDString QDRichText::GetText() const
{
    QDString text;
    QDRichTextBody* rich = GetRichTextBody();
    if (!rich)
        QDThrow(QDERR_NO_BODY);
    QDThrowIfError(rich->GetText(&text));
    return text;
}

BOOL QDRichText::HasLinks() const
{
    QDRichTextBody* rich = GetRichTextBody();
    if (!rich)
        QDThrow(QDERR_NO_BODY);
    return rich->HasLinks();
}

QDRESULT QDRichText::Save()
{
    QDRichTextBody* rich = GetRichTextBody();
    return rich ? rich->Save() : NoBody();
}

/* ---- blocks for the object tree's write-back ---- */

QDRESULT QDRichTextBody::GetCurrentMemoryBlock(DWORD needed, DWORD* position, QDMemoryBlock** block)
{
    if (!position || !block)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (needed + 2 > QDRICHTEXT_BLOCK_SIZE)
        return QDReport(QDERR_OUT_OF_RANGE);
    bool full = MemBlockArray.empty() || *position + needed > MemBlockArray.back().MemBlock->Size;
    if (full) {
        if (!MemBlockArray.empty())
            MemBlockArray.back().Used = *position;
        auto* fresh = new QDMemoryBlock;
        if (QDRESULT status = fresh->Alloc(QDRICHTEXT_BLOCK_SIZE, 1)) {
            delete fresh;
            return QDReport(status);
        }
        const WORD type = TYPE_COMPOSITE;
        BYTE word[2] = {(BYTE)(type & 0xFF), (BYTE)(type >> 8)};
        fresh->Write(2, word, 0);
        MemBlockArray.push_back({fresh, 2});
        *position = 2;
    }
    if (*position + needed > MemBlockArray.back().Used)
        MemBlockArray.back().Used = *position + needed;
    *block = MemBlockArray.back().MemBlock;
    return 0;
}

const QDMemoryBlock* QDRichTextBody::GetMemoryBlock(DWORD index, DWORD* used) const
{
    if (index >= MemBlockArray.size())
        QDThrow(QDERR_OUT_OF_RANGE);
    if (used)
        *used = MemBlockArray[index].Used;
    return MemBlockArray[index].MemBlock;
}

void QDRichTextBody::ResetSaveInstanceData()
{
    for (WriteBlock& entry : MemBlockArray)
        RetiredBlocks.push_back(entry.MemBlock);
    MemBlockArray.clear();
}

void QDRichTextBody::FreeWriteBlocks()
{
    ResetSaveInstanceData();
    for (QDMemoryBlock* block : RetiredBlocks)
        delete block;
    RetiredBlocks.clear();
}
