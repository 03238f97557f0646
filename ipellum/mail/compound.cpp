/*
 * compound.cpp: compound text. Paragraphs, text runs and whole documents are gathered as stored
 * rich-text records and written into the note as composite items of the name, each value at most
 * COMPOUND_BLOCK_SIZE bytes and split between records only.
 */
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pccompound.h"
#include "pcmem.h"
#include "pcnote.h"
#include "pcrtext.h"

namespace {

struct Compound {
    NOTEHANDLE note = NULLHANDLE;
    std::string item;
    std::vector<std::string> records;
    std::vector<COMPOUNDSTYLE> styles;
};

std::mutex& CompoundMutex()
{
    static std::mutex* mutex = new std::mutex;  // never destroyed: used until the process ends
    return *mutex;
}
std::map<HCOMPOUND, Compound>& Compounds()
{
    static auto* table = new std::map<HCOMPOUND, Compound>;  // never destroyed: used until the process ends
    return *table;
}
HCOMPOUND& LastHandle()
{
    static HCOMPOUND last = 0;
    return last;
}

template <class Use>
STATUS WithCompound(HCOMPOUND handle, Use use)
{
    std::lock_guard<std::mutex> lock(CompoundMutex());
    auto found = Compounds().find(handle);
    if (found == Compounds().end())
        return ERR_COMPOUND_HANDLE;
    return use(found->second);
}

std::string ParagraphRecord()
{
    std::string record(2, '\0');
    WORD sig = SIG_CDPARAGRAPH;
    void* p = record.data();
    PcOdsWrite(&p, ODS_WORD, &sig, 1);
    return record;
}

/* A text run; a line break inside it is a zero byte. */
std::string TextRecord(DWORD fontid, const std::string& text)
{
    const WORD fixed = ODSLength(ODS_CDTEXT);
    size_t length = std::min<size_t>(text.size(), 0xFFFFu - fixed);
    std::string record(fixed + length, '\0');
    CDTEXT header{SIG_CDTEXT, (WORD)(fixed + length), fontid};
    void* p = record.data();
    PcOdsWrite(&p, ODS_CDTEXT, &header, 1);
    std::memcpy(record.data() + fixed, text.data(), length);
    for (size_t i = fixed; i < record.size(); ++i)
        if (record[i] == '\n')
            record[i] = 0;
    return record;
}

/* The records of a composite value (type word first) as they stand; a damaged record ends it. */
void ValueRecords(const unsigned char* value, DWORD length, std::vector<std::string>& records)
{
    DWORD at = 2;
    while (at + 2 <= length) {
        WORD sig = 0;
        const void* cursor = value + at;
        PcOdsRead(&cursor, ODS_WORD, &sig, 1);
        DWORD size = 0, header = 2;
        if ((sig >> 8) == 0xFF) {
            if (at + 4 > length)
                break;
            WORD shortSize = 0;
            PcOdsRead(&cursor, ODS_WORD, &shortSize, 1);
            size = shortSize;
            header = 4;
        } else if ((sig >> 8) == 0) {
            if (at + 6 > length)
                break;
            PcOdsRead(&cursor, ODS_DWORD, &size, 1);
            header = 6;
        } else {
            size = sig >> 8;
        }
        if (size < header || size > length - at)
            break;
        records.emplace_back((const char*)value + at, size);
        at += size + (size & 1);
    }
}

/* The records a document renders to: its "Body" rich text, or its text lines as paragraphs. */
STATUS NoteRecords(NOTEHANDLE source, std::vector<std::string>& records)
{
    BLOCKID item{}, value{};
    WORD type = 0;
    DWORD length = 0;
    STATUS status = PcItemInfo(source, "Body", 4, &item, &type, &value, &length);
    bool composite = false;
    for (; status == NOERROR; status = PcItemInfoNext(source, item, "Body", 4, &item, &type, &value, &length)) {
        if (type != TYPE_COMPOSITE)
            continue;
        composite = true;
        const unsigned char* bytes = (const unsigned char*)PcMemLock(value.pool);
        if (!bytes)
            return ERR_ITEM_INVALID_BLOCK;
        ValueRecords(bytes + value.offset, length, records);
        PcMemUnlock(value.pool);
    }
    if (status != ERR_ITEM_NOT_FOUND)
        return status;
    if (composite)
        return NOERROR;
    WORD entries = PcItemTextCount(source, "Body");
    for (WORD i = 0; i < entries; ++i) {
        std::string text(MAXVALUELENGTH, '\0');
        text.resize(PcItemTextEntry(source, "Body", i, text.data(), (WORD)text.size()));
        for (size_t start = 0;;) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            records.push_back(ParagraphRecord());
            if (!line.empty())
                records.push_back(TextRecord(0x0A000001u, line));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return NOERROR;
}

bool KnownStyle(const Compound& c, DWORD styleid)
{
    return styleid == 0 || styleid <= c.styles.size();
}

}  // namespace

STATUS PcCompoundCreate(NOTEHANDLE note, const char* itemname, HCOMPOUND* rethandle)
{
    if (rethandle)
        *rethandle = 0;
    if (!rethandle || !itemname || !*itemname || std::strlen(itemname) > MAXITEMNAME)
        return ERR_COMPOUND_ARGUMENT;
    // The note must be one that is open: asking it for its class tells.
    WORD noteclass = 0;
    if (STATUS status = PcNoteInfoGet(note, NOTE_CLASS, &noteclass))
        return status;
    std::lock_guard<std::mutex> lock(CompoundMutex());
    HCOMPOUND handle = ++LastHandle();
    if (!handle)
        handle = ++LastHandle();
    Compound& c = Compounds()[handle];
    c.note = note;
    c.item = itemname;
    *rethandle = handle;
    return NOERROR;
}

void PcCompoundStyleInit(COMPOUNDSTYLE* style)
{
    if (!style)
        return;
    std::memset(style, 0, sizeof *style);
    style->LineSpacing = 1;
    style->LeftMargin = 1440;        // one inch
    style->FirstLineLeftMargin = 1440;
}

STATUS PcCompoundDefineStyle(HCOMPOUND handle, const char* name, const COMPOUNDSTYLE* style, DWORD* retstyleid)
{
    if (retstyleid)
        *retstyleid = 0;
    if (!name || !style || !retstyleid)
        return ERR_COMPOUND_ARGUMENT;
    return WithCompound(handle, [&](Compound& c) -> STATUS {
        c.styles.push_back(*style);
        *retstyleid = (DWORD)c.styles.size();
        return NOERROR;
    });
}

STATUS PcCompoundAddParagraph(HCOMPOUND handle, DWORD styleid, DWORD fontid, const char* text, DWORD length,
                              DWORD)
{
    if (length && !text)
        return ERR_COMPOUND_ARGUMENT;
    return WithCompound(handle, [&](Compound& c) -> STATUS {
        if (!KnownStyle(c, styleid))
            return ERR_COMPOUND_STYLE;
        c.records.push_back(ParagraphRecord());
        if (length)
            c.records.push_back(TextRecord(fontid, std::string(text, length)));
        return NOERROR;
    });
}

STATUS PcCompoundAddText(HCOMPOUND handle, DWORD styleid, DWORD fontid, const char* text, DWORD length,
                         const char* linedelim, DWORD flags, DWORD)
{
    if (length && !text)
        return ERR_COMPOUND_ARGUMENT;
    std::string delimiter = linedelim && *linedelim ? linedelim : "\r\n";
    return WithCompound(handle, [&](Compound& c) -> STATUS {
        if (!KnownStyle(c, styleid))
            return ERR_COMPOUND_STYLE;
        if (c.records.empty())
            c.records.push_back(ParagraphRecord());
        std::string all(text ? text : "", length);
        std::string line;
        auto flush = [&] {
            if (!line.empty())
                c.records.push_back(TextRecord(fontid, line));
            line.clear();
        };
        for (size_t i = 0; i < all.size();) {
            size_t delimited = all.compare(i, delimiter.size(), delimiter) == 0 ? delimiter.size()
                               : all[i] == '\n'                                ? 1
                                                                               : 0;
            if (!delimited) {
                line.push_back(all[i++]);
                continue;
            }
            i += delimited;
            if (flags & COMP_PARA_LINE) {
                flush();
                c.records.push_back(ParagraphRecord());
            } else {
                line.push_back('\n');
            }
        }
        flush();
        if (flags & COMP_PARA_AFTER)
            c.records.push_back(ParagraphRecord());
        return NOERROR;
    });
}

STATUS PcCompoundAddNote(HCOMPOUND handle, NOTEHANDLE source, DWORD, DWORD)
{
    // The source is read outside the table's lock: reading a note takes the storage lock.
    std::vector<std::string> records;
    if (STATUS status = NoteRecords(source, records))
        return status;
    return WithCompound(handle, [&](Compound& c) -> STATUS {
        if (records.empty() || records.front() != ParagraphRecord())
            c.records.push_back(ParagraphRecord());
        c.records.insert(c.records.end(), records.begin(), records.end());
        return NOERROR;
    });
}

STATUS PcCompoundDiscard(HCOMPOUND handle)
{
    std::lock_guard<std::mutex> lock(CompoundMutex());
    return Compounds().erase(handle) ? NOERROR : ERR_COMPOUND_HANDLE;
}

STATUS PcCompoundClose(HCOMPOUND handle, DWORD, DWORD, DWORD, DWORD)
{
    Compound c;
    {
        std::lock_guard<std::mutex> lock(CompoundMutex());
        auto found = Compounds().find(handle);
        if (found == Compounds().end())
            return ERR_COMPOUND_HANDLE;
        c = std::move(found->second);
        Compounds().erase(found);
    }
    // Values of whole records, each within the block size; a record too large for one value
    // cannot be stored.
    std::vector<std::string> values(1);
    for (const std::string& record : c.records) {
        size_t padded = record.size() + (record.size() & 1);
        if (2 + padded > COMPOUND_BLOCK_SIZE)
            return ERR_ITEM_TOO_LARGE;
        if (2 + values.back().size() + padded > COMPOUND_BLOCK_SIZE)
            values.emplace_back();
        values.back() += record;
        if (record.size() & 1)
            values.back().push_back('\0');
    }
    WORD namelength = (WORD)c.item.size();
    STATUS status = PcItemDelete(c.note, c.item.c_str(), namelength);
    if (status && status != ERR_ITEM_NOT_FOUND)
        return status;
    for (const std::string& value : values)
        if ((status = PcItemAppend(c.note, 0, c.item.c_str(), namelength, TYPE_COMPOSITE, value.data(),
                                   (DWORD)value.size())) != NOERROR)
            return status;
    return NOERROR;
}
