/*
 * storedvalues_test.cpp: the stored item values the library writes ("$FILE" with its bytes,
 * "$Links", "$OLEOBJINFO") are read back byte for byte by another process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "childcase.h"
#include "parentnote.h"
#include "notefixture.h"
#include "olevalue.h"
#include "qdattach.h"
#include "qdlinks.h"
#include "qdoleobj.h"

using qdtest::NoteTest;

namespace {

// The position in this table also numbers the environment variable that carries the expected
// value, so parent and child have to walk it in the same order.
const char* const kNames[] = {QDATTACHMENT_ITEM_NAME, "$Links", QDOLEOBJECT_ITEM_NAME};

std::string Hex(const std::string& bytes)
{
    // Hex keeps zero bytes out of the environment, where they would end the string. The loop takes
    // unsigned bytes so that the shift gives an index from 0 to 15: 0x4B becomes "4b".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
        out += {digits[c >> 4], digits[c & 15]};
    return out;
}

/* Every value of the items of the name, in note order, each in hex and closed by ';'. */
std::string StoredValues(NOTEHANDLE note, const char* name)
{
    std::string out;
    BLOCKID item{}, value{};
    DWORD length = 0;
    // The item block is the cursor of the walk, passed back in to find the next item of the name.
    // A name without items gives an empty string.
    STATUS status = PcItemInfo(note, name, (WORD)std::strlen(name), &item, nullptr, &value, &length);
    while (status == NOERROR) {
        const char* base = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
        out += Hex(std::string(base, length)) + ";";
        PcMemUnlock(value.pool);
        status = PcItemInfoNext(note, item, name, (WORD)std::strlen(name), &item, nullptr, &value, &length);
    }
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string EnvName(size_t index)
{
    // Index 0 gives "QD_STORED_VALUES_0". The parent sets the variable and the child reads it.
    return "QD_STORED_VALUES_" + std::to_string(index);
}

/* An OLE information record naming the attachment, with the strings behind it and a pad byte. */
std::string OLEValue(const std::string& attachment, const std::string& usertype)
{
    return qdtest::OLEInfoBytes(qdtest::OLERecord(3), {attachment, usertype, "", ""});
}

NOTELINK Link(DWORD k)
{
    // The fields depend on k, so links can be told apart: Link(7) has 0x107 in its file part and
    // 0x308 at the end of its note part. Starting from a zeroed record matters because the child
    // compares whole records with memcmp.
    NOTELINK link{};
    link.file = {k, 0x100 + k};
    link.view = {{k, 0x200}, {k, 0x201}};
    link.note = {{k, 0x300}, {0, 0x301 + k}};
    return link;
}

}  // namespace

/* The second process: reads the note the parent saved, through the library and the engine. */
TEST(StoredValuesProcess, ReadsWhatTheParentWrote)
{
    std::string dir;
    DWORD id = 0;
    const char* host = std::getenv("QD_STORED_VALUES_FILE");
    // An ordinary run of the test program also reaches this case, without the settings, and must
    // skip it rather than fail.
    if (!qdtest::ChildSettings("QD_STORED_VALUES_DIR", "QD_STORED_VALUES_ID", &dir, &id) || !host)
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    QDNote note;
    // A fatal assertion inside the helper only leaves the helper, so this wrapper is what stops
    // the test when the note cannot be opened.
    ASSERT_NO_FATAL_FAILURE(qdtest::OpenParentNote(session, dir, id, db, note));
    for (size_t i = 0; i < std::size(kNames); ++i) {
        const char* expected = std::getenv(EnvName(i).c_str());
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(StoredValues(note.GetNoteHandle(1), kNames[i]), expected) << kNames[i];
    }

    QDAttachment attachment;
    ASSERT_EQ(note.GetAttachment(QDString("report.bin"), &attachment), 0u);
    std::string bytes = ReadFile(host);
    EXPECT_EQ(attachment.GetFileSize(), (DWORD)bytes.size());
    std::string out = std::string(dir) + "/child.out";
    ASSERT_EQ(note.Detach(QDString("report.bin"), QDString(out.c_str())), 0u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 70001 bytes.
    EXPECT_TRUE(ReadFile(out) == bytes);

    QDLinks links;
    ASSERT_EQ(note.GetItem(QDString("$Links"), &links), 0u);
    ASSERT_EQ(links.GetCount(), 2u);
    // The parent stored Link(3) and then Link(7), so index 1 also checks the order.
    NOTELINK second = links[1];
    NOTELINK wanted = Link(7);
    EXPECT_EQ(std::memcmp(&second, &wanted, sizeof second), 0);

    QDOLEObject object;
    ASSERT_EQ(note.GetOLEObject(QDString("report.bin"), &object), 0u);
    // The parent stored "Pict" first and changed it to "Chart", so the old text here would mean
    // the record was not rewritten.
    EXPECT_EQ(std::string(object.GetOLEUserType().GetBuf()), "Chart");
    EXPECT_EQ(std::string(object.GetFieldName().GetBuf()), "Body");
    note.Close();
    db.Close();
}

TEST_F(NoteTest, AnotherProcessReadsTheStoredValuesByteForByte)
{
    // An odd size over several ranges, with every byte value.
    std::string bytes(70001, '\0');
    // Because 7 is odd, each full run of 256 bytes holds every value once, and the shifted term
    // makes neighbouring runs differ: byte 0 is 0 and byte 256 is 1. Ranges swapped or repeated
    // would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)((i * 7 + (i >> 8)) & 0xFF);
    std::string host = (temp.dir().path() / "source.bin").string();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the attachment is made from it.
    std::ofstream(host, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());

    QDNote note = NewNote();
    ASSERT_EQ(note.CreateAttachment(QDString(host.c_str()), QDString("report.bin"), 0, nullptr), 0u);
    QDLinks links;
    links << Link(3) << Link(7);
    ASSERT_EQ(note.CreateItem(QDString("$Links"), links, ITEM_SUMMARY, QDITEMOPTION_ADD, nullptr), 0u);
    // The library rewrites the OLE record and its strings when it saves the changed object.
    Append(note.GetNoteHandle(1), QDOLEOBJECT_ITEM_NAME, TYPE_COMPOSITE, OLEValue("report.bin", "Pict"));
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    QDOLEObject object;
    ASSERT_EQ(note.GetOLEObject(QDString("report.bin"), &object), 0u);
    ASSERT_EQ(object.SetOLEUserType(QDString("Chart")), 0u);
    ASSERT_EQ(object.SetFieldName(QDString("Body")), 0u);
    ASSERT_EQ(note.Save(), 0u);
    DWORD id = note.GetNoteID();
    ASSERT_EQ(note.Close(), 0u);

    NOTEHANDLE stored = 0;
    // The expected values are read through the engine from the note as stored, after the library's
    // note is closed, so they do not come from its memory.
    ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &stored));
    std::vector<std::string> env = {"QD_STORED_VALUES_DIR=" + temp.dir().path().string(),
                                    "QD_STORED_VALUES_ID=" + std::to_string(id), "QD_STORED_VALUES_FILE=" + host};
    for (size_t i = 0; i < std::size(kNames); ++i) {
        std::string values = StoredValues(stored, kNames[i]);
        // Hex contains no ';', so the count is the number of items. One for "$OLEOBJINFO" shows
        // that saving the changed object replaced its item instead of adding another.
        EXPECT_EQ(std::count(values.begin(), values.end(), ';'), 1) << kNames[i];
        env.push_back(EnvName(i) + "=" + values);
    }
    PcNoteClose(stored);
    // The case is found by this text, which has to change together with the name of the test
    // above.
    qdtest::RunChildCase("StoredValuesProcess.ReadsWhatTheParentWrote", env);
}
