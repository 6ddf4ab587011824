/*
 * Opens pictures by path into QImage. The built-in and placeholder opens return a null image on
 * failure, while external opens throw so callers can fall back.
 */
#include "util/images.h"

#include <stdexcept>

#include <QString>

#include "utils/resources.h"

namespace tobrask {

namespace {

QImage read_image(const std::filesystem::path& path) {
    return QImage(QString::fromStdString(path.string()));
}

}  // namespace

QImage open_builtin_image(std::string_view name) { return read_image(builtin_image_path(name)); }

QImage open_not_found_image() { return read_image(not_found_image_path()); }

QImage open_external_image(const std::filesystem::path& path) {
    QImage image = read_image(path);
    if (image.isNull()) throw std::runtime_error("无法读取图片 " + path.string());
    return image;
}

}  // namespace tobrask
