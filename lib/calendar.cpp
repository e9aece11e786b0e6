// Calendar arithmetic in a simplified calendar: every month has 30 days and
// every year 12 months. A packed date is day * 10^6 + month * 10^4 + year, a
// day count is day + 30 * month + 360 * year, and every division truncates
// toward zero, so a negative value is handled as the negation of its
// magnitude throughout.
#include "Lib.h"

#include <climits>

void ChangeYearsToMonths(const int *years, short *month) noexcept
{
    // The month count has 16 bits; a count beyond them saturates rather than
    // wrapping into a count of the other sign. The product is formed in 64
    // bits, where no int times 12 can overflow.
    const long long months = static_cast<long long>(*years) * 12;
    if (months > SHRT_MAX)
        *month = SHRT_MAX;
    else if (months < SHRT_MIN)
        *month = SHRT_MIN;
    else
        *month = static_cast<short>(months);
}

void ChangeMonthsToDays(const short *months, int *days) noexcept
{
    *days = static_cast<int>(*months) * 30;
}

void ChangeDaysToMonths(const int *days, int *months) noexcept
{
    *months = *days / 30;
}

void ChangeMonthsToYears(const int *months, int *years) noexcept
{
    *years = *months / 12;
}

// The month total (month part plus 12 per year) is kept in 32 bits rather
// than in the 16 bits of ChangeYearsToMonths: a four-digit year part reaches
// 9999 * 12 + 99 months, beyond 32767, and the count must stay exact for
// every packed date. The largest magnitude any int packs to is below 4 * 10^6
// days, so nothing here can overflow.
void ChangeDateToDays(const int *date, int *days) noexcept
{
    const int years = *date % 10000;
    const int rest = *date / 10000;
    const int months = rest % 100 + years * 12;
    const int day = rest / 100;
    *days = months * 30 + day;
}

// The day part comes out 0 to 29 and the month part 0 to 11 (or their
// negations); the year count is added in whole, so one of 10000 or more runs
// into the month digits. Every int day count fits: at most 5965232 years.
void ChangeDaysToDate(const int *days, int *date) noexcept
{
    int months = 0;
    int years = 0;
    ChangeDaysToMonths(days, &months);
    ChangeMonthsToYears(&months, &years);
    int packed = *days - 30 * months;
    packed = packed * 100 + (months - 12 * years);
    packed = packed * 10000 + years;
    *date = packed;
}

// Both day counts are below 4 * 10^6 in magnitude, so their difference fits.
int DifferentDates(const int *date1, const int *date2, int *different) noexcept
{
    int days1 = 0;
    int days2 = 0;
    ChangeDateToDays(date1, &days1);
    ChangeDateToDays(date2, &days2);
    const int new_date = days1 - days2;
    ChangeDaysToDate(&new_date, different);
    return *different;
}

void SwapNumbers(int *ptr_number1, int *ptr_number2) noexcept
{
    const int temp = *ptr_number1;
    *ptr_number1 = *ptr_number2;
    *ptr_number2 = temp;
}
