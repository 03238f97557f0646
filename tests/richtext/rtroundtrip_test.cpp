/*
 * rtroundtrip_test.cpp: rich text written by the library in one process is parsed and written back
 * by another, byte for byte: every record kind the parser reads, pictures, kinds it keeps raw, and
 * enough text for the field to span several 40960-byte items; and the note's font table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "childcase.h"
#include "parentfield.h"
#include "rtrecords.h"

namespace qdtest {
namespace {

std::string Word(unsigned sig, const std::string& body) { return Le16(sig) + Le16(4 + (unsigned)body.size()) + body; }
std::string Byte(unsigned sig, const std::string& body) { return std::string{char(sig), char(2 + body.size())} + body; }
std::string Long(unsigned sig, const std::string& body) { return Le16(sig) + Le32(6 + (unsigned)body.size()) + body; }
std::string Colour(unsigned font) { return Word(0xFFC3, Le32(font)); }
std::string StyleName(unsigned flags, const std::string& name)
{
    std::string body = Le32(flags) + Le16(1) + name + std::string(36 - name.size(), '\0');
    if (flags & 1)
        body += Le32(0x0C020001);
    return std::string{char(0xA6), char(2 + body.size())} + body;
}

/* Every record kind the parser reads, pictures of each kind, and kinds it keeps as they are. */
Records Corpus()
{
    Records r;
    r.Raw(Word(0xFF82, Le16(1) + std::string(64, '\0')))
        .Raw(Byte(0x83, Le16(1)))
        .Raw(Byte(0xBC, Le16(1)))
        .Raw(Word(0xFFBB, "@False"))
        .Raw(StyleName(0, "Plain"))
        .Raw(StyleName(1, "Heading"))
        .Paragraph()
        .Text("plain")
        .Raw(Colour(0x0A02B001))
        .Text("coloured", 0x0A020001)
        .Text("odd")
        .Raw(Word(0xFFCB, std::string("anchor\0", 7)))
        .Link(0)
        .Icon("file.txt")
        .Text("in icon")
        .HotspotEnd()
        .Raw(Byte(0xA3, std::string(30, 't')))
        .Raw(Byte(0xA4, std::string(24, 'c')))
        .Text("cell")
        .Raw(Byte(0xA5, std::string(6, 'e')))
        .Raw(Word(0xFFB0, std::string(10, 'x')))
        .Raw(Word(0xFF8A, Le16(4) + Le16(0x0501) + std::string(20, 'f')))
        .Raw(Long(0x99, std::string(22, 'g')))  // a bitmap with all its parts
        .Raw(Long(0x95, std::string(26, 'h') + Le16(1) + Le16(1) + Le16(1)))
        .Raw(Long(0x96, std::string(12, '\0') + std::string(301, 'S')))
        .Raw(Long(0xC5, Le16(0) + Le16(1) + "tt"))
        .Raw(Long(0x97, std::string(12, 'c')))
        .Raw(Long(0x98, std::string(8, 'p')))
        .Raw(Long(0x99, std::string(22, 'g')))  // metafiles of each kind, one graphic each
        .Raw(Long(0x9E, std::string(14, 'w') + Le16(1)))
        .Raw(Long(0x9A, "pm"))
        .Raw(Long(0x99, std::string(22, 'g')))
        .Raw(Long(0x9F, std::string(14, 'w') + Le16(2)))
        .Raw(Long(0x9B, "win"))
        .Raw(Long(0x9B, "win2"))
        .Raw(Long(0x99, std::string(22, 'g')))
        .Raw(Long(0xA0, std::string(8, 'w') + Le16(1)))
        .Raw(Long(0x9C, "mac"))
        .Raw(Long(0x99, std::string(22, 'g')))
        .Raw(Long(0x9D, std::string(10, 'm')))
        .OLEBegin("ole")
        .OLEEnd()
        .Raw(Word(0xFF99, "unknown kind"))
        .Raw(Byte(0x42, "?"))
        .Raw(Long(0x77, std::string(5000, 'L')));
    return r;
}

/* The child: open the note the parent saved, parse its field and save it again in full. */
TEST(RichTextProcess, ParsesAndRewritesTheFieldOfTheParent)
{
    InParentField("QD_RT_CHILD_DIR", "QD_RT_CHILD_ID", [](QDNote& note, QDRichText& text) {
        QDString plain;
        // The text is longer than one string holds: the warning says where it stopped.
        ASSERT_FALSE(QDIsError(text.GetText(&plain, nullptr)));
        EXPECT_GT(plain.GetLength(), 60000u);
        EXPECT_TRUE(text.IsValid());
        // Saving under its own name writes the whole tree again though nothing changed.
        ASSERT_EQ(text.Save("Body"), 0u);
        // The font table is written again when it has changed: a face in and out again.
        QDItem fontItem;
        ASSERT_EQ(note.GetItem(QDString("$Fonts"), &fontItem), 0u);
        QDFontTable fonts(fontItem);
        char id = 0;
        ASSERT_EQ(fonts.Append(0x22, QDString("Passing"), &id), 0u);
        ASSERT_EQ(fonts.DeleteByFaceID(id), 0u);
        EXPECT_TRUE(fonts.GetFontTableBody()->IsDirty());
        ASSERT_EQ(note.Save(), 0u);
        EXPECT_FALSE(fonts.GetFontTableBody()->IsDirty()) << "the save wrote the table";
    });
}

class RichTextRoundTripTest : public RichTextTest {
protected:
    /* The note's update count, which every save of it raises. */
    DWORD Sequence(NOTEID id)
    {
        NOTEHANDLE note = 0;
        ORIGINATORID oid{};
        EXPECT_EQ(PcNoteOpen(Handle(), id, 0, &note), 0);
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_OID, &oid), 0);
        PcNoteClose(note);
        return oid.sequence;
    }
};

TEST_F(RichTextRoundTripTest, AnotherProcessWritesTheFieldBackByteForByte)
{
    NOTEID id = SavedComposite({{"$Fonts", FontTableValue({{5, "Verdana"}})}, {"Body", Corpus().bytes}});
    {
        // The library writes the field: the corpus, then enough text for several items; and the
        // font table with a face more.
        QDNote note = Opened(id);
        QDItem fontItem;
        ASSERT_EQ(note.GetItem(QDString("$Fonts"), &fontItem), 0u);
        QDFontTable fonts(fontItem);
        ASSERT_EQ(fonts.Append(CDFACE{9, 0x31, "Courier New"}), 0u);
        QDRichText text;
        ASSERT_EQ(note.GetItem(QDString("Body"), &text), 0u);
        for (int i = 0; i < 8; ++i) {
            std::string chunk;
            for (int line = 0; line < 40; ++line)
                chunk += std::string(400, char('a' + (i + line) % 26)) + "\n";
            ASSERT_EQ(text.Append(QDString(chunk.c_str()), 1), 0u);
        }
        ASSERT_EQ(text.Save(), 0u);
        ASSERT_EQ(note.Save(), 0u);
    }
    const std::vector<std::string> fontsBefore = StoredValues(id, "$Fonts");
    ASSERT_EQ(fontsBefore.size(), 1u);
    EXPECT_EQ(fontsBefore[0].size(), 6u + 2 * 34) << "the table the library wrote holds both faces";
    const std::vector<std::string> before = StoredValues(id, "Body");
    ASSERT_GE(before.size(), 3u) << "the field spans several items";
    size_t total = 0;
    for (const auto& v : before) {
        EXPECT_LE(v.size() + 2, QDRICHTEXT_BLOCK_SIZE);
        total += v.size();
    }
    EXPECT_GT(total, 2 * QDRICHTEXT_BLOCK_SIZE);
    EXPECT_EQ(before.front().substr(0, Corpus().bytes.size()), Corpus().bytes)
        << "the records read first are written first, as they were";

    const DWORD saved = Sequence(id);
    RunChildCase("RichTextProcess.ParsesAndRewritesTheFieldOfTheParent",
                 {"QD_RT_CHILD_DIR=" + temp.dir().path().string(), "QD_RT_CHILD_ID=" + std::to_string(id)});

    EXPECT_GT(Sequence(id), saved) << "the other process saved the note";
    EXPECT_EQ(StoredValues(id, "$Fonts"), fontsBefore);
    const std::vector<std::string> after = StoredValues(id, "Body");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << "item " << i << " differs";
}

}  // namespace
}  // namespace qdtest
