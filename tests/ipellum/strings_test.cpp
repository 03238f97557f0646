#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "pellum.h"

#ifndef QD_PLATFORM_DIR
#error "QD_PLATFORM_DIR names the folder of the platform headers"
#endif

// Every error number an engine area declares has a text in the platform's string table, so that
// the library can show a sentence for any status the engine returns.
TEST(StringTableTest, EveryDeclaredErrorHasAText)
{
    const std::regex define(R"(#define\s+(ERR_[A-Z0-9_]+)\s+(0x[0-9A-Fa-f]+|[0-9]+)\b)");
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QD_PLATFORM_DIR)) {
        if (entry.path().extension() != ".h")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), define), end; it != end; ++it) {
            if ((*it)[1] == "ERR_MASK")
                continue;
            STATUS number = (STATUS)std::stoul((*it)[2], nullptr, 0);
            char buffer[256];
            EXPECT_GT(PcStringLoad(0, number, buffer, sizeof buffer), 0) << (*it)[1] << " in " << entry.path();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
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
