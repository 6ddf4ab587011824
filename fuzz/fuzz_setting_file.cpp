// The settings file: parsed, read over the defaults, and written back.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "config/setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tobrask::Setting defaults = tobrask::Setting::defaults("/home/u");
    try {
        const auto object = nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size));
        const tobrask::Setting setting = tobrask::setting_from_json(object, defaults);
        const std::string written = tobrask::render_setting_file(setting);
        // What was written must read back to the same settings.
        if (tobrask::render_setting_file(tobrask::setting_from_json(nlohmann::json::parse(written), defaults)) != written)
            __builtin_trap();
    } catch (const nlohmann::json::exception&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
