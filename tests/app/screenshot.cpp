#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "app/recording_prompter.h"

namespace tobrask::test {

// Screenshots go to the build's screenshot folder, or to $TOBRASK_SCREENSHOT_DIR (the 2× run uses its
// own). The grab keeps the device pixel ratio, so a 2× run writes pictures of twice the size.
void save_screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariableIsEmpty("TOBRASK_SCREENSHOT_DIR")
                            ? QStringLiteral(TOBRASK_SCREENSHOT_DIR)
                            : qEnvironmentVariable("TOBRASK_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    widget->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
}

bool write_picture(const std::filesystem::path& file, int hue) {
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv(hue, 90 + (x + y) / 4, 230 - (x + y) / 5));
    std::filesystem::create_directories(file.parent_path());
    return image.save(QString::fromStdString(file.string()), "JPG");
}

}  // namespace tobrask::test
