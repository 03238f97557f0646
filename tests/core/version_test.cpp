/*
 * Pins the API library's version number, 201, and its full release text.
 */
#include <gtest/gtest.h>

#include "qdcommon.h"

TEST(Version, NumberAndText)
{
    EXPECT_EQ(QDGetAPILibraryVersion(), 201u);
    EXPECT_STREQ(QDGetAPILibraryVersionText(0), "Orvane OBJKIT Release 2.01a for Tavrin and Pellum 4.5");
}
