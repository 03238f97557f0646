/*
 * settings.h: what the other engine areas may ask of the settings area (internal to the engine):
 * settings by name or prefix, the data directory, the start state and hooks run at the last stop.
 * The file stays settings.cpp's; its rule: a file a setting names is read only when it is regular.
 */
#ifndef IPELLUM_SETTINGS_H
#define IPELLUM_SETTINGS_H

#include <string>
#include <utility>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* The value of a setting; false (and an empty value) when it is not set or the platform is not started.
 * Left unmarked: a setting not set reads as empty, which is the answer a caller without a default wants. */
bool SettingText(const char* name, std::string& value);
/* Every setting whose name starts with prefix (without case), in file order, the first line of each
 * name only: pairs of (name as written, value). */
std::vector<std::pair<std::string, std::string>> SettingsWithPrefix(const std::string& prefix);
/* The absolute data directory without a trailing separator; empty when the platform is not started. */
std::string DataDirectory();
/* True while the platform is started in this process. */
bool PlatformStarted();
/* Runs hook at the last PcTerm, before the settings are dropped (once per hook, however often it is
 * registered). Areas that hold process-wide handles release them there. */
void AtPlatformTerm(void (*hook)());
/* Reads the whole of a file named by a setting or a caller: only a regular file (links followed) of
 * at most `limit` bytes, so that a device, a pipe or a huge file is never read without bound.
 * ERR_ENV_FILE_NOT_REGULAR or ERR_ENV_FILE_TOO_LARGE for those; `missing` when the file does not
 * exist or cannot be opened or read. */
PC_NODISCARD STATUS ReadBoundedFile(const std::string& path, size_t limit, STATUS missing, std::string& bytes);
/* Names compare without case (full Unicode case folding of UTF-8 text). */
bool SameName(const std::string& a, const std::string& b);
/* Where PcUserNameCurrent takes the session's canonical user name from: the identity area, which
 * registers it as the library loads (the owner of the session's ID file, else the setting). */
using UserNameSource = STATUS (*)(std::string& canonical);
void TakeUserNameFrom(UserNameSource source);

}  // namespace ipellum

#endif
