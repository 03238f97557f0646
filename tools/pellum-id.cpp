/*
 * pellum-id: makes and shows ID files.
 *   pellum-id create --name "CN=User One/O=Example" [--no-password] FILE
 *   pellum-id show FILE
 * The password of a new file comes from PELLUM_ID_PASSWORD unless --no-password is given.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pellum.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: pellum-id create --name NAME [--no-password] FILE\n"
                         "       pellum-id show FILE\n");
    return 2;
}

int Fail(STATUS status, const char* what)
{
    char text[256];
    if (!PcStringLoad(0, status, text, sizeof text))
        std::snprintf(text, sizeof text, "error %u", (unsigned)ERR(status));
    std::fprintf(stderr, "pellum-id: %s: %s\n", what, text);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    if (command == "show") {
        if (argc != 3)
            return Usage();
        char name[MAXUSERNAME + 1];
        BOOL password = FALSE;
        if (STATUS status = PcIdFileGetName(argv[2], name, &password))
            return Fail(status, argv[2]);
        std::printf("Name: %s\nPassword: %s\n", name, password ? "yes" : "no");
        return 0;
    }
    if (command != "create")
        return Usage();
    const char* name = nullptr;
    const char* file = nullptr;
    bool noPassword = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (std::strcmp(argv[i], "--no-password") == 0)
            noPassword = true;
        else if (argv[i][0] != '-' && !file)
            file = argv[i];
        else
            return Usage();
    }
    if (!name || !file)
        return Usage();
    const char* password = nullptr;
    if (!noPassword) {
        password = std::getenv(ID_PASSWORD_VARIABLE);
        if (!password || !*password) {
            std::fprintf(stderr, "pellum-id: set %s to the new file's password, or give --no-password\n",
                         ID_PASSWORD_VARIABLE);
            return 1;
        }
    }
    if (STATUS status = PcIdFileCreate(file, name, password))
        return Fail(status, file);
    char made[MAXUSERNAME + 1];
    if (STATUS status = PcIdFileGetName(file, made, nullptr))
        return Fail(status, file);
    std::printf("Created %s for %s\n", file, made);
    return 0;
}
