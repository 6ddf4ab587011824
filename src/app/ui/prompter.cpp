/*
 * Supplies the desktop prompter, which passes each request straight to a Qt message box, file
 * dialog, the clipboard, desktop services or the system-open helpers. A function-local slot lets a
 * replacement be swapped in. prompter() reads that slot on every call, so set_prompter takes
 * effect at once.
 */
#include "ui/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "utils/system_open.h"

namespace tobrask {

namespace {

class DesktopPrompter final : public Prompter {
public:
    void show_info(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::information(parent, title, text);
    }
    void show_error(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::critical(parent, title, text);
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        // Only an explicit Yes gives true; any other outcome, such as closing the box, gives
        // false.
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) override {
        return QMessageBox::warning(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    QString choose_directory(QWidget* parent, const QString& title, const QString& start) override {
        return QFileDialog::getExistingDirectory(parent, title, start);
    }
    void set_clipboard_text(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
    void open_url(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
    void reveal_dir(const std::filesystem::path& dir) override { tobrask::reveal_dir(dir); }
    void explore_image(const std::filesystem::path& image) override { tobrask::explore_image(image); }
};

Prompter*& installed() {
    static Prompter* p = nullptr;
    return p;
}

}  // namespace

Prompter& prompter() {
    static DesktopPrompter desktop;
    // The desktop prompter is built on the first call and lives until exit. An installed one is
    // used only while the pointer is set.
    return installed() ? *installed() : desktop;
}

void set_prompter(Prompter* replacement) { installed() = replacement; }

}  // namespace tobrask
