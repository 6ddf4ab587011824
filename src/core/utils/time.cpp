/*
 * Converts between the store's UTC millisecond instants, zoned values, and the text that users see
 * or type, using the date library's zone database for Asia/Shanghai. Display formats take a UTC
 * instant, floor it to seconds and show it as CST wall-clock time. The current-time strings use
 * the computer's own zone through localtime_r instead. Month bounds and user entries work on
 * wall-clock readings and become zoned values through make_zoned, while parse_iso_datetime reads
 * the service's timestamps by hand into UTC.
 */
#include "utils/time.h"

#include <ctime>
#include <sstream>

#include <re2/re2.h>

namespace tobrask {

using namespace std::chrono;

// The zone is looked up once, on first use, and the pointer is kept for the rest of the program.
const date::time_zone* CST() {
    static const date::time_zone* zone = date::locate_zone("Asia/Shanghai");
    return zone;
}

const date::time_zone* UTC() {
    static const date::time_zone* zone = date::locate_zone("UTC");
    return zone;
}

namespace {

std::string format_cst(UtcTime t, const char* pattern) {
    // Flooring drops the milliseconds, so 12:34:59.999 never rounds up. For example, 2024-01-31
    // 16:30 UTC shows as 2024-02-01 00:30 in CST (+08:00).
    const auto seconds = date::floor<std::chrono::seconds>(t);
    return date::format(pattern, date::zoned_time<std::chrono::seconds>(CST(), seconds));
}

std::string format_local_now(const char* pattern) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 32 bytes are ample for the two patterns used here, which produce at most 19 characters.
    char text[32];
    std::strftime(text, sizeof text, pattern, &local);
    return text;
}

}  // namespace

std::string format_datetime(UtcTime t) { return format_cst(t, "%Y-%m-%d %H:%M"); }
std::string format_datetime_2(UtcTime t) { return format_cst(t, "%Y-%m-%d_%H-%M-%S"); }
std::string format_datetime_3(UtcTime t) { return format_cst(t, "%Y-%m-%d"); }
std::string format_datetime_4(UtcTime t) { return format_cst(t, "%Y-%m"); }

// Keeps the wall-clock reading and treats it as UTC with no offset applied. 2024-05-02 08:00 CST
// becomes 08:00 UTC, which format_datetime then shows as 16:00.
UtcTime relabel_as_utc(const ZonedTime& t) { return UtcTime(t.get_local_time().time_since_epoch()); }

std::string current_datetime_str() { return format_local_now("%Y%m%d%H%M%S"); }
std::string current_datetime_str_2() { return format_local_now("%Y-%m-%d_%H-%M-%S"); }

ZonedTime make_zoned(const date::time_zone* zone, date::local_time<Millis> wall) {
    // When a clock change makes a wall-clock reading occur twice, this picks the earlier instant
    // instead of throwing.
    return ZonedTime(zone, wall, date::choose::earliest);
}

ZonedTime start_of_next_month(const ZonedTime& t, const date::time_zone* zone) {
    const auto wall = t.get_local_time();
    const date::year_month_day ymd{date::floor<date::days>(wall)};
    // Only the year and month are used, so the day cannot overflow: 2024-01-31 gives 2024-02 and
    // then day 1. December rolls over to January of the next year.
    const date::year_month next = date::year_month{ymd.year(), ymd.month()} + date::months{1};
    const date::local_time<Millis> start{date::local_days{next / date::day{1}}};
    // A null zone keeps t's zone. A given zone takes the same wall-clock reading, not the same
    // instant.
    return make_zoned(zone ? zone : t.get_time_zone(), start);
}

ZonedTime end_of_month(const ZonedTime& t, const date::time_zone* zone) {
    const auto wall = t.get_local_time();
    const auto day = date::floor<date::days>(wall);
    const date::year_month_day ymd{day};
    // The sub-second part of t's wall-clock time is carried over, so 2024-02-10 08:15:30.250 gives
    // 2024-02-29 23:59:59.250.
    const auto fraction = (wall - day) % std::chrono::seconds{1};
    const date::local_days last{ymd.year() / ymd.month() / date::last};
    const date::local_time<Millis> end = last + hours{23} + minutes{59} + seconds{59} + fraction;
    return make_zoned(zone ? zone : t.get_time_zone(), end);
}

// Read by hand rather than with date::parse, whose nanosecond arithmetic overflows on far-off years and
// offsets. Four-digit years, offsets of at most 23:59 and milliseconds keep every sum in range.
std::optional<UtcTime> parse_iso_datetime(std::string_view text) {
    // Compiled once. The groups are year through second, an optional fraction of 1 to 9 digits,
    // then either Z or a sign with two-digit hours and optional minutes, the colon being optional.
    static const RE2 pattern(
        R"((\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?))");
    std::string year, month, day, hour, minute, second, fraction, zulu, sign, offset_hours, offset_minutes;
    // FullMatch needs the whole text to match, so trailing text or a missing offset gives nullopt.
    // Optional groups that do not match leave their strings empty.
    if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern, &year, &month, &day, &hour, &minute,
                        &second, &fraction, &zulu, &sign, &offset_hours, &offset_minutes))
        return std::nullopt;
    const date::year_month_day ymd{date::year(std::stoi(year)), date::month(static_cast<unsigned>(std::stoi(month))),
                                   date::day(static_cast<unsigned>(std::stoi(day)))};
    const int h = std::stoi(hour), m = std::stoi(minute), sec = std::stoi(second);
    const int oh = offset_hours.empty() ? 0 : std::stoi(offset_hours);
    const int om = offset_minutes.empty() ? 0 : std::stoi(offset_minutes);
    // The pattern checks only digit counts, so the ranges are checked here. For example,
    // 2023-02-29, a second of 60 and an offset hour of 24 are all refused.
    if (!ymd.ok() || h > 23 || m > 59 || sec > 59 || oh > 23 || om > 59) return std::nullopt;
    // "5" becomes "500" (500 ms), "123456" becomes "123", and a missing fraction becomes "000".
    fraction.resize(3, '0');  // milliseconds: the first three digits, later ones dropped
    const minutes offset = (sign == "-" ? -1 : 1) * (hours(oh) + minutes(om));
    // Subtracting the offset converts to UTC, so 2024-05-02T00:30:05.123+0800 gives 2024-05-01
    // 16:30:05.123 UTC.
    return UtcTime(date::sys_days(ymd) + hours(h) + minutes(m) + seconds(sec) + Millis(std::stoi(fraction)) - offset);
}

std::optional<ZonedTime> parse_datetime_entry(std::string_view text) {
    // Blanks are allowed around the whole text, and only spaces between the date and the time. RE2
    // fills the int arguments straight from the digit groups.
    static const RE2 pattern(R"(\s*(\d{4})-(\d{1,2})-(\d{1,2}) +(\d{1,2}):(\d{1,2}):(\d{1,2})\s*)");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern, &year, &month, &day, &hour, &minute, &second))
        return std::nullopt;
    const date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)), date::day(static_cast<unsigned>(day))};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // The reading is taken as CST whatever the computer's zone is.
    const date::local_time<Millis> wall{date::local_days(ymd) + hours(hour) + minutes(minute) + seconds(second)};
    return make_zoned(CST(), wall);
}

std::string format_datetime_entry(const ZonedTime& t) {
    // Uses the value's own wall clock, floored to seconds and not converted to CST.
    return date::format("%Y-%m-%d %H:%M:%S", date::floor<seconds>(t.get_local_time()));
}

// Floored to milliseconds to fit ZonedTime's precision.
ZonedTime now_cst() { return ZonedTime(CST(), date::floor<Millis>(system_clock::now())); }

}  // namespace tobrask
