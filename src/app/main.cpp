// Tobrask: a private, searchable copy of a planet's topics, exported as documents.
#include <QApplication>

#include "config/config.h"
#include "shell/startup.h"
#include "ui/theme.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    tobrask::new_config(tobrask::config());
    tobrask::apply_light_theme(qt);
    return tobrask::run_application(qt);
}
