#include "shell/startup_probe.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <string>

#include "utils/process.h"

namespace tobrask {

namespace {

class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(QWidget& window, std::string file) : QObject(&window), window_(window), file_(std::move(file)) {}

protected:
    // The window's first expose paints and flushes the whole frame; the probe reads the clock once that
    // event has been handled, then closes the window through the same path as the user's close.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !seen_ && window_.windowHandle()->isExposed()) {
            seen_ = true;
            QTimer::singleShot(0, &window_, [this] {
                const auto age = process_age();
                std::ofstream(file_) << (age ? std::to_string(age->count()) : std::string("unknown")) << '\n';
                window_.close();
            });
        }
        return false;
    }

private:
    QWidget& window_;
    std::string file_;
    bool seen_ = false;
};

}  // namespace

void install_startup_probe(QWidget& main_window) {
    const char* file = std::getenv("TOBRASK_STARTUP_PROBE");
    if (!file || !*file) return;
    main_window.winId();  // makes sure the native window exists to be watched
    main_window.windowHandle()->installEventFilter(new FirstPaintProbe(main_window, file));
}

}  // namespace tobrask
