// Date-times from outside: the export screen's typed entry, the service's ISO strings, and the time
// fields of a topic.
#include <cstddef>
#include <cstdint>
#include <string>

#include "errors.h"
#include "store/repository.h"
#include "utils/time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto entry = tobrask::parse_datetime_entry(text)) (void)tobrask::format_datetime_entry(*entry);
    (void)tobrask::parse_iso_datetime(text);
    nlohmann::ordered_json topic = {{"create_time", text}, {"modify_time", text}};
    try {
        tobrask::RecordTransformer::transform_time_field(topic);
    } catch (const tobrask::ValidationError&) {
    }
    return 0;
}
