/*
 * scratchdir.h: the temporary data directory a fuzz target's platform runs over, made with its
 * settings file and removed with everything in it when the platform goes.
 */
#ifndef FUZZ_SCRATCHDIR_H
#define FUZZ_SCRATCHDIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace qdfuzz {

/* A step the target takes with values of its own (a session, a note's class, a fixed item): its
 * failure is a fault of the code under test, never the input's, and stops the run as a crash the
 * fuzzer keeps. A status dropped with (void) in a target is an answer to the input instead. */
inline void Must(unsigned long status)
{
    if (status)
        std::abort();
}

class ScratchDirectory {
public:
    /* A new directory "<prefix>-XXXXXX" below the temporary directory whose "PELLUM.INI" names it
     * the data directory, the further settings lines behind; aborts when it cannot be made. */
    explicit ScratchDirectory(const char* prefix, const std::string& settings = std::string())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        std::ofstream(root / "PELLUM.INI") << "[Pellum]\nDirectory=" << root.string() << "\n" << settings;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Root() const { return root; }
    /* The settings file, for the platform's start. */
    std::string Settings() const { return (root / "PELLUM.INI").string(); }

private:
    std::filesystem::path root;
};

}  // namespace qdfuzz

#endif
