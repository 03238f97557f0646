/*
 * file_test.cpp: the heap buffer (sizes, keeping contents) and files on the real file system:
 * the eight open modes, reads and writes at the end, lengths, seeking, closing, removing, writes
 * the file system cannot take, and paths that name no regular file or a link.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "datadir.h"
#include "framework.h"
#include "pipeopen.h"
#include "qdfile.h"

using qdtest::Thrown;

namespace {

// No throw scope is set up here: a zero size is thrown even while other errors would be returned.
TEST(Buffer, ZeroSizesAreThrownWhateverTheSetting)
{
    EXPECT_EQ(Thrown([] { QDBuffer buffer(0); }), QDERR_OUT_OF_RANGE);
    QDBuffer buffer(8);
    void* before = buffer.buffer;
    // The size has to be checked before the old block is touched. After the throw the buffer still
    // owns the same 8 bytes, so a caller that catches it can go on using them.
    EXPECT_EQ(Thrown([&] { buffer.Reallocate(0, 1); }), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(buffer.buffer, before);
    EXPECT_EQ(buffer.size, 8u);
}

TEST(Buffer, ReallocateKeepsWhatFits)
{
    QDBuffer buffer(8);
    std::memcpy(buffer.buffer, "ABCDEFGH", 8);
    void* same = buffer.buffer;
    // An unchanged size returns the existing block as it is, so the keep argument of 0 has no
    // effect here.
    EXPECT_EQ(buffer.Reallocate(8, 0), same);
    EXPECT_EQ(std::memcmp(buffer.buffer, "ABCDEFGH", 8), 0) << "the same size keeps the contents even without keep";

    ASSERT_NE(buffer.Reallocate(3, 1), nullptr);
    EXPECT_EQ(buffer.size, 3u);
    EXPECT_EQ(std::memcmp(buffer.buffer, "ABC", 3), 0);

    // Growing may move the block, so pointers taken earlier must not be used afterwards. The 3
    // bytes that survived the shrink are checked; the other 997 have no promised contents.
    void* grown = buffer.Reallocate(1000, 1);
    EXPECT_EQ(grown, buffer.buffer);
    EXPECT_EQ(buffer.size, 1000u);
    EXPECT_EQ(std::memcmp(buffer.buffer, "ABC", 3), 0);
}

TEST(Buffer, FreeEmptiesAndCanBeRepeated)
{
    QDBuffer buffer(16);
    buffer.Free();
    EXPECT_EQ(buffer.buffer, nullptr);
    EXPECT_EQ(buffer.size, 0u);
    // The first call left a null pointer and size 0, which a second call must accept. Reallocate
    // then starts from that empty state, with keep set although there is nothing to keep.
    buffer.Free();
    ASSERT_NE(buffer.Reallocate(4, 1), nullptr);
    EXPECT_EQ(buffer.size, 4u);
}

// Gives each test a running library and a temporary directory of its own. The directory is a
// member, so it exists before SetUp and goes after TearDown. The QDFile objects are locals of the
// test bodies, so they are destroyed, and their streams closed, while the library still runs.
class FileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QDInitializeAPI(QDAPI_LIBRARY_VERSION), 0u); }
    void TearDown() override { EXPECT_EQ(QDTerminateAPI(), 0u); }

    std::string PathOf(const char* name) const { return (dir.path() / name).string(); }
    void MakeFile(const std::string& path, const std::string& contents) const
    {
        // The unnamed stream is destroyed at the end of this statement, so the contents are
        // written out before the caller opens the path.
        std::ofstream(path, std::ios::binary) << contents;
    }
    // A file that cannot be opened gives an empty string, so a test that must tell a missing file
    // from an empty one has to ask whether the path exists.
    static std::string ContentsOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    qdtest::TempDataDir dir;
};

TEST_F(FileTest, TheEightModes)
{
    // The rows for modes 4 to 7 repeat those for 0 to 3. The four patterns match the C stream
    // modes for reading, updating, truncating with reading, and appending with reading.
    struct Case {
        QDFILEOPENMODE mode;
        bool createsMissing, writes, truncates, appends;
    } cases[] = {
        {0, false, false, false, false}, {1, false, true, false, false}, {2, true, true, true, false},
        {3, true, true, false, true},    {4, false, false, false, false}, {5, false, true, false, false},
        {6, true, true, true, false},    {7, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode);
        std::string missing = PathOf("missing.bin");
        // Modes 2, 3, 6 and 7 leave this file behind, so it is removed to let the next mode start
        // without it.
        std::filesystem::remove(missing);
        QDFile fresh{QDString(missing.c_str())};
        EXPECT_EQ(fresh.Open(c.mode), c.createsMissing ? 0u : QDERR_FILE_OPEN);
        EXPECT_EQ(std::filesystem::exists(missing), c.createsMissing);
        if (c.createsMissing) {
            EXPECT_EQ(fresh.Close(), 0u);
        }

        std::string existing = PathOf("existing.bin");
        MakeFile(existing, "abcdef");
        QDFile file{QDString(existing.c_str())};
        ASSERT_EQ(file.Open(c.mode), 0u);
        char first = 0;
        // A truncating mode has just emptied the file, so there is no byte to read and the failure
        // is the expected result.
        EXPECT_EQ(file.Read(1, &first), c.truncates ? QDERR_FILE_READ : 0u) << "every mode reads";
        if (!c.truncates) {
            EXPECT_EQ(first, 'a');
        }
        // A C stream needs a seek between a read and a write. It also puts the position back to 0,
        // so mode 1 overwrites "ab" and leaves "XYcdef", while mode 3 still writes at the end and
        // leaves "abcdefXY".
        ASSERT_EQ(file.SetOffset(0, 0), 0u);
        EXPECT_EQ(file.Write(2, "XY"), c.writes ? 0u : QDERR_FILE_WRITE);
        EXPECT_EQ(file.Close(), 0u);
        std::string expected = !c.writes ? "abcdef" : c.truncates ? "XY" : c.appends ? "abcdefXY" : "XYcdef";
        EXPECT_EQ(ContentsOf(existing), expected);
    }
}

TEST_F(FileTest, ModesAboveSevenOpenNothing)
{
    std::string path = PathOf("never.bin");
    QDFile file{QDString(path.c_str())};
    EXPECT_EQ(file.Open(8), QDERR_INVALID_FILE_MODE);
    EXPECT_EQ(file.Open(255), QDERR_INVALID_FILE_MODE);
    // The mode is checked before the path is touched, so nothing is created, and Close then finds
    // no stream to close.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(file.Close(), QDERR_FILE_CLOSE);
    QDThrowAllErrorsScope scope;
    EXPECT_EQ(Thrown([&] { return file.Open(8); }), QDERR_INVALID_FILE_MODE);
}

TEST_F(FileTest, GetOffsetGivesTheLengthAndRewinds)
{
    std::string path = PathOf("ten.bin");
    QDFile file{QDString(path.c_str())};
    ASSERT_EQ(file.Open(2), 0u);
    ASSERT_EQ(file.Write(10, "0123456789"), 0u);
    DWORD length = 0;
    // Despite its name the call reports the length and moves to the start. The read below depends
    // on that: it gets all ten bytes with no SetOffset in between.
    ASSERT_EQ(file.GetOffset(&length), 0u);
    EXPECT_EQ(length, 10u);
    char data[11] = {};
    ASSERT_EQ(file.Read(10, data), 0u);
    EXPECT_STREQ(data, "0123456789");
    EXPECT_EQ(file.Read(1, data), QDERR_FILE_READ) << "nothing is left at the end";

    ASSERT_EQ(file.SetOffset(7, 0), 0u);
    EXPECT_EQ(file.Read(4, data), QDERR_FILE_READ) << "three bytes remain, four were asked for";
    // The short read has used up the three remaining bytes although it failed, so the position
    // must be set again before they can be read.
    ASSERT_EQ(file.SetOffset(7, 0), 0u);
    ASSERT_EQ(file.Read(3, data), 0u);
    EXPECT_EQ(std::string(data, 3), "789");
    ASSERT_EQ(file.SetOffset(2, 0), 0u);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. Here 2 + 3
    // gives position 5, which holds '5'.
    ASSERT_EQ(file.SetOffset(3, 1), 0u);
    ASSERT_EQ(file.Read(1, data), 0u);
    EXPECT_EQ(data[0], '5');
    ASSERT_EQ(file.SetOffset(0, 2), 0u);
    EXPECT_EQ(file.Read(1, data), QDERR_FILE_READ);
    EXPECT_EQ(file.SetOffset(0, 3), QDERR_FILE_SEEK) << "an origin the stream does not know";
    EXPECT_EQ(file.GetOffset(nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(file.Close(), 0u);
}

TEST_F(FileTest, ZeroCountsFail)
{
    QDFile file{QDString(PathOf("zero.bin").c_str())};
    ASSERT_EQ(file.Open(2), 0u);
    char data[1] = {'x'};
    // A count of zero is reported as a failure even on an open, writable stream. The stream stays
    // usable, as the successful Close shows.
    EXPECT_EQ(file.Write(0, data), QDERR_FILE_WRITE);
    EXPECT_EQ(file.Read(0, data), QDERR_FILE_READ);
    EXPECT_EQ(file.Close(), 0u);
}

TEST_F(FileTest, OperationsWithoutAStreamFail)
{
    QDFile file{QDString(PathOf("closed.bin").c_str())};
    char data[4] = {};
    DWORD length = 0;
    // The file object was made but not opened. Each operation reports its own kind of failure, and
    // both offset calls share the seek status.
    EXPECT_EQ(file.Write(4, data), QDERR_FILE_WRITE);
    EXPECT_EQ(file.Read(4, data), QDERR_FILE_READ);
    EXPECT_EQ(file.GetOffset(&length), QDERR_FILE_SEEK);
    EXPECT_EQ(file.SetOffset(0, 0), QDERR_FILE_SEEK);
    EXPECT_EQ(file.Close(), QDERR_FILE_CLOSE);
    EXPECT_EQ(file.GetClassID(), QDCLASSID_QDFILE);
    EXPECT_TRUE(file.IsNull());
    EXPECT_EQ(file.GetSession(), nullptr);
}

TEST_F(FileTest, ClosedFilesOpenAgainAndOpenStreamsAreReplaced)
{
    std::string path = PathOf("again.bin");
    QDFile file{QDString(path.c_str())};
    ASSERT_EQ(file.Open(2), 0u);
    ASSERT_EQ(file.Write(3, "abc"), 0u);
    ASSERT_EQ(file.Close(), 0u);
    ASSERT_EQ(file.Open(3), 0u);
    ASSERT_EQ(file.Write(1, "d"), 0u);
    ASSERT_EQ(file.Open(0), 0u);  // the appending stream is closed and its byte written
    char data[4] = {};
    // The fourth byte was written through the appending stream that the last Open replaced. Had
    // that stream not been flushed and closed first, only "abc" would be there and this read would
    // fail.
    ASSERT_EQ(file.Read(4, data), 0u);
    EXPECT_EQ(std::string(data, 4), "abcd");
    EXPECT_EQ(file.Close(), 0u);
}

TEST_F(FileTest, AFileLeftOpenIsClosedWithItsData)
{
    std::string path = PathOf("left.bin");
    {
        // The inner block ends the object's life with no call to Close, so the destructor must
        // flush and close the stream. The contents may be checked only after the block.
        QDFile file{QDString(path.c_str())};
        ASSERT_EQ(file.Open(2), 0u);
        ASSERT_EQ(file.Write(5, "hello"), 0u);
    }
    EXPECT_EQ(ContentsOf(path), "hello");
}

TEST_F(FileTest, DeleteRemovesTheNamedFile)
{
    std::string path = PathOf("gone.bin");
    MakeFile(path, "x");
    QDFile file{QDString(path.c_str())};
    EXPECT_EQ(file.Delete(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Delete works on the name and needs no open stream. The second call fails because the name no
    // longer exists.
    EXPECT_EQ(file.Delete(), QDERR_FILE_REMOVE);
}

// A write counts only when the stream took every byte.
TEST_F(FileTest, ShortWritesFail)
{
    std::string path = PathOf("readonly.bin");
    MakeFile(path, "abc");
    QDFile readOnly{QDString(path.c_str())};
    ASSERT_EQ(readOnly.Open(0), 0u);
    EXPECT_EQ(readOnly.Write(3, "xyz"), QDERR_FILE_WRITE);
    EXPECT_EQ(readOnly.Close(), 0u);
    EXPECT_EQ(ContentsOf(path), "abc");

    // A file the process may not make longer than 4096 bytes: the write past it is refused.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    // Lowering the soft limit alone leaves the hard limit in place, so the process may raise it
    // again afterwards.
    limited.rlim_cur = 4096;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the library can report.
    auto* signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string bounded = PathOf("bounded.bin");
    QDFile full{QDString(bounded.c_str())};
    // The limit holds for the whole process, so results are only collected here and checked after
    // it is lifted. A failing ASSERT in between would leave the test with the limit and the
    // ignored signal still in force.
    QDRESULT opened = full.Open(2);
    QDRESULT buffered = full.Write(10, "0123456789");
    std::vector<char> big(100000, 'z');
    QDRESULT past = full.Write((DWORD)big.size(), big.data());
    full.Close();

    QDRESULT reopened = full.Open(3);
    QDRESULT appended = full.Write(10, "0123456789");
    // The file already has its full 4096 bytes, so the ten appended bytes fit in the stream's
    // buffer but not on disk, and the flush at close fails. The stream is gone all the same, which
    // is why the next Close finds none.
    QDRESULT closed = full.Close();
    QDRESULT closedAgain = full.Close();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);

    ASSERT_EQ(opened, 0u);
    EXPECT_EQ(buffered, 0u) << "buffered, not yet refused";
    EXPECT_EQ(past, QDERR_FILE_WRITE) << "the file took only part";
    ASSERT_EQ(reopened, 0u);
    EXPECT_EQ(appended, 0u);
    EXPECT_EQ(closed, QDERR_FILE_CLOSE) << "the buffered bytes cannot be written at close";
    EXPECT_EQ(closedAgain, QDERR_FILE_CLOSE);
    // The ten buffered bytes and the first 4086 of the large block reached the file before the
    // limit stopped it.
    EXPECT_EQ(std::filesystem::file_size(bounded), 4096u);
}

// The caller may name anything. Whatever the mode, a path that is no regular file is refused by a
// failed open, at once: a pipe must not hold the open until some writer comes.
TEST_F(FileTest, OnlyRegularFilesOpen)
{
    const std::string fifo = PathOf("pipe.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = PathOf("folder.bin");
    std::filesystem::create_directories(folder);
    const struct {
        const char* what;
        // The device would open and accept writes without complaint, so it is refused only if the
        // kind of file is looked at, not merely whether the open works.
        std::string path;
    } cases[] = {{"a pipe", fifo}, {"a device", "/dev/null"}, {"a folder", folder}};
    for (const auto& c : cases) {
        for (QDFILEOPENMODE mode = 0; mode < 8; ++mode) {
            SCOPED_TRACE(testing::Message() << c.what << ", mode " << (int)mode);
            // Should the open wait, the other end of the pipe is opened after a few seconds to let
            // it go: the open must never have needed that.
            QDFile file{QDString(c.path.c_str())};
            QDRESULT status = 0;
            // The status is assigned inside the callback, so it is set by the time the helper
            // returns. The result tells whether the pipe's other end had to be opened to free the
            // call.
            const bool released = qdtest::NeededThePipesOtherEnd(fifo, O_RDWR, [&] { status = file.Open(mode); });
            EXPECT_EQ(status, QDERR_FILE_OPEN);
            EXPECT_FALSE(released);
            EXPECT_EQ(file.Close(), QDERR_FILE_CLOSE) << "no stream was left open";
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "nothing replaced the pipe";
}

// A link at the path is read through, but a mode that writes is refused rather than write, cut
// or make the file the link names.
TEST_F(FileTest, WritesDoNotFollowALinkAtThePath)
{
    const std::string target = PathOf("target.bin");
    MakeFile(target, "kept");
    const std::string link = PathOf("link.bin");
    std::filesystem::create_symlink(target, link);
    const std::string absent = PathOf("absent.bin");
    const std::string dangling = PathOf("dangling.bin");
    std::filesystem::create_symlink(absent, dangling);
    for (QDFILEOPENMODE mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)mode);
        // Modes 0 and 4 are the two that only read.
        bool writes = mode != 0 && mode != 4;
        QDFile file{QDString(link.c_str())};
        ASSERT_EQ(file.Open(mode), writes ? QDERR_FILE_OPEN : 0u);
        if (!writes) {
            char data[4] = {};
            EXPECT_EQ(file.Read(4, data), 0u);
            EXPECT_EQ(std::string(data, 4), "kept");
            EXPECT_EQ(file.Close(), 0u);
        }
        // Checked for every mode, as a truncating open would empty the target before any write
        // took place.
        EXPECT_EQ(ContentsOf(target), "kept");

        QDFile nowhere{QDString(dangling.c_str())};
        // Reading modes fail because the link leads nowhere. Modes 2, 3, 6 and 7 would otherwise
        // create the missing target, which the next line rules out.
        EXPECT_EQ(nowhere.Open(mode), QDERR_FILE_OPEN);
        EXPECT_FALSE(std::filesystem::exists(absent));
    }
}

}  // namespace
