#pragma once

#include <optional>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include "store/models.h"

class QComboBox;
class QLineEdit;

namespace tobrask {

class AddLinkWindow;

// The bar of planet links: a menu of their names, "新增星球" and "删除星球".
class PlanetLinksFrame : public QFrame {
    Q_OBJECT
public:
    explicit PlanetLinksFrame(QWidget* parent);

    // Reads the links again; the most recently used is selected, or the placeholder when there is none.
    void refresh_options();
    void select_option(const QString& name);
    std::optional<PlanetLink> selected_link() const;
    QString selection() const;
    QStringList option_names() const;

    void _on_add();
    void _on_delete();
    AddLinkWindow* add_window() const { return add_window_; }

private:
    void _on_choose(int index);

    QComboBox* menu_;
    std::vector<PlanetLink> links_;
    QPointer<AddLinkWindow> add_window_;
};

// The dialog that adds a planet link.
class AddLinkWindow : public QDialog {
    Q_OBJECT
public:
    AddLinkWindow(QWidget* main_window, PlanetLinksFrame* links);
    void set_texts(const QString& name, const QString& link);
    void _on_add();

private:
    PlanetLinksFrame* links_;
    QLineEdit* name_entry_;
    QLineEdit* link_entry_;
};

}  // namespace tobrask
