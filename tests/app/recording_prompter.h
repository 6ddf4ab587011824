#pragma once
// A prompter for GUI tests: keeps every box shown and answers questions from a queue.

#include <deque>
#include <filesystem>
#include <vector>

#include <QString>

#include "ui/prompter.h"

namespace tobrask::test {

struct ShownBox {
    QString kind;  // "info", "error", "yes_no", "ok_cancel"
    QString title;
    QString text;
};

class RecordingPrompter : public Prompter {
public:
    RecordingPrompter() { set_prompter(this); }
    ~RecordingPrompter() override { set_prompter(nullptr); }

    void show_info(QWidget*, const QString& title, const QString& text) override { boxes.push_back({QStringLiteral("info"), title, text}); }
    void show_error(QWidget*, const QString& title, const QString& text) override { boxes.push_back({QStringLiteral("error"), title, text}); }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({QStringLiteral("yes_no"), title, text});
        return next_answer();
    }
    bool ask_ok_cancel(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back({QStringLiteral("ok_cancel"), title, text});
        return next_answer();
    }
    QString choose_directory(QWidget*, const QString&, const QString&) override { return next_directory; }
    void set_clipboard_text(const QString& text) override { clipboard = text; }
    void open_url(const QString& url) override { opened_urls.push_back(url); }
    void reveal_dir(const std::filesystem::path& dir) override { revealed.push_back(dir); }
    void explore_image(const std::filesystem::path& image) override { explored.push_back(image); }

    std::vector<ShownBox> boxes;
    std::deque<bool> answers;
    QString next_directory;
    QString clipboard;
    std::vector<QString> opened_urls;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> explored;

private:
    bool next_answer() {
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Saves a picture of `widget` as <build>/screenshots/<name>.png.
void save_screenshot(QWidget* widget, const QString& name);

// Writes a small photo-like JPEG (a diagonal gradient in one hue) to `file`, creating its folder.
bool write_picture(const std::filesystem::path& file, int hue);

}  // namespace tobrask::test
