#pragma once
// How topic times are shown and bounded. Stored date-times come back as UTC instants; every time a
// user sees is shown in China Standard Time whatever the computer's zone is.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <date/tz.h>

namespace tobrask {

using Millis = std::chrono::milliseconds;
// A date-time as the store keeps it: UTC, to the millisecond.
using UtcTime = date::sys_time<Millis>;
// A date-time with a zone, such as the range of a batch export in CST.
using ZonedTime = date::zoned_time<Millis>;

const date::time_zone* CST();  // "Asia/Shanghai"
const date::time_zone* UTC();

// The four formats take a value whose wall clock reads UTC. A zoned value is relabelled to UTC (its
// wall clock kept), then shown in CST.
std::string format_datetime(UtcTime t);     // "%Y-%m-%d %H:%M"
std::string format_datetime_2(UtcTime t);   // "%Y-%m-%d_%H-%M-%S"
std::string format_datetime_3(UtcTime t);   // "%Y-%m-%d"
std::string format_datetime_4(UtcTime t);   // "%Y-%m"
UtcTime relabel_as_utc(const ZonedTime& t);
inline std::string format_datetime(const ZonedTime& t) { return format_datetime(relabel_as_utc(t)); }

// The computer's local time now: "%Y%m%d%H%M%S" and "%Y-%m-%d_%H-%M-%S".
std::string current_datetime_str();
std::string current_datetime_str_2();

// One calendar month later (day clamped), then day 1 at 00:00:00.000. The zone is kept, or replaced
// by `zone` without conversion.
ZonedTime start_of_next_month(const ZonedTime& t, const date::time_zone* zone = nullptr);
// The last day of the month at 23:59:59; the fraction of a second is kept.
ZonedTime end_of_month(const ZonedTime& t, const date::time_zone* zone = nullptr);

// A wall-clock reading in `zone` (earliest instant where the reading is ambiguous).
ZonedTime make_zoned(const date::time_zone* zone, date::local_time<Millis> wall);

// ISO-8601 date-time text with its UTC offset as the service sends it ("2024-05-02T00:30:05.123+0800",
// "+08:00" or "Z"; a blank instead of "T"; fractions to any precision, kept to the millisecond).
std::optional<UtcTime> parse_iso_datetime(std::string_view text);

// A date-time typed by the user: "YYYY-M-D H:M:S" (one or two digits for the fields after the year, one
// or more blanks between date and time), a real date and a time from 00:00:00 to 23:59:59, read in CST.
std::optional<ZonedTime> parse_datetime_entry(std::string_view text);
// "%Y-%m-%d %H:%M:%S" of the value's own wall clock.
std::string format_datetime_entry(const ZonedTime& t);

// Now, in CST.
ZonedTime now_cst();

}  // namespace tobrask
