/*
 * parentnote.h: the child's side of a case that RunChildCase starts: the settings the parent put in
 * the environment, and the session, database and note it saved, opened again in this process.
 */
#ifndef TESTS_SUPPORT_PARENTNOTE_H
#define TESTS_SUPPORT_PARENTNOTE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qddb.h"
#include "qdnote.h"
#include "qdsession.h"

namespace qdtest {

/* The data directory and the note id under these names; false when either is missing, that is
 * when the binary runs the case on its own and not as the parent's child. A null `idName` asks for
 * the directory alone. */
inline bool ChildSettings(const char* dirName, const char* idName, std::string* dir, DWORD* id)
{
    const char* dirValue = std::getenv(dirName);
    const char* idValue = idName ? std::getenv(idName) : "0";
    if (!dirValue || !idValue)
        return false;
    *dir = dirValue;
    *id = (DWORD)std::strtoul(idValue, nullptr, 10);
    return true;
}

/* Starts the session on the directory's settings file and opens its database file. Call it under
 * ASSERT_NO_FATAL_FAILURE: a failed step ends the case. */
inline void OpenParentDatabase(QDPellumSession& session, const std::string& dir, const char* file, QDDatabase& db)
{
    ASSERT_EQ(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, (dir + "/PELLUM.INI").c_str()), 0u);
    ASSERT_EQ(db.CreateDatabaseBody(&session, QDString(file), QDString("")), 0u);
    ASSERT_EQ(db.Open(0), 0u);
}

/* The same, and opens the note the parent saved in "notes.vdx". */
inline void OpenParentNote(QDPellumSession& session, const std::string& dir, DWORD id, QDDatabase& db,
                           QDNote& note)
{
    ASSERT_NO_FATAL_FAILURE(OpenParentDatabase(session, dir, "notes.vdx", db));
    note = QDNote(db.GetDatabaseBody(), id);
    ASSERT_EQ(note.Open(), 0u);
}

}  // namespace qdtest

#endif
