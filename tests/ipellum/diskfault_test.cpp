/*
 * What the storage makes of a disk that fails under it: the tests' file layer fails the writes of
 * one file, and the call that met the failure says so, while what was saved stays readable.
 */
#include <string>

#include "faultfiles.h"
#include "storage_fixture.h"

using qdtest::FaultFiles;
using qdtest::StorageTest;

namespace {

class DiskFaultTest : public StorageTest {
protected:
    void SetUp() override
    {
        FaultFiles::Install();  // before the platform opens a file
        StorageTest::SetUp();
    }
    void TearDown() override
    {
        FaultFiles::Clear();
        StorageTest::TearDown();
    }

    /* A database of `count` saved notes with a text item each, closed. */
    void Fill(const char* path, int count)
    {
        DBHANDLE db = Create(path);
        for (int i = 0; i < count; ++i) {
            NOTEHANDLE note = NULLHANDLE;
            ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
            std::string text = "note " + std::to_string(i) + std::string(200, 'x');
            ASSERT_EQ(PcItemAppend(note, 0, "Body", 4, TYPE_TEXT, text.data(), (DWORD)text.size()), NOERROR);
            ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
            PcNoteClose(note);
        }
        PcDbClose(db);
    }
    DWORD Notes(const char* path)
    {
        DBHANDLE db = Open(path);
        DWORD count = 0;
        auto counted = [](void* context, const SEARCH_MATCH*, const void*) -> STATUS {
            ++*static_cast<DWORD*>(context);
            return NOERROR;
        };
        EXPECT_EQ(PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, counted, &count, nullptr),
                  NOERROR);
        PcDbClose(db);
        return count;
    }
};

TEST_F(DiskFaultTest, ACompactionThatCannotReachTheFileSaysSoAndLosesNothing)
{
    Fill("compact.vdx", 50);
    // Every write of the database file itself fails; its log still takes writes, so the compacted
    // copy is made, but the checkpoint that would move it into the file cannot.
    FaultFiles::FailWrites("compact.vdx", 1 << 20);
    DWORD sizes[2] = {};
    EXPECT_NE(PcDbCompact("compact.vdx", 0, sizes), NOERROR) << "the file was never compacted on the disk";
    EXPECT_GT(FaultFiles::FailedWrites(), 0);
    FaultFiles::Clear();
    EXPECT_EQ(Notes("compact.vdx"), 50u) << "every saved note is still there";
    EXPECT_EQ(PcDbCompact("compact.vdx", 0, sizes), NOERROR) << "with the disk back, it compacts";
    EXPECT_EQ(Notes("compact.vdx"), 50u);
}

}  // namespace
