// Topic text as the service writes it (with <e .../> elements and percent-encoded titles).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/topic_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tobrask::format_topic_text(text);
    (void)tobrask::percent_decode(text);
    return 0;
}
