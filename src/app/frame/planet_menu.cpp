/*
 * Shared by the export and search screens: fills a combo box with planet link names and maps a
 * shown name back to its numeric group id, returning 0 when no usable id is found.
 */
#include "frame/planet_menu.h"

#include <QComboBox>

#include "log/log.h"
#include "store/repository.h"

namespace tobrask {

std::vector<PlanetLink> fill_planet_menu(QComboBox* menu) {
    std::vector<PlanetLink> links;
    try {
        links = repository::list_planet_links();
    } catch (const std::exception& e) {
        log_exception(*get_logger("frame.planet_menu"), spdlog::level::err, std::string("读取星球链接失败: ") + e.what());
    }
    menu->clear();
    for (const auto& link : links) menu->addItem(QString::fromStdString(link.name));
    if (links.empty()) menu->addItem(QStringLiteral("请先新增星球链接"));
    // Index 0 is the first link, or the placeholder when the list is empty.
    menu->setCurrentIndex(0);
    return links;
}

std::int64_t group_id_of(const std::vector<PlanetLink>& links, const QString& name) {
    const std::string wanted = name.toStdString();
    for (const auto& link : links) {
        if (link.name != wanted) continue;
        try {
            // Only the first link with that name counts; an id that std::stoll cannot parse, or
            // that is out of range, gives 0.
            return std::stoll(link.group_id());
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

}  // namespace tobrask
