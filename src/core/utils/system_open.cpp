#include "utils/system_open.h"

#include <stdexcept>

#include "config/config.h"
#include "log/log.h"
#include "utils/process.h"

namespace tobrask {

namespace {

// The opener of the operating system, given one path as its argument.
std::vector<std::string> opener_command(const std::filesystem::path& path) {
    switch (current_os()) {
        case Os::MacOS: return {"open", path.string()};
        case Os::Windows: return {"explorer", path.string()};
        case Os::Linux: break;
    }
    return {"xdg-open", path.string()};
}

}  // namespace

void explore_image(const std::filesystem::path& image_path) {
    auto logger = get_logger("utils");
    try {
        if (!std::filesystem::exists(image_path)) {
            logger->error("Image file not found: {}", image_path.string());
            return;
        }
        if (int status = run_program(opener_command(image_path)); status != 0)
            throw std::runtime_error("opener exited with status " + std::to_string(status));
    } catch (const std::exception& e) {
        logger->error("Failed to open image: {}", e.what());
    }
}

void reveal_dir(const std::filesystem::path& dir) {
    // Handing the folder itself to the opener shows its contents rather than selecting it.
    if (int status = run_program(opener_command(dir)); status != 0)
        throw std::runtime_error("无法打开文件夹 " + dir.string());
}

}  // namespace tobrask
