/*
 * rtrangefont_test.cpp: a face of no built-in kind set on a range of text through the top
 * container enters the note's font table, and the text keeps it when the note is read again.
 */
#include <string>

#include "rtedit.h"

namespace qdtest {
namespace {

using RangeFontTest = RichTextEditTest;

// Runs one scenario for two style masks, the face alone and the whole style: it styles the last
// word of a run, looks the face up in the note's font table, saves and reloads, then finds both
// words again by text search. The face number taken from the table before the reload is the one
// the reloaded run must still name.
TEST_F(RangeFontTest, AFaceSetOnARangeEntersTheFontTableAndSurvivesAReload)
{
    const struct {
        const char* what;
        DWORD mask;
    } cases[] = {
        {"the face alone", QDFONTSTYLEMASK_FACE},
        {"the whole style", QDFONTSTYLEMASK_ALL},
    };
    for (const auto& c : cases) {
        Load(Records().Text("plain styled"));
        QDStylizedTextBody* run = static_cast<QDStylizedTextBody*>(First(QDRTTYPE_STYLIZED_TEXT).GetRTObjectBody());
        // Offsets count from 1: in "plain styled" the "s" is character 7 and the "d" character 12,
        // so the range runs from before 7 to after 12.
        QDRTCursor start(run, 7, 0), end(run, 12, 1);
        QDFontStyle courier(1, 0x30, QDString("Courier Prime"), 1, 1);
        ASSERT_EQ(top.SetFontStyle(start, end, courier, c.mask), 0u) << c.what;

        QDFontTable fonts;
        ASSERT_EQ(body->GetFontTable(&fonts), 0u) << c.what << ": the note has a font table now";
        CDFACE face{};
        ASSERT_EQ(fonts.GetCDFaceByName(QDString("Courier Prime"), &face), 0u) << c.what;

        SaveAndReload();
        QDString text;
        ASSERT_EQ(body->GetText(&text), 0u) << c.what;
        EXPECT_EQ(Text(text), "plain styled") << c.what;
        QDRTCursor at(static_cast<QDStylizedTextBody*>(First(QDRTTYPE_STYLIZED_TEXT).GetRTObjectBody()), 1, 0);
        ASSERT_EQ(at.GotoNext(QDString("styled")), 0u) << c.what;
        QDFontStyle read;
        ASSERT_EQ(at.GetFontStyle(&read), 0u) << c.what;
        EXPECT_EQ(std::string(read.GetFaceName().GetBuf()), "Courier Prime") << c.what;
        EXPECT_EQ(read.GetFaceID(), face.Face) << c.what;
        // "plain" lies behind the cursor by now, so the search has to start over from the
        // beginning.
        ASSERT_EQ(at.GotoFirst(QDString("plain")), 0u) << c.what;
        ASSERT_EQ(at.GetFontStyle(&read), 0u) << c.what;
        EXPECT_EQ(read.GetFontID(), QDFONTID_DEFAULT) << c.what << ": the text before the range keeps its style";
    }
}

}  // namespace
}  // namespace qdtest
