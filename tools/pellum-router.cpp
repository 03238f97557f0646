/*
 * pellum-router: delivers the messages waiting in a "mail.box".
 *   pellum-router [--settings FILE] [--server NAME]
 * Messages saved while no router ran (or whose delivery was cut short) are delivered once each;
 * the number handled is printed. No message stops the run: one that cannot be delivered now waits
 * for the next run (exit status 1), one that cannot be read or reported back is set aside in
 * mail.box, where it waits for someone to look at it: while any is there the tool says how many
 * and ends with exit status 3, so that no message is left behind unseen.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "pellum.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: pellum-router [--settings FILE] [--server NAME]\n");
    return 2;
}

int Fail(STATUS status, const char* what)
{
    char text[256];
    if (!PcStringLoad(0, status, text, sizeof text))
        std::snprintf(text, sizeof text, "error %u", (unsigned)ERR(status));
    std::fprintf(stderr, "pellum-router: %s: %s\n", what, text);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* settings = nullptr;
    const char* server = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--settings") && i + 1 < argc)
            settings = argv[++i];
        else if (!std::strcmp(argv[i], "--server") && i + 1 < argc)
            server = argv[++i];
        else
            return Usage();
    }
    STATUS status = settings ? PcInitWithSettings(settings) : PcInitWithArgs(1, argv);
    if (status)
        return Fail(status, "starting the platform");
    DWORD count = 0, setAside = 0;
    status = PcMailRouterRunCounts(server, &count, &setAside);
    PcTerm();
    if (status)
        return Fail(status, "routing");
    std::printf("%u message(s) routed\n", (unsigned)count);
    if (setAside) {
        std::printf("%u message(s) could not be routed and are set aside in mail.box\n", (unsigned)setAside);
        return 3;
    }
    return 0;
}
