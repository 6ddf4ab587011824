#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace tobrask {

struct EnsureIntegerOptions {
    bool allow_empty_as_zero = true;
};

// A whole number is returned as it is.
long long ensure_integer(long long value);
// Text is trimmed; empty gives 0 when allowed. Otherwise an optional sign and decimal digits (any
// Unicode decimal digits, single underscores between them). Throws InvalidValueError
// "输入值不是有效的整数".
long long ensure_integer(std::string_view text, EnsureIntegerOptions options = {});
// A JSON value holding a number or a text; anything else throws InvalidValueError
// "输入类型必须为有效的整数".
long long ensure_integer_value(const nlohmann::json& value, EnsureIntegerOptions options = {});

}  // namespace tobrask
