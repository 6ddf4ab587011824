// Whole numbers typed on the settings screen or found in stored values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "errors.h"
#include "utils/integer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)tobrask::ensure_integer(text);
    } catch (const tobrask::InvalidValueError&) {
    }
    try {
        (void)tobrask::ensure_integer_value(nlohmann::json::parse(text));
    } catch (const nlohmann::json::exception&) {
    } catch (const tobrask::InvalidValueError&) {
    }
    return 0;
}
