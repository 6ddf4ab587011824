#include <QDir>
#include <QPixmap>
#include <QWidget>

#include "app/recording_prompter.h"

namespace tobrask::test {

void save_screenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral(TOBRASK_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(TOBRASK_SCREENSHOT_DIR) + QStringLiteral("/") + name + QStringLiteral(".png"));
}

}  // namespace tobrask::test
