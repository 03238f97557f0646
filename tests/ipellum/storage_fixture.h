/*
 * storage_fixture.h: a started platform over a fresh data directory, with helpers to make and
 * open databases in it, shared by the storage tests.
 */
#ifndef TESTS_IPELLUM_STORAGE_FIXTURE_H
#define TESTS_IPELLUM_STORAGE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "datadir.h"
#include "pellum.h"

namespace qdtest {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PcInitWithSettings(dir.settingsFile().c_str()), NOERROR); }
    void TearDown() override { PcTerm(); }

    /* Creates the database and opens it. */
    DBHANDLE Create(const std::string& path)
    {
        EXPECT_EQ(PcDbCreate(path.c_str(), 0, FALSE, 0, 0, 0), NOERROR);
        return Open(path);
    }
    DBHANDLE Open(const std::string& path)
    {
        DBHANDLE db = NULLHANDLE;
        EXPECT_EQ(PcDbOpen(path.c_str(), &db), NOERROR) << path;
        return db;
    }
    std::filesystem::path File(const std::string& name) const { return dir.path() / name; }

    TempDataDir dir;
};

/* Turns the note headers of a current file back into those of an engine before header checksums
 * (schema version 6), for the tests of files older engines left; the version is set by the test. */
inline constexpr const char* kHeadersWithoutChecksums =
    "ALTER TABLE notes DROP COLUMN checksum; ALTER TABLE notes DROP COLUMN items_sum;";

/* A fresh database of the given name with one new note open in it, both closed after the test. */
class OneNoteTest : public StorageTest {
protected:
    explicit OneNoteTest(const char* name) : name(name) {}
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create(name);
        ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    }
    void TearDown() override
    {
        if (note)
            PcNoteClose(note);
        PcDbClose(db);
        StorageTest::TearDown();
    }

    const char* name;
    DBHANDLE db = NULLHANDLE;
    NOTEHANDLE note = NULLHANDLE;
};

}  // namespace qdtest

#endif
