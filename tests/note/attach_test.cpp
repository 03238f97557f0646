/*
 * attach_test.cpp: file attachments through the note body: attaching host files, extracting and
 * detaching them, naming, copying between notes, storage-object items and damaged "$FILE" values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "notefixture.h"
#include "qdattach.h"

using qdtest::Thrown;

namespace {

// The helpers address host files by short name: PathOf places each one in the test's temporary
// directory, so tests can reuse names such as "out" without touching files elsewhere. ObjectExists
// and NoteWithRaw go below the attachment classes, to the database object and the raw item value.
class AttachmentTest : public qdtest::NoteTest {
protected:
    std::string PathOf(const std::string& name) { return (temp.dir().path() / name).string(); }

    /* Writes a host file of `size` bytes of a pattern that differs in every position class. */
    std::string WriteFile(const std::string& name, size_t size)
    {
        std::string bytes(size, '\0');
        // 131 is odd, so the product alone repeats every 256 bytes, and the shifted term adds one
        // for each 512 bytes passed. Byte 0 is 0, and byte 512 is 0 + 1 = 1, so a block read from
        // the wrong 512-byte offset shows up in the comparison.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char)((i * 131u + (i >> 9)) & 0xFF);
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file before a caller attaches it. Binary mode keeps newline bytes in the
        // pattern from being translated.
        std::ofstream(PathOf(name), std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return bytes;
    }

    std::string ReadFile(const std::string& name)
    {
        // A file that cannot be opened reads as an empty string; no error is raised here.
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    /* A raw "$FILE" value after its type word: a file object header and the given name bytes. */
    static std::string FileValue(WORD objecttype, WORD namelength, const std::string& name)
    {
        // Value-initialising the header zeroes every field that is not set below, so the cases
        // differ in object type, name length and name alone. The length is taken as given, not
        // derived from `name`, which lets a case claim 200 for the three bytes "abc".
        FILEOBJECT header{};
        header.Header.ObjectType = objecttype;
        header.FileNameLength = namelength;
        // The buffer is sized by the on-disk length of the structure, which need not equal
        // sizeof(FILEOBJECT). The write goes through a separate pointer passed by address, so
        // `data` itself stays usable for the concatenation.
        std::string data(ODSLength(ODS_FILEOBJECT), '\0');
        void* p = data.data();
        PcOdsWrite(&p, ODS_FILEOBJECT, &header, 1);
        return data + name;
    }

    bool ObjectExists(DWORD object) const
    {
        // Only the status matters, so the three outputs are null. Any failure status counts as
        // "does not exist".
        return PcDbObjectSize(Handle(), object, 0xFFFF, nullptr, nullptr, nullptr) == NOERROR;
    }

    /* A new note with raw object items appended through the engine, then read into its cache. */
    QDNote NoteWithRaw(const std::string& data)
    {
        QDNote note = NewNote();
        // Append works on the note handle and bypasses the item cache of the note body; until the
        // refresh on the next line, lookups through the body cannot be relied on to see the item.
        Append(note.GetNoteBody()->GetNoteHandle(), "$FILE", TYPE_OBJECT, data);
        // EXPECT is needed here because the ASSERT macros contain a plain return, which does not
        // compile in a function that returns a value.
        EXPECT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        return note;
    }
};

struct SizeCase {
    const char* name;
    size_t size;
};

// GoogleTest finds this overload through the namespace of SizeCase, so it has to stay beside the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttachSizes : public AttachmentTest, public ::testing::WithParamInterface<SizeCase> {};

// Follows one file through its whole life: attach, read by ranges, extract, save, find again by
// name, extract again, delete, save. Each stage works on what the previous one left, so a failed
// ASSERT ends the test.
TEST_P(AttachSizes, AttachExtractAndDetachKeepEveryByte)
{
    const SizeCase& c = GetParam();
    std::string bytes = WriteFile(c.name, c.size);
    QDNote note = NewNote();
    QDAttachment made;
    // With the name argument empty, the attachment is named after the last part of the host path,
    // as the next check shows.
    ASSERT_EQ(note.CreateAttachment(QDString(PathOf(c.name).c_str()), QDString(), 0, &made), 0u);
    EXPECT_EQ(Text(made.GetAttachmentName()), c.name);
    EXPECT_EQ(Text(made.GetFilepath()), PathOf(c.name));
    EXPECT_EQ(made.GetFileSize(), (DWORD)c.size);
    EXPECT_TRUE(note.IsModified());

    // Read back through the storage object, through the handle and through the note.
    // Stored bytes read back in ranges (a platform block holds less than the largest file).
    std::string read(c.size, '\0');
    constexpr DWORD kRange = MEM_MAXSIZE;
    // The `offset == 0` part lets the empty file make one zero-length read, which must succeed
    // too. For one byte the loop reads a single range of length 1, and the next offset, kRange, is
    // past the end.
    for (DWORD offset = 0; offset < c.size || offset == 0; offset += kRange) {
        // The template argument is spelled out because the two operands have different types,
        // DWORD and size_t, and std::min cannot deduce a common one.
        DWORD length = (DWORD)std::min<size_t>(kRange, c.size - offset);
        ASSERT_EQ(made.GetAttachmentBody()->ReadData(offset, length, read.data() + offset), 0u) << offset;
        if (c.size == 0)
            break;
    }
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 50 MB of content, which
    // EXPECT_EQ would try to do.
    EXPECT_TRUE(read == bytes);
    // Detach writes the content to a host file and leaves the attachment in the note; removal is
    // the separate DeleteAttachment step further down.
    ASSERT_EQ(made.Detach(QDString(PathOf("out1").c_str())), 0u);
    EXPECT_TRUE(ReadFile("out1") == bytes);

    // The object ID is taken while the attachment is still live, since the last check needs it
    // after the attachment is gone from the note.
    DWORD object = made.GetAttachmentBody()->GetObjectID();
    QDNote again = SaveAndReopen(note);
    QDAttachment found;
    ASSERT_EQ(again.GetAttachment(QDString(c.name), &found), 0u);
    EXPECT_EQ(Text(found.GetFilepath()), "");  // only the attaching call knows the host path
    EXPECT_EQ(found.GetFileSize(), (DWORD)c.size);
    ASSERT_EQ(again.Detach(QDString(c.name), QDString(PathOf("out2").c_str())), 0u);
    EXPECT_TRUE(ReadFile("out2") == bytes);

    ASSERT_EQ(again.DeleteAttachment(QDString(c.name), 0), 0u);
    // `found` was not passed to the delete, which went by name, so it still holds the body. It can
    // therefore see the body marked deleted, and reading the size from it throws.
    EXPECT_TRUE(found.GetAttachmentBody()->IsDeleted());
    EXPECT_EQ(Thrown([&] { found.GetFileSize(); }), QDERR_NO_BODY);
    QDNote last = SaveAndReopen(again);
    EXPECT_FALSE(last.HasAttachments());
    QDAttachment none;
    EXPECT_EQ(last.GetAttachment(QDString(c.name), &none), QDERR_NOT_FOUND);
    EXPECT_FALSE(ObjectExists(object)) << "the saved detach leaves no object behind";
}

// Test names come from the size, giving 0, 1 and 52428800, so sizes must stay distinct. The file
// names would not do, because GoogleTest does not allow a dot in a parameter name.
INSTANTIATE_TEST_SUITE_P(Files, AttachSizes,
                         ::testing::Values(SizeCase{"empty.bin", 0}, SizeCase{"one.bin", 1},
                                           SizeCase{"large.bin", 50u * 1024 * 1024}),
                         [](const auto& info) { return std::to_string(info.param.size); });

TEST_F(AttachmentTest, NamesAreFileNamePartsAndUniqueForAttachedFiles)
{
    WriteFile("report.txt", 10);
    QDNote note = NewNote();
    QDNoteBody* body = note.GetNoteBody();
    QDString path(PathOf("report.txt").c_str());
    QDAttachment made;
    // The given name is reduced to its last path part, "x.txt", while the file path still reports
    // the host file that was read.
    ASSERT_EQ(body->CreateAttachment(path, 0, QDString("other/x.txt"), 0, &made), 0u);
    EXPECT_EQ(Text(made.GetAttachmentName()), "x.txt");
    EXPECT_EQ(Text(made.GetFilepath()), PathOf("report.txt"));

    // The same host file can be attached a second time because uniqueness is judged by attachment
    // name: this one becomes "report.txt" beside "x.txt".
    ASSERT_EQ(body->CreateAttachment(path, 0, QDString(), 0, nullptr), 0u);
    QDAttachment found;
    // Lookup reduces its argument in the same way as creation does, so the directory part need not
    // match anything.
    EXPECT_EQ(body->GetAttachment(QDString("/some/dir/report.txt"), &found), 0u);
    EXPECT_EQ(found.GetFileSize(), 10u);

    // Refused: a name already attached, a name that reduces to nothing, an empty path.
    EXPECT_EQ(body->CreateAttachment(path, 0, QDString(), 0, nullptr), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(body->CreateAttachment(path, 0, QDString("dir/"), 0, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(body->CreateAttachment(QDString(), 0, QDString(), 0, nullptr), QDERR_NULL_STRING);
    // Failure to open the host file comes back as the platform's own error wrapped in a QDRESULT,
    // unlike the argument errors above, which are the library's codes.
    EXPECT_EQ(body->CreateAttachment(QDString(PathOf("missing").c_str()), 0, QDString(), 0, nullptr),
              QDPlatformStatus(ERR_ATTACH_FILE_OPEN));

    QDAttachmentArray all;
    EXPECT_EQ(body->GetAttachments(&all), 0u);
    // The four refused calls above left nothing behind: two attachments remain, in the order they
    // were made.
    ASSERT_EQ(all.GetCount(), 2u);
    EXPECT_EQ(Text(all[0].GetAttachmentName()), "x.txt");
    EXPECT_EQ(Text(all[1].GetAttachmentName()), "report.txt");

    QDNote empty = NewNote();
    QDAttachmentArray none;
    // A note without attachments answers with a warning code rather than 0, so a caller that
    // treats every nonzero result as failure would trip over an ordinary empty note.
    EXPECT_EQ(empty.GetNoteBody()->GetAttachments(&none), QDWARN_NOT_FOUND);
    EXPECT_EQ(none.GetCount(), 0u);
}

TEST_F(AttachmentTest, RenamingRewritesTheValueAndMarksTheNoteChanged)
{
    WriteFile("a.txt", 3);
    QDNote note = NewNote();
    QDNoteBody* body = note.GetNoteBody();
    QDAttachment made;
    ASSERT_EQ(body->CreateAttachment(QDString(PathOf("a.txt").c_str()), 0, QDString(), 0, &made), 0u);
    // Saving clears the modified flag, so the first rename has to set it again. The later renames
    // run with the flag already set.
    ASSERT_EQ(note.Save(), 0u);
    EXPECT_FALSE(note.IsModified());

    QDAttachmentBody* attachment = made.GetAttachmentBody();
    const struct {
        const char* name;
    } names[] = {{"b.txt"}, {"a-much-longer-name.txt"}, {"c"}};
    for (const auto& c : names) {
        // Both numbers must be read before the rename. From "a.txt" to "b.txt" the size stays the
        // same, to "a-much-longer-name.txt" it grows by 22 - 5 = 17, and to "c" it shrinks by 21.
        DWORD before = attachment->GetValueSize();
        DWORD oldlength = attachment->GetAttachmentName().GetBufLength();
        ASSERT_EQ(attachment->SetAttachmentName(QDString(c.name)), 0u);
        EXPECT_EQ(attachment->GetValueSize(), before + std::strlen(c.name) - oldlength) << c.name;
        EXPECT_TRUE(note.IsModified()) << c.name;
        EXPECT_EQ(Text(made.GetAttachmentName()), c.name);
    }
    QDNote again = SaveAndReopen(note);
    QDAttachment found;
    ASSERT_EQ(again.GetNoteBody()->GetAttachment(QDString("c"), &found), 0u);
    ASSERT_EQ(found.Detach(QDString(PathOf("c.out").c_str())), 0u);
    // The name lies in the same value as the file object header, so growing and shrinking it must
    // leave the link to the stored bytes intact. Extracting after the save proves that.
    EXPECT_EQ(ReadFile("c.out"), ReadFile("a.txt"));
}

TEST_F(AttachmentTest, CopyUnderAnotherNameBindsTheCopy)
{
    std::string bytes = WriteFile("src.bin", 1000);
    QDNote from = NewNote();
    QDAttachment source;
    ASSERT_EQ(from.GetNoteBody()->CreateAttachment(QDString(PathOf("src.bin").c_str()), 0, QDString(), 0, &source),
              0u);
    QDNote to = NewNote();
    QDNoteBody* body = to.GetNoteBody();
    QDString other("dir/copy.bin");
    QDAttachment copy;
    // The copy gets a body of its own, bound to the target note, and the source keeps its name.
    // The optional name goes by pointer and is reduced like any other, to "copy.bin".
    ASSERT_EQ(body->CreateAttachment(source, &other, &copy), 0u);
    EXPECT_NE(copy.GetAttachmentBody(), source.GetAttachmentBody());
    EXPECT_EQ(copy.GetAttachmentBody()->GetNote(), body);
    EXPECT_EQ(Text(copy.GetAttachmentName()), "copy.bin");
    EXPECT_EQ(Text(source.GetAttachmentName()), "src.bin");
    EXPECT_EQ(body->CreateAttachment(source, &other, nullptr), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(body->CreateAttachment(QDAttachment(), nullptr, nullptr), QDERR_UNINITIALIZED_ARGUMENT);

    // The copy owns its bytes: deleting the source leaves them.
    ASSERT_EQ(from.GetNoteBody()->DeleteAttachment(&source, 0), 0u);
    QDNote again = SaveAndReopen(to);
    ASSERT_EQ(again.GetNoteBody()->Detach(QDString("copy.bin"), QDString(PathOf("copy.out").c_str())), 0u);
    EXPECT_TRUE(ReadFile("copy.out") == bytes);
}

TEST_F(AttachmentTest, StorageObjectItemsTakeBytesWrittenLater)
{
    QDNote note = NewNote();
    QDNoteBody* body = note.GetNoteBody();
    QDAttachment made;
    // The new-object form: `path` only gives the name; odd name lengths get a rounding byte.
    ASSERT_EQ(body->CreateAttachment(QDString("x/odd.txt"), 5, QDATTACHMENTTYPE_UNKNOWN, &made, QDString(), 1, 1, 0,
                                     0, 0),
              0u);
    QDAttachmentBody* attachment = made.GetAttachmentBody();
    // Counted as a type word of 2 bytes, the file object header, the 7 characters of "odd.txt" and
    // 1 rounding byte that makes the name part even.
    EXPECT_EQ(attachment->GetValueSize(), 2u + ODSLength(ODS_FILEOBJECT) + 7u + 1u);
    EXPECT_TRUE(made.IsInRichText());
    EXPECT_TRUE(made.IsFileReadOnly());
    EXPECT_FALSE(made.IsFilePrivate());
    char hello[] = "hello";
    ASSERT_EQ(attachment->WriteData(0, 5, hello), 0u);
    // The same name twice is accepted by the storage forms.
    QDStorageElement element = attachment->GetStorageElement();
    QDAttachment second;
    // The second item is built on the storage element of the first, so both refer to one object,
    // and "hello" written through the first body is read back through the second.
    ASSERT_EQ(body->CreateAttachment(QDString("odd.txt"), element, QDATTACHMENTTYPE_UNKNOWN, 0, 0, 1, &second), 0u);
    EXPECT_TRUE(second.IsFilePrivate());
    // The buffer has six zeroed bytes for five read, which leaves a terminator for the string
    // comparison.
    char back[6] = {0};
    ASSERT_EQ(second.GetAttachmentBody()->ReadData(0, 5, back), 0u);
    EXPECT_STREQ(back, "hello");
    EXPECT_EQ(second.GetFileSize(), 5u);
}

TEST_F(AttachmentTest, ADetachStandsOnlyOnceTheNoteIsSaved)
{
    std::string bytes = WriteFile("kept.bin", 3000);
    QDNote note = NewNote();
    QDAttachment made;
    ASSERT_EQ(note.CreateAttachment(QDString(PathOf("kept.bin").c_str()), QDString(), 0, &made), 0u);
    // Object IDs are followed through the database because the note and its storage object change
    // at different moments: removing an attachment that was saved takes effect on the object at
    // the next save.
    DWORD object = made.GetAttachmentBody()->GetObjectID();
    QDNote saved = SaveAndReopen(note);
    DWORD id = saved.GetNoteID();

    // Deleted and closed without saving: the stored note keeps its attachment and the bytes.
    ASSERT_EQ(saved.DeleteAttachment(QDString("kept.bin"), 0), 0u);
    EXPECT_FALSE(saved.HasAttachments());
    EXPECT_TRUE(ObjectExists(object));
    ASSERT_EQ(saved.Close(), 0u);
    // A new handle opens the note from the database by ID, so it shows the stored state and not
    // the cache of the closed one.
    QDNote reopened(Db(), id);
    ASSERT_EQ(reopened.Open(), 0u);
    ASSERT_TRUE(reopened.HasAttachment(QDString("kept.bin")));
    ASSERT_EQ(reopened.Detach(QDString("kept.bin"), QDString(PathOf("out").c_str())), 0u);
    EXPECT_TRUE(ReadFile("out") == bytes);

    // Deleted and saved: the object goes with the update.
    QDAttachment found;
    ASSERT_EQ(reopened.GetAttachment(QDString("kept.bin"), &found), 0u);
    ASSERT_EQ(reopened.DeleteAttachment(&found, 0), 0u);
    ASSERT_EQ(reopened.Save(), 0u);
    EXPECT_FALSE(ObjectExists(object));

    // An attachment never saved goes at once.
    ASSERT_EQ(reopened.CreateAttachment(QDString(PathOf("kept.bin").c_str()), QDString(), 0, &made), 0u);
    // The ID is replaced by that of the new attachment. No stored note refers to this object, so
    // deletion need not wait for a save.
    object = made.GetAttachmentBody()->GetObjectID();
    ASSERT_EQ(reopened.DeleteAttachment(&made, 0), 0u);
    EXPECT_FALSE(ObjectExists(object));
}

TEST_F(AttachmentTest, DeletingAnAttachmentUnbindsTheHandleItWasGivenAsDeletingAnItemDoes)
{
    WriteFile("gone.txt", 10);
    // Both ways of deletion take the handle by reference, so that the test can see the caller's
    // own handle being unbound.
    struct Case {
        const char* what;
        std::function<QDRESULT(QDNote&, QDAttachment&)> remove;
    } cases[] = {
        {"DeleteAttachment", [](QDNote& n, QDAttachment& a) { return n.DeleteAttachment(&a, 0); }},
        {"DeleteItem", [](QDNote& n, QDAttachment& a) { return n.DeleteItem(&a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDNote note = NewNote();
        QDAttachment given;
        ASSERT_EQ(note.CreateAttachment(QDString(PathOf("gone.txt").c_str()), QDString(), 0, &given), 0u);
        // A second handle on the same body. It keeps the body reachable after `given` has been
        // unbound, which is what makes the checks on the deleted state possible.
        QDAttachment other(given);
        ASSERT_EQ(c.remove(note, given), 0u);
        EXPECT_TRUE(given.IsNull());
        EXPECT_EQ(Thrown([&] { given.GetAttachmentName(); }), QDERR_NO_BODY);
        // Another handle of the body sees it deleted, and it cannot be deleted twice.
        ASSERT_FALSE(other.IsNull());
        EXPECT_TRUE(other.IsDeleted());
        // This handle is bound, so the refusal concerns the deleted state of its body. An unbound
        // handle gets QDERR_UNINITIALIZED_ARGUMENT instead.
        EXPECT_EQ(note.DeleteAttachment(&other, 0), QDERR_INVALID_PARAMETER);
        EXPECT_FALSE(note.HasAttachment(QDString("gone.txt")));
        note.Close();
    }
}

TEST_F(AttachmentTest, AppletAttachmentsKeepTheirPathAndAreNamedLikeFiles)
{
    std::string bytes = WriteFile("Applet.class", 40);
    QDNote note = NewNote();
    QDString path(PathOf("Applet.class").c_str());
    QDAttachment made;
    // Applet attachments follow the naming rules of ordinary files: the last path part counts, an
    // empty name falls back to the host path, and a taken name is refused.
    ASSERT_EQ(note.CreateJavaAttachment(path, QDString("lib/Main.class"), &made), 0u);
    EXPECT_EQ(Text(made.GetAttachmentName()), "Main.class");
    EXPECT_EQ(Text(made.GetFilepath()), PathOf("Applet.class"));
    EXPECT_EQ(made.GetAttachmentType(), (QDATTACHMENTTYPE)0x0900);
    EXPECT_FALSE(made.IsInRichText());
    EXPECT_FALSE(made.IsCompressed());
    EXPECT_TRUE(note.IsModified());
    ASSERT_EQ(note.GetNoteBody()->CreateJavaAttachment(path, QDString(), nullptr), 0u);
    EXPECT_TRUE(note.HasAttachment(QDString("Applet.class")));

    EXPECT_EQ(note.CreateJavaAttachment(path, QDString("Main.class"), nullptr), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(note.CreateJavaAttachment(path, QDString("lib/"), nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(note.CreateJavaAttachment(QDString(), QDString(), nullptr), QDERR_NULL_STRING);
    QDAttachmentArray all;
    ASSERT_EQ(note.GetAttachments(&all), 0u);
    // The three refused calls added nothing: "Main.class" and "Applet.class" remain.
    EXPECT_EQ(all.GetCount(), 2u);

    QDNote again = SaveAndReopen(note);
    ASSERT_EQ(again.Detach(QDString("Main.class"), QDString(PathOf("out").c_str())), 0u);
    EXPECT_TRUE(ReadFile("out") == bytes);
    QDAttachment found;
    ASSERT_EQ(again.GetAttachment(QDString("Main.class"), &found), 0u);
    // The type is read from the reopened note, so it must have been stored with the item and not
    // merely remembered by the creating handle.
    EXPECT_EQ(found.GetAttachmentType(), (QDATTACHMENTTYPE)0x0900);
    ASSERT_EQ(again.Close(), 0u);
    // Once closed, the note handle has no body to return, and creating through it reports the
    // closed note as a status instead of crashing on a null body.
    EXPECT_EQ(again.GetNoteBody(), nullptr);
    EXPECT_EQ(again.CreateJavaAttachment(path, QDString(), nullptr), QDERR_NOTE_NOT_OPEN);
}

TEST_F(AttachmentTest, StorageObjectItemsAreMadeAsItemsAre)
{
    QDNote note = NewNote();
    QDNoteBody* body = note.GetNoteBody();
    QDAttachment made;
    // The object ID and size are recorded as given. The test creates no object 77, so the getters
    // below answer from the item's own value.
    ASSERT_EQ(body->CreateAttachmentItem(QDString("obj.bin"), 77, 12, (QDATTACHMENTTYPE)0x0200, 0, 0, 1, &made), 0u);
    ASSERT_EQ(made.GetAttachmentBody()->GetClassID(), QDCLASSID_QDATTACHMENTBODY);
    EXPECT_EQ(made.GetAttachmentBody()->GetNote(), body);
    EXPECT_EQ(made.GetAttachmentBody()->GetObjectID(), 77u);
    EXPECT_EQ(made.GetFileSize(), 12u);
    EXPECT_EQ(made.GetAttachmentType(), (QDATTACHMENTTYPE)0x0200);
    EXPECT_TRUE(made.IsFilePrivate());
    EXPECT_EQ(made.GetFlags(), 0x0007);
    EXPECT_TRUE(note.IsModified());
    EXPECT_TRUE(note.HasAttachment(QDString("obj.bin")));
    // Another item of the name, also without a handle; the cache counts both.
    ASSERT_EQ(body->CreateAttachmentItem(QDString("obj.bin"), 78, 0, QDATTACHMENTTYPE_UNKNOWN, 0, 0, 0, nullptr), 0u);
    QDAttachmentArray all;
    ASSERT_EQ(note.GetAttachments(&all), 0u);
    EXPECT_EQ(all.GetCount(), 2u);

    QDNote closed = NewNote();
    QDNoteBody* gone = closed.GetNoteBody();
    // The extra reference keeps the body alive across Close, so that it can be called directly
    // while its note is closed. It must be paired with the release at the end.
    gone->AddReference();
    ASSERT_EQ(closed.Close(), 0u);
    EXPECT_EQ(gone->CreateAttachmentItem(QDString("x"), 1, 1, QDATTACHMENTTYPE_UNKNOWN, 0, 0, 0, nullptr),
              QDERR_NOTE_NOT_OPEN);
    QDBody::ReleaseReference(gone);
}

TEST_F(AttachmentTest, HandlesForwardOnlyWhenBoundAndOpen)
{
    WriteFile("f.txt", 4);
    QDString path(PathOf("f.txt").c_str());
    NOTEID id = SavedNote({{"A", "1"}});
    QDNote unbound;
    QDNote closed(Db(), id);
    // `source` stays unbound throughout the table. On an open note that would give an argument
    // error, so the expected codes also show that the missing body or closed note is reported
    // first.
    QDAttachment source;
    QDAttachmentArray array;
    const struct {
        const char* what;
        std::function<QDRESULT(QDNote&)> call;
    } calls[] = {
        {"GetAttachments", [&](QDNote& n) { return n.GetAttachments(&array); }},
        {"GetAttachment", [&](QDNote& n) { return n.GetAttachment(QDString("f.txt"), &source); }},
        {"Detach", [&](QDNote& n) { return n.Detach(QDString("f.txt"), path); }},
        {"DeleteAttachment(name)", [&](QDNote& n) { return n.DeleteAttachment(QDString("f.txt"), 0); }},
        {"DeleteAttachment(handle)", [&](QDNote& n) { return n.DeleteAttachment(&source, 0); }},
        {"CreateAttachment(copy, name)", [&](QDNote& n) { return n.CreateAttachment(source, QDString("g"), nullptr); }},
        {"CreateAttachment(copy)", [&](QDNote& n) { return n.CreateAttachment(source, nullptr); }},
        {"CreateAttachment(path)", [&](QDNote& n) { return n.CreateAttachment(path, QDString(), 0, nullptr); }},
        {"CreateJavaAttachment", [&](QDNote& n) { return n.CreateJavaAttachment(path, QDString(), nullptr); }},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(c.call(unbound), QDERR_NO_BODY) << c.what;
        EXPECT_EQ(c.call(closed), QDERR_NOTE_NOT_OPEN) << c.what;
        // The scope lasts until the end of the loop pass, so the same call now throws the code it
        // returned a moment ago, while the next pass starts with returned statuses again.
        QDThrowAllErrorsScope all;
        EXPECT_EQ(Thrown([&] { c.call(closed); }), QDERR_NOTE_NOT_OPEN) << c.what;
    }
    // HasAttachment answers with a truth value and has no room for a status, so it throws even
    // without the scope above.
    EXPECT_EQ(Thrown([&] { unbound.HasAttachment(QDString("f.txt")); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { closed.HasAttachment(QDString("f.txt")); }), QDERR_NOTE_NOT_OPEN);

    // Open, the handle reaches the body: a copy keeps the source's name unless given one.
    ASSERT_EQ(closed.Open(), 0u);
    EXPECT_EQ(Thrown([&] { closed.HasAttachment(QDString()); }), QDERR_NULL_STRING);
    EXPECT_FALSE(closed.HasAttachment(QDString("f.txt")));
    EXPECT_EQ(closed.GetAttachments(&array), QDWARN_NOT_FOUND);
    QDNote other = NewNote();
    ASSERT_EQ(other.CreateAttachment(path, QDString(), 0, &source), 0u);
    QDAttachment copy;
    ASSERT_EQ(closed.CreateAttachment(source, &copy), 0u);
    EXPECT_EQ(Text(copy.GetAttachmentName()), "f.txt");
    // The handle is rebound to the new copy, so the later deletion through `copy` removes "h.txt"
    // and leaves "f.txt".
    ASSERT_EQ(closed.CreateAttachment(source, QDString("dir/h.txt"), &copy), 0u);
    EXPECT_EQ(Text(copy.GetAttachmentName()), "h.txt");
    // Without a given name the copy would again be "f.txt", which the first copy already took.
    EXPECT_EQ(closed.CreateAttachment(source, nullptr), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_TRUE(closed.HasAttachment(QDString("/x/h.txt")));
    ASSERT_EQ(closed.GetAttachments(&array), 0u);
    EXPECT_EQ(array.GetCount(), 2u);
    ASSERT_EQ(closed.DeleteAttachment(&copy, 0), 0u);
    EXPECT_FALSE(closed.HasAttachment(QDString("h.txt")));
}

// The first three values go into FileValue to build the item, and the last two state what the note
// must make of it.
struct DamagedCase {
    const char* what;
    WORD objecttype;
    WORD namelength;
    const char* name;
    bool attachment;   // gets an attachment body
    QDRESULT getter;   // what GetAttachmentName throws (0: returns)
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.what;
}

class DamagedValues : public AttachmentTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedValues, OpenAndReportTheirStatus)
{
    const DamagedCase& c = GetParam();
    QDNote note = NoteWithRaw(FileValue(c.objecttype, c.namelength, c.name));
    QDNoteBody* body = note.GetNoteBody();
    EXPECT_EQ(note.HasAttachments(), c.attachment ? TRUE : FALSE);
    QDItem item;
    ASSERT_EQ(body->GetItem(QDString("$FILE"), &item), 0u);
    EXPECT_EQ(item.GetItemBody()->GetClassID(),
              c.attachment ? QDCLASSID_QDATTACHMENTBODY : QDCLASSID_QDITEMBODY);
    if (!c.attachment) {
        // An item whose body is not an attachment body cannot be wrapped in an attachment handle;
        // the constructor throws, and with no handle to test, the case ends here.
        EXPECT_EQ(Thrown([&] { QDAttachment a(item); }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
        return;
    }
    QDAttachment a(item);
    EXPECT_EQ(Thrown([&] { a.GetAttachmentName(); }), c.getter);
    QDRESULT detached = a.Detach(QDString(PathOf("out").c_str()));
    // When the name is readable, the result of the extraction is left unchecked: the header is
    // zero apart from its type and name length and refers to no object the test created.
    if (c.getter) {
        EXPECT_EQ(detached, c.getter);
    }
}

// "abc" has three bytes, so a stated length of 4 is already corrupt, as is 200. Type 0x4000 is
// treated like type 0, while type 1 leaves a plain item. The `what` texts serve as test names and
// must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedValues,
    ::testing::Values(DamagedCase{"NameRunsPastValue", 0, 200, "abc", true, QDERR_CORRUPT},
                      DamagedCase{"NameLengthOneTooMany", 0, 4, "abc", true, QDERR_CORRUPT},
                      DamagedCase{"TopBitsIgnored", 0x4000, 3, "abc", true, 0},
                      DamagedCase{"OtherObjectKind", 1, 3, "abc", false, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AttachmentTest, ShortObjectValueIsAPlainItem)
{
    // Six zero bytes carry object type 0, the type accepted for attachments, but are too short for
    // a file object header. The length decides, and the item is still counted.
    QDNote note = NoteWithRaw(std::string(6, '\0'));
    EXPECT_FALSE(note.HasAttachments());
    EXPECT_EQ(note.GetNoteBody()->GetItemCount(), 1u);
}

TEST_F(AttachmentTest, OperationsNeedAnOpenNoteAndABody)
{
    QDAttachment none;
    EXPECT_EQ(Thrown([&] { none.GetFileSize(); }), QDERR_NO_BODY);
    // Detach returns a status where the getter above throws, although both fail for the same
    // reason.
    EXPECT_EQ(none.Detach(QDString("x")), QDERR_NO_BODY);
    QDNote note = NewNote();
    QDNoteBody* body = note.GetNoteBody();
    EXPECT_EQ(body->GetAttachment(QDString(), &none), QDERR_NULL_STRING);
    EXPECT_EQ(body->GetAttachment(QDString("x"), nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(body->GetAttachment(QDString("x"), &none), QDERR_NOT_FOUND);
    EXPECT_EQ(body->Detach(QDString("x"), QDString()), QDERR_NULL_STRING);
    EXPECT_EQ(body->DeleteAttachment(&none, 0), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(body->DeleteAttachment(nullptr, 0), QDERR_NULL_POINTER);
    WriteFile("f", 4);
    QDAttachment made;
    ASSERT_EQ(body->CreateAttachment(QDString(PathOf("f").c_str()), 0, QDString(), 0, &made), 0u);
    // Closing the note takes the body away from attachment handles still held, so both later calls
    // fail with QDERR_NO_BODY and no stale data is read.
    ASSERT_EQ(note.Close(), 0u);
    EXPECT_EQ(Thrown([&] { made.GetFileSize(); }), QDERR_NO_BODY);
    EXPECT_EQ(made.Detach(QDString(PathOf("g").c_str())), QDERR_NO_BODY);
}

}  // namespace

namespace {

TEST_F(AttachmentTest, NoteSizeCountsTheStoredObjectOfAnAttachment)
{
    WriteFile("k.bin", 1000);
    QDNote note = NewNote();
    Append(note.GetNoteHandle(1), "T", TYPE_TEXT, std::string(10, 't'));
    QDAttachment made;
    ASSERT_EQ(note.CreateAttachment(QDString(PathOf("k.bin").c_str()), QDString(), 0, &made), 0u);
    // The text's 10 bytes, the attachment item's value behind its type word, and the object.
    EXPECT_EQ(note.GetSize(), 10u + (made.GetValueSize() - 2) + 1000u);
}

TEST_F(AttachmentTest, AttachingStampsBothFileTimesWithTheSessionsTime)
{
    WriteFile("t.bin", 3);
    QDNote note = NewNote();
    // The session time is read before and after the attach, which brackets the stamp; the checks
    // allow one second of slack on either side.
    QDDatetime before = session.GetCurrentDatetime();
    QDAttachment made;
    ASSERT_EQ(note.CreateAttachment(QDString(PathOf("t.bin").c_str()), QDString(), 0, &made), 0u);
    QDDatetime after = session.GetCurrentDatetime();
    QDAttachmentBody* body = made.GetAttachmentBody();
    QDDatetime created = body->GetAttachmentCreated(), modified = made.GetFileLastModified();
    EXPECT_EQ(created.Compare(modified), 0);
    // Within the second around the call (the stored stamp may be coarser than the session's clock).
    EXPECT_GE(created - before, -1);
    EXPECT_LE(created - after, 1);
    // `held` keeps the body alive when the deletion unbinds `made`, so the raw `body` pointer
    // stays valid for the checks below.
    QDAttachment held(made);
    ASSERT_EQ(note.DeleteAttachment(&made, 0), 0u);
    EXPECT_EQ(body, held.GetAttachmentBody());
    EXPECT_EQ(Thrown([&] { body->GetAttachmentCreated(); }), QDERR_NO_BODY) << "a deleted attachment";
    EXPECT_EQ(Thrown([&] { QDAttachment().GetFileLastModified(); }), QDERR_NO_BODY);
}

}  // namespace
