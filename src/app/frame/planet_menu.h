#pragma once
// The planet menus of the export and search screens.

#include <cstdint>
#include <vector>

#include "store/models.h"

class QComboBox;
class QString;

namespace tobrask {

// Reads the planet links (most recently used first) into `menu` and selects the first, or shows
// "请先新增星球链接" when there is none. A failing read is logged and leaves the placeholder.
std::vector<PlanetLink> fill_planet_menu(QComboBox* menu);

// The group number of the first link named `name`, or 0 (every planet).
std::int64_t group_id_of(const std::vector<PlanetLink>& links, const QString& name);

}  // namespace tobrask
