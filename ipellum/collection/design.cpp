/*
 * design.cpp: what the index needs of a view's stored design: the columns of "$ViewFormat" (item
 * names, formulas, constants, sort and category options), the sort keys of "$Collation", the
 * selection formula and the options of "$Flags".
 */
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "collection.h"
#include "pcnote.h"

namespace ipellum::collection {

namespace {

constexpr size_t kTableRecord = 10;    // VIEW_TABLE_RECORD
constexpr size_t kColumnRecord = 32;   // VIEW_COLUMN_RECORD
constexpr size_t kCollationHeader = 6;
constexpr size_t kCollateDescriptor = 7;
/* Bumped when the rows the engine computes change shape, so that stored indexes are rebuilt. */
constexpr unsigned long long kRowFormat = 3;

WORD Word(const unsigned char* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

void Mix(unsigned long long& hash, const std::string& bytes)
{
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash ^= 0xFF;
    hash *= 1099511628211ull;
}

STATUS ReadColumns(const std::string& value, Design* design)
{
    // The type word, then the table record, the column records and their packed data.
    if (value.size() < 2 + kTableRecord)
        return ERR_COLL_BAD_DESIGN;
    auto* p = (const unsigned char*)value.data() + 2;
    size_t size = value.size() - 2;
    if (p[0] != 1 || p[1] != 0)
        return ERR_COLL_BAD_DESIGN;
    WORD count = Word(p + 2);
    design->flat = Word(p + 6) & 0x0002;
    size_t at = kTableRecord;
    if (size < at + (size_t)count * kColumnRecord)
        return ERR_COLL_BAD_DESIGN;
    size_t packed = at + (size_t)count * kColumnRecord;
    for (WORD i = 0; i < count; ++i) {
        const unsigned char* c = p + at + i * kColumnRecord;
        if (Word(c) != 0x4356)
            return ERR_COLL_BAD_DESIGN;
        Column column;
        column.flags1 = Word(c + 2);
        column.flags2 = Word(c + 18);
        size_t lengths[4] = {Word(c + 4), Word(c + 6), Word(c + 8), Word(c + 10)};
        if (size < packed + lengths[0] + lengths[1] + lengths[2] + lengths[3])
            return ERR_COLL_BAD_DESIGN;
        const char* data = (const char*)p + packed;
        column.itemName.assign(data, lengths[0]);
        column.formula.assign(data + lengths[0] + lengths[1], lengths[2]);
        column.constant.assign(data + lengths[0] + lengths[1] + lengths[2], lengths[3]);
        packed += lengths[0] + lengths[1] + lengths[2] + lengths[3];
        design->columns.push_back(std::move(column));
    }
    return NOERROR;
}

int ColumnNamed(const Design& design, const std::string& name)
{
    for (size_t i = 0; i < design.columns.size(); ++i)
        if (design.columns[i].itemName.size() == name.size() &&
            strncasecmp(design.columns[i].itemName.data(), name.data(), name.size()) == 0)
            return (int)i;
    return -1;
}

STATUS ReadCollation(const std::string& value, Design* design, std::vector<SortKey>* keys)
{
    if (value.size() < 2 + kCollationHeader)
        return ERR_COLL_BAD_DESIGN;
    auto* p = (const unsigned char*)value.data() + 2;
    size_t size = value.size() - 2;
    WORD count = Word(p + 2);
    if (p[5] != 0x44 || size < kCollationHeader + (size_t)count * kCollateDescriptor)
        return ERR_COLL_BAD_DESIGN;
    size_t names = kCollationHeader + (size_t)count * kCollateDescriptor;
    for (WORD i = 0; i < count; ++i) {
        const unsigned char* d = p + kCollationHeader + i * kCollateDescriptor;
        if (d[1] != 0x66)
            return ERR_COLL_BAD_DESIGN;
        WORD offset = Word(d + 3), length = Word(d + 5);
        if (size < names + offset + length)
            return ERR_COLL_BAD_DESIGN;
        int column = ColumnNamed(*design, std::string((const char*)p + names + offset, length));
        if (column < 0)
            continue;  // a key of no column sorts nothing
        SortKey key;
        key.column = column;
        key.descending = d[0] & 0x01;
        key.caseless = d[0] & 0x02;
        key.accentless = d[0] & 0x04;
        key.categorized = d[2] == 7 || design->columns[column].categorized();
        keys->push_back(key);
    }
    return NOERROR;
}

}  // namespace

size_t Design::categories() const
{
    size_t n = 0;
    while (n < keys.size() && keys[n].categorized)
        ++n;
    return n;
}

STATUS LoadDesign(Database& db, NOTEID view, Design* design)
{
    Statement info(db.sql, "SELECT class, deleted FROM notes WHERE note_id = ?1");
    info.Bind(1, view);
    if (!info.Step())
        return info.status() ? info.status() : ERR_COLL_NOT_VIEW;
    if (!((WORD)info.Int(0) & NOTE_CLASS_VIEW) || info.Int(1))
        return ERR_COLL_NOT_VIEW;

    std::string format, collation, formula, flags;
    Statement items(db.sql, "SELECT name, value FROM items WHERE note_id = ?1 ORDER BY position");
    items.Bind(1, view);
    while (items.Step()) {
        std::string name = items.Text(0);
        std::string* target = nullptr;
        if (strcasecmp(name.c_str(), "$ViewFormat") == 0)
            target = &format;
        else if (strcasecmp(name.c_str(), "$Collation") == 0)
            target = &collation;
        else if (strcasecmp(name.c_str(), "$Formula") == 0)
            target = &formula;
        else if (strcasecmp(name.c_str(), "$Flags") == 0)
            target = &flags;
        if (target && target->empty())
            target->assign((const char*)items.Blob(1), items.Size(1));
    }
    if (items.status())
        return items.status();

    unsigned long long hash = 14695981039346656037ull ^ kRowFormat;
    for (const std::string* part : {&format, &collation, &formula, &flags})
        Mix(hash, *part);
    design->signature = hash;
    design->folder = flags.size() > 2 && flags.find('F', 2) != std::string::npos;
    if (formula.size() > 2)
        design->selection = formula.substr(2);
    if (!format.empty())
        if (STATUS status = ReadColumns(format, design))
            return status;

    // "$Collation" orders the keys when there is one; the columns' own sort options otherwise.
    std::vector<SortKey> keys;
    if (!collation.empty()) {
        if (STATUS status = ReadCollation(collation, design, &keys))
            return status;
    } else {
        for (size_t i = 0; i < design->columns.size(); ++i) {
            const Column& column = design->columns[i];
            if (!(column.flags1 & 0x0003))
                continue;
            SortKey key;
            key.column = (int)i;
            key.descending = column.flags1 & 0x0004;
            key.caseless = column.flags1 & 0x4000;
            key.accentless = column.flags1 & 0x8000;
            key.categorized = column.categorized();
            keys.push_back(key);
        }
    }
    // Categories nest in key order above every other sort key.
    std::stable_partition(keys.begin(), keys.end(), [](const SortKey& k) { return k.categorized; });
    design->keys = std::move(keys);

    for (size_t i = 0; i < design->columns.size(); ++i)
        if (!design->columns[i].itemName.empty() && design->columns[i].constant.empty())
            design->summary.push_back((int)i);
    return NOERROR;
}

}  // namespace ipellum::collection
