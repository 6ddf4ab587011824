#pragma once

#include <string>
#include <string_view>

namespace tobrask {

// Replaces the service's inline tags (`<e type="…" … title="…" />`) by their percent-decoded titles.
std::string format_topic_text(std::string_view text);

// Percent-decodes `text` and reads the bytes as UTF-8, invalid sequences becoming U+FFFD; "+" stays.
std::string percent_decode(std::string_view text);

}  // namespace tobrask
