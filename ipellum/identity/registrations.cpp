/*
 * registrations.cpp: what the identity area does for the areas below it: the session's user name
 * for the platform's calls, and the sealing of items as a note is saved. Registered as the library
 * loads.
 */
#include <string>
#include <string_view>

#include "identity.h"
#include "net.h"
#include "notehooks.h"
#include "pcident.h"
#include "settings.h"

namespace ipellum {

STATUS SessionUserName(std::string& canonical)
{
    // The owner of the session's ID file when there is one; else the configured name.
    STATUS status = CurrentIdentityName(canonical);
    if (status != ERR_ID_NO_ID_FILE)
        return status;
    std::string setting;
    SettingText("UserName", setting);
    std::string_view name = setting;
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return CanonicalName(name.empty() ? std::string("Anonymous") : std::string(name), canonical);
}

namespace {

[[maybe_unused]] const bool userNamed = (TakeUserNameFrom(SessionUserName), true);
[[maybe_unused]] const bool itemsSealed = (SealItemsWith(SealItemForStore), true);

}  // namespace

}  // namespace ipellum
