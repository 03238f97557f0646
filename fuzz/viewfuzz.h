/*
 * viewfuzz.h: what the view fuzz targets share: the platform started once per process over a
 * temporary data directory, one database of documents (text, number and text-list fields, some
 * of them responses), stored view designs written as the library writes them, and a reader that
 * walks a collection through every entry, its navigation and a lookup.
 */
#ifndef FUZZ_VIEWFUZZ_H
#define FUZZ_VIEWFUZZ_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pellum.h"
#include "scratchdir.h"

namespace viewfuzz {

inline void PutWord(std::string& out, WORD w)
{
    out.push_back((char)(w & 0xFF));
    out.push_back((char)(w >> 8));
}

/* The documents' fields: Name (text), Num (number), Cat (text list), some with "$REF". */
inline void SaveDocuments(DBHANDLE db, int count)
{
    static const char* const cats[] = {"alpha", "Beta", "beta", "gamma", "delta"};
    std::vector<ORIGINATORID> saved;
    for (int i = 0; i < count; ++i) {
        NOTEHANDLE note;
        if (PcNoteCreate(db, &note))
            std::abort();
        std::string name = std::string(1, (char)('a' + i * 7 % 26)) + std::to_string(i % 13);
        double num = (double)(i * 37 % 101) - 20;
        std::string list;
        PutWord(list, 2);
        const char* a = cats[i % 5];
        const char* b = cats[i * 3 % 5];
        PutWord(list, (WORD)strlen(a));
        PutWord(list, (WORD)strlen(b));
        list += std::string(a) + b;
        qdfuzz::Must(PcItemAppend(note, ITEM_SUMMARY, "Name", 4, TYPE_TEXT, name.data(), (DWORD)name.size()));
        qdfuzz::Must(PcItemAppend(note, ITEM_SUMMARY, "Num", 3, TYPE_NUMBER, &num, 8));
        qdfuzz::Must(PcItemAppend(note, ITEM_SUMMARY, "Cat", 3, TYPE_TEXT_LIST, list.data(), (DWORD)list.size()));
        if (!saved.empty() && i % 4 == 3) {
            // A response to an earlier document.
            const ORIGINATORID& parent = saved[(size_t)(i * 5) % saved.size()];
            unsigned char ref[2 + 16] = {1, 0};
            void* cursor = ref + 2;
            UNID unid{parent.file, parent.note};
            PcOdsWrite(&cursor, ODS_UNID, &unid, 1);
            qdfuzz::Must(PcItemAppend(note, ITEM_SUMMARY, "$REF", 4, TYPE_NOTEREF_LIST, ref, sizeof ref));
        }
        if (PcNoteUpdate(note, 0))
            std::abort();
        NOTEID id = 0;
        qdfuzz::Must(PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        ORIGINATORID oid{};
        if (PcNoteLookupById(db, id, &oid, nullptr, nullptr) == NOERROR)
            saved.push_back(oid);
    }
}

class Platform {
public:
    explicit Platform(int documents)
    {
        if (PcInitWithSettings(scratch.Settings().c_str()) || PcDbCreate("views.vdx", 0, FALSE, 0, 0, 0) ||
            PcDbOpen("views.vdx", &db))
            std::abort();
        SaveDocuments(db, documents);
    }
    ~Platform()
    {
        PcDbClose(db);
        PcTerm();
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    DBHANDLE Db() const { return db; }
    std::filesystem::path File() const { return scratch.Root() / "views.vdx"; }

private:
    qdfuzz::ScratchDirectory scratch{"viewfuzz"};
    DBHANDLE db = NULLHANDLE;
};

/* ---- Stored designs ---- */

struct Column {
    std::string item;     // the internal name; the document field of an item column
    WORD flags1 = 0;      // 0x0001 sorted, 0x0002 categorized, 0x0004 descending
    WORD flags2 = 0;      // 0x0004 totals (sum), 0x0100 separate values
    std::string code;     // stored code of a formula column
};

constexpr WORD kSorted = 0x0001, kCategory = 0x0003, kDescending = 0x0004;

/* "$ViewFormat" (without its type word): the table record, the column records, their data. */
inline std::string ViewFormat(const std::vector<Column>& columns, bool flat)
{
    std::string out;
    out.push_back(1);
    out.push_back(0);
    PutWord(out, (WORD)columns.size());
    PutWord(out, 0);
    PutWord(out, (WORD)(0x0008 | (flat ? 0x0002 : 0)));
    PutWord(out, 0);
    for (const Column& c : columns) {
        PutWord(out, 0x4356);
        PutWord(out, c.flags1);
        PutWord(out, (WORD)c.item.size());
        PutWord(out, (WORD)c.item.size());  // the title is the name
        PutWord(out, (WORD)c.code.size());
        PutWord(out, 0);
        PutWord(out, 80);
        PutWord(out, 1), PutWord(out, 0x0A00);
        PutWord(out, c.flags2);
        PutWord(out, 0), PutWord(out, 0), PutWord(out, 0), PutWord(out, 0x0200);
        PutWord(out, 2);
        PutWord(out, 0);
    }
    for (const Column& c : columns)
        out += c.item + c.item + c.code;
    return out;
}

/* "$Collation" (without its type word): a key for each sorted column, in column order. */
inline std::string Collation(const std::vector<Column>& columns)
{
    std::string descriptors, names;
    WORD count = 0;
    for (const Column& c : columns) {
        if (!(c.flags1 & kSorted))
            continue;
        descriptors.push_back((char)((c.flags1 & kDescending ? 0x01 : 0) | (c.flags2 & 0x0100 ? 0x08 : 0)));
        descriptors.push_back(0x66);
        descriptors.push_back((char)(c.flags1 & 0x0002 ? 7 : 0));
        PutWord(descriptors, (WORD)names.size());
        PutWord(descriptors, (WORD)c.item.size());
        names += c.item;
        ++count;
    }
    std::string out;
    PutWord(out, (WORD)(6 + descriptors.size() + names.size()));
    PutWord(out, count);
    out.push_back(0);
    out.push_back(0x44);
    return out + descriptors + names;
}

/* Saves a view note of these stored items; an empty selection is left out. 0 when it cannot. */
inline NOTEID SaveView(DBHANDLE db, const std::string& format, const std::string& collation,
                       const std::string& selection)
{
    NOTEHANDLE note;
    if (PcNoteCreate(db, &note))
        return 0;
    WORD cls = NOTE_CLASS_VIEW;
    qdfuzz::Must(PcNoteInfoSet(note, NOTE_CLASS, &cls));
    qdfuzz::Must(PcItemSetText(note, "$TITLE", "Fuzzed", 6));
    qdfuzz::Must(PcItemAppend(note, 0, "$Flags", 6, TYPE_TEXT, "", 0));
    (void)PcItemAppend(note, 0, "$ViewFormat", 11, TYPE_VIEW_FORMAT, format.data(), (DWORD)format.size());
    (void)PcItemAppend(note, 0, "$Collation", 10, TYPE_COLLATION, collation.data(), (DWORD)collation.size());
    if (!selection.empty())
        (void)PcItemAppend(note, 0, "$Formula", 8, TYPE_FORMULA, selection.data(), (DWORD)selection.size());
    NOTEID id = 0;
    if (PcNoteUpdate(note, 0) == NOERROR)
        qdfuzz::Must(PcNoteInfoGet(note, NOTE_ID, &id));
    PcNoteClose(note);
    return id;
}

/* Compiled code of formula text; empty when it does not compile. */
inline std::string Compile(const std::string& text)
{
    if (text.size() > 0xFFFF)
        return std::string();
    MEMHANDLE code = NULLHANDLE;
    WORD length = 0;
    STATUS detail = 0;
    if (PcFormulaCompile(nullptr, 0, text.data(), (WORD)text.size(), &code, &length, &detail, nullptr, nullptr,
                         nullptr, nullptr) != NOERROR)
        return std::string();
    std::string bytes((const char*)PcMemLock(code), length);
    PcMemUnlock(code);
    PcMemFree(code);
    return bytes;
}

/* ---- Reading a collection ---- */

constexpr DWORD kFullMask = 0x0001 | 0x0008 | 0x0010 | 0x0020 | 0x0080 | 0x0400 | 0x4000 | 0x8000;

/* Reads every entry (a buffer at a time), steps by each navigation code from a few places, and
 * looks a key up: none of it may crash, hang or read past what it was given. */
inline void Walk(HCOLLECTION c, const std::string& key)
{
    COLLECTIONPOSITION at{};
    at.MaxLevel = 31;
    for (int round = 0; round < 64; ++round) {
        MEMHANDLE buffer = NULLHANDLE;
        WORD length = 0, signal = 0;
        DWORD skipped = 0, returned = 0;
        STATUS status = VCXReadEntries(c, &at, NAVIGATE_NEXT, 1, NAVIGATE_NEXT, 0xFFFFFFFF, kFullMask, &buffer,
                                       &length, &skipped, &returned, &signal);
        if (buffer)
            PcMemFree(buffer);
        if (status || !(signal & SIGNAL_MORE_TO_DO) || returned == 0)
            break;
    }
    static const WORD codes[] = {NAVIGATE_NEXT, NAVIGATE_PREV, NAVIGATE_PARENT, NAVIGATE_CHILD, NAVIGATE_NEXT_PEER,
                                 NAVIGATE_LAST_PEER, NAVIGATE_MAIN, NAVIGATE_NEXT_MAIN, NAVIGATE_NEXT_PARENT,
                                 NAVIGATE_NEXT_CATEGORY, NAVIGATE_PREV_NONCATEGORY};
    for (DWORD start : {1u, 7u, 300u}) {
        for (WORD code : codes) {
            COLLECTIONPOSITION from{};
            from.MaxLevel = 31;
            MEMHANDLE buffer = NULLHANDLE;
            WORD length = 0, signal = 0;
            DWORD skipped = 0, returned = 0;
            (void)VCXReadEntries(c, &from, NAVIGATE_NEXT, start, code, 2, kFullMask, &buffer, &length, &skipped, &returned,
                           &signal);
            if (buffer)
                PcMemFree(buffer);
        }
    }
    // A lookup by a text key and by a number key, each as far as the view has sorted keys.
    std::string text = key.substr(0, 40);
    double number = key.empty() ? 0 : (double)(signed char)key[0];
    for (int kind = 0; kind < 2; ++kind) {
        std::string table;
        std::string value = kind ? std::string((const char*)&number, 8) : text;
        PutWord(table, (WORD)(4 + 4 + 2 + value.size()));
        PutWord(table, 1);
        PutWord(table, 0);
        PutWord(table, (WORD)(2 + value.size()));
        PutWord(table, kind ? TYPE_NUMBER : TYPE_TEXT);
        table += value;
        for (WORD flags : {(WORD)FIND_EQUAL, (WORD)FIND_LESS, (WORD)(FIND_GREATER | FIND_PARTIAL | FIND_CASE_INSENSITIVE)}) {
            COLLECTIONPOSITION found{};
            DWORD count = 0;
            (void)PcCollectionFind(c, table.data(), flags, &found, &count);
        }
    }
}

}  // namespace viewfuzz

#endif
