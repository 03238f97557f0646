/*
 * oddfilter.cpp: an import filter module that misbehaves on purpose, as the filter argument says:
 * "unterminated" fills the exchange name field without a terminating zero; "elsewhere:PATH"
 * writes its exchange file at PATH and reports that name instead of the one it was given.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "pclibrary.h"

extern "C" __attribute__((visibility("default"))) DWORD PcFilterEntry(void* record, WORD, DWORD,
                                                                     const char* argument, const char*)
{
    char* name = static_cast<char*>(record);
    std::string how = argument ? argument : "";
    if (how == "unterminated") {
        std::memset(name, 'A', 100);
        return 0;
    }
    const std::string prefix = "elsewhere:";
    if (how.compare(0, prefix.size(), prefix) == 0) {
        std::string path = how.substr(prefix.size());
        if (path.size() >= 100)
            return ERR_FILTER_WRITE;
        // Type word, a paragraph, one run "other" in the default font.
        const char bytes[] = {1, 0, char(0x81), 2, char(0x85), char(0xFF), 13, 0, 1, 0, 0, 10, 'o', 't', 'h', 'e',
                              'r', 0};
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return ERR_FILTER_WRITE;
        std::fwrite(bytes, 1, sizeof bytes, file);
        std::fclose(file);
        std::memcpy(name, path.c_str(), path.size() + 1);
        return 0;
    }
    return ERR_FILTER_FILE;
}
