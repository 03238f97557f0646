/*
 * ods.cpp: conversion of structures between their stored form (packed, little-endian, possibly
 * unaligned) and their host form. One table describes every structure's fields once; reading,
 * writing and the stored length are all walks over it. A new structure is one entry in MakeStructures().
 */
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "pcidtab.h"
#include "pcmem.h"

namespace ipellum {
namespace {

enum class Kind : BYTE { Byte, Word, Dword, Number, Struct };

struct Field {
    Kind kind;
    size_t offset;      // of the member in the host structure
    WORD nested = 0;    // the structure type of a Kind::Struct member
    WORD repeat = 1;    // elements of an array member, each converted in turn
};

struct Structure {
    WORD type;
    size_t hostSize;
    std::vector<Field> fields;
    size_t storedSize = 0;  // filled in from the fields
};

#define ODS_SCALAR(odstype, host, kind) {odstype, sizeof(host), {{Kind::kind, 0}}}
#define ODS_MEMBER(host, member, kind) Field{Kind::kind, offsetof(host, member)}
#define ODS_NESTED(host, member, odstype) Field{Kind::Struct, offsetof(host, member), odstype}
#define ODS_ARRAY(host, member, kind, count) Field{Kind::kind, offsetof(host, member), 0, count}

std::vector<Structure> MakeStructures()
{
    return {
        ODS_SCALAR(ODS_WORD, WORD, Word),
        ODS_SCALAR(ODS_DWORD, DWORD, Dword),
        ODS_SCALAR(ODS_BYTE, BYTE, Byte),
        {ODS_TIMEDATE, sizeof(TIMEDATE), {ODS_MEMBER(TIMEDATE, time, Dword), ODS_MEMBER(TIMEDATE, date, Dword)}},
        {ODS_TIMEDATE_PAIR, sizeof(TIMEDATE_PAIR),
         {ODS_NESTED(TIMEDATE_PAIR, lower, ODS_TIMEDATE), ODS_NESTED(TIMEDATE_PAIR, upper, ODS_TIMEDATE)}},
        ODS_SCALAR(ODS_NUMBER, NUMBER, Number),
        {ODS_BLOCKID, sizeof(BLOCKID), {ODS_MEMBER(BLOCKID, pool, Word), ODS_MEMBER(BLOCKID, offset, Word)}},
        {ODS_UNID, sizeof(UNID), {ODS_NESTED(UNID, file, ODS_TIMEDATE), ODS_NESTED(UNID, note, ODS_TIMEDATE)}},
        {ODS_ORIGINATORID, sizeof(ORIGINATORID),
         {ODS_NESTED(ORIGINATORID, file, ODS_TIMEDATE), ODS_NESTED(ORIGINATORID, note, ODS_TIMEDATE),
          ODS_MEMBER(ORIGINATORID, sequence, Dword), ODS_NESTED(ORIGINATORID, sequenceTime, ODS_TIMEDATE)}},
        {ODS_LIST, sizeof(LIST), {ODS_MEMBER(LIST, listEntries, Word)}},
        {ODS_RANGE, sizeof(RANGE), {ODS_MEMBER(RANGE, listEntries, Word), ODS_MEMBER(RANGE, rangeEntries, Word)}},
        {ODS_IDTABLE, sizeof(IDTABLE),
         {ODS_MEMBER(IDTABLE, Step, Dword), ODS_MEMBER(IDTABLE, Magic, Word), ODS_MEMBER(IDTABLE, Runs, Word),
          ODS_MEMBER(IDTABLE, Flags, Word), ODS_MEMBER(IDTABLE, Reserved, Word), ODS_MEMBER(IDTABLE, Count, Dword)}},
    };
}

#undef ODS_SCALAR
#undef ODS_MEMBER
#undef ODS_NESTED
#undef ODS_ARRAY

size_t ScalarSize(Kind kind)
{
    switch (kind) {
    case Kind::Byte: return 1;
    case Kind::Word: return 2;
    case Kind::Dword: return 4;
    case Kind::Number: return 8;
    case Kind::Struct: break;
    }
    return 0;
}

// The table by type (type numbers are sparse), with every stored size worked out, nested
// structures first.
class Registry {
public:
    Registry()
    {
        for (Structure& structure : MakeStructures())
            byType.emplace(structure.type, std::move(structure));
        for (auto& [type, structure] : byType)
            StoredSize(structure);
    }

    const Structure* Find(WORD type) const
    {
        auto found = byType.find(type);
        return found == byType.end() ? nullptr : &found->second;
    }

private:
    size_t StoredSize(Structure& structure)
    {
        if (structure.storedSize == 0)
            for (const Field& field : structure.fields)
                structure.storedSize += field.repeat * (field.kind == Kind::Struct ? StoredSize(byType.at(field.nested))
                                                                                    : ScalarSize(field.kind));
        return structure.storedSize;
    }

    std::unordered_map<WORD, Structure> byType;
};

const Registry& Structures()
{
    static const Registry registry;
    return registry;
}

// Little-endian scalars of 1, 2, 4 or 8 bytes between stored bytes and host members.
void ReadScalar(const BYTE* stored, size_t size, BYTE* host)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= (uint64_t)stored[i] << (8 * i);
    switch (size) {
    case 1: { BYTE v = (BYTE)value; std::memcpy(host, &v, 1); break; }
    case 2: { WORD v = (WORD)value; std::memcpy(host, &v, 2); break; }
    case 4: { DWORD v = (DWORD)value; std::memcpy(host, &v, 4); break; }
    default: std::memcpy(host, &value, 8); break;  // the bits of an IEEE double
    }
}

void WriteScalar(const BYTE* host, size_t size, BYTE* stored)
{
    uint64_t value = 0;
    switch (size) {
    case 1: { BYTE v; std::memcpy(&v, host, 1); value = v; break; }
    case 2: { WORD v; std::memcpy(&v, host, 2); value = v; break; }
    case 4: { DWORD v; std::memcpy(&v, host, 4); value = v; break; }
    default: std::memcpy(&value, host, 8); break;
    }
    for (size_t i = 0; i < size; ++i)
        stored[i] = (BYTE)(value >> (8 * i));
}

// Converts one structure; `stored` advances past its stored form.
template <bool kToHost>
void Convert(const Registry& registry, const Structure& structure, BYTE* host, BYTE*& stored)
{
    for (const Field& field : structure.fields) {
        if (field.kind == Kind::Struct) {
            const Structure& nested = *registry.Find(field.nested);
            for (WORD i = 0; i < field.repeat; ++i)
                Convert<kToHost>(registry, nested, host + field.offset + i * nested.hostSize, stored);
            continue;
        }
        size_t size = ScalarSize(field.kind);
        for (WORD i = 0; i < field.repeat; ++i, stored += size) {
            if (kToHost)
                ReadScalar(stored, size, host + field.offset + i * size);
            else
                WriteScalar(host + field.offset + i * size, size, stored);
        }
    }
}

template <bool kToHost>
void ConvertArray(BYTE*& stored, WORD type, BYTE* host, WORD count)
{
    const Registry& registry = Structures();
    const Structure* structure = registry.Find(type);
    if (!structure || !stored || !host)
        return;
    for (WORD i = 0; i < count; ++i)
        Convert<kToHost>(registry, *structure, host + i * structure->hostSize, stored);
}

}  // namespace
}  // namespace ipellum

PCAPI WORD ODSLength(WORD type)
{
    const ipellum::Structure* structure = ipellum::Structures().Find(type);
    return structure ? (WORD)structure->storedSize : 0;
}

PCAPI void PcOdsRead(const void** ppsrc, WORD type, void* dest, WORD count)
{
    if (!ppsrc)
        return;
    // The stored side is only read here; the shared walker takes a mutable pointer.
    BYTE* stored = const_cast<BYTE*>(static_cast<const BYTE*>(*ppsrc));
    ipellum::ConvertArray<true>(stored, type, static_cast<BYTE*>(dest), count);
    *ppsrc = stored;
}

PCAPI void PcOdsWrite(void** ppdst, WORD type, const void* src, WORD count)
{
    if (!ppdst)
        return;
    BYTE* stored = static_cast<BYTE*>(*ppdst);
    // The host side is only read when writing stored form.
    ipellum::ConvertArray<false>(stored, type, const_cast<BYTE*>(static_cast<const BYTE*>(src)), count);
    *ppdst = stored;
}
