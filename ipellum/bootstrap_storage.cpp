/*
 * bootstrap_storage.cpp: weak stand-ins for the settings calls the storage layer needs until the
 * settings area lands (its real definitions override these): the data directory is the setting
 * "Directory" of the settings file given to PcInitWithSettings.
 */
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>

#include "pellum.h"

namespace {

std::string& BootstrapDataDirectory()
{
    static std::string* directory = new std::string;
    return *directory;
}

}  // namespace

extern "C" __attribute__((weak)) STATUS PcInitWithSettings(const char* settingspath)
{
    std::ifstream in(settingspath ? settingspath : "");
    if (!in)
        return 421;
    std::string line;
    while (std::getline(in, line)) {
        if (strncasecmp(line.c_str(), "Directory=", 10) == 0)
            BootstrapDataDirectory() = line.substr(10);
    }
    return NOERROR;
}

extern "C" __attribute__((weak)) void PcTerm(void)
{
}

extern "C" __attribute__((weak)) WORD PcDataDirectory(char* retpath)
{
    const std::string& directory = BootstrapDataDirectory();
    size_t length = directory.size() < MAXPATH ? directory.size() : 0;
    std::memcpy(retpath, directory.data(), length);
    retpath[length] = 0;
    return (WORD)length;
}

/* Until the directory calls land, PcDbOpen opens files and directories through the storage layer. */
namespace ipellum {
STATUS CloseHandle(DBHANDLE handle);
}

extern "C" __attribute__((weak)) STATUS PcDbOpen(const char* path, DBHANDLE* rethandle)
{
    return PcDbOpenWithOptions(path, 0, 0, nullptr, rethandle, nullptr, nullptr);
}

extern "C" __attribute__((weak)) STATUS PcDbClose(DBHANDLE handle)
{
    return ipellum::CloseHandle(handle);
}
