/*
 * attach_test.cpp: file attachments through the note body: attaching host files, extracting and
 * detaching them, naming, copying between notes, storage-object items and damaged "$FILE" values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "notefixture.h"
#include "qdattach.h"

using qdtest::Thrown;

namespace {

class AttachmentTest : public qdtest::NoteTest {
protected:
    std::string PathOf(const std::string& name) { return (temp.dir().path() / name).string(); }

    /* Writes a host file of `size` bytes of a pattern that differs in every position class. */
    std::string WriteFile(const std::string& name, size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char)((i * 131u + (i >> 9)) & 0xFF);
        std::ofstream(PathOf(name), std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return bytes;
    }

    std::string ReadFile(const std::string& name)
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    /* Saves the note and opens it again in a new handle. */
    QDNote SaveAndReopen(QDNote& note)
    {
        EXPECT_EQ(note.Save(), 0u);
        DWORD id = note.GetNoteBody()->GetNoteID();
        EXPECT_EQ(note.Close(), 0u);
        QDNote again(Db(), id);
        EXPECT_EQ(again.Open(), 0u);
        return again;
    }

    /* A raw "$FILE" value after its type word: a file object header and the given name bytes. */
    static std::string FileValue(WORD objecttype, WORD namelength, const std::string& name)
    {
        FILEOBJECT header{};
        header.Header.ObjectType = objecttype;
        header.FileNameLength = namelength;
        std::string data(ODSLength(ODS_FILEOBJECT), '\0');
        void* p = data.data();
        PcOdsWrite(&p, ODS_FILEOBJECT, &header, 1);
        return data + name;
    }

    /* A new note with raw object items appended through the engine, then read into its cache. */
    QDNote NoteWithRaw(const std::string& data)
    {
        QDNote note = NewNote();
        Append(note.GetNoteBody()->GetNoteHandle(), "$FILE", TYPE_OBJECT, data);
        EXPECT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        return note;
    }
};

struct SizeCase {
    const char* name;
    size_t size;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttachSizes : public AttachmentTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AttachSizes, AttachExtractAndDetachKeepEveryByte)
{
    const SizeCase& c = GetParam();
    std::string bytes = WriteFile(c.name, c.size);
    QDNote note = NewNote();
    QDNoteBody* body = note.GetNoteBody();
    QDAttachment made;
    ASSERT_EQ(body->CreateAttachment(QDString(PathOf(c.name).c_str()), 0, QDString(), 0, &made), 0u);
    EXPECT_EQ(Text(made.GetAttachmentName()), c.name);
    EXPECT_EQ(Text(made.GetFilepath()), PathOf(c.name));
    EXPECT_EQ(made.GetFileSize(), (DWORD)c.size);
    EXPECT_TRUE(note.IsModified());

    // Read back through the storage object, through the handle and through the note.
    // Stored bytes read back in ranges (a platform block holds less than the largest file).
    std::string read(c.size, '\0');
    constexpr DWORD kRange = MEM_MAXSIZE;
    for (DWORD offset = 0; offset < c.size || offset == 0; offset += kRange) {
        DWORD length = (DWORD)std::min<size_t>(kRange, c.size - offset);
        ASSERT_EQ(made.GetAttachmentBody()->ReadData(offset, length, read.data() + offset), 0u) << offset;
        if (c.size == 0)
            break;
    }
    EXPECT_TRUE(read == bytes);
    ASSERT_EQ(made.Detach(QDString(PathOf("out1").c_str())), 0u);
    EXPECT_TRUE(ReadFile("out1") == bytes);

    QDNote again = SaveAndReopen(note);
    QDNoteBody* reopened = again.GetNoteBody();
    QDAttachment found;
    ASSERT_EQ(reopened->GetAttachment(QDString(c.name), &found), 0u);
    EXPECT_EQ(Text(found.GetFilepath()), "");  // only the attaching call knows the host path
    EXPECT_EQ(found.GetFileSize(), (DWORD)c.size);
    ASSERT_EQ(reopened->Detach(QDString(c.name), QDString(PathOf("out2").c_str())), 0u);
    EXPECT_TRUE(ReadFile("out2") == bytes);

    ASSERT_EQ(reopened->DeleteAttachment(QDString(c.name), 0), 0u);
    EXPECT_TRUE(found.GetAttachmentBody()->IsDeleted());
    EXPECT_EQ(Thrown([&] { found.GetFileSize(); }), QDERR_NO_BODY);
    QDNote last = SaveAndReopen(again);
    EXPECT_FALSE(last.HasAttachments());
    QDAttachment none;
    EXPECT_EQ(last.GetNoteBody()->GetAttachment(QDString(c.name), &none), QDERR_NOT_FOUND);
}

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
    ASSERT_EQ(body->CreateAttachment(path, 0, QDString("other/x.txt"), 0, &made), 0u);
    EXPECT_EQ(Text(made.GetAttachmentName()), "x.txt");
    EXPECT_EQ(Text(made.GetFilepath()), PathOf("report.txt"));

    ASSERT_EQ(body->CreateAttachment(path, 0, QDString(), 0, nullptr), 0u);
    QDAttachment found;
    EXPECT_EQ(body->GetAttachment(QDString("/some/dir/report.txt"), &found), 0u);
    EXPECT_EQ(found.GetFileSize(), 10u);

    // Refused: a name already attached, a name that reduces to nothing, an empty path.
    EXPECT_EQ(body->CreateAttachment(path, 0, QDString(), 0, nullptr), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(body->CreateAttachment(path, 0, QDString("dir/"), 0, nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(body->CreateAttachment(QDString(), 0, QDString(), 0, nullptr), QDERR_NULL_STRING);
    EXPECT_EQ(body->CreateAttachment(QDString(PathOf("missing").c_str()), 0, QDString(), 0, nullptr),
              QDPlatformStatus(ERR_ATTACH_FILE_OPEN));

    QDAttachmentArray all;
    EXPECT_EQ(body->GetAttachments(&all), 0u);
    ASSERT_EQ(all.GetCount(), 2u);
    EXPECT_EQ(Text(all[0].GetAttachmentName()), "x.txt");
    EXPECT_EQ(Text(all[1].GetAttachmentName()), "report.txt");

    QDNote empty = NewNote();
    QDAttachmentArray none;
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
    ASSERT_EQ(note.Save(), 0u);
    EXPECT_FALSE(note.IsModified());

    QDAttachmentBody* attachment = made.GetAttachmentBody();
    const struct {
        const char* name;
    } names[] = {{"b.txt"}, {"a-much-longer-name.txt"}, {"c"}};
    for (const auto& c : names) {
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
    EXPECT_EQ(attachment->GetValueSize(), 2u + ODSLength(ODS_FILEOBJECT) + 7u + 1u);
    EXPECT_TRUE(made.IsInRichText());
    EXPECT_TRUE(made.IsFileReadOnly());
    EXPECT_FALSE(made.IsFilePrivate());
    char hello[] = "hello";
    ASSERT_EQ(attachment->WriteData(0, 5, hello), 0u);
    // The same name twice is accepted by the storage forms.
    QDStorageElement element = attachment->GetStorageElement();
    QDAttachment second;
    ASSERT_EQ(body->CreateAttachment(QDString("odd.txt"), element, QDATTACHMENTTYPE_UNKNOWN, 0, 0, 1, &second), 0u);
    EXPECT_TRUE(second.IsFilePrivate());
    char back[6] = {0};
    ASSERT_EQ(second.GetAttachmentBody()->ReadData(0, 5, back), 0u);
    EXPECT_STREQ(back, "hello");
    EXPECT_EQ(second.GetFileSize(), 5u);
}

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
        EXPECT_EQ(Thrown([&] { QDAttachment a(item); }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
        return;
    }
    QDAttachment a(item);
    EXPECT_EQ(Thrown([&] { a.GetAttachmentName(); }), c.getter);
    QDRESULT detached = a.Detach(QDString(PathOf("out").c_str()));
    if (c.getter) {
        EXPECT_EQ(detached, c.getter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedValues,
    ::testing::Values(DamagedCase{"NameRunsPastValue", 0, 200, "abc", true, QDERR_CORRUPT},
                      DamagedCase{"NameLengthOneTooMany", 0, 4, "abc", true, QDERR_CORRUPT},
                      DamagedCase{"TopBitsIgnored", 0x4000, 3, "abc", true, 0},
                      DamagedCase{"OtherObjectKind", 1, 3, "abc", false, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AttachmentTest, ShortObjectValueIsAPlainItem)
{
    QDNote note = NoteWithRaw(std::string(6, '\0'));
    EXPECT_FALSE(note.HasAttachments());
    EXPECT_EQ(note.GetNoteBody()->GetItemCount(), 1u);
}

TEST_F(AttachmentTest, OperationsNeedAnOpenNoteAndABody)
{
    QDAttachment none;
    EXPECT_EQ(Thrown([&] { none.GetFileSize(); }), QDERR_NO_BODY);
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
    ASSERT_EQ(note.Close(), 0u);
    EXPECT_EQ(Thrown([&] { made.GetFileSize(); }), QDERR_NO_BODY);
    EXPECT_EQ(made.Detach(QDString(PathOf("g").c_str())), QDERR_NO_BODY);
}

}  // namespace
