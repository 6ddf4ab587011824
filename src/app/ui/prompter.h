#pragma once
// Everything the screens ask of the desktop goes through one replaceable object: message boxes, the
// directory chooser, the clipboard and handing files, folders and pages to the system. Tests install
// a recording prompter that answers without a modal loop and keeps every text shown.

#include <filesystem>

#include <QString>

class QWidget;

namespace tobrask {

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen directory, or empty when the user cancels.
    virtual QString choose_directory(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual void set_clipboard_text(const QString& text) = 0;
    virtual void open_url(const QString& url) = 0;
    virtual void reveal_dir(const std::filesystem::path& dir) = 0;
    virtual void explore_image(const std::filesystem::path& image) = 0;
};

// The prompter in use (the desktop one unless a test installed another).
Prompter& prompter();
// Installs `replacement` (not owned); nullptr restores the desktop prompter.
void set_prompter(Prompter* replacement);

}  // namespace tobrask
