/*
 * datadir.h: a fresh data directory with its settings file, removed again at the end of a test.
 */
#ifndef TESTS_SUPPORT_DATADIR_H
#define TESTS_SUPPORT_DATADIR_H

#include <filesystem>
#include <map>
#include <string>

namespace qdtest {

class TempDataDir {
public:
    /* Makes the folder and writes PELLUM.INI in it with "Directory" pointing at the folder and
     * the given extra settings. */
    explicit TempDataDir(const std::map<std::string, std::string>& settings = {});
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::string settingsFile() const { return (root / "PELLUM.INI").string(); }
    /* Rewrites the settings file with "Directory" and these settings. */
    void writeSettings(const std::map<std::string, std::string>& settings) const;
    std::string readSettings() const;

private:
    std::filesystem::path root;
};

}  // namespace qdtest

#endif
