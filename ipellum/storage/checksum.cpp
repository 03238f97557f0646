/*
 * checksum.cpp: CRC-32C, with the processor's instruction where it has one (a few bytes per
 * cycle, so checking every read costs little beside SQLite's own work) and a table elsewhere, and
 * the checksums of stored item rows and object pieces built on it.
 */
#include "checksum.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "pcdb.h"

namespace ipellum {

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78;  // CRC-32C, reflected

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? kPolynomial : 0);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t TableCrc(const unsigned char* p, size_t size, uint32_t crc)
{
    while (size--)
        crc = kTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t HardwareCrc(const unsigned char* p, size_t size, uint32_t crc)
{
    uint64_t wide = crc;
    for (; size >= 8; size -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        wide = __builtin_ia32_crc32di(wide, word);
    }
    crc = (uint32_t)wide;
    for (; size; --size)
        crc = __builtin_ia32_crc32qi(crc, *p++);
    return crc;
}
const bool kHardware = __builtin_cpu_supports("sse4.2");
#endif

void PutLittle(unsigned char* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = (unsigned char)(value >> (8 * i));
}

}  // namespace

uint32_t Crc32c(const void* data, size_t size, uint32_t crc)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
#if defined(__x86_64__)
    if (kHardware)
        return ~HardwareCrc(p, size, crc);
#endif
    return ~TableCrc(p, size, crc);
}

uint32_t ItemChecksum(long long note, long long position, std::string_view name, long long flags,
                      long long modified, const void* value, size_t size)
{
    unsigned char fixed[36];
    PutLittle(fixed, (uint64_t)note, 8);
    PutLittle(fixed + 8, (uint64_t)position, 8);
    PutLittle(fixed + 16, (uint64_t)flags, 8);
    PutLittle(fixed + 24, (uint64_t)modified, 8);
    PutLittle(fixed + 32, name.size(), 4);
    uint32_t crc = Crc32c(fixed, sizeof fixed);
    crc = Crc32c(name.data(), name.size(), crc);
    return Crc32c(value, size, crc);
}

STATUS CheckItemRow(long long note, const Statement& row, int first)
{
    const char* name = (const char*)row.Blob(first + 1);
    size_t nameLength = row.Size(first + 1);
    const void* value = row.Blob(first + 5);
    uint32_t sum = ItemChecksum(note, row.Int(first), std::string_view(name ? name : "", nameLength), row.Int(first + 2),
                                row.Int(first + 3), value ? value : "", row.Size(first + 5));
    return (long long)sum == row.Int(first + 4) ? NOERROR : ERR_DB_DAMAGED;
}

std::string ZeroObjectSums(uint64_t size)
{
    static const std::string zeros(kObjectPiece, '\0');
    static const uint32_t whole = Crc32c(zeros.data(), zeros.size());
    uint32_t pieces = ObjectPieces(size);
    std::string sums(4 * (size_t)pieces, '\0');
    for (uint32_t i = 0; i < pieces; ++i) {
        uint64_t length = std::min<uint64_t>(kObjectPiece, size - (uint64_t)i * kObjectPiece);
        uint32_t crc = length == kObjectPiece ? whole : Crc32c(zeros.data(), (size_t)length);
        PutLittle(reinterpret_cast<unsigned char*>(sums.data()) + 4 * i, crc, 4);
    }
    return sums;
}

namespace {

void ItemChecksumFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const char* name = (const char*)sqlite3_value_text(values[2]);
    size_t nameLength = (size_t)sqlite3_value_bytes(values[2]);
    const void* value = sqlite3_value_blob(values[5]);
    size_t valueLength = (size_t)sqlite3_value_bytes(values[5]);
    sqlite3_result_int64(context, ItemChecksum(sqlite3_value_int64(values[0]), sqlite3_value_int64(values[1]),
                                               std::string_view(name ? name : "", nameLength),
                                               sqlite3_value_int64(values[3]), sqlite3_value_int64(values[4]),
                                               value ? value : "", valueLength));
}

void ObjectSumsFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const unsigned char* data = (const unsigned char*)sqlite3_value_blob(values[0]);
    uint64_t size = (uint64_t)sqlite3_value_bytes(values[0]);
    std::string sums(4 * (size_t)ObjectPieces(size), '\0');
    for (uint64_t offset = 0, i = 0; offset < size; offset += kObjectPiece, ++i) {
        size_t length = (size_t)std::min<uint64_t>(kObjectPiece, size - offset);
        PutLittle(reinterpret_cast<unsigned char*>(sums.data()) + 4 * i, Crc32c(data + offset, length), 4);
    }
    sqlite3_result_blob64(context, sums.data(), sums.size(), SQLITE_TRANSIENT);
}

}  // namespace

int RegisterChecksumFunctions(sqlite3* db)
{
    int code = sqlite3_create_function_v2(db, "item_checksum", 6, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                          ItemChecksumFunction, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function_v2(db, "object_sums", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                          ObjectSumsFunction, nullptr, nullptr, nullptr);
    return code;
}

}  // namespace ipellum
