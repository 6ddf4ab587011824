// Tobrask: a private, searchable copy of a planet's topics, exported as documents.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>

#include "config/config.h"
#include "log/log.h"
#include "util/images.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tobrask::Config& cfg = tobrask::config();
    tobrask::new_config(cfg);
    tobrask::setup_logging();

    QMainWindow window;
    window.setWindowTitle(QString::fromStdString(cfg.app_name));
    window.setWindowIcon(QIcon(QPixmap::fromImage(tobrask::open_builtin_image("logo.jpg"))));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
