#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pellum.h"
#include "statuses.h"

#ifndef QD_PLATFORM_DIR
#error "QD_PLATFORM_DIR names the folder of the platform headers"
#endif

namespace {

struct Declared {
    std::string name;
    STATUS number;
    std::string header;
};

/* Every ERR_ macro the platform headers define, with its number. */
std::vector<Declared> DeclaredStatuses()
{
    const std::regex define(R"(#define\s+(ERR_[A-Z0-9_]+)\s+(0x[0-9A-Fa-f]+|[0-9]+)\b)");
    std::vector<Declared> found;
    for (const auto& entry : std::filesystem::directory_iterator(QD_PLATFORM_DIR)) {
        if (entry.path().extension() != ".h")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), define), end; it != end; ++it)
            if ((*it)[1] != "ERR_MASK")
                found.push_back({(*it)[1], (STATUS)std::stoul((*it)[2], nullptr, 0), entry.path().filename().string()});
    }
    return found;
}

std::string Loaded(STATUS number)
{
    char buffer[256];
    WORD length = PcStringLoad(0, number, buffer, sizeof buffer);
    return std::string(buffer, length);
}

}  // namespace

// Every error number an engine area declares has one meaning: the row of the string table that
// names its macro has its number, and the text PcStringLoad gives for the number is that row's.
// Two areas that picked the same number fail here, whichever of them the table lists first.
TEST(StringTableTest, EveryDeclaredErrorHasItsOwnText)
{
    std::map<std::string, const ipellum::StatusText*> rows;
    for (const ipellum::StatusText& row : ipellum::StatusTexts())
        rows[row.name] = &row;
    std::vector<Declared> declared = DeclaredStatuses();
    ASSERT_FALSE(declared.empty());
    std::map<STATUS, std::string> owner;
    for (const Declared& status : declared) {
        SCOPED_TRACE(status.name + " in " + status.header);
        auto inserted = owner.emplace(status.number, status.name);
        EXPECT_TRUE(inserted.second) << "number " << std::hex << status.number << " is also "
                                     << inserted.first->second;
        auto row = rows.find(status.name);
        ASSERT_NE(row, rows.end()) << "no row in the string table";
        EXPECT_EQ(row->second->number, status.number);
        EXPECT_EQ(Loaded(status.number), row->second->text);
    }
    // And the table holds no row for a macro the headers do not define.
    for (const auto& [name, row] : rows)
        EXPECT_TRUE(std::any_of(declared.begin(), declared.end(), [&](const Declared& d) { return d.name == name; }))
            << name;
}

TEST(StringTableTest, RowsHaveOneNumberOneNameAndAText)
{
    std::set<STATUS> numbers;
    std::set<std::string> names;
    for (const ipellum::StatusText& row : ipellum::StatusTexts()) {
        EXPECT_TRUE(numbers.insert(row.number).second) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(row.number, ERR(row.number)) << row.name;
        EXPECT_GT(std::strlen(row.text), 0u) << row.name;
    }
}

// Statuses of areas that once shared numbers (identity with attachments, access lists with full
// text) each read as their own sentence.
TEST(StringTableTest, StatusesOfNeighbouringAreasReadApart)
{
    const struct {
        STATUS number;
        const char* text;
    } cases[] = {
        {ERR_ID_BAD_PASSWORD, "Wrong password for the ID file"},
        {ERR_ATTACH_NAME, "The attachment name is empty or too long"},
        {ERR_ID_NO_ID_FILE, "No ID file is set up for this session (setting \"KeyFilename\")"},
        {ERR_ATTACH_FILE_OPEN, "The file to attach cannot be opened or read"},
        {ERR_ID_BAD_OPTION, "Invalid encryption option"},
        {ERR_ACL_ARGUMENT, "Invalid access control list argument"},
        {ERR_FT_QUERY, "The full-text query is malformed"},
        {ERR_ACL_NOT_FOUND, "No such access control list entry"},
        {ERR_FT_INVALID_HANDLE, "Invalid full-text search handle"},
        {ERR_NOTE_CONFLICT, "The note has been changed by someone else since it was opened"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loaded(c.number), c.text) << std::hex << c.number;
}

TEST(StringTableTest, LoadsWithinTheBuffer)
{
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(PcStringLoad(0, 546, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Item no");
    EXPECT_EQ(PcStringLoad(0, 0x4000 | 546, buffer, sizeof buffer), 7);  // high bits are not the number
    EXPECT_EQ(PcStringLoad(0, 0x3FFE, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(PcStringLoad(1, 546, buffer, sizeof buffer), 0);
    EXPECT_EQ(PcStringLoad(0, 546, buffer, 1), 0);
    EXPECT_EQ(PcStringLoad(0, 546, nullptr, 10), 0);
}
