#include <gtest/gtest.h>

#include "utils/time.h"

namespace tobrask {
namespace {

using namespace std::chrono;
using date::local_days;

UtcTime utc(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms = 0) {
    return UtcTime(date::sys_days(date::year(y) / m / d) + hours(hh) + minutes(mm) + seconds(ss) + Millis(ms));
}

ZonedTime cst(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms = 0) {
    return make_zoned(CST(), local_days(date::year(y) / m / d) + hours(hh) + minutes(mm) + seconds(ss) + Millis(ms));
}

std::string show(const ZonedTime& t) { return date::format("%F %T %Z", t); }

struct FormatCase {
    UtcTime stored;
    const char* f1;
    const char* f2;
    const char* f3;
    const char* f4;
};

TEST(FormatDatetime, ShowsStoredUtcValuesInChinaStandardTime) {
    const FormatCase cases[] = {
        {utc(2024, 5, 1, 16, 30, 5), "2024-05-02 00:30", "2024-05-02_00-30-05", "2024-05-02", "2024-05"},
        {utc(2024, 12, 31, 16, 0, 0), "2025-01-01 00:00", "2025-01-01_00-00-00", "2025-01-01", "2025-01"},
        {utc(2024, 5, 1, 15, 59, 59, 999), "2024-05-01 23:59", "2024-05-01_23-59-59", "2024-05-01", "2024-05"},
        {utc(1970, 1, 1, 0, 0, 0), "1970-01-01 08:00", "1970-01-01_08-00-00", "1970-01-01", "1970-01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_datetime(c.stored), c.f1);
        EXPECT_EQ(format_datetime_2(c.stored), c.f2);
        EXPECT_EQ(format_datetime_3(c.stored), c.f3);
        EXPECT_EQ(format_datetime_4(c.stored), c.f4);
    }
}

TEST(FormatDatetime, ZonedValueIsRelabelledNotConverted) {
    EXPECT_EQ(format_datetime(cst(2024, 5, 1, 20, 0, 0)), "2024-05-02 04:00");
}

TEST(CurrentDatetime, HasTheTwoFixedShapes) {
    EXPECT_EQ(current_datetime_str().size(), 14u);
    const std::string s = current_datetime_str_2();
    ASSERT_EQ(s.size(), 19u);
    EXPECT_EQ(s[4], '-');
    EXPECT_EQ(s[10], '_');
    EXPECT_EQ(s[13], '-');
}

TEST(MonthBounds, StartOfNextMonthAndEndOfMonth) {
    struct Case { ZonedTime in; const char* next_start; const char* month_end; };
    const Case cases[] = {
        {cst(2024, 1, 31, 15, 0, 0, 250), "2024-02-01 00:00:00.000 CST", "2024-01-31 23:59:59.250 CST"},
        {cst(2024, 12, 15, 0, 0, 0), "2025-01-01 00:00:00.000 CST", "2024-12-31 23:59:59.000 CST"},
        {cst(2024, 2, 10, 8, 0, 0), "2024-03-01 00:00:00.000 CST", "2024-02-29 23:59:59.000 CST"},
        {cst(2023, 2, 10, 8, 0, 0), "2023-03-01 00:00:00.000 CST", "2023-02-28 23:59:59.000 CST"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(start_of_next_month(c.in)), c.next_start);
        EXPECT_EQ(show(end_of_month(c.in)), c.month_end);
    }
}

TEST(MonthBounds, AGivenZoneReplacesTheValuesZoneWithoutConversion) {
    const ZonedTime t = make_zoned(UTC(), local_days(date::year(2024) / 1 / 15) + hours(10));
    EXPECT_EQ(show(start_of_next_month(t, CST())), "2024-02-01 00:00:00.000 CST");
    EXPECT_EQ(show(end_of_month(t, CST())), "2024-01-31 23:59:59.000 CST");
    EXPECT_EQ(show(end_of_month(t)), "2024-01-31 23:59:59.000 UTC");
}

}  // namespace
}  // namespace tobrask

namespace tobrask {
namespace {

TEST(DatetimeEntry, ReadsTypedDateTimesInChinaStandardTime) {
    struct Case { const char* text; const char* shown; };
    const Case accepted[] = {
        {"2024-1-5 8:00:00", "2024-01-05 08:00:00"},
        {" 2024-02-29   23:59:59 ", "2024-02-29 23:59:59"},
        {"2024-05-01 00:00:00", "2024-05-01 00:00:00"},
    };
    for (const auto& c : accepted) {
        const auto t = parse_datetime_entry(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(format_datetime_entry(*t), c.shown);
        EXPECT_EQ(t->get_time_zone(), CST());
    }
    EXPECT_EQ(date::format("%F %T", parse_datetime_entry("2024-05-01 08:00:00")->get_sys_time()), "2024-05-01 00:00:00.000");
    for (const char* text : {"2024-02-30 00:00:00", "2024-01-01", "2024-01-01 24:00:00", "2024-01-01 23:60:00",
                             "2024-01-01 23:59:60", "24-01-01 00:00:00", "2024/01/01 00:00:00", "2024-01-01T00:00:00", ""})
        EXPECT_FALSE(parse_datetime_entry(text)) << text;
}

}  // namespace
}  // namespace tobrask
