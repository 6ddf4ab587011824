/*
 * Turns text or a JSON value into a long long. Text is decoded from UTF-8 to code points, trimmed
 * of Unicode white space, and read as an optional sign followed by Unicode decimal digits, with
 * single underscores allowed between digits. Every failure throws InvalidValueError: bad text gets
 * the "not an integer" message and an unsupported JSON type gets the type message.
 */
#include "utils/integer.h"

#include <climits>
#include <string>
#include <vector>

#include <utf8.h>

#include "errors.h"
#include "utils/unicode_chars.h"

namespace tobrask {

namespace {

constexpr const char* kNotAnInteger = "输入值不是有效的整数";
constexpr const char* kWrongType = "输入类型必须为有效的整数";

// Invalid UTF-8 throws the same message as any other text that is not an integer.
std::u32string decode(std::string_view text) {
    if (!utf8::is_valid(text.begin(), text.end())) throw InvalidValueError(kNotAnInteger);
    std::u32string out;
    utf8::utf8to32(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

}  // namespace

long long ensure_integer(long long value) { return value; }

long long ensure_integer(std::string_view text, EnsureIntegerOptions options) {
    const std::u32string chars = decode(text);
    size_t begin = 0, end = chars.size();
    while (begin < end && unicode::is_space(chars[begin])) ++begin;
    while (end > begin && unicode::is_space(chars[end - 1])) --end;
    // Empty or all-blank text, such as "  ", gives 0 under the default options.
    if (begin == end) {
        if (options.allow_empty_as_zero) return 0;
        throw InvalidValueError(kNotAnInteger);
    }
    bool negative = false;
    if (chars[begin] == U'+' || chars[begin] == U'-') {
        negative = chars[begin] == U'-';
        ++begin;
    }
    // A bare sign such as "-" has no digits, so it is refused.
    if (begin == end) throw InvalidValueError(kNotAnInteger);
    // Magnitude accumulated as a negative number so that LLONG_MIN fits.
    long long value = 0;
    bool previous_was_digit = false;
    for (size_t i = begin; i < end; ++i) {
        if (chars[i] == U'_') {
            // An underscore must follow a digit and must not end the text, so "1__2", "_1" and
            // "1_" fail while "1_000" gives 1000.
            if (!previous_was_digit || i + 1 == end) throw InvalidValueError(kNotAnInteger);
            previous_was_digit = false;
            continue;
        }
        const int digit = unicode::decimal_value(chars[i]);
        if (digit < 0) throw InvalidValueError(kNotAnInteger);
        // Checked before multiplying. Division truncates toward zero, so at value
        // -922337203685477580 the digit 8 passes and gives LLONG_MIN, while the digit 9 fails
        // because -922337203685477580 < -922337203685477579.
        if (value < (LLONG_MIN + digit) / 10) throw InvalidValueError(kNotAnInteger);
        value = value * 10 - digit;
        previous_was_digit = true;
    }
    // LLONG_MIN is valid only with a minus sign; "9223372036854775808" fails because negating
    // LLONG_MIN would overflow.
    if (!negative && value == LLONG_MIN) throw InvalidValueError(kNotAnInteger);
    return negative ? value : -value;
}

long long ensure_integer_value(const nlohmann::json& value, EnsureIntegerOptions options) {
    // Unsigned values above LLONG_MAX are refused rather than converted. Floating-point values,
    // even 3.0, fall through to the type error.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<unsigned long long>() > LLONG_MAX)
            throw InvalidValueError(kNotAnInteger);
        return value.get<long long>();
    }
    if (value.is_string()) return ensure_integer(value.get_ref<const std::string&>(), options);
    throw InvalidValueError(kWrongType);
}

}  // namespace tobrask
