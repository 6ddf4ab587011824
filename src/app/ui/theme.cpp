/*
 * Sets the application's style, palette, interface font and window icon in one call. It also
 * builds an emoji-first font from the application font on demand. emoji_font takes its base from
 * the application font the first time it runs, so it includes apply_light_theme's font only if
 * that ran first.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>

#include "config/config.h"
#include "ui/colors.h"
#include "util/images.h"

namespace tobrask {

void apply_light_theme(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, colors::kScreen);
    p.setColor(QPalette::WindowText, colors::kText);
    p.setColor(QPalette::Base, Qt::white);
    // Greys come from colors::gray, which rounds a percentage of 255: gray(60) is (60·255+50)/100
    // = 153.
    p.setColor(QPalette::AlternateBase, colors::gray(96));
    p.setColor(QPalette::Text, colors::kText);
    p.setColor(QPalette::Button, colors::gray(88));
    p.setColor(QPalette::ButtonText, colors::kText);
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, colors::kText);
    p.setColor(QPalette::PlaceholderText, colors::gray(55));
    p.setColor(QPalette::Highlight, QColor(0x2F, 0x80, 0xED));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, colors::gray(60));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, colors::gray(60));
    p.setColor(QPalette::Disabled, QPalette::WindowText, colors::gray(60));
    app.setPalette(p);

    // Chinese text needs a face that has it; prefer a sans face, fall back to the document font.
    for (const char* family : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "AR PL UMing CN"}) {
        // The first installed family wins. If none is installed, the application font stays as it
        // was.
        if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
            QFont font(QString::fromUtf8(family));
            font.setPointSize(10);
            app.setFont(font);
            break;
        }
    }
    // A null image from an unreadable file gives an empty icon rather than an error.
    const char* icon = current_os() == Os::MacOS ? "logo.icns" : "logo.jpg";
    app.setWindowIcon(QIcon(QPixmap::fromImage(open_builtin_image(icon))));
}

QFont emoji_font(int point_size) {
    // Every card asks for it several times; the font database is asked once.
    static const QFont base = [] {
        QFont font = QApplication::font();
        // families() is empty when a font was set with one family name, so that name becomes the
        // list.
        QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
        const QString emoji = QStringLiteral("Noto Color Emoji");
        if (QFontDatabase::hasFamily(emoji)) families.prepend(emoji);
        font.setFamilies(families);
        return font;
    }();
    QFont font = base;
    font.setPointSize(point_size);
    return font;
}

}  // namespace tobrask
