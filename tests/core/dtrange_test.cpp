/*
 * QDDatetimeRange: which end is set after each construction and assignment, and its text through
 * the single or the range conversion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework.h"
#include "qddtime.h"
#include "qdinter.h"
#include "qdstring.h"
#include "values.h"

namespace {

using qdtest::Thrown;

// Both halves must match: a stamp with ANYDAY but a real time is not a wildcard.
bool IsWildcard(const TIMEDATE& stamp)
{
    return PcTimeDatePart(&stamp) == ANYDAY && PcTimeTimePart(&stamp) == ALLDAY;
}

// Compares the raw bytes of the whole structure; a is a reference, so sizeof a is the size of
// TIMEDATE, not of a pointer.
bool Same(const TIMEDATE& a, const TIMEDATE& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Members are built in declaration order and destroyed in reverse, so the library scope and the
// UTC zone are in place before nine and five exist and outlast them.
class DatetimeRange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(nine.SetDate(3, 15, 2026), 0u);
        ASSERT_EQ(nine.SetTime(9, 0, 0, 0), 0u);
        ASSERT_EQ(five.SetDate(3, 15, 2026), 0u);
        ASSERT_EQ(five.SetTime(17, 30, 0, 0), 0u);
    }

    qdtest::LibraryScope library;
    qdtest::ScopedTimeZone zone{"UTC"};
    QDDatetime nine, five;
};

TEST_F(DatetimeRange, DefaultAndEndOnlyHaveNoText)
{
    QDDatetimeRange range;
    QDString text;
    EXPECT_FALSE(range.IsBeginSet());
    EXPECT_EQ(Thrown([&] { range.GetTIMEDATEPAIR(); }), QDERR_NO_BODY);
    EXPECT_EQ(range.GetText(&text, nullptr, nullptr), QDERR_NO_BODY);

    // An end alone is enough for GetTIMEDATEPAIR, which fills the lower half with a wildcard, but
    // GetText still refuses without a begin.
    EXPECT_EQ(range.SetEnd(five), 0u);
    EXPECT_TRUE(IsWildcard(range.GetTIMEDATEPAIR().lower));
    EXPECT_TRUE(Same(range.GetTIMEDATEPAIR().upper, five.GetTIMEDATE()));
    EXPECT_EQ(range.GetText(&text, nullptr, nullptr), QDERR_NO_BODY);
    {
        // Within this scope the failure that GetText returned above arrives as an exception with
        // the same code.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { return range.GetText(&text, nullptr, nullptr); }), QDERR_NO_BODY);
    }
}

TEST_F(DatetimeRange, SetBeginWithoutAValueClearsTheBegin)
{
    QDDatetimeRange range(nine.GetTIMEDATE());
    EXPECT_TRUE(range.IsBeginSet());
    for (QDDatetime value : {QDDatetime(), QDDatetime(QDDATETIMESPECIAL_MAXIMUM), QDDatetime(QDDATETIMESPECIAL_WILDCARD)}) {
        // Rebuilt on each pass so that a begin is set beforehand; otherwise the check after
        // SetBegin would hold even if it cleared nothing.
        range = QDDatetimeRange(nine.GetTIMEDATE());
        EXPECT_EQ(range.SetBegin(value), 0u);
        EXPECT_FALSE(range.IsBeginSet());
        // The pair can't be read while both ends are unset, so an end is needed before the lower
        // half can be inspected.
        EXPECT_EQ(range.SetEnd(five), 0u);
        EXPECT_TRUE(IsWildcard(range.GetTIMEDATEPAIR().lower));
    }
}

TEST_F(DatetimeRange, ConstructionAndAssignmentSetTheFlags)
{
    QDDatetimeRange single(nine.GetTIMEDATE());
    EXPECT_TRUE(single.IsBeginSet());
    EXPECT_FALSE(single.IsEndSet());
    EXPECT_TRUE(IsWildcard(single.GetTIMEDATEPAIR().upper));

    // Unlike a TIMEDATE, a QDDatetime sets both ends, here 09:00 to 09:00.
    QDDatetimeRange fromValue(nine);
    EXPECT_TRUE(fromValue.IsBeginSet() && fromValue.IsEndSet());
    EXPECT_TRUE(Same(fromValue.GetTIMEDATEPAIR().lower, fromValue.GetTIMEDATEPAIR().upper));

    QDDatetime maximum(QDDATETIMESPECIAL_MAXIMUM);
    QDDatetimeRange built(maximum);
    EXPECT_FALSE(built.IsBeginSet() || built.IsEndSet());
    // The flags come out the same for construction and assignment; the difference lies in the
    // stored begin, which shows only once SetEnd makes the pair readable.
    QDDatetimeRange assigned;
    assigned = maximum;
    EXPECT_FALSE(assigned.IsBeginSet() || assigned.IsEndSet());
    EXPECT_EQ(Thrown([&] { assigned.GetTIMEDATEPAIR(); }), QDERR_NO_BODY);
    EXPECT_EQ(0u, assigned.SetEnd(five)); /* the begin still holds the maximum's stamp */
    EXPECT_TRUE(Same(assigned.GetTIMEDATEPAIR().lower, maximum.GetTIMEDATE()));
    EXPECT_EQ(0u, built.SetEnd(five)); /* constructed from it: a wildcard */
    EXPECT_TRUE(IsWildcard(built.GetTIMEDATEPAIR().lower));
    // The end set above is dropped as well, so the pair throws again.
    assigned = QDDatetime();
    EXPECT_EQ(Thrown([&] { assigned.GetTIMEDATEPAIR(); }), QDERR_NO_BODY);

    QDDatetimeRange copy(fromValue);
    EXPECT_EQ(0u, copy.SetEnd(five));
    EXPECT_TRUE(Same(fromValue.GetTIMEDATEPAIR().upper, nine.GetTIMEDATE())); /* copies are independent */
}

TEST_F(DatetimeRange, TextThroughTheSingleOrTheRangeConversion)
{
    QDString text;
    QDDatetimeRange single(nine.GetTIMEDATE());
    ASSERT_EQ(single.GetText(&text, nullptr, nullptr), 0u);
    EXPECT_EQ(std::string(text.GetBuf()), "03/15/2026 09:00:00 AM");

    TIMEDATE_PAIR pair = {nine.GetTIMEDATE(), five.GetTIMEDATE()};
    QDDatetimeRange both(pair);
    QDInternational continental = qdtest::Continental();
    QDDatetimeFormat format;
    // Four-digit year and no seconds: with the continental settings, five becomes 15.03.2026
    // 17:30.
    ASSERT_EQ(format.SetDateFormat(QDDATEFORMAT_FULL4), 0u);
    ASSERT_EQ(format.SetTimeFormat(QDTIMEFORMAT_PARTIAL), 0u);
    ASSERT_EQ(both.GetText(&text, &format, &continental), 0u);
    EXPECT_EQ(std::string(text.GetBuf()), "15.03.2026 09:00 - 15.03.2026 17:30");
    EXPECT_EQ(std::string(QDString(both).GetBuf()), "03/15/2026 09:00:00 AM - 03/15/2026 05:30:00 PM");

    EXPECT_EQ(both.GetText(nullptr, nullptr, nullptr), QDERR_INVALID_PARAMETER);
    // A null pointer selects the defaults, as in the calls above, whereas a default-constructed
    // object is rejected.
    QDInternational empty;
    EXPECT_EQ(both.GetText(&text, nullptr, &empty), QDERR_UNINITIALIZED_ARGUMENT);
    // Here the error is thrown without a QDThrowAllErrorsScope, unlike the invalid parameter
    // above, which is returned.
    qdtest::AsIfNotInitialized(
        [&] { EXPECT_EQ(Thrown([&] { return both.GetText(&text, nullptr, nullptr); }), QDERR_NOT_INITIALIZED); });
}

}  // namespace
