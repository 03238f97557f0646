/*
 * strcmp_test.cpp: ordering of strings, characters and platform texts by the collation, and the
 * last part of a path.
 */
#include <gtest/gtest.h>

#include "textfixture.h"

using qdtest::StartedLibrary;
using qdtest::Text;
using qdtest::Thrown;

namespace {

int Sign(int order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

TEST_F(StartedLibrary, StringsOrderByCollationWithOptions)
{
    struct Case {
        const char8_t* a;
        const char8_t* b;
        DWORD options;
        int sign;
    } cases[] = {
        {u8"apple", u8"Banana", 3, -1}, {u8"Zürich", u8"zurich", 3, 1}, {u8"Zürich", u8"zurich", 1, 1},
        {u8"Zürich", u8"zurich", 2, 1}, {u8"Zürich", u8"zurich", 0, 0}, {u8"日本", u8"日本", 0, 0},
        {u8"abc", u8"ABC", 1, 0},       {u8"", u8"a", 0, -1},
    };
    for (const Case& c : cases) {
        QDString a(c.a), b(c.b);
        EXPECT_EQ(Sign(QDStringCompare(a, b, c.options)), c.sign) << (const char*)c.a << " " << c.options;
        EXPECT_EQ(Sign(QDStringCompare(c.a, c.b, c.options)), c.sign) << (const char*)c.a << " " << c.options;
    }
}

TEST_F(StartedLibrary, CharactersCompareAsOneCharacterEach)
{
    QDString a(u8"Éa"), b(u8"ez");
    EXPECT_NE(QDStringCompare(a[0], b[0], 3), 0);
    EXPECT_EQ(QDStringCompare(a[0], b[0], 0), 0); /* the rest of the texts differs */
    EXPECT_LT(QDStringCompare(a[1], b[1], 3), 0);
}

TEST_F(StartedLibrary, CompareRefusesBadOptionsAndNullTexts)
{
    QDString a(u8"a");
    EXPECT_EQ(Thrown([&] { QDStringCompare(a, a, 4); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([&] { QDStringCompare(a[0], a[0], 99); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Thrown([] { QDStringCompare(QDPLATFORMTEXT(nullptr), u8"a", 0); }), QDERR_NULL_POINTER);
}

TEST(CompareBeforeStart, NeedsTheLibrary)
{
    QDString a(u8"a");
    EXPECT_EQ(Thrown([&] { QDStringCompare(a, a, 0); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([] { QDStringCompare(u8"a", u8"b", 0); }), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(Thrown([&] { QDExtractFilename(a); }), QDERR_NOT_INITIALIZED);
}

TEST_F(StartedLibrary, FileNameIsTheLastPartOfAPath)
{
    struct Case {
        const char8_t* path;
        const char* name;
    } cases[] = {
        {u8"D:\\DATA\\MAIL.VDX", "MAIL.VDX"}, {u8"MAIL.VDX", "MAIL.VDX"}, {u8"D:", ""},
        {u8"a/b/..", ""},                     {u8"a/b/.", ""},            {u8"", ""},
        {u8"dir/", ""},                       {u8"a/.b", ".b"},           {u8"日本/語.vdx", "語.vdx"},
        {u8"mixed\\dirs/and:file", "file"},   {u8"..", ".."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(QDExtractFilename(QDString(c.path))), c.name) << (const char*)c.path;
}

}  // namespace
