/*
 * index.cpp: the rows of a view's documents, computed from the design (selection formula, column
 * items and formulas, collation), kept in the file (coll_views, coll_rows) and brought up to date
 * from the notes and folder memberships changed since the index last took them in. Opening a view
 * whose index is up to date reads nothing but its stamps when this process already holds it.
 */
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <strings.h>

#include "checksum.h"
#include "counts.h"
#include "figures.h"
#include "folders.h"
#include "formula.h"
#include "formula_value.h"
#include "pccoll.h"
#include "pcformula.h"
#include "pcmem.h"
#include "pcnote.h"
#include "rows.h"
#include "settings.h"
#include "threads.h"
#include "tree.h"
#include "viewdesign.h"
#include "viewindex.h"

namespace ipellum::collection {

namespace {

/* ---- Collation ---- */

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

UCollator* Collator(bool caseless, bool accentless)
{
    thread_local std::unique_ptr<UCollator, CollatorCloser> collators[4];
    auto& slot = collators[(caseless ? 1 : 0) | (accentless ? 2 : 0)];
    if (!slot) {
        UErrorCode error = U_ZERO_ERROR;
        slot.reset(ucol_open("", &error));
        if (U_FAILURE(error)) {
            slot.reset();
            return nullptr;
        }
        // Primary ignores accents and case; the case level brings case back.
        ucol_setStrength(slot.get(), accentless ? UCOL_PRIMARY : caseless ? UCOL_SECONDARY : UCOL_TERTIARY);
        if (accentless && !caseless)
            ucol_setAttribute(slot.get(), UCOL_CASE_LEVEL, UCOL_ON, &error);
    }
    return slot.get();
}

}  // namespace

void AppendTextSortKey(std::string& out, const std::string& text, bool caseless, bool accentless)
{
    UCollator* collator = Collator(caseless, accentless);
    if (!collator) {
        out += text;
        out += '\0';
        return;
    }
    // Lookups make one key per call: short texts convert on the stack, and the key is written in
    // place at the end of out, with no allocation of its own.
    UChar small[256];
    std::vector<UChar> large;
    UChar* wide = small;
    if (text.size() + 1 > std::size(small)) {
        large.resize(text.size() + 1);
        wide = large.data();
    }
    int32_t length = 0;
    {
        UErrorCode error = U_ZERO_ERROR;
        u_strFromUTF8Lenient(wide, (int32_t)(text.size() + 1), &length, text.data(), (int32_t)text.size(), &error);
        if (U_FAILURE(error))
            length = 0;
    }
    size_t at = out.size();
    size_t room = (size_t)length * 4 + 16;
    out.resize(at + room);
    int32_t need = ucol_getSortKey(collator, wide, length, (uint8_t*)out.data() + at, (int32_t)room);
    if (need > (int32_t)room) {
        out.resize(at + (size_t)need);
        need = ucol_getSortKey(collator, wide, length, (uint8_t*)out.data() + at, need);
    }
    if (need < 1) {
        out.resize(at + 1);
        out[at] = '\0';
    } else
        out.resize(at + (size_t)need);  // ends with its 0 byte
}

std::string TextSortKey(const std::string& text, bool caseless, bool accentless)
{
    std::string key;
    AppendTextSortKey(key, text, caseless, accentless);
    return key;
}

int CompareText(const std::string& value, const std::string& key, bool caseless, bool accentless, bool partial)
{
    std::string_view left = value;
    if (partial) {
        // Only as many characters of the value as the key has.
        int32_t chars = 0, at = 0;
        while (at < (int32_t)key.size()) {
            UChar32 c;
            U8_NEXT(key.data(), at, (int32_t)key.size(), c);
            ++chars;
        }
        int32_t end = 0;
        for (int32_t i = 0; i < chars && end < (int32_t)value.size(); ++i) {
            UChar32 c;
            U8_NEXT(value.data(), end, (int32_t)value.size(), c);
        }
        left = left.substr(0, (size_t)end);
    }
    UCollator* collator = Collator(caseless, accentless);
    if (!collator) {
        int order = left.compare(key);
        return order < 0 ? -1 : order > 0;
    }
    UErrorCode error = U_ZERO_ERROR;
    UCollationResult order =
        ucol_strcollUTF8(collator, left.data(), (int32_t)left.size(), key.data(), (int32_t)key.size(), &error);
    return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

bool RowBefore(const Row& a, const Row& b)
{
    if (int order = a.key.compare(b.key))
        return order < 0;
    if (a.id != b.id)
        return a.id < b.id;
    return a.seq < b.seq;
}

/* ---- Stored forms of the rows' extra parts ---- */

std::string EncodeValues(const std::vector<KeyValue>& values)
{
    std::string out;
    for (const KeyValue& v : values) {
        out.push_back((char)v.kind);
        if (v.kind == KeyValue::Number)
            out.append((const char*)&v.number, 8);
        else if (v.kind == KeyValue::Time)
            out.append((const char*)&v.time, 8);
        else if (v.kind == KeyValue::Text) {
            uint16_t n = (uint16_t)std::min<size_t>(v.text.size(), 0xFFFF);
            out.append((const char*)&n, 2);
            out.append(v.text, 0, n);
        }
    }
    return out;
}

bool DecodeValues(const void* data, size_t size, std::vector<KeyValue>* values)
{
    auto* p = (const char*)data;
    size_t at = 0;
    while (at < size) {
        KeyValue v;
        v.kind = (KeyValue::Kind)p[at++];
        if (v.kind == KeyValue::Number || v.kind == KeyValue::Time) {
            if (size - at < 8)
                return false;
            std::memcpy(v.kind == KeyValue::Number ? (void*)&v.number : (void*)&v.time, p + at, 8);
            at += 8;
        } else if (v.kind == KeyValue::Text) {
            uint16_t n;
            if (size - at < 2)
                return false;
            std::memcpy(&n, p + at, 2);
            at += 2;
            if (size - at < n)
                return false;
            v.text.assign(p + at, n);
            at += n;
        } else if (v.kind != KeyValue::None)
            return false;
        values->push_back(std::move(v));
    }
    return true;
}

std::string EncodeKeyEnds(const std::vector<uint16_t>& ends)
{
    return std::string((const char*)ends.data(), ends.size() * 2);
}

/* The first key after every key that begins with prefix; false when there is none (the prefix
 * is all 0xFF bytes). */
bool PrefixEnd(std::string prefix, std::string* end)
{
    while (!prefix.empty() && (unsigned char)prefix.back() == 0xFF)
        prefix.pop_back();
    if (prefix.empty())
        return false;
    prefix.back() = (char)((unsigned char)prefix.back() + 1);
    *end = std::move(prefix);
    return true;
}

std::vector<uint16_t> DecodeKeyEnds(const void* data, size_t size)
{
    std::vector<uint16_t> ends(size / 2);
    if (!ends.empty())
        std::memcpy(ends.data(), data, ends.size() * 2);
    return ends;
}

namespace {

/* ---- Computing the rows of one document ---- */

/* A stored note read straight from its rows, for the formulas of the design. */
class StoredDocument : public formula::FormulaNote {
public:
    NOTEID id = 0;
    NOTEID parent = 0;
    long long created = 0, modified = 0;
    std::vector<std::pair<std::string, std::string>> items;

    bool IsNote() const override { return true; }
    bool GetItem(std::string_view name, std::string* value) const override
    {
        for (const auto& [n, v] : items)
            if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) {
                *value = v;
                return true;
            }
        return false;
    }
    STATUS SetItem(std::string_view, std::string_view) override { return NOERROR; }  // computed, never stored
    STATUS DeleteItem(std::string_view) override { return NOERROR; }
    STATUS SetEnvironment(std::string_view, std::string_view) override { return ERR_FORMULA_SIDE_EFFECT; }
    NOTEID NoteId() const override { return id; }
    bool GetCreated(TIMEDATE* stamp) const override
    {
        *stamp = UnpackTimedate(created);
        return true;
    }
    bool GetModified(TIMEDATE* stamp) const override
    {
        *stamp = TicksToTimedate(modified);
        return true;
    }
    bool IsResponse() const override { return parent != 0; }
};

/* Compiled formulas of a design, started once for a whole build or update. */
class Computer {
public:
    Computer(const Design& design) : design(design) {}
    ~Computer()
    {
        for (HCOMPUTE c : columns)
            if (c)
                PcComputeStop(c);
        if (selection)
            PcComputeStop(selection);
    }
    /* The stored code is read only as far as its item holds it: code cut short is damaged
     * (ERR_FORMULA_BAD_CODE), and code that would write the settings is refused. */
    STATUS Start()
    {
        if (!design.selection.empty())
            if (STATUS status = formula::ComputeStartContained(design.selection.data(), design.selection.size(),
                                                               &selection))
                return status;
        columns.assign(design.columns.size(), 0);
        for (size_t i = 0; i < design.columns.size(); ++i) {
            const Column& column = design.columns[i];
            if (!column.formula.empty() && column.constant.empty())
                if (STATUS status = formula::ComputeStartContained(column.formula.data(), column.formula.size(),
                                                                   &columns[i]))
                    return status;
        }
        return NOERROR;
    }
    bool Selects(StoredDocument& note)
    {
        if (!selection)
            return true;
        BOOL match = FALSE;
        if (formula::ComputeEvaluateOn(selection, note, nullptr, nullptr, &match, nullptr, nullptr))
            return false;
        return match;
    }
    /* The column's value for the note as a formula value. */
    formula::Value ColumnValue(size_t i, StoredDocument& note)
    {
        const Column& column = design.columns[i];
        formula::Value value = formula::Value::EmptyText();
        std::string stored;
        if (!column.constant.empty())
            stored = column.constant;
        else if (columns[i]) {
            MEMHANDLE result = NULLHANDLE;
            WORD length = 0;
            if (formula::ComputeEvaluateOn(columns[i], note, &result, &length, nullptr, nullptr, nullptr) == NOERROR &&
                result) {
                if (const void* p = PcMemLock(result)) {
                    stored.assign((const char*)p, length);
                    PcMemUnlock(result);
                }
                PcMemFree(result);
            }
        } else if (!note.GetItem(column.itemName, &stored))
            stored.clear();
        if (stored.size() >= 2) {
            formula::Value read;
            if (formula::ValueFromStored(stored.data(), stored.size(), &read) && !read.IsError())
                value = std::move(read);
        }
        return value;
    }

private:
    const Design& design;
    HCOMPUTE selection = 0;
    std::vector<HCOMPUTE> columns;
};

/* The single entry i of a value, or the whole value when i is negative. */
formula::Value Pick(const formula::Value& value, long i)
{
    if (i < 0)
        return value;
    switch (value.kind) {
    case formula::Kind::Number:
        return formula::Value::Number(value.numbers[(size_t)i]);
    case formula::Kind::Time:
        return formula::Value::Time(value.times[(size_t)i]);
    default:
        return formula::Value::Text(value.texts[(size_t)i]);
    }
}

size_t Entries(const formula::Value& value)
{
    switch (value.kind) {
    case formula::Kind::Number:
        return value.numbers.size();
    case formula::Kind::Time:
        return value.times.size();
    case formula::Kind::Text:
        return value.texts.size();
    default:
        return 0;
    }
}

KeyValue ToKey(const formula::Value& value)
{
    KeyValue key;
    if (value.kind == formula::Kind::Number && !value.numbers.empty()) {
        key.kind = KeyValue::Number;
        key.number = value.numbers[0];
    } else if (value.kind == formula::Kind::Time && !value.times.empty()) {
        key.kind = KeyValue::Time;
        const TIMEDATE& t = value.times[0];
        key.time = ((long long)(t.date & 0xFFFFFF) << 32) | t.time;
    } else if (value.kind == formula::Kind::Text && !value.texts.empty()) {
        key.kind = KeyValue::Text;
        key.text = value.texts[0];
    }
    return key;
}

void AppendBigEndian(std::string& out, unsigned long long v)
{
    for (int i = 7; i >= 0; --i)
        out.push_back((char)(v >> (8 * i)));
}

/* Collation bytes of one sort value: a kind byte (none, numbers, times, texts in that order), then
 * bytes that compare as the values do; all inverted for a descending key. Every form is prefix-free,
 * so the keys of a row simply follow one another. */
void AppendKeyBytes(std::string& out, const KeyValue& value, const SortKey& key)
{
    size_t at = out.size();
    out.push_back((char)(value.kind + 1));
    if (value.kind == KeyValue::Number) {
        unsigned long long bits;
        std::memcpy(&bits, &value.number, 8);
        bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
        AppendBigEndian(out, bits);
    } else if (value.kind == KeyValue::Time)
        AppendBigEndian(out, (unsigned long long)value.time);
    else if (value.kind == KeyValue::Text)
        AppendTextSortKey(out, value.text, key.caseless, key.accentless);
    if (key.descending)
        for (size_t i = at; i < out.size(); ++i)
            out[i] = (char)~out[i];
}

/* The rows of one document: one per combination of the values of its separated columns. */
void ComputeRows(const Design& design, Computer& computer, StoredDocument& note, std::vector<Row>* out)
{
    std::vector<formula::Value> values(design.columns.size());
    for (size_t i = 0; i < design.columns.size(); ++i)
        values[i] = computer.ColumnValue(i, note);
    // The separated columns that hold several values multiply the rows.
    std::vector<size_t> split;
    for (size_t i = 0; i < design.columns.size(); ++i)
        if (design.columns[i].separate() && Entries(values[i]) > 1 && (note.parent == 0 || design.flat))
            split.push_back(i);
    std::vector<size_t> counter(split.size(), 0);
    uint32_t seq = 0;
    while (true) {
        std::vector<long> pick(design.columns.size(), -1);
        for (size_t s = 0; s < split.size(); ++s)
            pick[split[s]] = (long)counter[s];
        Row made;
        Row* row = &made;
        row->id = note.id;
        row->parent = note.parent;
        row->seq = seq++;
        for (const SortKey& key : design.keys) {
            formula::Value v = Pick(values[(size_t)key.column], pick[(size_t)key.column]);
            KeyValue kv = ToKey(v);
            AppendKeyBytes(row->key, kv, key);
            row->keyEnds.push_back((uint16_t)std::min<size_t>(row->key.size(), 0xFFFF));
            row->values.push_back(std::move(kv));
        }
        std::vector<std::pair<std::string, std::string>> items;
        for (int c : design.summary)
            items.emplace_back(design.columns[(size_t)c].itemName,
                               formula::ValueToStored(Pick(values[(size_t)c], pick[(size_t)c])));
        row->summary = SummaryTable(items);
        out->push_back(std::move(made));
        // The next combination.
        size_t s = 0;
        while (s < split.size() && ++counter[s] == Entries(values[split[s]]))
            counter[s++] = 0;
        if (s == split.size())
            break;
    }
}

/* ---- Sorting the rows of a build in bounded memory ---- */

/* How much a build holds of computed rows before it sorts them and writes them out as a run
 * ("ViewBuildBatchKB", 16 MB by default, at least 1 KB): a view of any size is built within a
 * few such batches, its rows merged from the runs. Read at every build. */
size_t BuildBatchSetting()
{
    std::string text;
    long long value = 0;
    if (SettingText("ViewBuildBatchKB", text))
        value = std::strtoll(text.c_str(), nullptr, 10);
    return (size_t)(value <= 0 ? 16384 : std::clamp(value, 1LL, 1LL << 20)) * 1024;
}

/* What a row takes in memory, near enough to bound a batch by. */
size_t RowBytes(const Row& row)
{
    size_t bytes = sizeof(Row) + row.key.capacity() + row.summary.capacity() + row.keyEnds.capacity() * 2 +
                   row.values.capacity() * sizeof(KeyValue);
    for (const KeyValue& v : row.values)
        bytes += v.text.capacity();
    return bytes;
}

template <class T>
void PutRaw(std::string& out, T value)
{
    out.append((const char*)&value, sizeof value);
}

template <class T>
bool GetRaw(const char*& p, const char* end, T* value)
{
    if ((size_t)(end - p) < sizeof *value)
        return false;
    std::memcpy(value, p, sizeof *value);
    p += sizeof *value;
    return true;
}

bool GetBytes(const char*& p, const char* end, std::string* out)
{
    uint32_t size;
    if (!GetRaw(p, end, &size) || (size_t)(end - p) < size)
        return false;
    out->assign(p, size);
    p += size;
    return true;
}

/* A row as a run holds it: its length, then its parts. */
void PutRow(std::string& out, const Row& row)
{
    size_t at = out.size();
    PutRaw(out, (uint32_t)0);
    PutRaw(out, (uint32_t)row.id), PutRaw(out, (uint32_t)row.parent), PutRaw(out, row.seq), PutRaw(out, row.depth);
    std::string vals = EncodeValues(row.values);
    const std::string* parts[] = {&row.key, &vals, &row.summary};
    for (const std::string* part : parts) {
        PutRaw(out, (uint32_t)part->size());
        out += *part;
    }
    PutRaw(out, (uint32_t)row.keyEnds.size());
    out.append((const char*)row.keyEnds.data(), row.keyEnds.size() * 2);
    uint32_t length = (uint32_t)(out.size() - at - 4);
    std::memcpy(out.data() + at, &length, 4);
}

bool GetRow(const char* p, const char* end, Row* row)
{
    uint32_t id, parent, ends;
    std::string vals;
    *row = Row();
    if (!GetRaw(p, end, &id) || !GetRaw(p, end, &parent) || !GetRaw(p, end, &row->seq) || !GetRaw(p, end, &row->depth) ||
        !GetBytes(p, end, &row->key) || !GetBytes(p, end, &vals) || !GetBytes(p, end, &row->summary) ||
        !GetRaw(p, end, &ends) || (size_t)(end - p) != (size_t)ends * 2)
        return false;
    row->id = id, row->parent = parent;
    row->keyEnds.resize(ends);
    if (ends)
        std::memcpy(row->keyEnds.data(), p, (size_t)ends * 2);
    return DecodeValues(vals.data(), vals.size(), &row->values);
}

/* The rows of a build in collection order without holding them all: rows are taken in batches
 * of a bounded size, each sorted and written out as a run to one temporary file (unlinked at
 * once, so that a build cut short leaves nothing behind), and read back merged, a buffer of
 * each run at a time. The last batch stays in memory, so a view that fits one batch is sorted
 * in memory alone. */
class RowSorter {
public:
    explicit RowSorter(size_t budget) : budget(budget) {}
    ~RowSorter()
    {
        if (fd >= 0)
            close(fd);
    }
    RowSorter(const RowSorter&) = delete;
    RowSorter& operator=(const RowSorter&) = delete;

    STATUS Add(Row&& row)
    {
        held += RowBytes(row);
        batch.push_back(std::move(row));
        return held >= budget ? Spill() : NOERROR;
    }
    /* Every row taken: the merge starts. */
    STATUS Finish()
    {
        std::sort(batch.begin(), batch.end(), RowBefore);
        size_t buffer = std::clamp(budget / (runs.size() + 1), (size_t)4096, (size_t)1 << 18);
        for (size_t r = 0; r < runs.size(); ++r) {
            runs[r].buffer = buffer;
            if (STATUS status = Advance(r))
                return status;
            if (runs[r].has)
                heap.push_back(r);
        }
        if (!batch.empty())
            heap.push_back(kBatch);
        std::make_heap(heap.begin(), heap.end(), AfterOf());
        return NOERROR;
    }
    /* The next row in collection order into *row; false at the end or on failure (status()). */
    bool Next(Row* row)
    {
        if (failure || heap.empty())
            return false;
        std::pop_heap(heap.begin(), heap.end(), AfterOf());
        size_t from = heap.back();
        if (from == kBatch) {
            *row = std::move(batch[next++]);
            if (next == batch.size())
                heap.pop_back();
            else
                std::push_heap(heap.begin(), heap.end(), AfterOf());
            return true;
        }
        *row = std::move(runs[from].head);
        if (STATUS status = Advance(from)) {
            failure = status;
            return true;  // this row is sound; the next call fails
        }
        if (runs[from].has)
            std::push_heap(heap.begin(), heap.end(), AfterOf());
        else
            heap.pop_back();
        return true;
    }
    STATUS status() const { return failure; }
    size_t Runs() const { return runs.size(); }

private:
    static constexpr size_t kBatch = (size_t)-1;
    struct Run {
        off_t at = 0, end = 0;     // what is left of it in the file
        std::string bytes;         // read from the file, not yet taken
        size_t used = 0;           // of bytes
        size_t buffer = 0;         // read at a time
        Row head;                  // its next row, when has
        bool has = false;
    };
    const Row& Head(size_t source) const { return source == kBatch ? batch[next] : runs[source].head; }
    /* Orders the heap with the smallest head on top. */
    struct After {
        const RowSorter* sorter = nullptr;
        bool operator()(size_t a, size_t b) const { return RowBefore(sorter->Head(b), sorter->Head(a)); }
    };
    After AfterOf() const { return After{this}; }

    STATUS Spill()
    {
        std::sort(batch.begin(), batch.end(), RowBefore);
        if (fd < 0 && (fd = TemporaryFile()) < 0)
            return ERR_DB_IO;
        Run run;
        run.at = run.end = written;
        std::string out;
        for (size_t i = 0; i <= batch.size(); ++i) {
            if (i < batch.size())
                PutRow(out, batch[i]);
            if (out.size() >= (1 << 16) || (i == batch.size() && !out.empty())) {
                if (STATUS status = WriteAll(out))
                    return status;
                out.clear();
            }
        }
        run.end = written;
        runs.push_back(std::move(run));
        batch.clear();
        held = 0;
        return NOERROR;
    }
    STATUS WriteAll(const std::string& out)
    {
        for (size_t done = 0; done < out.size();) {
            ssize_t n = pwrite(fd, out.data() + done, out.size() - done, written);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                return n < 0 && errno != ENOSPC ? ERR_DB_IO : ERR_DB_FULL;
            }
            done += (size_t)n;
            written += n;
        }
        return NOERROR;
    }
    /* Reads the next row of a run into its head (has false at its end). */
    STATUS Advance(size_t r)
    {
        Run& run = runs[r];
        run.has = false;
        uint32_t length = 0;
        if (!Ensure(run, 4)) {
            if (run.bytes.size() == run.used)
                return NOERROR;  // the run's end
            return ERR_DB_IO;
        }
        std::memcpy(&length, run.bytes.data() + run.used, 4);
        if (!Ensure(run, 4 + (size_t)length))
            return ERR_DB_IO;
        const char* p = run.bytes.data() + run.used + 4;
        if (!GetRow(p, p + length, &run.head))
            return ERR_DB_IO;
        run.used += 4 + (size_t)length;
        run.has = true;
        return NOERROR;
    }
    /* At least want bytes of the run past used, reading on from the file; false when the run
     * ends (or the read fails) first. */
    bool Ensure(Run& run, size_t want)
    {
        if (run.bytes.size() - run.used >= want)
            return true;
        run.bytes.erase(0, run.used);
        run.used = 0;
        while (run.bytes.size() < want && run.at < run.end) {
            size_t have = run.bytes.size();
            size_t more = (size_t)std::min<off_t>(run.end - run.at, (off_t)std::max(run.buffer, want - have));
            run.bytes.resize(have + more);
            ssize_t n = pread(fd, run.bytes.data() + have, more, run.at);
            if (n < 0 && errno == EINTR) {
                run.bytes.resize(have);
                continue;
            }
            if (n <= 0) {
                run.bytes.resize(have);
                run.at = run.end;  // a read that fails ends the run; the caller sees it short
                return false;
            }
            run.bytes.resize(have + (size_t)n);
            run.at += n;
        }
        return run.bytes.size() >= want;
    }
    /* A file in the temporary folder, gone from it at once. */
    static int TemporaryFile()
    {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/viewbuild-XXXXXX";
        int made = mkstemp(pattern.data());
        if (made >= 0)
            unlink(pattern.c_str());
        return made;
    }

    size_t budget, held = 0;
    std::vector<Row> batch;
    size_t next = 0;  // the next row of the batch in the merge
    std::vector<Run> runs;
    std::vector<size_t> heap;
    int fd = -1;
    off_t written = 0;
    STATUS failure = NOERROR;
};

/* ---- Reading documents ---- */

/* Calls use(note) for each live document among ids (every document when ids is null), items read. */
template <class Use>
STATUS ForEachDocument(Database& db, const std::vector<NOTEID>* ids, Use use)
{
    // Every header is checked (NOTE_ROW_COLUMNS), also of the notes passed over, so that a damaged
    // class or deleted mark cannot take a document out of a view unseen, and a document's item
    // rows against the sum its header keeps, so that none goes missing unseen.
    if (!ids) {
        // Only documents join their items; the item columns in the order of ITEM_ROW_COLUMNS.
        constexpr int kItem = kNoteRowColumns;
        Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS ", i.position, i.name, i.flags, i.modified, i.checksum, "
                              "i.value FROM notes n LEFT JOIN items i ON i." ITEMS_OF_NOTE("n.note_id") " AND n.deleted = 0 "
                              "AND n.class = ?1 ORDER BY n.note_id, i.item_id");
        get.Bind(1, NOTE_CLASS_DOCUMENT);
        StoredDocument note;
        NoteRow header;
        uint32_t sum = 0;
        auto finish = [&]() -> STATUS {
            if (!note.id)
                return NOERROR;
            if ((long long)sum != header.itemsSum)
                return ERR_DB_DAMAGED;
            use(note);
            return NOERROR;
        };
        while (get.Step()) {
            NOTEID id = (NOTEID)get.Int(0);
            if (id != header.id) {
                if (STATUS status = finish())
                    return status;
                note = StoredDocument();
                sum = 0;
                if (STATUS damaged = CheckNoteRow(get, 0, &header))
                    return damaged;
                if (header.deleted || header.noteClass != NOTE_CLASS_DOCUMENT)
                    continue;
                note.id = id;
                note.parent = (NOTEID)header.parent;
                note.created = header.unidNote;
                note.modified = header.modified;
            }
            if (note.id && !get.IsNull(kItem)) {
                if (get.Int(kItem) != (long long)note.items.size() || CheckItemRow(id, get, kItem))
                    return ERR_DB_DAMAGED;
                sum = ItemsSumAdd(sum, (uint32_t)get.Int(kItem + 4));
                note.items.emplace_back(get.Text(kItem + 1),
                                        std::string((const char*)get.Blob(kItem + 5), get.Size(kItem + 5)));
            }
        }
        if (get.status())
            return get.status();
        return finish();
    }
    for (NOTEID id : *ids) {
        Statement head(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
        NoteRow header;
        if (!head.Bind(1, id).Step()) {
            if (head.status())
                return head.status();
            continue;
        }
        if (STATUS damaged = CheckNoteRow(head, 0, &header))
            return damaged;
        if (header.deleted || header.noteClass != NOTE_CLASS_DOCUMENT)
            continue;
        StoredDocument note;
        note.id = id;
        note.parent = (NOTEID)header.parent;
        note.created = header.unidNote;
        note.modified = header.modified;
        Statement items(db.sql, "SELECT " ITEM_ROW_COLUMNS " FROM items WHERE " ITEMS_OF_NOTE("?1") " ORDER BY item_id");
        items.Bind(1, id);
        uint32_t sum = 0;
        while (items.Step()) {
            if (items.Int(0) != (long long)note.items.size() || CheckItemRow(id, items, 0))
                return ERR_DB_DAMAGED;
            sum = ItemsSumAdd(sum, (uint32_t)items.Int(4));
            note.items.emplace_back(items.Text(1), std::string((const char*)items.Blob(5), items.Size(5)));
        }
        if (items.status())
            return items.status();
        if ((long long)sum != header.itemsSum)
            return ERR_DB_DAMAGED;
        use(note);
    }
    return NOERROR;
}

/* The documents a folder holds; a read that fails, or meets a damaged row, gives its status,
 * never part of the list (an index built from it would be stored as up to date without the rest). */
STATUS FolderMembers(Database& db, NOTEID folder, std::vector<NOTEID>* members)
{
    // Sorted, four bytes a member: a folder of a million documents holds 4 MB here, not a tree.
    members->clear();
    Statement get(db.sql, "SELECT f.note_id, " FOLDER_MEMBER_SOUND " FROM folder_docs f "
                          "WHERE f.folder_id = ?1 AND f.member <> 0");
    get.Bind(1, folder);
    while (get.Step()) {
        if (!get.Int(1))
            return ERR_DB_DAMAGED;
        members->push_back((NOTEID)get.Int(0));
    }
    std::sort(members->begin(), members->end());
    return get.status();
}

/* The latest folder change stamp of a view (0 when it has none); a read that fails gives its
 * status rather than 0, which would be stored as the stamp taken in. */
STATUS LatestFolderChange(Database& db, NOTEID view, long long* latest)
{
    Statement get(db.sql, "SELECT max(changed) FROM folder_docs WHERE folder_id = ?1");
    get.Bind(1, view);
    *latest = get.Step() && !get.IsNull(0) ? get.Int(0) : 0;
    return get.status();
}

/* Drops the indexes and memberships of the views and folders deleted since (there are few
 * views). Their headers are read whole and checked before a deleted mark is taken from them, as
 * every reader of headers does: a folder's members are no index, and no damaged mark may take
 * them with it. */
STATUS ForgetDeletedViews(Database& db)
{
    std::vector<NOTEID> deleted;
    {
        Statement get(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id IN "
                              "(SELECT view_id FROM coll_views UNION SELECT view_id FROM coll_counts)");
        while (get.Step()) {
            NoteRow header;
            if (STATUS damaged = CheckNoteRow(get, 0, &header))
                return damaged;
            if (header.deleted)
                deleted.push_back((NOTEID)header.id);
        }
        if (get.status())
            return get.status();
    }
    static const char* const kForget[] = {
        "DELETE FROM coll_rows WHERE view_id = ?1",      "DELETE FROM folder_docs WHERE folder_id = ?1",
        "DELETE FROM coll_segments WHERE view_id = ?1",  "DELETE FROM coll_categories WHERE view_id = ?1",
        "DELETE FROM coll_counts WHERE view_id = ?1",    "DELETE FROM coll_views WHERE view_id = ?1",
        "DELETE FROM coll_keys WHERE view_id = ?1",      "DELETE FROM coll_key_changes WHERE view_id = ?1",
    };
    for (NOTEID view : deleted)
        for (const char* forget : kForget) {
            Statement drop(db.sql, forget);
            if (STATUS failure = drop.Bind(1, view).Run())
                return failure;
        }
    return NOERROR;
}

long long NewBuildId()
{
    static std::mt19937_64 generator{std::random_device{}()};
    return (long long)(generator() >> 1) | 1;
}

/* The key of a row in the file: its collation bytes, then its note id and entry number big-endian,
 * so that the bytes order rows as RowBefore does (a row's collation bytes are prefix-free) and
 * the table keeps them in collection order. */
std::string OrderKey(const Row& row)
{
    std::string ord = row.key;
    for (uint32_t v : {(uint32_t)row.id, row.seq})
        for (int shift = 24; shift >= 0; shift -= 8)
            ord.push_back((char)(v >> shift));
    return ord;
}

constexpr size_t kOrderTail = 8;  // the id and entry number after the collation bytes

uint32_t BigEndianAt(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

STATUS StoreRow(Database& db, NOTEID view, const Row& row)
{
    Statement put(db.sql, "INSERT OR REPLACE INTO coll_rows (view_id, ord, note_id, seq, parent, ends, vals, summary) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    std::string ord = OrderKey(row), ends = EncodeKeyEnds(row.keyEnds), vals = EncodeValues(row.values);
    // A response shown under its document keeps its depth in the parent column's high word.
    long long parent = (long long)row.parent | (long long)row.depth << 32;
    put.Bind(1, view).BindHeldBlob(2, ord.data(), ord.size()).Bind(3, row.id).Bind(4, row.seq).Bind(5, parent);
    put.BindHeldBlob(6, ends.data(), ends.size());
    put.BindHeldBlob(7, vals.data(), vals.size()).BindHeldBlob(8, row.summary.data(), row.summary.size());
    return put.Run();
}

STATUS StoreRows(Database& db, NOTEID view, const std::vector<RowRef>& rows)
{
    for (const RowRef& row : rows)
        if (STATUS status = StoreRow(db, view, *row))
            return status;
    return NOERROR;
}

/* True when a stored row has the shape the design gives rows: one sort value and key end per key,
 * key ends inside the key, and a summary item table whose items lie inside it. */
bool RowIsWhole(const Row& row, size_t keys)
{
    if (row.keyEnds.size() != keys || row.values.size() != keys)
        return false;
    size_t last = 0;
    for (uint16_t end : row.keyEnds) {
        if (end < last || end > row.key.size())
            return false;
        last = end;
    }
    const auto* p = (const unsigned char*)row.summary.data();
    if (row.summary.size() < 4)
        return false;
    WORD total, count;
    std::memcpy(&total, p, 2);
    std::memcpy(&count, p + 2, 2);
    size_t at = 4 + 4u * count;
    if (total != row.summary.size() || at > total)
        return false;
    for (WORD i = 0; i < count; ++i) {
        WORD name, length;
        std::memcpy(&name, p + 4 + 4 * i, 2);
        std::memcpy(&length, p + 6 + 4 * i, 2);
        at += (size_t)name + length;
    }
    return at == total;
}

/* Reads the rows of a view in collection order: the table keeps them by their order keys, so the
 * read is one pass along it and nothing is sorted. */
STATUS LoadRows(Database& db, NOTEID view, size_t keys, std::vector<Row>* rows)
{
    Statement get(db.sql, "SELECT ord, parent, ends, vals, summary FROM coll_rows WHERE view_id = ?1 ORDER BY ord");
    get.Bind(1, view);
    while (get.Step()) {
        rows->emplace_back();
        if (!DecodeRow(get, 0, keys, &rows->back()))
            return ERR_COLL_BAD_INDEX;
    }
    return get.status();
}

std::vector<RowMark> Marks(const std::vector<RowRef>& rows, size_t categories, const std::vector<int>& totals)
{
    std::vector<RowMark> marks;
    marks.reserve(rows.size());
    for (const RowRef& row : rows)
        marks.push_back(MarkOf(*row, categories, totals));
    return marks;
}

}  // namespace

STATUS ReadRows(Database& db, NOTEID view, size_t keys, std::vector<Row>* rows)
{
    return LoadRows(db, view, keys, rows);
}

bool DecodeRow(const Statement& get, int first, size_t keys, Row* row)
{
    size_t size = get.Size(first);
    if (size < kOrderTail)
        return false;
    const auto* ord = (const unsigned char*)get.Blob(first);
    row->key.assign((const char*)ord, size - kOrderTail);
    row->id = (NOTEID)BigEndianAt(ord + size - kOrderTail);
    row->seq = BigEndianAt(ord + size - 4);
    long long parent = get.Int(first + 1);
    row->parent = (NOTEID)(parent & 0xFFFFFFFF);
    row->depth = (uint16_t)(parent >> 32);
    if ((parent >> 32) > 31 || (parent < 0))
        return false;
    row->keyEnds = DecodeKeyEnds(get.Blob(first + 2), get.Size(first + 2));
    row->summary.assign((const char*)get.Blob(first + 4), get.Size(first + 4));
    return DecodeValues(get.Blob(first + 3), get.Size(first + 3), &row->values) && RowIsWhole(*row, keys);
}

std::string OrderKeyOf(const Row& row)
{
    return OrderKey(row);
}

void AppendSortKeyBytes(std::string& out, const KeyValue& value, const SortKey& key)
{
    AppendKeyBytes(out, value, key);
}

/* ---- For the threads of responses (threads.cpp) ---- */

STATUS ComputeDocuments(Database& db, NOTEID view, const Design& design, const std::vector<NOTEID>& ids,
                        std::vector<Row>* rows)
{
    Computer computer(design);
    if (STATUS status = computer.Start())
        return status;
    STATUS failure = NOERROR;
    STATUS status = ForEachDocument(db, &ids, [&](StoredDocument& note) {
        bool shown = false;
        if (design.folder) {
            Statement member(db.sql, "SELECT " FOLDER_MEMBER_SOUND " FROM folder_docs f "
                                     "WHERE f.folder_id = ?1 AND f.note_id = ?2 AND f.member <> 0");
            member.Bind(1, view).Bind(2, note.id);
            shown = member.Step();
            if (member.status())
                failure = member.status();
            else if (shown && !member.Int(0)) {
                failure = ERR_DB_DAMAGED;
                shown = false;
            }
        } else
            shown = computer.Selects(note);
        if (!shown)
            return;
        size_t from = rows->size();
        ComputeRows(design, computer, note, rows);
        std::sort(rows->begin() + (long)from, rows->end(), RowBefore);
    });
    return status ? status : failure;
}

STATUS WriteRows(Database& db, NOTEID view, const std::vector<Row>& rows)
{
    std::vector<RowRef> refs;
    refs.reserve(rows.size());
    for (const Row& row : rows)
        refs.emplace_back(row);
    return StoreRows(db, view, refs);
}

std::shared_ptr<const Tree> TreeOfRows(std::shared_ptr<const Design> design, std::vector<Row> rows)
{
    auto chunk = std::make_shared<std::vector<Row>>(std::move(rows));
    std::vector<RowRef> refs;
    refs.reserve(chunk->size());
    for (const Row& row : *chunk)
        refs.emplace_back(row);
    return BuildTree(std::move(design), std::move(refs), {chunk}, 0);
}

namespace {

/* ---- The first build ---- */

/* Computes, sorts and writes every row of a view afresh with its counts, holding no more than a
 * batch of rows (see RowSorter), the open categories and one segment's keys: the documents are
 * read in one pass and their rows sorted in batches; with responses under their documents, the
 * responses wait in a temporary table and each is placed under its parent's entries as the main
 * topics come out of the sort. The rows go into the table in collection order. */
STATUS BuildRows(Database& db, NOTEID view, const Design& design, size_t categories, const std::vector<int>& totals)
{
    Computer computer(design);
    if (STATUS status = computer.Start())
        return status;
    std::vector<NOTEID> members;
    if (design.folder)
        if (STATUS failure = FolderMembers(db, view, &members))
            return failure;
    const bool threaded = ThreadedDesign(design);
    RowSorter sorter(BuildBatchSetting());
    ResponseStage responses(db, design);
    STATUS failure = NOERROR;
    std::vector<Row> computed;
    STATUS status = ForEachDocument(db, nullptr, [&](StoredDocument& note) {
        if (failure)
            return;
        if (design.folder ? !std::binary_search(members.begin(), members.end(), note.id) : !computer.Selects(note))
            return;
        computed.clear();
        ComputeRows(design, computer, note, &computed);
        for (Row& row : computed) {
            failure = threaded && row.parent ? responses.Add(row) : sorter.Add(std::move(row));
            if (failure)
                return;
        }
    });
    if (status || failure)
        return status ? status : failure;
    if (STATUS failed = sorter.Finish())
        return failed;
    if (threaded)
        if (STATUS failed = responses.Ready())
            return failed;

    Statement clear(db.sql, "DELETE FROM coll_rows WHERE view_id = ?1");
    if (STATUS failed = clear.Bind(1, view).Run())
        return failed;
    CountsWriter counts(db.sql, view, categories, totals);
    if (STATUS failed = counts.Begin())
        return failed;
    auto write = [&](const Row& row) -> STATUS {
        if (STATUS failed = StoreRow(db, view, row))
            return failed;
        return counts.Add(MarkOf(row, categories, totals));
    };
    Row row;
    while (sorter.Next(&row)) {
        if (STATUS failed = write(row))
            return failed;
        if (threaded)
            if (STATUS failed = responses.PlaceBelow(row, write))
                return failed;
    }
    if (sorter.status())
        return sorter.status();
    if (STATUS failed = counts.Finish())
        return failed;
    return responses.Drop();
}

/* ---- Opens that write nothing ---- */

/* What a connection has written: the rows its statements changed and the schema's version. The
 * same at both ends of an open's transaction when the index was up to date; such a transaction
 * ends without a commit. A commit would still write a frame to the log (the file's commit count):
 * the first frame after the log was emptied makes SQLite sync the log's header (and a new log's
 * folder), a wait that the machine's other disk traffic decides (half a second seen under load,
 * for an open of a few milliseconds); and a commit behind a long log that no checkpoint could
 * take in yet runs that checkpoint, in proportion to what writers left there. */
struct WriteMark {
    long long changes = 0, schema = 0;
    bool known = false;
};

WriteMark MarkWrites(Connection& sql)
{
    WriteMark mark;
    Statement version(sql, "PRAGMA schema_version");
    if (sql.handle() && version.Step()) {
        mark.changes = (long long)sqlite3_total_changes64(sql.handle());
        mark.schema = version.Int(0);
        mark.known = true;
    }
    return mark;
}

bool WroteSince(Connection& sql, const WriteMark& start)
{
    WriteMark now = MarkWrites(sql);
    return !start.known || !now.known || now.changes != start.changes || now.schema != start.schema;
}

STATUS UpdateOnce(Database& db, NOTEID view, WORD flags, std::shared_ptr<const Tree>* tree)
{
    // The index can always be rebuilt from the documents, and its rows and stamps commit together,
    // so its commits need not wait for the disk: one lost to a power cut is taken in again.
    std::optional<Transaction> transaction(std::in_place, db.sql, false);
    if (transaction->status())
        return transaction->status();
    const WriteMark unwritten = MarkWrites(db.sql);
    auto design = std::make_shared<Design>();
    if (STATUS status = LoadDesign(db, view, design.get()))
        return status;

    bool stored;
    long long storedDesign = 0, notesUntil = 0, foldersUntil = 0, build = 0;
    {
        // Read and let go: a build drops its staging table, which no statement may be reading.
        Statement state(db.sql, "SELECT design, notes_until, folders_until, build FROM coll_views WHERE view_id = ?1");
        state.Bind(1, view);
        stored = state.Step();
        if (state.status())
            return state.status();
        if (stored)
            storedDesign = state.Int(0), notesUntil = state.Int(1), foldersUntil = state.Int(2), build = state.Int(3);
    }
    if (!stored && (flags & OPEN_NOCREATE))
        return ERR_COLL_NO_INDEX;

    bool rebuild = !stored || (long long)design->signature != storedDesign || (flags & OPEN_REBUILD_INDEX);
    // The stamps an index took changes in up to are never past both the clock and every change
    // the file holds (the file's stamps follow the clock, or stay at their latest when it was set
    // back): one that is (damage) would hide every later change, so the index is built again.
    if (!rebuild) {
        long long bound = std::max(NowTicks(), LatestChange(db));
        if (notesUntil > bound)
            rebuild = true;
        else if (foldersUntil > bound) {
            long long latestFolder = 0;
            if (STATUS status = LatestFolderChange(db, view, &latestFolder))
                return status;
            rebuild = foldersUntil > latestFolder;
        }
    }
    // Every view is read from the file page by page and never held whole: files whose index has
    // no counts, no category counts, no figures or no key sums yet get them once, from the rows.
    size_t categories = design->categories();
    std::vector<int> totals = TotalItems(*design);
    if (!rebuild) {
        bool counted;
        long long rowCount, responses;
        if (STATUS status = ReadCounts(db.sql, view, &counted, &rowCount, &responses))
            return status;
        bool agree = true;
        if (counted)
            if (STATUS status = CategoriesAgree(db.sql, view, categories, rowCount, &agree))
                return status;
        if (counted && agree && !totals.empty())
            if (STATUS status = FiguresPresent(db.sql, view, &agree))
                return status;
        if (counted && agree)
            if (STATUS status = SegmentsSummed(db.sql, view, &agree))
                return status;
        if (!counted || !agree) {
            STATUS status = RecountRows(db.sql, view, categories, totals);
            if (status == ERR_COLL_BAD_INDEX)
                rebuild = true;  // rows whose key ends do not fit their keys: built again
            else if (status)
                return status;
        }
    }
    long long storedNotes = notesUntil, storedFolders = foldersUntil;  // the stamps of the index in the file
    if (rebuild) {
        // Indexes of views and folders deleted since go with this build.
        if (STATUS failure = ForgetDeletedViews(db))
            return failure;
        // Notes saved within one hundredth share a stamp, so the latest stamp seen is not yet
        // closed: the index takes in up to a stamp no later save can take, under this write lock.
        long long latestNote = CoveredChange(db);
        long long latestFolder = 0;
        if (STATUS failure = LatestFolderChange(db, view, &latestFolder))
            return failure;
        if (STATUS failure = BuildRows(db, view, *design, categories, totals))
            return failure;
        build = NewBuildId();
        notesUntil = latestNote;
        foldersUntil = latestFolder;
        Statement put(db.sql, "INSERT OR REPLACE INTO coll_views (view_id, design, notes_until, folders_until, build) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
        put.Bind(1, view).Bind(2, (long long)design->signature).Bind(3, notesUntil).Bind(4, foldersUntil).Bind(5, build);
        if (STATUS failure = put.Run())
            return failure;
    } else {
        if (!(flags & OPEN_NOUPDATE)) {
            // What changed since the index last took changes in. Saves of the clock's current
            // hundredth are taken in, but the stamp stays below theirs rather than waiting under
            // the write lock for the clock to pass it: a later save of that hundredth may still
            // share it, so those notes come again with the next update (their rows are the same).
            // Stamps ahead of the clock (it was set back) are likewise not closed.
            std::set<NOTEID> changed;
            long long latest = LatestChange(db);
            long long covered = latest < NowTicks() ? latest : latest - 1;
            long long latestNote = std::max(notesUntil, covered), latestFolder = foldersUntil;
            // Each changed header is checked before its class passes it over.
            Statement notes(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM " NOTES_CHANGED_AFTER("?1"));
            notes.Bind(1, notesUntil);
            while (notes.Step()) {
                NoteRow row;
                if (STATUS damaged = CheckNoteRow(notes, 0, &row))
                    return damaged;
                if (row.noteClass == NOTE_CLASS_DOCUMENT)
                    changed.insert((NOTEID)row.id);
            }
            if (notes.status())
                return notes.status();
            Statement folder(db.sql, "SELECT note_id, changed FROM folder_docs WHERE folder_id = ?1 AND changed > ?2");
            folder.Bind(1, view).Bind(2, foldersUntil);
            while (folder.Step()) {
                changed.insert((NOTEID)folder.Int(0));
                latestFolder = std::max(latestFolder, folder.Int(1));
            }
            if (folder.status())
                return folder.status();
            if (!changed.empty() && ThreadedDesign(*design)) {
                // Responses under their documents: the changed notes' threads are placed again.
                if (STATUS failure = UpdateThreads(db, view, *design, changed))
                    return failure;
                changed.clear();
            }
            if (!changed.empty()) {
                Computer computer(*design);
                if (STATUS status = computer.Start())
                    return status;
                std::vector<NOTEID> members;
                if (design->folder)
                    if (STATUS failure = FolderMembers(db, view, &members))
                        return failure;
                std::vector<Row> fresh;
                std::vector<NOTEID> ids(changed.begin(), changed.end());
                STATUS status = ForEachDocument(db, &ids, [&](StoredDocument& note) {
                    if (design->folder ? std::binary_search(members.begin(), members.end(), note.id)
                                       : computer.Selects(note))
                        ComputeRows(*design, computer, note, &fresh);
                });
                if (status)
                    return status;
                // The rows the changed notes had leave the index, and its counts with them.
                std::vector<RowMark> removed;
                for (NOTEID id : ids) {
                    // Named: the planner would otherwise walk the view's rows by their order key.
                    Statement had(db.sql, "SELECT ord, parent, ends, summary FROM coll_rows INDEXED BY coll_rows_by_note "
                                          "WHERE view_id = ?1 AND note_id = ?2");
                    had.Bind(1, view).Bind(2, id);
                    while (had.Step()) {
                        RowMark mark{std::string((const char*)had.Blob(0), had.Size(0)), had.Int(1) != 0, {}, {}};
                        std::vector<uint16_t> ends = DecodeKeyEnds(had.Blob(2), had.Size(2));
                        mark.cuts.assign(ends.begin(), ends.begin() + (long)std::min(categories, ends.size()));
                        if (!totals.empty())
                            NumbersOf(std::string((const char*)had.Blob(3), had.Size(3)), totals, &mark.numbers);
                        removed.push_back(std::move(mark));
                    }
                    if (had.status())
                        return had.status();
                    Statement drop(db.sql, "DELETE FROM coll_rows WHERE view_id = ?1 AND note_id = ?2");
                    if (STATUS failure = drop.Bind(1, view).Bind(2, id).Run())
                        return failure;
                }
                std::sort(fresh.begin(), fresh.end(), RowBefore);
                std::vector<RowRef> added(fresh.begin(), fresh.end());
                if (STATUS failure = StoreRows(db, view, added))
                    return failure;
                if (STATUS failure = AdjustCounts(db.sql, view, categories, removed, Marks(added, categories, totals), totals))
                    return failure;
            }
            if (latestNote != notesUntil || latestFolder != foldersUntil) {
                // The file's stamps never go back (a catch-up may end below what another process
                // took in, among notes of other classes).
                Statement put(db.sql, "UPDATE coll_views SET notes_until = ?2, folders_until = ?3 WHERE view_id = ?1");
                if (STATUS failure = put.Bind(1, view)
                                         .Bind(2, std::max(latestNote, storedNotes))
                                         .Bind(3, std::max(latestFolder, storedFolders))
                                         .Run())
                    return failure;
                notesUntil = latestNote;
                foldersUntil = latestFolder;
            }
        }
    }
    if (!WroteSince(db.sql, unwritten))
        transaction.reset();  // nothing to commit: rolled back, and the log is left as it is
    else if (STATUS status = transaction->Commit())
        return status;
    // The rows stay in the file: the collection reads them from its snapshot; the tree it is
    // given holds only the design.
    *tree = BuildTree(design, {}, {}, 0);
    return NOERROR;
}

}  // namespace

STATUS UpdateIndex(Database& db, NOTEID view, WORD flags, std::shared_ptr<const Tree>* tree)
{
    STATUS status = UpdateOnce(db, view, flags, tree);
    // Damage met on the way (the rows a changed view must read whole) is built over from the
    // documents: the failed attempt wrote nothing.
    if (status == ERR_COLL_BAD_INDEX && !(flags & OPEN_REBUILD_INDEX))
        status = UpdateOnce(db, view, (WORD)(flags | OPEN_REBUILD_INDEX), tree);
    return status;
}

STATUS ForgetIndex(Database& db, NOTEID view)
{
    Transaction transaction(db.sql, false);
    if (transaction.status())
        return transaction.status();
    Statement forget(db.sql, "UPDATE coll_views SET design = 0 WHERE view_id = ?1");
    if (STATUS status = forget.Bind(1, view).Run())
        return status;
    return transaction.Commit();
}

}  // namespace ipellum::collection
