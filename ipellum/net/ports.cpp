/*
 * ports.cpp: the enabled ports of the settings and each port's own setting. It opens no
 * connection; its rule: a port's setting is bounded by the caller's buffer, and an empty or
 * missing name is refused.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pcenv.h"
#include "pcmem.h"
#include "pcnet.h"
#include "settings.h"

namespace {

// Recognised only as the last entry of a line and in exactly this spelling; anywhere else it would
// count as a port name.
const char* const NextLine = "*NEXTPORTSLINE*";

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/* The ports of "Ports" and its continuation lines, in order, empty entries left out. */
std::vector<std::string> EnabledPorts()
{
    // Follows the chain "Ports", "Ports1", "Ports2" for as long as each line ends in the marker.
    // An empty or blank line ends the chain, so later numbers are not reached across a gap.
    std::vector<std::string> ports;
    std::string value;
    ipellum::SettingText("Ports", value);
    for (unsigned counter = 1; !Trimmed(value).empty(); ++counter) {
        std::vector<std::string> line;
        for (size_t at = 0;;) {
            size_t comma = value.find(',', at);
            line.push_back(Trimmed(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        bool more = line.back() == NextLine;
        if (more)
            line.pop_back();
        for (const std::string& port : line)
            if (!port.empty())
                ports.push_back(port);
        if (!more)
            break;
        // Cleared first so that the line just handled cannot be taken for the next one.
        value.clear();
        ipellum::SettingText(("Ports" + std::to_string(counter)).c_str(), value);
    }
    return ports;
}

}  // namespace

// The block holds the names one after another, each with its terminator: "TCP" and "LAN0" take 4 +
// 5 = 9 bytes with a count of 2. Without ports the call succeeds with count 0 and a null handle,
// so there is nothing to lock or free.
STATUS PcPortList(WORD* retcount, MEMHANDLE* rethandle)
{
    if (retcount)
        *retcount = 0;
    if (rethandle)
        *rethandle = NULLHANDLE;
    if (!retcount || !rethandle)
        return ERR_NET_BAD_ARGUMENT;
    if (!ipellum::PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    std::string block;
    WORD count = 0;
    for (const std::string& port : EnabledPorts()) {
        block.append(port).push_back('\0');
        ++count;
    }
    if (!count)
        return NOERROR;
    if (STATUS status = PcMemAlloc(0, (DWORD)block.size(), rethandle))
        return status;
    std::memcpy(PcMemLock(*rethandle), block.data(), block.size());
    PcMemUnlock(*rethandle);
    *retcount = count;
    return NOERROR;
}

// Answers for an enabled port only and looks its setting up under the spelling of the ports list,
// not the caller's.
STATUS PcPortSettings(const char* port, char* retvalue, WORD size)
{
    if (retvalue && size)
        *retvalue = 0;
    if (!port || !*port || !retvalue || !size)
        return ERR_NET_BAD_ARGUMENT;
    if (!ipellum::PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    for (const std::string& enabled : EnabledPorts()) {
        if (!ipellum::SameName(enabled, port))
            continue;
        std::string value;
        ipellum::SettingText(enabled.c_str(), value);
        // A value too long is cut without an error: with size 4, "abcdef" gives "abc". size - 1
        // cannot wrap, as a zero size was refused above.
        size_t length = std::min<size_t>(value.size(), size - 1);
        std::memcpy(retvalue, value.data(), length);
        retvalue[length] = 0;
        return NOERROR;
    }
    return ERR_PORT_DISABLED;
}
