/*
 * pellum-check: checks database files and lists what is damaged in them.
 *   pellum-check [=SETTINGS] DATABASE...
 * Every note whose stored items fail their checks, every storage object whose bytes do, and every
 * problem of a file's structure gets a line. The exit status is 0 when all files are sound, 1 when
 * something is damaged, 2 when a file cannot be checked at all.
 */
#include <cstdio>
#include <cstring>

#include "pellum.h"

namespace {

[[nodiscard]] STATUS Print(void* context, WORD kind, DWORD id, const char* detail)
{
    const char* path = static_cast<const char*>(context);
    switch (kind) {
    case DBCHECK_NOTE:
        std::printf("%s: note %#x is damaged\n", path, (unsigned)id);
        break;
    case DBCHECK_OBJECT:
        std::printf("%s: object %u is damaged\n", path, (unsigned)id);
        break;
    default:
        std::printf("%s: file structure: %s\n", path, detail ? detail : "damaged");
        break;
    }
    return NOERROR;
}

void Explain(const char* path, STATUS status)
{
    char text[256];
    if (!PcStringLoad(0, status, text, sizeof text))
        std::snprintf(text, sizeof text, "error %u", (unsigned)ERR(status));
    std::fprintf(stderr, "pellum-check: %s: %s\n", path, text);
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    while (first < argc && argv[first][0] == '=')
        ++first;  // a settings file, taken by PcInitWithArgs
    if (first >= argc) {
        std::fprintf(stderr, "usage: pellum-check [=SETTINGS] DATABASE...\n");
        return 2;
    }
    if (STATUS status = PcInitWithArgs(argc, argv)) {
        Explain("start", status);
        return 2;
    }
    int result = 0;
    for (int i = first; i < argc; ++i) {
        DBHANDLE db = NULLHANDLE;
        if (STATUS status = PcDbOpen(argv[i], &db)) {
            Explain(argv[i], status);
            result = 2;
            continue;
        }
        DWORD count = 0;
        STATUS status = PcDbCheck(db, Print, argv[i], &count);
        PcDbClose(db);
        if (status == ERR_DB_DAMAGED) {
            std::printf("%s: %u damaged\n", argv[i], (unsigned)count);
            if (result == 0)
                result = 1;
        } else if (status) {
            Explain(argv[i], status);
            result = 2;
        } else {
            std::printf("%s: sound\n", argv[i]);
        }
    }
    PcTerm();
    return result;
}
