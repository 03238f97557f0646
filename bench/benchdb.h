/*
 * benchdb.h: the setup the database benchmarks share: a started session over a fresh data
 * directory holding one new database of documents, each filled by the benchmark's own function.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "pellum.h"
#include "qddb.h"
#include "qdsession.h"

namespace qdbench {

struct DocumentDatabase {
    /* `fill(note, i)` writes the items of the i-th of `notes` documents. */
    template <typename Fill>
    DocumentDatabase(const char* file, int notes, Fill fill)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qdbench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        std::ofstream(root / "PELLUM.INI") << "Directory=" << root.string() << "\n";
        session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, (root / "PELLUM.INI").string().c_str());
        PcDbCreate(file, 0, TRUE, 0, 0, 0);
        db.CreateDatabaseBody(&session, QDString(file), QDString(""));
        db.Open(0);
        DBHANDLE handle = db.GetDatabaseBody()->GetDbHandle();
        for (int i = 0; i < notes; ++i) {
            NOTEHANDLE note;
            PcNoteCreate(handle, &note);
            fill(note, i);
            PcNoteUpdate(note, i + 1 == notes ? 0 : UPDATE_NOCOMMIT);
            PcNoteClose(note);
        }
    }
    ~DocumentDatabase()
    {
        db.Close();
        session.Term();
        std::filesystem::remove_all(root);
    }
    DocumentDatabase(const DocumentDatabase&) = delete;
    DocumentDatabase& operator=(const DocumentDatabase&) = delete;

    std::filesystem::path root;
    QDPellumSession session;
    QDDatabase db;
};

}  // namespace qdbench
