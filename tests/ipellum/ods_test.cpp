/*
 * ods_test.cpp: stored-form conversion of every structure the engine knows, against the exact
 * stored bytes, at unaligned addresses and for arrays of structures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcmem.h"
#include "pcrtext.h"

namespace {

using Bytes = std::vector<BYTE>;

template <class Host>
Bytes HostImage(const Host& value)
{
    Bytes image(sizeof(Host));
    std::memcpy(image.data(), &value, sizeof(Host));
    return image;
}

struct OdsCase {
    const char* name;
    WORD type;
    Bytes host;    // the host structure's image
    Bytes stored;  // its exact stored form
};

void PrintTo(const OdsCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<OdsCase> Cases()
{
    TIMEDATE td{0x01020304u, 0x0A0B0C0Du};
    TIMEDATE_PAIR pair{{0x11223344u, 0x55667788u}, {0x99AABBCCu, 0xDDEEFF00u}};
    UNID unid{{0x04030201u, 0x08070605u}, {0x0C0B0A09u, 0x100F0E0Du}};
    ORIGINATORID oid{{0x04030201u, 0x08070605u}, {0x0C0B0A09u, 0x100F0E0Du}, 0x0000002Au, {0xA4A3A2A1u, 0xB4B3B2B1u}};
    return {
        {"WORD", ODS_WORD, HostImage<WORD>(0x1234), {0x34, 0x12}},
        {"DWORD", ODS_DWORD, HostImage<DWORD>(0x12345678u), {0x78, 0x56, 0x34, 0x12}},
        {"BYTE", ODS_BYTE, HostImage<BYTE>(0xAB), {0xAB}},
        {"TIMEDATE", ODS_TIMEDATE, HostImage(td), {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A}},
        {"TIMEDATE_PAIR", ODS_TIMEDATE_PAIR, HostImage(pair),
         {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99, 0x00, 0xFF, 0xEE, 0xDD}},
        {"NUMBER", ODS_NUMBER, HostImage<NUMBER>(-1.5), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xBF}},
        {"BLOCKID", ODS_BLOCKID, HostImage(BLOCKID{0x0102, 0x0304}), {0x02, 0x01, 0x04, 0x03}},
        {"UNID", ODS_UNID, HostImage(unid),
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}},
        {"ORIGINATORID", ODS_ORIGINATORID, HostImage(oid),
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
          0x0F, 0x10, 0x2A, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4}},
        {"LIST", ODS_LIST, HostImage(LIST{0x0102}), {0x02, 0x01}},
        {"RANGE", ODS_RANGE, HostImage(RANGE{3, 0x0201}), {0x03, 0x00, 0x01, 0x02}},
        {"CDTEXT", ODS_CDTEXT, HostImage(CDTEXT{0xFF85, 0x000B, 0x0A00B101u}),
         {0x85, 0xFF, 0x0B, 0x00, 0x01, 0xB1, 0x00, 0x0A}},
        {"CDCOLOR", ODS_CDCOLOR, HostImage(CDCOLOR{0xFFC3, 0x0008, 0x0C02B305u}),
         {0xC3, 0xFF, 0x08, 0x00, 0x05, 0xB3, 0x02, 0x0C}},
        {"CDLINK", ODS_CDLINK, HostImage(CDLINK{0xFF91, 0x0009, 0x0102}), {0x91, 0xFF, 0x09, 0x00, 0x02, 0x01}},
        {"CDPABREFERENCE", ODS_CDPABREFERENCE, HostImage(CDPABREFERENCE{0x83, 0x04, 0x0201}),
         {0x83, 0x04, 0x01, 0x02}},
        {"CDFIELDHEADER", ODS_CDFIELDHEADER, HostImage(CDFIELDHEADER{0xFF8A, 0x0030, 0x0211, 0x0501}),
         {0x8A, 0xFF, 0x30, 0x00, 0x11, 0x02, 0x01, 0x05}},
    };
}

class OdsRoundTrip : public testing::TestWithParam<OdsCase> {};

TEST_P(OdsRoundTrip, StoredFormIsExactAtAnyAlignment)
{
    const OdsCase& c = GetParam();
    ASSERT_EQ(ODSLength(c.type), c.stored.size());
    for (size_t misalign = 0; misalign < 8; ++misalign) {
        SCOPED_TRACE(misalign);
        Bytes buffer(misalign + c.stored.size() + 4, 0xEE);
        void* out = buffer.data() + misalign;
        PcOdsWrite(&out, c.type, c.host.data(), 1);
        EXPECT_EQ(out, buffer.data() + misalign + c.stored.size());
        EXPECT_EQ(Bytes(buffer.begin() + misalign, buffer.begin() + misalign + c.stored.size()), c.stored);
        EXPECT_EQ(buffer[misalign + c.stored.size()], 0xEE) << "wrote past the stored form";
        if (misalign) {
            EXPECT_EQ(buffer[misalign - 1], 0xEE);
        }

        Bytes host(c.host.size(), 0xEE);
        const void* in = buffer.data() + misalign;
        PcOdsRead(&in, c.type, host.data(), 1);
        EXPECT_EQ(in, buffer.data() + misalign + c.stored.size());
        EXPECT_EQ(host, c.host);
    }
}

TEST_P(OdsRoundTrip, ArraysConvertElementByElement)
{
    const OdsCase& c = GetParam();
    Bytes hosts = c.host;
    hosts.insert(hosts.end(), c.host.begin(), c.host.end());
    Bytes expected = c.stored;
    expected.insert(expected.end(), c.stored.begin(), c.stored.end());

    Bytes buffer(expected.size() + 1);
    void* out = buffer.data() + 1;
    PcOdsWrite(&out, c.type, hosts.data(), 2);
    EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.end()), expected);

    Bytes back(hosts.size(), 0);
    const void* in = buffer.data() + 1;
    PcOdsRead(&in, c.type, back.data(), 2);
    EXPECT_EQ(in, buffer.data() + buffer.size());
    EXPECT_EQ(back, hosts);
}

INSTANTIATE_TEST_SUITE_P(EveryStructure, OdsRoundTrip, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OdsCase>& info) { return std::string(info.param.name); });

TEST(Ods, UnknownTypesAndZeroCountsLeaveEverythingAlone)
{
    EXPECT_EQ(ODSLength(999), 0);
    EXPECT_EQ(ODSLength(0xFFFF), 0);
    BYTE stored[4] = {1, 2, 3, 4};
    WORD host = 0x7777;
    const void* in = stored;
    PcOdsRead(&in, 999, &host, 1);
    EXPECT_EQ(in, stored);
    EXPECT_EQ(host, 0x7777);
    PcOdsRead(&in, ODS_WORD, &host, 0);
    EXPECT_EQ(in, stored);
    EXPECT_EQ(host, 0x7777);
    void* out = stored;
    PcOdsWrite(&out, 999, &host, 1);
    EXPECT_EQ(out, stored);
    EXPECT_EQ(stored[0], 1);
}

}  // namespace
