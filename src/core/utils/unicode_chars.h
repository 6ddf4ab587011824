#pragma once

namespace tobrask::unicode {

// The value 0–9 of a Unicode decimal digit (general category Nd), or -1.
int decimal_value(char32_t c);
// White space as Python's str.strip() and int() understand it.
bool is_space(char32_t c);

}  // namespace tobrask::unicode
