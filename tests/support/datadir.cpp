/*
 * Creates a uniquely named folder for one test, keeps a PELLUM.INI in it and deletes it all on
 * destruction; root must be set before the settings are written, as their path and Directory line
 * come from it.
 */
#include "datadir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace qdtest {

TempDataDir::TempDataDir(const std::map<std::string, std::string>& settings)
{
    const char* base = std::getenv("QD_TEST_TMP");
    std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / "qdtest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary data directory");
    root = pattern;
    writeSettings(settings);
}

TempDataDir::~TempDataDir()
{
    std::error_code ignored;
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::filesystem::remove_all(root, ignored);
}

void TempDataDir::writeSettings(const std::map<std::string, std::string>& settings) const
{
    std::ofstream out(root / "PELLUM.INI", std::ios::trunc);
    out << "[Pellum]\n";
    out << "Directory=" << root.string() << "\n";
    for (const auto& [name, value] : settings)
        out << name << "=" << value << "\n";
}

std::string TempDataDir::readSettings() const
{
    std::ifstream in(root / "PELLUM.INI");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qdtest
