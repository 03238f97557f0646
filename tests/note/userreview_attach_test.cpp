/*
 * userreview_attach_test.cpp: file attachments as a caller of the library meets them: files of
 * every size that matters to the storage attached, extracted and read back before and after the
 * save; the errors of a missing source, an unwritable or existing target, an unknown name and
 * damaged bytes; attachments copied into another database, removed, and two in one note; and
 * after each, ordinary notes and a view's look-up on the same database handle as before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bitwisecrc.h"
#include "notefixture.h"
#include "pcattach.h"
#include "pcdb.h"
#include "pcmem.h"
#include "qdattach.h"
#include "qdformula.h"
#include "qdvfnav.h"
#include "qdview.h"
#include "subjectview.h"

using qdtest::Thrown;

namespace {

namespace fs = std::filesystem;

constexpr size_t kKB = 1024, kMB = 1024 * 1024;

/* Bytes that no other file of a test repeats, so that any run of them is found once in a file. */
std::string RandomBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937_64 random(seed);
    for (size_t i = 0; i < size; i += 8) {
        unsigned long long word = random();
        std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, size - i));
    }
    return bytes;
}

std::string Load(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Store(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), (std::streamsize)bytes.size());
}

class AttachReview : public qdtest::NoteTest {
protected:
    void SetUp() override
    {
        NoteTest::SetUp();
        view = qdtest::SortedSubjectView(db);
    }

    fs::path PathOf(const std::string& name) { return temp.dir().path() / name; }
    QDString PathText(const std::string& name) { return QDString(PathOf(name).c_str()); }

    std::string WriteFile(const std::string& name, size_t size, unsigned seed)
    {
        std::string bytes = RandomBytes(size, seed);
        Store(PathOf(name), bytes);
        return bytes;
    }

    std::string ReadFile(const std::string& name) { return Load(PathOf(name)); }

    /* Every stored byte of the attachment read back in ranges of the largest memory block. */
    static std::string Stored(QDAttachment& attachment, size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t offset = 0; offset < size; offset += MEM_MAXSIZE) {
            DWORD length = (DWORD)std::min<size_t>(MEM_MAXSIZE, size - offset);
            EXPECT_EQ(attachment.GetAttachmentBody()->ReadData((DWORD)offset, length, bytes.data() + offset), 0u)
                << offset;
        }
        return bytes;
    }

    /* A new document of the database with a subject and a long body, saved and read back by id
     * through a fresh handle; then the view finds it by its subject, once. */
    void OrdinaryWorkIsSound(QDDatabase& in, NOTEID viewId, const std::string& subject)
    {
        SCOPED_TRACE("ordinary work after: " + subject);
        QDRESULT status = 0;
        QDNote note;
        note = new QDNoteBody(in.GetDatabaseBody(), NOTE_CLASS_DOCUMENT, &status);
        ASSERT_EQ(status, 0u);
        const std::string body = RandomBytes(20000, 7);
        std::string printable(body.size(), 'a');
        for (size_t i = 0; i < body.size(); ++i)
            printable[i] = (char)('a' + (unsigned char)body[i] % 26);
        QDText subjectItem, bodyItem;
        subjectItem << QDString(subject.c_str());
        bodyItem << QDString(printable.c_str());
        ASSERT_EQ(note.CreateItem(QDString("Subject"), subjectItem, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(note.CreateItem(QDString("Body"), bodyItem, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(note.Save(), 0u);
        DWORD id = note.GetNoteBody()->GetNoteID();
        ASSERT_EQ(note.Close(), 0u);

        QDNote again(in.GetDatabaseBody(), id);
        ASSERT_EQ(again.Open(), 0u);
        QDText readSubject, readBody;
        ASSERT_EQ(again.GetItem(QDString("Subject"), &readSubject), 0u);
        ASSERT_EQ(again.GetItem(QDString("Body"), &readBody), 0u);
        EXPECT_EQ(Text(QDString(readSubject[0])), subject);
        EXPECT_TRUE(Text(QDString(readBody[0])) == printable);
        // Changed and saved again, it still reads as saved.
        QDText changed;
        changed << QDString((subject + " again").c_str());
        ASSERT_EQ(again.CreateItem(QDString("Subject"), changed, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(again.Save(), 0u);
        ASSERT_EQ(again.Close(), 0u);

        QDViewFolder look(in.GetDatabaseBody(), viewId);
        ASSERT_EQ(look.Open(), 0u);
        QDVFFindKeys keys;
        ASSERT_EQ(keys.Append(QDString((subject + " again").c_str())), 0u);
        QDVFFindOptions options;
        QDVFEntry first;
        DWORD count = 0;
        QDVFNavigator run;
        ASSERT_EQ(look.Find(keys, options, &first, &count, &run), 0u);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(first.GetNoteID(), id);
        look.Close();
    }

    void OrdinaryWorkIsSound(const std::string& subject) { OrdinaryWorkIsSound(db, view, subject); }

    /* Closes the database, flips one bit in the middle of the only place the needle is found in
     * its file, and opens it again. */
    void DamageFile(const std::string& needle)
    {
        ASSERT_EQ(db.Close(), 0u);
        fs::path file = PathOf("notes.vdx");
        ASSERT_FALSE(fs::exists(PathOf("notes.vdx-wal")) && fs::file_size(PathOf("notes.vdx-wal")) > 0)
            << "the closed file keeps a log";
        std::string bytes = Load(file);
        size_t at = bytes.find(needle);
        ASSERT_NE(at, std::string::npos) << "not in the file";
        ASSERT_EQ(bytes.find(needle, at + 1), std::string::npos) << "twice in the file";
        bytes[at + needle.size() / 2] ^= 0x10;
        Store(file, bytes);
        ASSERT_EQ(db.Open(0), 0u);
    }

    /* The files of the folder whose names begin with `prefix` (a temporary one left behind). */
    std::vector<std::string> FilesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(temp.dir().path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                found.push_back(entry.path().filename().string());
        return found;
    }

    NOTEID view = 0;
};

struct SizeCase {
    const char* name;
    size_t size;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttachReviewSizes : public AttachReview, public ::testing::WithParamInterface<SizeCase> {};

/* A file is attached under the file-name part of the name given, keeps its size and the path as
 * given, and comes back byte for byte through ReadData and Detach before the save and through the
 * note's Detach after it, with the same size, name and stamps; a read note has no file path. */
TEST_P(AttachReviewSizes, AttachedFilesComeBackByteForByte)
{
    const SizeCase& c = GetParam();
    const std::string source = std::string("source-") + c.name;
    const std::string bytes = WriteFile(source, c.size, (unsigned)c.size + 1);
    NOTEID id = SavedNote({{"Subject", "holder"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);

    QDAttachment made;
    ASSERT_EQ(note.CreateAttachment(PathText(source), QDString((std::string("dir/") + c.name).c_str()), 0, &made),
              0u);
    EXPECT_TRUE(note.IsModified());
    EXPECT_EQ(Text(made.GetAttachmentName()), c.name);
    EXPECT_EQ(Text(made.GetFilepath()), PathOf(source).string());
    EXPECT_EQ(made.GetFileSize(), (DWORD)c.size);
    EXPECT_FALSE(made.IsCompressed());
    EXPECT_FALSE(made.IsInRichText());
    QDDatetime created = made.GetAttachmentBody()->GetAttachmentCreated();
    QDDatetime modified = made.GetFileLastModified();

    QDStorageElement element = made.GetAttachmentBody()->GetStorageElement();
    EXPECT_EQ(element.GetElementSize(), (DWORD)c.size);
    EXPECT_TRUE(Stored(made, c.size) == bytes) << "read before the save";
    ASSERT_EQ(made.Detach(PathText("before.out")), 0u);
    EXPECT_EQ(fs::file_size(PathOf("before.out")), c.size);
    EXPECT_TRUE(ReadFile("before.out") == bytes) << "extracted before the save";

    QDNote again = SaveAndReopen(note);
    QDAttachment found;
    ASSERT_EQ(again.GetAttachment(QDString(c.name), &found), 0u);
    EXPECT_EQ(Text(found.GetAttachmentName()), c.name);
    EXPECT_EQ(Text(found.GetFilepath()), "");
    EXPECT_EQ(found.GetFileSize(), (DWORD)c.size);
    EXPECT_EQ(found.GetAttachmentBody()->GetAttachmentCreated().Compare(created), 0);
    EXPECT_EQ(found.GetFileLastModified().Compare(modified), 0);
    EXPECT_TRUE(Stored(found, c.size) == bytes) << "read after the save";
    ASSERT_EQ(again.Detach(QDString(c.name), PathText("after.out")), 0u);
    EXPECT_TRUE(ReadFile("after.out") == bytes) << "extracted after the save";
    EXPECT_EQ(FilesStartingWith("after.out.").size(), 0u);
    ASSERT_EQ(again.Close(), 0u);

    OrdinaryWorkIsSound(std::string("after ") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AttachReviewSizes,
    ::testing::Values(SizeCase{"empty.bin", 0}, SizeCase{"one.bin", 1}, SizeCase{"16k-less-one.bin", 16 * kKB - 1},
                      SizeCase{"16k.bin", 16 * kKB}, SizeCase{"16k-and-one.bin", 16 * kKB + 1},
                      SizeCase{"1m-less-one.bin", kMB - 1}, SizeCase{"1m.bin", kMB},
                      SizeCase{"1m-and-one.bin", kMB + 1}, SizeCase{"2m-less-one.bin", 2 * kMB - 1},
                      SizeCase{"2m.bin", 2 * kMB}, SizeCase{"2m-and-one.bin", 2 * kMB + 1},
                      SizeCase{"odd.bin", 3 * kMB + 123457}),
    [](const auto& info) { return std::to_string(info.param.size); });

/* The new-object form: an object of the size given, stamped with the session's time, written
 * afterwards in ranges and extracted whole. */
TEST_F(AttachReview, AnObjectWrittenAfterwardsIsExtractedWhole)
{
    const size_t size = 2 * kMB + 3;
    const std::string bytes = RandomBytes(size, 99);
    QDNote note = NewNote();
    QDDatetime before = session.GetCurrentDatetime();
    QDAttachment made;
    ASSERT_EQ(note.GetNoteBody()->CreateAttachment(QDString("x/written.bin"), (DWORD)size, QDATTACHMENTTYPE_UNKNOWN,
                                                   &made, QDString(), 0, 0, 0, 0, 0),
              0u);
    QDDatetime after = session.GetCurrentDatetime();
    EXPECT_EQ(Text(made.GetAttachmentName()), "written.bin");
    EXPECT_EQ(made.GetFileSize(), (DWORD)size);
    QDDatetime created = made.GetAttachmentBody()->GetAttachmentCreated();
    EXPECT_EQ(created.Compare(made.GetFileLastModified()), 0);
    EXPECT_GE(created - before, -1);
    EXPECT_LE(created - after, 1);
    for (size_t offset = 0; offset < size; offset += MEM_MAXSIZE) {
        DWORD length = (DWORD)std::min<size_t>(MEM_MAXSIZE, size - offset);
        ASSERT_EQ(made.GetAttachmentBody()->WriteData((DWORD)offset, length, const_cast<char*>(bytes.data()) + offset),
                  0u)
            << offset;
    }
    QDNote again = SaveAndReopen(note);
    ASSERT_EQ(again.Detach(QDString("written.bin"), PathText("written.out")), 0u);
    EXPECT_TRUE(ReadFile("written.out") == bytes);
    again.Close();
    OrdinaryWorkIsSound("after a written object");
}

/* Attaching what cannot be read reports the platform's status and leaves the note as it was. */
TEST_F(AttachReview, ASourceThatCannotBeReadAttachesNothing)
{
    fs::create_directory(PathOf("folder"));
    const struct {
        const char* what;
        std::string path;
        QDRESULT status;
    } cases[] = {
        {"missing file", PathOf("missing.bin").string(), QDPlatformStatus(ERR_ATTACH_FILE_OPEN)},
        {"folder", PathOf("folder").string(), QDPlatformStatus(ERR_ATTACH_FILE_OPEN)},
        {"below a missing folder", PathOf("nowhere/x.bin").string(), QDPlatformStatus(ERR_ATTACH_FILE_OPEN)},
    };
    NOTEID id = SavedNote({{"Subject", "unchanged"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        QDAttachment made;
        EXPECT_EQ(note.CreateAttachment(QDString(c.path.c_str()), QDString(), 0, &made), c.status);
        EXPECT_TRUE(made.IsNull());
        EXPECT_FALSE(note.HasAttachments());
        EXPECT_FALSE(note.IsModified());
        QDAttachmentArray all;
        EXPECT_EQ(note.GetAttachments(&all), QDWARN_NOT_FOUND);
        {
            QDThrowAllErrorsScope thrown;
            EXPECT_EQ(Thrown([&] { return note.CreateAttachment(QDString(c.path.c_str()), QDString(), 0, nullptr); }),
                      c.status);
        }
        ASSERT_EQ(note.Close(), 0u);
    }
    OrdinaryWorkIsSound("after failed attaches");
}

/* Extraction to a target that cannot be written, under a name the note lacks, or with no path:
 * each reports its status and writes nothing; an existing file is replaced whole. */
TEST_F(AttachReview, ExtractionErrorsAndExistingTargets)
{
    const std::string bytes = WriteFile("big.bin", 2 * kMB + 5, 5);
    QDNote note = NewNote();
    ASSERT_EQ(note.CreateAttachment(PathText("big.bin"), QDString(), 0, nullptr), 0u);
    QDNote saved = SaveAndReopen(note);
    Store(PathOf("plain"), "a regular file");
    fs::create_directory(PathOf("folder"));
    const struct {
        const char* what;
        const char* name;
        std::string path;
        QDRESULT status;
    } failures[] = {
        {"below a missing folder", "big.bin", PathOf("nowhere/out.bin").string(), QDPlatformStatus(ERR_ATTACH_FILE_WRITE)},
        {"below a regular file", "big.bin", PathOf("plain/out.bin").string(), QDPlatformStatus(ERR_ATTACH_FILE_WRITE)},
        {"onto a folder", "big.bin", PathOf("folder").string(), QDPlatformStatus(ERR_ATTACH_NOT_REGULAR)},
        {"a name the note lacks", "other.bin", PathOf("other.out").string(), QDERR_NOT_FOUND},
        {"an empty path", "big.bin", std::string(), QDERR_NULL_STRING},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saved.Detach(QDString(c.name), QDString(c.path.c_str())), c.status);
        {
            QDThrowAllErrorsScope thrown;
            EXPECT_EQ(Thrown([&] { return saved.Detach(QDString(c.name), QDString(c.path.c_str())); }), c.status);
        }
    }
    EXPECT_FALSE(fs::exists(PathOf("other.out")));
    EXPECT_FALSE(fs::exists(PathOf("nowhere")));
    EXPECT_EQ(Load(PathOf("plain")), "a regular file");
    EXPECT_TRUE(fs::is_directory(PathOf("folder")));
    EXPECT_TRUE(fs::is_empty(PathOf("folder")));
    EXPECT_EQ(FilesStartingWith("folder.").size(), 0u);

    // An existing file, longer or shorter than the attachment, or read-only, is replaced whole.
    const struct {
        const char* what;
        std::string content;
        bool readOnly;
    } existing[] = {
        {"longer", std::string(3 * kMB, 'x'), false},
        {"shorter", "short", false},
        {"read-only", "kept?", true},
    };
    for (const auto& c : existing) {
        SCOPED_TRACE(c.what);
        fs::path target = PathOf(std::string("existing-") + c.what);
        Store(target, c.content);
        if (c.readOnly)
            fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        ASSERT_EQ(saved.Detach(QDString("big.bin"), QDString(target.c_str())), 0u);
        EXPECT_EQ(fs::file_size(target), bytes.size());
        EXPECT_TRUE(Load(target) == bytes);
    }
    ASSERT_EQ(saved.Close(), 0u);
    OrdinaryWorkIsSound("after extraction errors");
}

/* Bytes of a stored attachment damaged from outside: extraction reports the damage, leaves the
 * target as it was and no file beside it; ranges away from the damage still read; the other
 * attachment of the note and the database's other work are as before. */
TEST_F(AttachReview, DamagedBytesAreReportedNeverExtracted)
{
    const struct {
        const char* name;
        size_t size;
        size_t damageAt;
    } cases[] = {
        {"first-piece.bin", 2 * kMB + 7, 100},
        {"past-a-range.bin", 2 * kMB + 7, kMB + 100},
        {"last-piece.bin", 2 * kMB + 7, 2 * kMB - 60},
        {"small.bin", 16 * kKB + 1, 16 * kKB - 100},
    };
    unsigned seed = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = WriteFile(c.name, c.size, ++seed);
        const std::string sound = WriteFile("sound.bin", 40 * kKB, ++seed);
        QDNote note = NewNote();
        ASSERT_EQ(note.CreateAttachment(PathText(c.name), QDString(), 0, nullptr), 0u);
        ASSERT_EQ(note.CreateAttachment(PathText("sound.bin"), QDString(), 0, nullptr), 0u);
        ASSERT_EQ(note.Save(), 0u);
        DWORD id = note.GetNoteBody()->GetNoteID();
        ASSERT_EQ(note.Close(), 0u);

        ASSERT_NO_FATAL_FAILURE(DamageFile(bytes.substr(c.damageAt, 48)));
        QDNote damaged(Db(), id);
        ASSERT_EQ(damaged.Open(), 0u);
        Store(PathOf("target.out"), "as it was");
        EXPECT_EQ(damaged.Detach(QDString(c.name), PathText("target.out")), QDPlatformStatus(ERR_DB_DAMAGED));
        EXPECT_EQ(Load(PathOf("target.out")), "as it was");
        EXPECT_EQ(FilesStartingWith("target.out.").size(), 0u);
        EXPECT_EQ(damaged.Detach(QDString(c.name), PathText("fresh.out")), QDPlatformStatus(ERR_DB_DAMAGED));
        EXPECT_FALSE(fs::exists(PathOf("fresh.out")));
        {
            QDThrowAllErrorsScope thrown;
            EXPECT_EQ(Thrown([&] { return damaged.Detach(QDString(c.name), PathText("fresh.out")); }),
                      QDPlatformStatus(ERR_DB_DAMAGED));
        }
        EXPECT_FALSE(fs::exists(PathOf("fresh.out")));

        QDAttachment found;
        ASSERT_EQ(damaged.GetAttachment(QDString(c.name), &found), 0u);
        std::string range(48, '\0');
        EXPECT_EQ(found.GetAttachmentBody()->ReadData((DWORD)c.damageAt, 48, range.data()),
                  QDPlatformStatus(ERR_DB_DAMAGED));
        // A range of another 16 KB checksum piece than the damaged one reads as stored: the last
        // byte, or the first bytes when the damage is in the last piece.
        const size_t piece = 16 * kKB;
        bool damageLast = c.damageAt / piece == (c.size - 1) / piece;
        size_t away = damageLast ? 0 : c.size - 1, awayLength = damageLast ? 48 : 1;
        std::string awayBytes(awayLength, '\0');
        ASSERT_EQ(found.GetAttachmentBody()->ReadData((DWORD)away, (DWORD)awayLength, awayBytes.data()), 0u);
        EXPECT_TRUE(awayBytes == bytes.substr(away, awayLength));

        ASSERT_EQ(damaged.Detach(QDString("sound.bin"), PathText("sound.out")), 0u);
        EXPECT_TRUE(ReadFile("sound.out") == sound);
        ASSERT_EQ(damaged.DeleteAttachment(QDString(c.name), 0), 0u);
        ASSERT_EQ(damaged.Save(), 0u);
        ASSERT_EQ(damaged.Close(), 0u);
        OrdinaryWorkIsSound(std::string("after damage in ") + c.name);
    }
}

/* A note with two attachments copied into another database: the copy carries both files, which
 * stay when the source loses them; an attachment copied on its own, into the other database and
 * into another note of the same one, carries its bytes too. */
TEST_F(AttachReview, CopiesIntoAnotherDatabaseCarryTheFiles)
{
    ASSERT_EQ(0, PcDbCreate("copies.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(other.CreateDatabaseBody(&session, QDString("copies.vdx"), QDString("")), 0u);
    ASSERT_EQ(other.Open(0), 0u);
    NOTEID otherView = qdtest::SortedSubjectView(other);

    const std::string big = WriteFile("big.bin", 2 * kMB + 1, 21);
    const std::string small = WriteFile("small.bin", 16 * kKB + 1, 22);
    QDNote source = NewNote();
    QDText subject;
    subject << QDString("with two files");
    ASSERT_EQ(source.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(source.CreateAttachment(PathText("big.bin"), QDString(), 0, nullptr), 0u);
    ASSERT_EQ(source.CreateAttachment(PathText("small.bin"), QDString(), 0, nullptr), 0u);
    QDNote saved = SaveAndReopen(source);

    // The whole note.
    QDNote copy;
    ASSERT_EQ(other.CreateNote(saved, &copy), 0u);
    ASSERT_EQ(copy.Save(), 0u);
    DWORD copyId = copy.GetNoteBody()->GetNoteID();
    ASSERT_EQ(copy.Close(), 0u);

    // One attachment, into a note of the other database under a new name, and into another note
    // of the same database under its own.
    QDAttachment bigSource;
    ASSERT_EQ(saved.GetAttachment(QDString("big.bin"), &bigSource), 0u);
    QDRESULT status = 0;
    QDNote single;
    single = new QDNoteBody(other.GetDatabaseBody(), NOTE_CLASS_DOCUMENT, &status);
    ASSERT_EQ(status, 0u);
    QDAttachment renamed;
    ASSERT_EQ(single.CreateAttachment(bigSource, QDString("dir/renamed.bin"), &renamed), 0u);
    EXPECT_EQ(Text(renamed.GetAttachmentName()), "renamed.bin");
    EXPECT_EQ(renamed.GetFileSize(), (DWORD)big.size());
    ASSERT_EQ(single.Save(), 0u);
    DWORD singleId = single.GetNoteBody()->GetNoteID();
    ASSERT_EQ(single.Close(), 0u);
    QDNote sibling = NewNote();
    ASSERT_EQ(sibling.CreateAttachment(bigSource, nullptr), 0u);
    QDNote siblingSaved = SaveAndReopen(sibling);

    // The source loses both files.
    ASSERT_EQ(saved.DeleteAttachment(QDString("big.bin"), 0), 0u);
    ASSERT_EQ(saved.DeleteAttachment(QDString("small.bin"), 0), 0u);
    ASSERT_EQ(saved.Save(), 0u);
    ASSERT_EQ(saved.Close(), 0u);

    QDNote copied(other.GetDatabaseBody(), copyId);
    ASSERT_EQ(copied.Open(), 0u);
    QDAttachmentArray all;
    ASSERT_EQ(copied.GetAttachments(&all), 0u);
    ASSERT_EQ(all.GetCount(), 2u);
    EXPECT_EQ(Text(all[0].GetAttachmentName()), "big.bin");
    EXPECT_EQ(Text(all[1].GetAttachmentName()), "small.bin");
    EXPECT_EQ(all[0].GetFileSize(), (DWORD)big.size());
    EXPECT_EQ(all[1].GetFileSize(), (DWORD)small.size());
    ASSERT_EQ(copied.Detach(QDString("big.bin"), PathText("copied-big.out")), 0u);
    ASSERT_EQ(copied.Detach(QDString("small.bin"), PathText("copied-small.out")), 0u);
    EXPECT_TRUE(ReadFile("copied-big.out") == big);
    EXPECT_TRUE(ReadFile("copied-small.out") == small);
    ASSERT_EQ(copied.Close(), 0u);

    QDNote singleRead(other.GetDatabaseBody(), singleId);
    ASSERT_EQ(singleRead.Open(), 0u);
    ASSERT_EQ(singleRead.Detach(QDString("renamed.bin"), PathText("renamed.out")), 0u);
    EXPECT_TRUE(ReadFile("renamed.out") == big);
    ASSERT_EQ(singleRead.Close(), 0u);
    ASSERT_EQ(siblingSaved.Detach(QDString("big.bin"), PathText("sibling.out")), 0u);
    EXPECT_TRUE(ReadFile("sibling.out") == big);
    ASSERT_EQ(siblingSaved.Close(), 0u);

    OrdinaryWorkIsSound("after copies, here");
    OrdinaryWorkIsSound(other, otherView, "after copies, there");
    other.Close();
}

/* Two attachments of one note: each found, listed and extracted on its own; one removed by name
 * and the note saved, the other stays whole; the last removed by handle leaves none. */
TEST_F(AttachReview, TwoAttachmentsOneRemoved)
{
    const std::string first = WriteFile("first.bin", 2 * kMB + 1, 31);
    const std::string second = WriteFile("second.bin", kMB + 1, 32);
    QDNote note = NewNote();
    ASSERT_EQ(note.CreateAttachment(PathText("first.bin"), QDString(), 0, nullptr), 0u);
    ASSERT_EQ(note.CreateAttachment(PathText("second.bin"), QDString(), 0, nullptr), 0u);
    EXPECT_EQ(note.CreateAttachment(PathText("second.bin"), QDString("x/first.bin"), 0, nullptr),
              QDERR_ITEM_ALREADY_EXISTS_NOTE);
    QDNote saved = SaveAndReopen(note);
    QDAttachmentArray all;
    ASSERT_EQ(saved.GetAttachments(&all), 0u);
    ASSERT_EQ(all.GetCount(), 2u);
    EXPECT_EQ(Text(all[0].GetAttachmentName()), "first.bin");
    EXPECT_EQ(Text(all[1].GetAttachmentName()), "second.bin");
    ASSERT_EQ(saved.Detach(QDString("first.bin"), PathText("first.out")), 0u);
    ASSERT_EQ(saved.Detach(QDString("/any/path/second.bin"), PathText("second.out")), 0u);
    EXPECT_TRUE(ReadFile("first.out") == first);
    EXPECT_TRUE(ReadFile("second.out") == second);

    ASSERT_EQ(saved.DeleteAttachment(QDString("first.bin"), 0), 0u);
    EXPECT_FALSE(saved.HasAttachment(QDString("first.bin")));
    QDNote after = SaveAndReopen(saved);
    QDAttachment gone;
    EXPECT_EQ(after.GetAttachment(QDString("first.bin"), &gone), QDERR_NOT_FOUND);
    EXPECT_EQ(after.Detach(QDString("first.bin"), PathText("gone.out")), QDERR_NOT_FOUND);
    EXPECT_FALSE(fs::exists(PathOf("gone.out")));
    EXPECT_EQ(after.DeleteAttachment(QDString("first.bin"), 0), QDERR_NOT_FOUND);
    ASSERT_EQ(after.GetAttachments(&all), 0u);
    ASSERT_EQ(all.GetCount(), 1u);
    QDAttachment kept;
    ASSERT_EQ(after.GetAttachment(QDString("second.bin"), &kept), 0u);
    ASSERT_EQ(after.Detach(QDString("second.bin"), PathText("second-again.out")), 0u);
    EXPECT_TRUE(ReadFile("second-again.out") == second);

    ASSERT_EQ(after.DeleteAttachment(&kept, 0), 0u);
    QDNote none = SaveAndReopen(after);
    EXPECT_FALSE(none.HasAttachments());
    EXPECT_EQ(none.GetAttachments(&all), QDWARN_NOT_FOUND);
    EXPECT_EQ(all.GetCount(), 0u);
    ASSERT_EQ(none.Close(), 0u);
    OrdinaryWorkIsSound("after removals");
}

/* Names reduced to their file-name part (a part that reduces to nothing attaches nothing), a
 * name outside ASCII, the compress and rich-text flags, and bytes taken as they were at the
 * attach: a source changed afterwards leaves the attachment as it was. */
TEST_F(AttachReview, NamesFlagsAndTheBytesOfTheMomentOfAttaching)
{
    const std::string named = WriteFile("named.txt", 16 * kKB + 1, 40);
    const std::string bytes = WriteFile("report.txt", 2 * kMB + 1, 41);
    const struct {
        const char* name;
        const char* stored;  // null: refused with 0xC0000019
    } names[] = {
        {"c:report.txt", "report.txt"},
        {"a\\b\\win.txt", "win.txt"},
        {"Grüße aus Köln.txt", "Grüße aus Köln.txt"},
        {"x/..", nullptr},
        {"x/.", nullptr},
        {"D:", nullptr},
        {"dir/", nullptr},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        QDNote note = NewNote();
        QDAttachment made;
        QDRESULT status = note.CreateAttachment(PathText("named.txt"), QDString(c.name), 0, &made);
        if (!c.stored) {
            EXPECT_EQ(status, QDERR_INVALID_PARAMETER);
            EXPECT_FALSE(note.HasAttachments());
            continue;
        }
        ASSERT_EQ(status, 0u);
        EXPECT_EQ(Text(made.GetAttachmentName()), c.stored);
        QDNote again = SaveAndReopen(note);
        EXPECT_TRUE(again.HasAttachment(QDString(c.stored)));
        ASSERT_EQ(again.Detach(QDString(c.stored), PathText("named.out")), 0u);
        EXPECT_TRUE(ReadFile("named.out") == named);
        again.Close();
    }

    QDNote note = NewNote();
    QDAttachment compressed, inText;
    ASSERT_EQ(note.CreateAttachment(PathText("report.txt"), QDString("packed.txt"), 1, &compressed), 0u);
    EXPECT_TRUE(compressed.IsCompressed());
    EXPECT_FALSE(compressed.IsInRichText());
    ASSERT_EQ(note.GetNoteBody()->CreateAttachment(PathText("report.txt"), 1, QDString("shown.txt"), 0, &inText), 0u);
    EXPECT_TRUE(inText.IsInRichText());
    EXPECT_FALSE(inText.IsCompressed());
    // The source changes after the attach: the attachments keep the bytes they were given.
    const std::string later = WriteFile("report.txt", kMB, 42);
    QDNote again = SaveAndReopen(note);
    QDAttachment packed;
    ASSERT_EQ(again.GetAttachment(QDString("packed.txt"), &packed), 0u);
    EXPECT_TRUE(packed.IsCompressed());
    EXPECT_EQ(packed.GetFileSize(), (DWORD)bytes.size());
    ASSERT_EQ(again.Detach(QDString("packed.txt"), PathText("packed.out")), 0u);
    ASSERT_EQ(again.Detach(QDString("shown.txt"), PathText("shown.out")), 0u);
    EXPECT_TRUE(ReadFile("packed.out") == bytes);
    EXPECT_TRUE(ReadFile("shown.out") == bytes);
    // Extracted over its own source, the file is the attachment again.
    ASSERT_EQ(again.Detach(QDString("packed.txt"), PathText("report.txt")), 0u);
    EXPECT_TRUE(ReadFile("report.txt") == bytes);
    again.Close();
    OrdinaryWorkIsSound("after names and flags");
}

/* An attachment of a note never saved, copied on its own and with its note into another
 * database: the copies keep the bytes after the source note is closed unsaved. */
TEST_F(AttachReview, UnsavedAttachmentsCopyIntoAnotherDatabase)
{
    ASSERT_EQ(0, PcDbCreate("copies.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(other.CreateDatabaseBody(&session, QDString("copies.vdx"), QDString("")), 0u);
    ASSERT_EQ(other.Open(0), 0u);
    NOTEID otherView = qdtest::SortedSubjectView(other);
    const std::string bytes = WriteFile("fresh.bin", 3 * kMB + 5, 51);

    QDNote source = NewNote();
    QDAttachment attachment;
    ASSERT_EQ(source.CreateAttachment(PathText("fresh.bin"), QDString(), 0, &attachment), 0u);
    QDRESULT status = 0;
    QDNote single;
    single = new QDNoteBody(other.GetDatabaseBody(), NOTE_CLASS_DOCUMENT, &status);
    ASSERT_EQ(status, 0u);
    ASSERT_EQ(single.CreateAttachment(attachment, nullptr), 0u);
    ASSERT_EQ(single.Save(), 0u);
    DWORD singleId = single.GetNoteBody()->GetNoteID();
    ASSERT_EQ(single.Close(), 0u);
    QDNote whole;
    ASSERT_EQ(other.CreateNote(source, &whole), 0u);
    ASSERT_EQ(whole.Save(), 0u);
    DWORD wholeId = whole.GetNoteBody()->GetNoteID();
    ASSERT_EQ(whole.Close(), 0u);
    ASSERT_EQ(source.Close(), 0u);

    for (DWORD id : {singleId, wholeId}) {
        SCOPED_TRACE(id);
        QDNote copy(other.GetDatabaseBody(), id);
        ASSERT_EQ(copy.Open(), 0u);
        QDAttachment found;
        ASSERT_EQ(copy.GetAttachment(QDString("fresh.bin"), &found), 0u);
        EXPECT_EQ(found.GetFileSize(), (DWORD)bytes.size());
        ASSERT_EQ(copy.Detach(QDString("fresh.bin"), PathText("copy.out")), 0u);
        EXPECT_TRUE(ReadFile("copy.out") == bytes);
        copy.Close();
    }
    OrdinaryWorkIsSound("after unsaved copies, here");
    OrdinaryWorkIsSound(other, otherView, "after unsaved copies, there");
    other.Close();
}

/* An attachment copied within its own note under another name (the storage copies the object
 * inside one file); the copy outlives the original; a note handle's copy with an empty name is
 * refused. Host paths outside ASCII attach and extract as they are. */
TEST_F(AttachReview, ACopyWithinTheNoteOwnsItsBytes)
{
    const std::string bytes = WriteFile("Quelle ä ß.bin", 2 * kMB + 9, 61);
    QDNote note = NewNote();
    QDAttachment original;
    ASSERT_EQ(note.CreateAttachment(PathText("Quelle ä ß.bin"), QDString(), 0, &original), 0u);
    EXPECT_EQ(Text(original.GetAttachmentName()), "Quelle ä ß.bin");
    QDAttachment twin;
    EXPECT_EQ(note.CreateAttachment(original, QDString(), &twin), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(note.CreateAttachment(original, &twin), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    ASSERT_EQ(note.CreateAttachment(original, QDString("twin.bin"), &twin), 0u);
    EXPECT_EQ(Text(twin.GetAttachmentName()), "twin.bin");
    EXPECT_NE(twin.GetAttachmentBody()->GetObjectID(), original.GetAttachmentBody()->GetObjectID());
    QDNote saved = SaveAndReopen(note);
    ASSERT_EQ(saved.Detach(QDString("Quelle ä ß.bin"), PathText("Ziel ü.out")), 0u);
    ASSERT_EQ(saved.Detach(QDString("twin.bin"), PathText("twin.out")), 0u);
    EXPECT_TRUE(Load(PathOf("Ziel ü.out")) == bytes);
    EXPECT_TRUE(ReadFile("twin.out") == bytes);
    ASSERT_EQ(saved.DeleteAttachment(QDString("Quelle ä ß.bin"), 0), 0u);
    QDNote after = SaveAndReopen(saved);
    ASSERT_EQ(after.Detach(QDString("twin.bin"), PathText("twin-again.out")), 0u);
    EXPECT_TRUE(ReadFile("twin-again.out") == bytes);
    after.Close();
    OrdinaryWorkIsSound("after a copy within the note");
}

/* The stored checksums of an attachment's bytes damaged from outside, not the bytes: extraction
 * and the read of the piece whose checksum changed report the damage all the same. */
TEST_F(AttachReview, DamagedChecksumsAreReportedAsDamage)
{
    const size_t piece = 16 * kKB, size = 2 * kMB + 11;
    const std::string bytes = WriteFile("summed.bin", size, 71);
    QDNote note = NewNote();
    ASSERT_EQ(note.CreateAttachment(PathText("summed.bin"), QDString(), 0, nullptr), 0u);
    ASSERT_EQ(note.Save(), 0u);
    DWORD id = note.GetNoteBody()->GetNoteID();
    ASSERT_EQ(note.Close(), 0u);
    // The checksums of pieces 40 to 51, one after the other as the storage keeps them: the
    // flip lands in the middle, in the checksum of piece 46.
    std::string sums;
    for (size_t p = 40; p < 52; ++p) {
        uint32_t crc = qdtest::BitwiseCrc32c(reinterpret_cast<const unsigned char*>(bytes.data()) + p * piece,
                                             std::min(piece, bytes.size() - p * piece));
        for (int b = 0; b < 4; ++b)
            sums.push_back((char)(crc >> (8 * b)));
    }
    ASSERT_NO_FATAL_FAILURE(DamageFile(sums));
    QDNote damaged(Db(), id);
    ASSERT_EQ(damaged.Open(), 0u);
    EXPECT_EQ(damaged.Detach(QDString("summed.bin"), PathText("summed.out")), QDPlatformStatus(ERR_DB_DAMAGED));
    EXPECT_FALSE(fs::exists(PathOf("summed.out")));
    QDAttachment found;
    ASSERT_EQ(damaged.GetAttachment(QDString("summed.bin"), &found), 0u);
    std::string range(16, '\0');
    EXPECT_EQ(found.GetAttachmentBody()->ReadData((DWORD)(46 * piece + 8), 16, range.data()),
              QDPlatformStatus(ERR_DB_DAMAGED));
    ASSERT_EQ(found.GetAttachmentBody()->ReadData((DWORD)(45 * piece + 8), 16, range.data()), 0u);
    EXPECT_TRUE(range == bytes.substr(45 * piece + 8, 16));
    damaged.Close();
    OrdinaryWorkIsSound("after damaged checksums");
}

/* A database opened with delayed commits attaches, saves and extracts a large file as any other;
 * opened again as usual, the file is there. */
TEST_F(AttachReview, DelayedCommitsKeepLargeAttachments)
{
    ASSERT_EQ(0, PcDbCreate("delayed.vdx", 0, FALSE, 0, 0, 0));
    const std::string bytes = WriteFile("delayed.bin", 2 * kMB + 13, 81);
    DWORD id = 0;
    NOTEID delayedView = 0;
    {
        QDDatabase delayed;
        ASSERT_EQ(delayed.CreateDatabaseBody(&session, QDString("delayed.vdx"), QDString("")), 0u);
        ASSERT_EQ(delayed.Open(QDDBOPEN_DELAY_COMMIT), 0u);
        ASSERT_TRUE(delayed.GetDatabaseBody()->GetDelayCommit());
        delayedView = qdtest::SortedSubjectView(delayed);
        QDRESULT status = 0;
        QDNote note;
        note = new QDNoteBody(delayed.GetDatabaseBody(), NOTE_CLASS_DOCUMENT, &status);
        ASSERT_EQ(status, 0u);
        ASSERT_EQ(note.CreateAttachment(PathText("delayed.bin"), QDString(), 0, nullptr), 0u);
        ASSERT_EQ(note.Save(), 0u);
        id = note.GetNoteBody()->GetNoteID();
        ASSERT_EQ(note.Detach(QDString("delayed.bin"), PathText("delayed-1.out")), 0u);
        EXPECT_TRUE(ReadFile("delayed-1.out") == bytes);
        ASSERT_EQ(note.Close(), 0u);
        OrdinaryWorkIsSound(delayed, delayedView, "with delayed commits");
        ASSERT_EQ(delayed.Close(), 0u);
    }
    QDDatabase usual;
    ASSERT_EQ(usual.CreateDatabaseBody(&session, QDString("delayed.vdx"), QDString("")), 0u);
    ASSERT_EQ(usual.Open(0), 0u);
    QDNote again(usual.GetDatabaseBody(), id);
    ASSERT_EQ(again.Open(), 0u);
    ASSERT_EQ(again.Detach(QDString("delayed.bin"), PathText("delayed-2.out")), 0u);
    EXPECT_TRUE(ReadFile("delayed-2.out") == bytes);
    again.Close();
    OrdinaryWorkIsSound(usual, delayedView, "opened as usual");
    usual.Close();
}

/* The common walk: the documents of a view, one after the other, each opened, its large file
 * extracted and another attached and saved while the view is being walked. Every document is met
 * once, in the view's order, and each file is whole. */
TEST_F(AttachReview, AWalkOverAViewExtractsAndAttachesAsItGoes)
{
    constexpr int kDocs = 3;
    std::vector<std::string> files;
    std::vector<DWORD> ids;
    for (int i = 0; i < kDocs; ++i) {
        std::string name = "doc" + std::to_string(i) + ".bin";
        files.push_back(WriteFile(name, 2 * kMB + 17 * (size_t)i, 90 + (unsigned)i));
        QDNote note = NewNote();
        QDText subject;
        subject << QDString(("walk " + std::to_string(i)).c_str());
        ASSERT_EQ(note.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(note.CreateAttachment(PathText(name), QDString(), 0, nullptr), 0u);
        ASSERT_EQ(note.Save(), 0u);
        ids.push_back(note.GetNoteBody()->GetNoteID());
        ASSERT_EQ(note.Close(), 0u);
    }
    const std::string extra = WriteFile("extra.bin", 2 * kMB + 1, 99);

    QDViewFolder walked(Db(), view);
    ASSERT_EQ(walked.Open(), 0u);
    std::vector<DWORD> met;
    QDVFEntry entry;
    for (QDRESULT s = walked.Goto(QDNAVIGATION_FIRST, &entry); s == 0; s = walked.Goto(QDNAVIGATION_NEXT, &entry)) {
        DWORD id = entry.GetNoteID();
        auto at = std::find(ids.begin(), ids.end(), id);
        if (at == ids.end())
            continue;
        met.push_back(id);
        size_t i = (size_t)(at - ids.begin());
        SCOPED_TRACE(i);
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        std::string name = "doc" + std::to_string(i) + ".bin";
        ASSERT_EQ(note.Detach(QDString(name.c_str()), PathText("walk.out")), 0u);
        EXPECT_TRUE(ReadFile("walk.out") == files[i]);
        ASSERT_EQ(note.CreateAttachment(PathText("extra.bin"), QDString(), 0, nullptr), 0u);
        ASSERT_EQ(note.Save(), 0u);
        ASSERT_EQ(note.Close(), 0u);
    }
    walked.Close();
    EXPECT_EQ(met, ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        QDNote note(Db(), ids[i]);
        ASSERT_EQ(note.Open(), 0u);
        ASSERT_EQ(note.Detach(QDString("extra.bin"), PathText("extra.out")), 0u);
        EXPECT_TRUE(ReadFile("extra.out") == extra);
        note.Close();
    }
    OrdinaryWorkIsSound("after the walk");
}

}  // namespace
