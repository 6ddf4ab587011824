#pragma once
// The main window: a sidebar with five entries and exactly one of five screens shown at a time.

#include <functional>
#include <map>
#include <string>

#include "shell/base_app.h"

class QFrame;
class QPushButton;
class QGridLayout;

namespace tobrask {

class DownloadFrame;
class MongoManager;
class SplashScreen;

class App : public BaseApp {
    Q_OBJECT
public:
    // Builds the window behind a splash screen and shows it with "download" selected.
    // `on_progress` (may be empty) sees each splash fraction, for tests. `dbm` is the database manager
    // that the workspace move stops and restarts.
    explicit App(std::function<void(double)> on_progress = {}, MongoManager* dbm = nullptr);

    // Shows the screen with `key` and marks its button; an unknown key hides every screen.
    void _select_frame_by_name(const std::string& key);
    // The window's close request: stops a running harvest first, then closes.
    void on_quit();

    QWidget* screen(const std::string& key) const;
    QPushButton* button(const std::string& key) const;
    std::string selected() const { return selected_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_sidebar();
    void prepare_quit();

    QFrame* sidebar_frame_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::map<std::string, QPushButton*> buttons_;
    std::map<std::string, QWidget*> screens_;
    DownloadFrame* download_frame_ = nullptr;
    std::string selected_;
    bool quitting_ = false;
};

}  // namespace tobrask
