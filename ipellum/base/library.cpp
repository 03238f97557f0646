/*
 * library.cpp: filter modules loaded by path with the system's dynamic loader. A module named by a
 * setting is outside input that runs code, so only a regular file is handed to the loader: never a
 * device, a pipe or a directory.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "pclibrary.h"

STATUS PcLibraryLoad(const char* path, DWORD, HMODULE* retmodule, FILTERPROC* retentry)
{
    if (!path || !retmodule || !retentry)
        return ERR_LIBRARY_ARGUMENT;
    *retmodule = nullptr;
    *retentry = nullptr;
    struct stat info{};
    if (!*path || stat(path, &info) != 0)
        return ERR_LIBRARY_NOT_FOUND;
    if (!S_ISREG(info.st_mode))
        return ERR_LIBRARY_NOT_REGULAR;
    // A name without a slash would make the loader search its own paths: always load the file
    // that was checked.
    std::string local;
    const char* load = path;
    if (!std::strchr(path, '/')) {
        local = std::string("./") + path;
        load = local.c_str();
    }
    void* module = dlopen(load, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return ERR_LIBRARY_LOAD;
    void* entry = dlsym(module, FILTER_ENTRY_NAME);
    if (!entry) {
        dlclose(module);
        return ERR_LIBRARY_NO_ENTRY;
    }
    *retmodule = module;
    *retentry = reinterpret_cast<FILTERPROC>(entry);
    return NOERROR;
}

PCPROC PcProcInstance(WORD, PCPROC callback)
{
    return callback;
}

STATUS PcLibraryFree(HMODULE module)
{
    if (!module)
        return ERR_LIBRARY_ARGUMENT;
    dlclose(module);
    return NOERROR;
}
