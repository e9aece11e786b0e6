#include <climits>

#include <gtest/gtest.h>

#include "Lib.h"

namespace {

int DaysOf(int date)
{
    int days = 0;
    ChangeDateToDays(&date, &days);
    return days;
}

int DateOf(int days)
{
    int date = 0;
    ChangeDaysToDate(&days, &date);
    return date;
}

short MonthsOfYears(int years)
{
    short months = 0;
    ChangeYearsToMonths(&years, &months);
    return months;
}

TEST(Calendar, UnitConversions)
{
    struct Case {
        int in;
        int out;
    };
    for (const Case c : {Case{12, 360}, Case{-1, -30}, Case{SHRT_MAX, 983010}, Case{SHRT_MIN, -983040}}) {
        const short months = static_cast<short>(c.in);
        int days = 0;
        ChangeMonthsToDays(&months, &days);
        EXPECT_EQ(days, c.out) << c.in << " months";
    }
    // Both divisions truncate toward zero.
    for (const Case c : {Case{59, 1}, Case{60, 2}, Case{-59, -1}, Case{29, 0}, Case{INT_MIN, -71582788}}) {
        int months = 0;
        ChangeDaysToMonths(&c.in, &months);
        EXPECT_EQ(months, c.out) << c.in << " days";
    }
    for (const Case c : {Case{23, 1}, Case{24, 2}, Case{-23, -1}, Case{11, 0}, Case{INT_MAX, 178956970}}) {
        int years = 0;
        ChangeMonthsToYears(&c.in, &years);
        EXPECT_EQ(years, c.out) << c.in << " months";
    }
}

// A month count beyond 16 bits saturates instead of wrapping to the other sign.
TEST(Calendar, YearsToMonthsSaturatesBeyondSixteenBits)
{
    struct Case {
        int years;
        short months;
    };
    const Case cases[] = {
        {0, 0},
        {1, 12},
        {2730, 32760},
        {-2730, -32760},
        {2731, SHRT_MAX},
        {-2731, SHRT_MIN},
        {5462, SHRT_MAX}, // 65544 would wrap to 8
        {INT_MAX, SHRT_MAX},
        {INT_MIN, SHRT_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MonthsOfYears(c.years), c.months) << c.years << " years";
}

TEST(Calendar, DateToDaysAndBack)
{
    struct Case {
        int date;
        int days;
        int back;
    };
    const Case cases[] = {
        {25122019, 727225, 25002020}, // month 12 comes back as month 0 of the next year
        {1012019, 726871, 1012019},
        {15062020, 727395, 15062020},
        {30122019, 727230, 12020}, // day 30 and month 12 both carry
        {24110000, 354, 24110000},
        {-24110000, -354, -24110000},
        {0, 0, 0},
        {-25122019, -727225, -25002020},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DaysOf(c.date), c.days) << c.date;
        EXPECT_EQ(DateOf(c.days), c.back) << c.days;
    }
}

// The month total is kept in 32 bits, so year parts whose months pass 32767
// (from 2723 on) still count exactly, up to the largest packed dates.
TEST(Calendar, DateToDaysExactForLargeYearParts)
{
    EXPECT_EQ(DaysOf(1002723), 1 + 360 * 2723);
    EXPECT_EQ(DaysOf(1015000), 1800031);
    EXPECT_EQ(DaysOf(29119999), 3599999);
    EXPECT_EQ(DaysOf(INT_MAX), 1316507);  // day 2147, month 48, year 3647
    EXPECT_EQ(DaysOf(INT_MIN), -1316867); // day -2147, month -48, year -3648
}

// Every day count converts; a year count of 10000 or more runs into the month
// digits of the packed result.
TEST(Calendar, DaysToDateOverTheWholeRange)
{
    EXPECT_EQ(DateOf(29), 29000000);
    EXPECT_EQ(DateOf(30), 10000);
    EXPECT_EQ(DateOf(360 * 10000), 10000);
    EXPECT_EQ(DateOf(INT_MAX), 13005232);  // 7 days, 4 months, 5965232 years
    EXPECT_EQ(DateOf(INT_MIN), -14005232); // -8 days, -4 months, -5965232 years
}

TEST(Calendar, NormalisedDatesSurviveTheRoundTrip)
{
    int failures = 0;
    for (int sign : {1, -1})
        for (int year = 0; year <= 9999; ++year)
            for (int month = 0; month <= 11; ++month)
                for (int day = 0; day <= 29; ++day) {
                    const int date = sign * (day * 1000000 + month * 10000 + year);
                    if (DateOf(DaysOf(date)) != date && ++failures <= 5)
                        ADD_FAILURE() << date << " came back as " << DateOf(DaysOf(date));
                }
    EXPECT_EQ(failures, 0);
}

TEST(Calendar, DifferentDatesWritesAndReturnsTheDuration)
{
    struct Case {
        int date1;
        int date2;
        int duration;
    };
    const Case cases[] = {
        {25122019, 1012019, 24110000},
        {1012019, 25122019, -24110000},
        {15062020, 15062020, 0},
        {1012020, 1012019, 1}, // one year
        {INT_MAX, INT_MIN, 4117314}, // 2633374 days: 4 days, 11 months, 7314 years
        {INT_MIN, INT_MAX, -4117314},
    };
    for (const Case &c : cases) {
        int different = 12345;
        EXPECT_EQ(DifferentDates(&c.date1, &c.date2, &different), c.duration) << c.date1 << " - " << c.date2;
        EXPECT_EQ(different, c.duration) << c.date1 << " - " << c.date2;
    }

    // The result may be written over one of the inputs.
    int date1 = 25122019;
    const int date2 = 1012019;
    EXPECT_EQ(DifferentDates(&date1, &date2, &date1), 24110000);
    EXPECT_EQ(date1, 24110000);
}

TEST(Calendar, SwapNumbers)
{
    int a = 3;
    int b = INT_MIN;
    SwapNumbers(&a, &b);
    EXPECT_EQ(a, INT_MIN);
    EXPECT_EQ(b, 3);

    int same = 42;
    SwapNumbers(&same, &same);
    EXPECT_EQ(same, 42);
}

} // namespace
