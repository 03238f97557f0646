/*
 * design.cpp: what the index needs of a view's stored design: the columns of "$ViewFormat" (item
 * names, formulas, constants, sort and category options), the sort keys of "$Collation", the
 * selection formula and the options of "$Flags". It computes no row; its rule: a design it cannot
 * read is ERR_COLL_BAD_DESIGN, never indexed with guesses.
 */
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "checksum.h"
#include "foreign.h"
#include "pccoll.h"
#include "pcmem.h"
#include "pcnote.h"
#include "pcview.h"
#include "viewdesign.h"

namespace ipellum::collection {

namespace {

/* Bumped when the rows the engine computes change shape, so that stored indexes are rebuilt. */
constexpr unsigned long long kRowFormat = 3;

void Mix(unsigned long long& hash, const std::string& bytes)
{
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash ^= 0xFF;
    hash *= 1099511628211ull;
}

/* Reads one stored record of a type when the bytes left hold it. */
template <class Record>
bool ReadRecord(const char*& cursor, const char* end, WORD type, Record* record)
{
    WORD length = ODSLength(type);
    if (length == 0 || end - cursor < (long)length)
        return false;
    const void* at = cursor;
    PcOdsRead(&at, type, record, 1);
    cursor += length;
    return true;
}

STATUS ReadColumns(const std::string& value, Design* design)
{
    // The type word, then the table record, the column records and their packed data.
    const char* cursor = value.data() + 2;
    const char* end = value.data() + value.size();
    VIEW_TABLE_RECORD table;
    if (value.size() < 2 || !ReadRecord(cursor, end, ODS_VIEW_TABLE_RECORD, &table) ||
        table.Version != VIEW_TABLE_VERSION || table.HeaderFlags != 0)
        return ERR_COLL_BAD_DESIGN;
    design->flat = table.Flags & VIEW_TABLE_FLAG_FLATINDEX;
    std::vector<VIEW_COLUMN_RECORD> records(table.Columns);
    for (VIEW_COLUMN_RECORD& record : records)
        if (!ReadRecord(cursor, end, ODS_VIEW_COLUMN_RECORD, &record) || record.Signature != VIEW_COLUMN_SIGNATURE)
            return ERR_COLL_BAD_DESIGN;
    for (const VIEW_COLUMN_RECORD& record : records) {
        size_t lengths[4] = {record.ItemNameLength, record.TitleLength, record.FormulaLength,
                             record.ConstantValueLength};
        if ((size_t)(end - cursor) < lengths[0] + lengths[1] + lengths[2] + lengths[3])
            return ERR_COLL_BAD_DESIGN;
        Column column;
        column.flags1 = record.Flags1;
        column.flags2 = record.Flags2;
        column.itemName.assign(cursor, lengths[0]);
        column.formula.assign(cursor + lengths[0] + lengths[1], lengths[2]);
        column.constant.assign(cursor + lengths[0] + lengths[1] + lengths[2], lengths[3]);
        cursor += lengths[0] + lengths[1] + lengths[2] + lengths[3];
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
    const char* cursor = value.data() + 2;
    const char* end = value.data() + value.size();
    COLLATION_HEADER header;
    if (value.size() < 2 || !ReadRecord(cursor, end, ODS_COLLATION_HEADER, &header) ||
        header.Signature != COLLATION_SIGNATURE)
        return ERR_COLL_BAD_DESIGN;
    std::vector<COLLATE_DESCRIPTOR> descriptors(header.DescriptorCount);
    for (COLLATE_DESCRIPTOR& d : descriptors)
        if (!ReadRecord(cursor, end, ODS_COLLATE_DESCRIPTOR, &d) || d.Signature != COLLATE_DESCRIPTOR_SIGNATURE)
            return ERR_COLL_BAD_DESIGN;
    const char* names = cursor;
    for (const COLLATE_DESCRIPTOR& d : descriptors) {
        if ((size_t)(end - names) < (size_t)d.NameOffset + d.NameLength)
            return ERR_COLL_BAD_DESIGN;
        int column = ColumnNamed(*design, std::string(names + d.NameOffset, d.NameLength));
        if (column < 0)
            continue;  // a key of no column sorts nothing
        SortKey key;
        key.column = column;
        key.descending = d.Flags & COLLATE_FLAG_DESCENDING;
        key.caseless = d.Flags & COLLATE_FLAG_CASEINSENSITIVE;
        key.accentless = d.Flags & COLLATE_FLAG_ACCENTINSENSITIVE;
        key.categorized = d.KeyType == COLLATE_TYPE_CATEGORY || design->columns[(size_t)column].categorized();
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
    Database* other = nullptr;
    NOTEID own = 0;
    if (DesignSource(view, &other, &own))
        return other ? LoadDesign(*other, own, design) : ERR_DB_BAD_HANDLE;
    // The whole header is read and checked before its class or deleted mark is taken, so that a
    // damaged one fails the look-up rather than turn a view into no view (or a deleted note into
    // one); the items are checked against the sum it keeps, so that none goes missing unseen. The
    // header statement stays on its row while the items are read, so both come from one snapshot.
    NoteRow header;
    Statement info(db.sql, "SELECT " NOTE_ROW_COLUMNS " FROM notes n WHERE n.note_id = ?1");
    info.Bind(1, view);
    if (!info.Step())
        return info.status() ? info.status() : ERR_COLL_NOT_VIEW;
    if (STATUS damaged = CheckNoteRow(info, 0, &header))
        return damaged;
    if (!((WORD)header.noteClass & NOTE_CLASS_VIEW) || header.deleted)
        return ERR_COLL_NOT_VIEW;

    std::string format, collation, formula, flags;
    Statement items(db.sql, "SELECT " ITEM_ROW_COLUMNS " FROM items WHERE " ITEMS_OF_NOTE("?1") " ORDER BY item_id");
    items.Bind(1, view);
    uint32_t sum = 0;
    while (items.Step()) {
        if (STATUS damaged = CheckItemRow(view, items, 0))
            return damaged;
        sum = ItemsSumAdd(sum, (uint32_t)items.Int(4));
        std::string name = items.Text(1);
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
            target->assign((const char*)items.Blob(5), items.Size(5));
    }
    if (items.status())
        return items.status();
    if ((long long)sum != header.itemsSum)
        return ERR_DB_DAMAGED;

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
            if (!(column.flags1 & (VIEW_COLUMN_FLAG_SORT | VIEW_COLUMN_FLAG_CATEGORY)))
                continue;
            SortKey key;
            key.column = (int)i;
            key.descending = column.flags1 & VIEW_COLUMN_FLAG_SORTDESCENDING;
            key.caseless = column.flags1 & VIEW_COLUMN_FLAG_CASEINSENSITIVE;
            key.accentless = column.flags1 & VIEW_COLUMN_FLAG_ACCENTINSENSITIVE;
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
