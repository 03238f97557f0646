/*
 * rtwalk_test.cpp: the base container's stepping searches keep inside the container they are
 * asked on, also when they start from that container itself, and answer whole objects.
 */
#include "rtedit.h"

namespace qdtest {
namespace {

using RichTextWalkTest = RichTextEditTest;

TEST_F(RichTextWalkTest, SteppingFromTheContainerItselfFindsNothingOutsideIt)
{
    Load(Records().Raw(RefRecord(1)).Text("ab").Hotspot(1, "tip").Text("inside").HotspotEnd().Text("cd"));
    QDRTObject hotspot = Child(2);
    ASSERT_TRUE(hotspot.IsType(QDRTTYPE_HOTSPOT)) << Tree();
    QDRTBaseContainerBody* inner = hotspot.GetRTBaseContainerBody();
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        QDRTObject found(Child(1));
        QDRESULT status = forward ? inner->FindNext(hotspot, QDRTTYPE_STYLIZED_TEXT, found)
                                  : inner->FindPrevious(hotspot, QDRTTYPE_STYLIZED_TEXT, found);
        EXPECT_EQ(status, QDWARN_NOT_FOUND) << "the runs beside the hotspot lie outside it";
        EXPECT_TRUE(found.IsNull());
    }
    // From the top container the same step reaches them, as whole runs.
    QDRTObject found;
    ASSERT_EQ(Top()->FindNext(hotspot, QDRTTYPE_OBJECT, found), 0u);
    EXPECT_EQ(found.GetRTObjectBody(), Child(3).GetRTObjectBody());
    EXPECT_FALSE(found.HasOffset());
}

}  // namespace
}  // namespace qdtest
