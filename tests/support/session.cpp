/*
 * Starts a session over the settings file of a data directory, which member order builds first,
 * and throws when that fails.
 */
#include "session.h"

#include <stdexcept>

namespace qdtest {

TempSession::TempSession(const std::map<std::string, std::string>& settings) : directory(settings)
{
    QDRESULT status = started.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, directory.settingsFile().c_str());
    if (status)
        throw std::runtime_error("the session does not start: status " + std::to_string(status));
}

}  // namespace qdtest
