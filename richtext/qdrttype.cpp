/*
 * qdrttype.cpp: the rich-text type tree as a fixed table of parent codes, and the type test that
 * walks it from a code up to the root. It knows no object; its rule: the table is the one place a
 * type's parent is written.
 */
#include "qdrttype.h"

#include "qdstatus.h"

namespace {

/* The parent of each code; 0 ends every walk (the root's parent and that of code 0). */
constexpr BYTE kParent[QDRTTYPE_LAST + 1] = {
    0,  0,  64, 2,  2,  64, 5,  2,  64, 8,   /* 0-9 */
    1,  8,  1,  8,  1,  8,  64, 1,  1,  1,   /* 10-19 */
    1,  2,  21, 5,  23, 23, 23, 23, 23, 2,   /* 20-29 */
    1,  5,  5,  5,  2,  34, 34, 34, 34, 2,   /* 30-39 */
    2,  40, 40, 40, 40, 40, 40, 46, 46, 67,  /* 40-49 */
    67, 2,  2,  52, 1,  54, 55, 54, 54, 54,  /* 50-59 */
    1,  1,  1,  1,  1,  1,  1,  2,  1,  1,   /* 60-69 */
};

/* Each code with the codes above it, set once from the parent table: the type test runs in
 * every search of a tree, so it looks its answer up rather than walking up each time. */
struct Ancestors {
    unsigned long long bits[2] = {0, 0};
    constexpr bool Has(unsigned code) const { return (bits[code / 64] >> (code % 64)) & 1u; }
};

constexpr auto MakeAncestors()
{
    struct Table {
        Ancestors of[QDRTTYPE_LAST + 1];
    } table{};
    for (unsigned type = 0; type <= QDRTTYPE_LAST; ++type)
        for (unsigned code = type; code != 0; code = kParent[code])
            table.of[type].bits[code / 64] |= 1ull << (code % 64);
    return table;
}

constexpr auto kAncestorTable = MakeAncestors();
constexpr const Ancestors* kAncestors = kAncestorTable.of;

}  // namespace

QDRichTextType::QDRichTextType(QDRTTYPE type)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    SetRTType(type);
}

void QDRichTextType::SetRTType(QDRTTYPE type)
{
    if (type > QDRTTYPE_LAST)
        QDThrow(QDERR_OUT_OF_RANGE);
    Type = type;
}

int QDRichTextType::IsType(QDRTTYPE wanted) const
{
    if (wanted == QDRTTYPE_NONE || wanted > QDRTTYPE_LAST)
        QDThrow(QDERR_OUT_OF_RANGE);
    return kAncestors[Type].Has(wanted) ? 1 : 0;
}

int ISRTTYPE(QDRTTYPE type, QDRTTYPE wanted)
{
    return QDRichTextType(type).IsType(wanted);
}
