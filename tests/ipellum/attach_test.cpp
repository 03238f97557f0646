/*
 * Attaches real host files to notes, extracts and detaches them, and follows the stored objects
 * that hold their bytes. A typical test writes seeded bytes to a host file, attaches it, finds the
 * new item with LastFile and compares an extracted file with the source. The object's number sits
 * in the RRV field of the item's header, so a test reads it before the item goes and then asks
 * PcDbObjectSize whether the object is still there. An object no stored note names is freed by the
 * detach itself, while one that a stored note names lasts until an update or a delete of the note,
 * which is why saved attachments have a fixture of their own.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "attach_support.h"
#include "database.h"
#include "objects.h"
#include "storage_fixture.h"

using qdtest::StorageTest;
using namespace qdtest::attach;

// The note and db handles come from the base fixture. A test that closes the database must open it
// again under the same name, attach.vdx. Host gives paths inside the fixture's own directory,
// which also holds the host files the tests write.
class AttachTest : public qdtest::OneNoteTest {
protected:
    AttachTest() : OneNoteTest("attach.vdx") {}
    std::filesystem::path Host(const std::string& name) const { return dir.path() / name; }
};

// Pins the stored form byte by byte. Each field gets a value of its own, so two fields that
// changed places would show in the comparison.
TEST(FileObjectForm, HeaderIsThirtySixPackedBytesAfterItsDescriptor)
{
    EXPECT_EQ(ODSLength(ODS_OBJECT_DESCRIPTOR), 6);
    ASSERT_EQ(ODSLength(ODS_FILEOBJECT), 36);
    FILEOBJECT header{};
    header.Header.ObjectType = 0x4000;
    header.Header.RRV = 0x11223344;
    header.FileNameLength = 0x0A0B;
    header.HostType = 0x0900;
    header.CompressionType = 0x0011;
    header.FileAttributes = 0x0003;
    header.Flags = 0x0002;
    header.FileSize = 0x55667788;
    header.FileCreated = TIMEDATE{0x01020304, 0x05060708};
    header.FileModified = TIMEDATE{0x090A0B0C, 0x0D0E0F10};
    unsigned char stored[36];
    void* out = stored;
    PcOdsWrite(&out, ODS_FILEOBJECT, &header, 1);
    EXPECT_EQ((unsigned char*)out, stored + 36);
    // Fields are stored low byte first and without padding: ObjectType 0x4000 is 00 40, and RRV
    // 0x11223344 follows at offset 2 as 44 33 22 11.
    const unsigned char expected[36] = {0x00, 0x40, 0x44, 0x33, 0x22, 0x11, 0x0B, 0x0A, 0x00, 0x09, 0x11, 0x00,
                                        0x03, 0x00, 0x02, 0x00, 0x88, 0x77, 0x66, 0x55, 0x04, 0x03, 0x02, 0x01,
                                        0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09, 0x10, 0x0F, 0x0E, 0x0D};
    EXPECT_EQ(std::memcmp(stored, expected, 36), 0);

    FILEOBJECT back{};
    const void* in = stored;
    PcOdsRead(&in, ODS_FILEOBJECT, &back, 1);
    EXPECT_EQ(std::memcmp(&back, &header, sizeof header), 0);
    // The descriptor is the first 6 bytes of the header, so the same buffer can be read as a
    // descriptor alone when only the type and the object's number are wanted.
    OBJECT_DESCRIPTOR descriptor{};
    in = stored;
    PcOdsRead(&in, ODS_OBJECT_DESCRIPTOR, &descriptor, 1);
    EXPECT_EQ(descriptor.ObjectType, 0x4000);
    EXPECT_EQ(descriptor.RRV, 0x11223344u);
}

// Sizes around the range the engine moves at once, and a file far beyond one memory block.
TEST_F(AttachTest, FilesAttachExtractAndDetachWithTheirBytes)
{
    // The zero entry requires that an empty file still gets an item and an object, the object with
    // size 0. The last entry is 50 MiB.
    const size_t sizes[] = {0, 1, 0x8000, 0x8001, 0xFFFFF, 0x100000, 0x100001, 50u * 1024 * 1024};
    unsigned seed = 1;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        // The seed changes with each round, so bytes left over from an earlier round cannot pass
        // for this round's file.
        std::vector<char> bytes = Bytes(size, seed++);
        std::filesystem::path source = Host("source.bin");
        WriteHostFile(source, bytes);

        ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, source.c_str(), nullptr, 0), NOERROR);
        Attachment attached = LastFile(note);
        ASSERT_NE(attached.item.pool, NULLHANDLE);
        EXPECT_EQ(attached.name, "source.bin");
        EXPECT_EQ(attached.header.FileSize, size);
        // The type word, the header and the name without a terminator: for source.bin that is 2 +
        // 36 + 10 = 48 bytes.
        EXPECT_EQ(attached.length, 2u + 36 + attached.name.size());
        DWORD objectSize = 0;
        ASSERT_EQ(PcDbObjectSize(db, attached.header.Header.RRV, OBJECT_FILE, &objectSize, nullptr, nullptr), NOERROR);
        EXPECT_EQ(objectSize, size);

        std::filesystem::path target = Host("extracted.bin");
        ASSERT_EQ(PcNoteExtractFile(note, attached.item, target.c_str(), nullptr), NOERROR);
        EXPECT_TRUE(ReadHostFile(target) == bytes);

        // The note has not been saved, so no stored note names the object and it must be gone
        // right after the detach, with no update in between.
        ASSERT_EQ(PcNoteDetachFile(note, attached.item), NOERROR);
        EXPECT_EQ(PcDbObjectSize(db, attached.header.Header.RRV, 0xFFFF, nullptr, nullptr, nullptr),
                  ERR_OBJECT_NOT_FOUND);
        EXPECT_EQ(PcItemInfo(note, "$FILE", 5, nullptr, nullptr, nullptr, nullptr), ERR_ITEM_NOT_FOUND);
        // Without the old target each round has to create the file anew. Replacing an existing
        // file is covered by ExtractionWritesARegularFileOrRefusesTheTarget.
        std::filesystem::remove(target);
    }
}

// One read-only source of 10 bytes is attached four times, and only the name and encoding
// arguments change. Attributes and size must therefore be the same in each header.
TEST_F(AttachTest, HeaderRecordsTheEncodingNameAndFile)
{
    WriteHostFile(Host("report.txt"), Bytes(10, 7));
    // The owner may still read the file, so it can be attached, but nobody may write it, which has
    // to come out as ATTRIB_READONLY.
    std::filesystem::permissions(Host("report.txt"), std::filesystem::perms::owner_read);
    // A null or an empty name falls back to the host file's own name, and another name is stored
    // as given. The encoding argument is spread over three header fields: ATTACH_COMPRESS becomes
    // COMPRESS_HUFF in CompressionType, ATTACH_INDOC becomes FILEFLAG_INDOC in Flags, and 0x0900
    // arrives unchanged in HostType.
    struct Case {
        const char* name;
        WORD encoding;
        const char* stored;
        WORD host, compression, flags;
    } cases[] = {
        {nullptr, 0, "report.txt", 0, COMPRESS_NONE, 0},
        {"", ATTACH_COMPRESS, "report.txt", 0, COMPRESS_HUFF, 0},
        {"other name.txt", ATTACH_INDOC, "other name.txt", 0, COMPRESS_NONE, FILEFLAG_INDOC},
        {"applet.class", 0x0900, "applet.class", 0x0900, COMPRESS_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("report.txt").c_str(), c.name, c.encoding), NOERROR);
        // Nothing is detached between the cases, so from the second case on the note holds several
        // items of this name and LastFile has to reach the newest.
        Attachment a = LastFile(note);
        EXPECT_EQ(a.name, c.stored) << "the attached item is the last of its name";
        EXPECT_EQ(a.header.Header.ObjectType, OBJECT_FILE);
        EXPECT_EQ(a.header.HostType, c.host);
        EXPECT_EQ(a.header.CompressionType, c.compression);
        EXPECT_EQ(a.header.Flags, c.flags);
        EXPECT_EQ(a.header.FileAttributes, ATTRIB_READONLY);
        EXPECT_EQ(a.header.FileSize, 10u);
    }
}

TEST_F(AttachTest, AttachmentsSurviveSavingAndReopening)
{
    std::vector<char> bytes = Bytes(200000, 3);
    WriteHostFile(Host("a.bin"), bytes);
    ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    // The id is taken while the note is still open, because the reopened database finds the note
    // by it.
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    PcNoteClose(note);
    PcDbClose(db);

    // The new handles go into the fixture's own members, so these no longer hold the closed ones.
    db = Open("attach.vdx");
    ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    Attachment a = LastFile(note);
    ASSERT_EQ(PcNoteExtractFile(note, a.item, Host("b.bin").c_str(), nullptr), NOERROR);
    EXPECT_TRUE(ReadHostFile(Host("b.bin")) == bytes);
}

// PcItemCopy must give the target note a separate object even within one database. This differs
// from PcNoteDuplicate, after which both notes name the same object.
TEST_F(AttachTest, CopiedAttachmentsOwnTheirObjects)
{
    std::vector<char> bytes = Bytes(1000, 5);
    WriteHostFile(Host("a.bin"), bytes);
    ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
    Attachment original = LastFile(note);
    NOTEHANDLE other = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &other), NOERROR);
    ASSERT_EQ(PcItemCopy(other, original.item), NOERROR);
    Attachment copy = LastFile(other);
    EXPECT_NE(copy.header.Header.RRV, original.header.Header.RRV);

    // Neither note is saved, so this detach frees its object at once. If the two items shared an
    // object, the extraction below would find nothing.
    ASSERT_EQ(PcNoteDetachFile(other, copy.item), NOERROR);
    PcNoteClose(other);
    ASSERT_EQ(PcNoteExtractFile(note, original.item, Host("b.bin").c_str(), nullptr), NOERROR);
    EXPECT_TRUE(ReadHostFile(Host("b.bin")) == bytes) << "deleting the copy keeps the original's bytes";
}

TEST_F(AttachTest, FailuresLeaveNoItemNoObjectAndNoHalfFile)
{
    EXPECT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("missing.bin").c_str(), nullptr, 0), ERR_ATTACH_FILE_OPEN);
    EXPECT_EQ(PcNoteAttachFile(note, "$FILE", 5, dir.path().c_str(), nullptr, 0), ERR_ATTACH_FILE_OPEN)
        << "a directory is no file";
    // The trailing slash leaves no file name to store, so the error is about the name. The
    // directory path above does end in a name and fails only when it is opened as a file.
    EXPECT_EQ(PcNoteAttachFile(note, "$FILE", 5, (dir.path().string() + "/").c_str(), nullptr, 0), ERR_ATTACH_NAME);
    EXPECT_EQ(PcNoteAttachFile(note, "$FILE", 5, nullptr, nullptr, 0), ERR_NOTE_NULL_ARGUMENT);
    // There is no file x either, so the invalid handle has to be reported ahead of the file that
    // cannot be opened.
    EXPECT_EQ(PcNoteAttachFile(NULLHANDLE, "$FILE", 5, Host("x").c_str(), nullptr, 0), ERR_NOTE_INVALID_HANDLE);
    EXPECT_EQ(PcItemInfo(note, "$FILE", 5, nullptr, nullptr, nullptr, nullptr), ERR_ITEM_NOT_FOUND);
    // A failed attach hands back no object number, so the test looks for a leftover under number
    // 1.
    EXPECT_EQ(PcDbObjectSize(db, 1, 0xFFFF, nullptr, nullptr, nullptr), ERR_OBJECT_NOT_FOUND);

    WriteHostFile(Host("a.bin"), Bytes(10, 1));
    ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
    Attachment a = LastFile(note);
    // The parent directory does not exist, so the target cannot be created even though the
    // attachment itself is intact.
    std::filesystem::path target = Host("no such dir") / "out.bin";
    EXPECT_EQ(PcNoteExtractFile(note, a.item, target.c_str(), nullptr), ERR_ATTACH_FILE_WRITE);
    WriteHostFile(Host("kept.bin"), Bytes(5, 9));
    // Frees the object directly while its item stays on the note, which leaves an item whose RRV
    // names nothing. The extraction must then fail before it touches kept.bin.
    ASSERT_EQ(PcDbObjectFree(db, a.header.Header.RRV), NOERROR);
    EXPECT_EQ(PcNoteExtractFile(note, a.item, Host("kept.bin").c_str(), nullptr), ERR_OBJECT_NOT_FOUND);
    EXPECT_TRUE(ReadHostFile(Host("kept.bin")) == Bytes(5, 9)) << "a failed extraction leaves the target as it was";
    EXPECT_EQ(PcNoteDetachFile(note, a.item), NOERROR) << "an item whose object is gone can still be removed";
}

// Only a regular file or an unused name is accepted as a target. A link is refused for being a
// link, whether or not the file it points to exists.
TEST_F(AttachTest, ExtractionWritesARegularFileOrRefusesTheTarget)
{
    WriteHostFile(Host("a.bin"), Bytes(100, 3));
    ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
    Attachment a = LastFile(note);
    WriteHostFile(Host("elsewhere.bin"), Bytes(7, 4));
    // Opening a pipe normally waits for the other end, and here there is none. Code that opened it
    // in the plain way would hang the test and not merely fail it.
    ASSERT_EQ(::mkfifo(Host("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(Host("elsewhere.bin"), Host("link.bin"));
    std::filesystem::create_symlink(Host("nowhere.bin"), Host("dangling.bin"));
    std::filesystem::create_directory(Host("folder"));
    // kind is asked after the refused call, so a target that was deleted or replaced by a regular
    // file is noticed. is_symlink looks at the link itself and therefore holds for the dangling
    // one too.
    struct Case {
        std::string target;
        bool (*kind)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {Host("pipe").string(), [](const std::filesystem::path& p) { return std::filesystem::is_fifo(p); }},
        {"/dev/null", [](const std::filesystem::path& p) { return std::filesystem::is_character_file(p); }},
        {Host("link.bin").string(), [](const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }},
        {Host("dangling.bin").string(), [](const std::filesystem::path& p) { return std::filesystem::is_symlink(p); }},
        {Host("folder").string(), [](const std::filesystem::path& p) { return std::filesystem::is_directory(p); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PcNoteExtractFile(note, a.item, c.target.c_str(), nullptr), ERR_ATTACH_NOT_REGULAR) << c.target;
        EXPECT_TRUE(c.kind(c.target)) << c.target << " is left what it was";
    }
    EXPECT_TRUE(ReadHostFile(Host("elsewhere.bin")) == Bytes(7, 4)) << "a link's target is not written either";
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(std::filesystem::exists(Host("nowhere.bin")));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".XXXXXX"), std::string::npos);
    // A regular file is replaced as before, a new one made.
    WriteHostFile(Host("old.bin"), Bytes(5, 9));
    // The old file has 5 bytes and the attachment 100, so the comparison below fails if any old
    // content or length survives.
    ASSERT_EQ(PcNoteExtractFile(note, a.item, Host("old.bin").c_str(), nullptr), NOERROR);
    EXPECT_TRUE(ReadHostFile(Host("old.bin")) == Bytes(100, 3));
    ASSERT_EQ(PcNoteExtractFile(note, a.item, Host("new.bin").c_str(), nullptr), NOERROR);
    // symlink_status does not follow links, so new.bin itself has to be the regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Host("new.bin"))));
    // Nor does attaching wait on a pipe nobody writes to.
    EXPECT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("pipe").c_str(), nullptr, 0), ERR_ATTACH_FILE_OPEN);
}

// Values that are not file objects: too short, another type, another object kind, a name running
// past the value's end. A top bit in ObjectType is not part of the kind.
TEST_F(AttachTest, OnlyFileObjectValuesAreExtractedOrDetached)
{
    // nameLength is what the header claims and nameBytes is what the value really carries: "name
    // too long" claims 5 with 4 present. The "text" case has a name that fits, which leaves its
    // item type as the reason for the refusal.
    struct Case {
        const char* label;
        WORD type;
        WORD objectType;
        WORD nameLength;
        size_t nameBytes;
        STATUS expected;
    } cases[] = {
        {"short", TYPE_OBJECT, 0, 0, 0, ERR_ATTACH_NOT_FILE},
        {"text", TYPE_TEXT, 0, 1, 1, ERR_ATTACH_NOT_FILE},
        {"kind 1", TYPE_OBJECT, 1, 1, 1, ERR_ATTACH_NOT_FILE},
        {"name too long", TYPE_OBJECT, 0, 5, 4, ERR_ATTACH_NOT_FILE},
        {"top bit", TYPE_OBJECT, 0x4000, 1, 1, NOERROR},
    };
    DWORD object = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets an existing object, so a refusal has to come from the item's value and
        // not from a missing object.
        ASSERT_EQ(PcDbObjectAlloc(db, 3, OBJECT_FILE, 0, &object), NOERROR);
        FILEOBJECT header{};
        header.Header.ObjectType = c.objectType;
        header.Header.RRV = object;
        header.FileNameLength = c.nameLength;
        // Room for the 36 header bytes, written over the fill just below, and then the name made
        // of the letter n. There is no type word here because PcItemAppend takes the type as an
        // argument.
        std::vector<unsigned char> value(36 + c.nameBytes, 'n');
        void* out = value.data();
        PcOdsWrite(&out, ODS_FILEOBJECT, &header, 1);
        // The cut comes after PcOdsWrite, which needs all 36 bytes. With 35 left the value is one
        // byte short of a header.
        if (std::strcmp(c.label, "short") == 0)
            value.resize(35);
        ASSERT_EQ(PcItemAppend(note, 0, "$FILE", 5, c.type, value.data(), (DWORD)value.size()), NOERROR);
        BLOCKID item{};
        ASSERT_EQ(PcItemInfo(note, "$FILE", 5, &item, nullptr, nullptr, nullptr), NOERROR);
        EXPECT_EQ(PcNoteExtractFile(note, item, Host("out.bin").c_str(), nullptr), c.expected);
        EXPECT_EQ(PcNoteDetachFile(note, item), c.expected);
        // A refused item is still on the note, and PcItemInfo would find it again in the next
        // round in place of the new one. In the accepted case the detach has already removed the
        // item.
        if (c.expected) {
            ASSERT_EQ(PcItemDeleteBlock(note, item), NOERROR);
        }
    }
}

// The item is valid, but it belongs to the first note. Both calls must notice that it is not an
// item of the note they were given.
TEST_F(AttachTest, ItemsOfAnotherNoteAreRefused)
{
    WriteHostFile(Host("a.bin"), Bytes(4, 1));
    ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
    Attachment a = LastFile(note);
    NOTEHANDLE other = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &other), NOERROR);
    EXPECT_EQ(PcNoteExtractFile(other, a.item, Host("b.bin").c_str(), nullptr), ERR_ITEM_INVALID_BLOCK);
    EXPECT_EQ(PcNoteDetachFile(other, a.item), ERR_ITEM_INVALID_BLOCK);
    PcNoteClose(other);
    // The refused detach must not have freed the object, although the item it was given names it.
    EXPECT_EQ(PcDbObjectSize(db, a.header.Header.RRV, 0xFFFF, nullptr, nullptr, nullptr), NOERROR);
}

/* A saved note whose attachment is detached: the object stays while the stored note names it. */
class SavedAttachmentTest : public AttachTest {
protected:
    // Leaves the note open and saved with one attachment of 70000 bytes, and fills bytes, id and
    // object. A fatal failure in here keeps the test body from running, so the tests can rely on
    // all three.
    void SetUp() override
    {
        AttachTest::SetUp();
        bytes = Bytes(70000, 11);
        WriteHostFile(Host("a.bin"), bytes);
        ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
        ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
        ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        object = LastFile(note).header.Header.RRV;
    }
    // Asks by the remembered number and not through the item, so it still works after a detach and
    // while the note is closed.
    bool ObjectExists() const { return PcDbObjectSize(db, object, 0xFFFF, nullptr, nullptr, nullptr) == NOERROR; }
    /* Detaches the note's attachment; the object stays until the change is saved. */
    void DetachUnsaved()
    {
        ASSERT_EQ(PcNoteDetachFile(note, LastFile(note).item), NOERROR);
        EXPECT_FALSE(LastFile(note).item.pool);
        EXPECT_TRUE(ObjectExists()) << "the stored note still names it";
    }
    // Closes the note without an update, which drops its unsaved changes, and loads the stored
    // note under the same id. What a test sees afterwards is therefore what was saved.
    void Reopen()
    {
        PcNoteClose(note);
        note = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
    }

    std::vector<char> bytes;
    NOTEID id = 0;
    // Number of the attachment's object, taken from the RRV of its header. A test that attaches
    // the file again has to set it anew, or ObjectExists asks about the old object.
    DWORD object = 0;
};

// The detach exists only in the open note, and closing it without an update throws the detach
// away. The stored item is then back, and it is of use only if the object was not freed early.
TEST_F(SavedAttachmentTest, DetachClosedUnsavedKeepsTheAttachment)
{
    DetachUnsaved();
    Reopen();
    Attachment kept = LastFile(note);
    ASSERT_TRUE(kept.item.pool);
    ASSERT_EQ(PcNoteExtractFile(note, kept.item, Host("b.bin").c_str(), nullptr), NOERROR);
    EXPECT_TRUE(ReadHostFile(Host("b.bin")) == bytes);
}

TEST_F(SavedAttachmentTest, DetachSavedLeavesNoObject)
{
    // The object has to go with the save under either value of the update flags.
    for (WORD flags : {WORD(0), WORD(UPDATE_NOCOMMIT)}) {
        SCOPED_TRACE(flags);
        // SetUp's attachment serves the first round, which ends with its object freed, so this
        // branch is taken in the second.
        if (!ObjectExists()) {
            // The second round: attach again and save, then detach under the other update flags.
            ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
            ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
            object = LastFile(note).header.Header.RRV;
        }
        DetachUnsaved();
        ASSERT_EQ(PcNoteUpdate(note, flags), NOERROR);
        EXPECT_FALSE(ObjectExists());
        // Loading the note again shows that the detach reached the stored note and not just the
        // open one.
        Reopen();
        EXPECT_FALSE(LastFile(note).item.pool);
    }
}

// Two stored notes name one object. Saving the detach in the first note must leave the object, and
// saving the detach in the second must free it, so neither save may decide by its own note alone.
TEST_F(SavedAttachmentTest, AnObjectAnotherNoteNamesStaysUntilItsLastItemGoes)
{
    // A second note whose item names the same object, as a duplicate saved as a new note does.
    NOTEHANDLE copy = NULLHANDLE;
    ASSERT_EQ(PcNoteDuplicate(note, &copy), NOERROR);
    // The copy gives up the id it was duplicated with and gets a new originator id before it is
    // saved. This way the update stores a second note and does not write over the first.
    ASSERT_EQ(PcNoteInfoSet(copy, NOTE_ID, nullptr), NOERROR);
    ORIGINATORID oid{};
    ASSERT_EQ(PcDbNewOid(db, &oid), NOERROR);
    ASSERT_EQ(PcNoteInfoSet(copy, NOTE_OID, &oid), NOERROR);
    ASSERT_EQ(PcNoteUpdate(copy, 0), NOERROR);
    // The rest of the test depends on this: the save must have kept the object's number and not
    // made a second object.
    ASSERT_EQ(LastFile(copy).header.Header.RRV, object);

    DetachUnsaved();
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    EXPECT_TRUE(ObjectExists()) << "the other note still names it";
    ASSERT_EQ(PcNoteExtractFile(copy, LastFile(copy).item, Host("b.bin").c_str(), nullptr), NOERROR);
    EXPECT_TRUE(ReadHostFile(Host("b.bin")) == bytes);

    ASSERT_EQ(PcNoteDetachFile(copy, LastFile(copy).item), NOERROR);
    // The copy's detach is not saved yet, so the stored copy is the last one to name the object.
    EXPECT_TRUE(ObjectExists());
    ASSERT_EQ(PcNoteUpdate(copy, 0), NOERROR);
    EXPECT_FALSE(ObjectExists());
    PcNoteClose(copy);
}

TEST_F(SavedAttachmentTest, DeletingTheNoteFreesItsObjects)
{
    // The delete goes by id and not by handle, so the open note is closed first. Closing alone
    // must not free the object.
    PcNoteClose(note);
    note = NULLHANDLE;
    EXPECT_TRUE(ObjectExists());
    ASSERT_EQ(PcNoteDelete(db, id, 0), NOERROR);
    EXPECT_FALSE(ObjectExists());
}

TEST_F(AttachTest, AnAttachmentNeverSavedGoesWithItsDetach)
{
    std::vector<char> bytes = Bytes(100, 13);
    WriteHostFile(Host("a.bin"), bytes);
    ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
    // The header is read before the detach because the object's number is needed once the item is
    // gone.
    Attachment a = LastFile(note);
    ASSERT_EQ(PcNoteDetachFile(note, a.item), NOERROR);
    EXPECT_EQ(PcDbObjectSize(db, a.header.Header.RRV, 0xFFFF, nullptr, nullptr, nullptr), ERR_OBJECT_NOT_FOUND);
}

// An attachment taken out with other items in one call, or by a replace or a delete of every item
// of its name, takes its object as a detach does: one never saved goes at once, one the stored note
// names with the save; a removal refused (another item's value locked) leaves both.
TEST_F(AttachTest, AnAttachmentTakenOutWithOthersOrReplacedGoesAsADetachDoes)
{
    WriteHostFile(Host("a.bin"), Bytes(100, 17));
    // The replacement value in its stored form: the type word, low byte first, then the text.
    // PcItemAppend below takes the type as an argument instead.
    const char text[] = {char(TYPE_TEXT & 0xFF), char(TYPE_TEXT >> 8), 'n', 'e', 'w'};
    const struct {
        const char* what;
        // One signature for all three ways lets the loop treat them alike. The two that go by name
        // ignore the blocks.
        std::function<STATUS(BLOCKID attachment, BLOCKID other)> remove;
    } removals[] = {
        {"several items at once",
         [&](BLOCKID attachment, BLOCKID other) {
             BLOCKID both[] = {attachment, other};
             return PcItemDeleteBlocks(note, both, 2);
         }},
        {"a replace of the name",
         [&](BLOCKID, BLOCKID) { return PcItemReplaceAll(note, 0, "$FILE", 5, text, sizeof text, nullptr, nullptr); }},
        {"a delete of the name", [&](BLOCKID, BLOCKID) { return PcItemDelete(note, "$FILE", 5); }},
    };
    // Three removals, each with an attachment never saved and with a saved one, make six rounds.
    for (const auto& r : removals)
        for (bool saved : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (saved ? ", saved first" : ", never saved"));
            ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("a.bin").c_str(), nullptr, 0), NOERROR);
            // Item and object are read before the text item is appended under the same name.
            // Afterwards LastFile would stop at that text item, and its check for TYPE_OBJECT
            // would fail.
            const BLOCKID attachment = LastFile(note).item;
            const DWORD object = LastFile(note).header.Header.RRV;
            ASSERT_EQ(PcItemAppend(note, 0, "$FILE", 5, TYPE_TEXT, "other", 5), NOERROR);
            BLOCKID other{}, otherValue{};
            // The search goes on behind the attachment, so it finds the text item just appended.
            ASSERT_EQ(PcItemInfoNext(note, attachment, "$FILE", 5, &other, nullptr, &otherValue, nullptr), NOERROR);
            auto exists = [&] { return PcDbObjectSize(db, object, 0xFFFF, nullptr, nullptr, nullptr) == NOERROR; };
            if (saved) {
                ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
            }
            // Only the text item's value is locked, yet each removal has to be refused as a whole.
            // One that took the attachment first and then met the lock would already have lost the
            // file.
            ASSERT_NE(PcMemLock(otherValue.pool), nullptr);
            EXPECT_EQ(r.remove(attachment, other), ERR_MEM_LOCKED);
            // The second try is the same call with the same blocks, and it can succeed only once
            // the lock is gone.
            PcMemUnlock(otherValue.pool);
            EXPECT_TRUE(exists()) << "a refused removal keeps the file";
            // A successful extraction shows that the item and its object both came through the
            // refusal.
            EXPECT_EQ(PcNoteExtractFile(note, attachment, Host("b.bin").c_str(), nullptr), NOERROR);
            ASSERT_EQ(r.remove(attachment, other), NOERROR);
            EXPECT_EQ(exists(), saved) << "the stored note still names it until the save";
            ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
            EXPECT_FALSE(exists());
            (void)PcItemDelete(note, "$FILE", 5);
        }
}

// A large file streams through a small page cache of the file's connection: whatever streamed (an
// attach, an extract, a copy within the file, a check of the object) and however it ended, the
// connection has the cache it had before.
TEST_F(AttachTest, StreamingALargeFileGivesTheConnectionItsCacheBack)
{
    // Reaches below the handle to the database's own SQLite connection, because the cache setting
    // belongs to a connection and has to be read from that same one.
    ipellum::Database& stored = *ipellum::FindDatabase(db);
    // Gives 0 when the query cannot be prepared or returns no row. The statement is finalized on
    // each path, which SQLite permits for a null statement too.
    auto cacheSize = [&] {
        sqlite3_stmt* get = nullptr;
        long long size = 0;
        if (sqlite3_prepare_v2(stored.sql.handle(), "PRAGMA cache_size", -1, &get, nullptr) == SQLITE_OK &&
            sqlite3_step(get) == SQLITE_ROW)
            size = sqlite3_column_int64(get, 0);
        sqlite3_finalize(get);
        return size;
    };
    const long long before = cacheSize();
    // 0 is also the answer of a failed query. Without this check, failed reads before and after
    // would compare equal and the test would prove nothing.
    ASSERT_NE(before, 0);
    // 3 MiB and 5 bytes, 3145733 in all, so the file does not end on an even block.
    std::vector<char> bytes = Bytes(3u * 1024 * 1024 + 5, 17);
    WriteHostFile(Host("big.bin"), bytes);

    ASSERT_EQ(PcNoteAttachFile(note, "$FILE", 5, Host("big.bin").c_str(), nullptr, 0), NOERROR);
    EXPECT_EQ(cacheSize(), before) << "attach";
    Attachment a = LastFile(note);
    ASSERT_EQ(PcNoteExtractFile(note, a.item, Host("out.bin").c_str(), nullptr), NOERROR);
    EXPECT_EQ(cacheSize(), before) << "extract";
    EXPECT_TRUE(ReadHostFile(Host("out.bin")) == bytes);
    // The target cannot be created, so this call leaves by an error path, and the cache has to be
    // restored there as well.
    EXPECT_EQ(PcNoteExtractFile(note, a.item, (Host("no such dir") / "out.bin").c_str(), nullptr),
              ERR_ATTACH_FILE_WRITE);
    EXPECT_EQ(cacheSize(), before) << "failed extract";

    NOTEHANDLE other = NULLHANDLE;
    ASSERT_EQ(PcNoteCreate(db, &other), NOERROR);
    // The copy gets an object of its own, so the bytes are read from and written to the same
    // database. Extracting from the copy below shows that they arrived complete.
    ASSERT_EQ(PcItemCopy(other, a.item), NOERROR);
    EXPECT_EQ(cacheSize(), before) << "copy within the file";
    Attachment copy = LastFile(other);
    ASSERT_EQ(PcNoteExtractFile(other, copy.item, Host("copy.bin").c_str(), nullptr), NOERROR);
    EXPECT_TRUE(ReadHostFile(Host("copy.bin")) == bytes);
    PcNoteClose(other);

    // The check works on the object directly, by its number and without a note or an item.
    EXPECT_EQ(ipellum::CheckObject(stored, a.header.Header.RRV), NOERROR);
    EXPECT_EQ(cacheSize(), before) << "check";
}
