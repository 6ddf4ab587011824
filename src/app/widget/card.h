#pragma once
// Topic cards of the search results: owner, time, text, a strip of thumbnails and four buttons
// (export, copy, open on the website, comments). A talk card and a Q&A card differ only in what
// they take from their record.

#include <variant>

#include <QFrame>

#include "store/models.h"

class QLabel;
class QGridLayout;

namespace tobrask {

class CTkTopicCard : public QFrame {
    Q_OBJECT
public:
    void _on_export();
    void _on_copy_text();
    void _on_open_link();
    void _on_show_comments();

    // The wrap length of the text: the width minus 50, at least 100 once laid out.
    int wrap_length() const { return wrap_length_; }
    bool has_image_strip() const { return strip_ != nullptr; }
    int thumbnail_count() const { return thumbnails_; }
    int clickable_thumbnail_count() const { return clickable_; }
    QString owner_text() const;
    QString copy_text() const;

protected:
    CTkTopicCard(QWidget* parent, std::variant<Talk, Qa> record);
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* text_label(const QString& text, const QColor& colour, int row, const char* name);
    void apply_wrap(int length);

    std::variant<Talk, Qa> record_;
    QGridLayout* grid_ = nullptr;
    QLabel* owner_ = nullptr;
    QLabel* text_ = nullptr;      // talk text, or the question
    QLabel* answer_ = nullptr;    // Q&A only
    QWidget* strip_ = nullptr;
    QString text_shown_;
    QString answer_shown_;
    int wrap_length_ = 0;
    int thumbnails_ = 0;
    int clickable_ = 0;
};

class CTkTalkCard : public CTkTopicCard {
    Q_OBJECT
public:
    CTkTalkCard(QWidget* parent, const Talk& talk) : CTkTopicCard(parent, talk) {}
};

class CTkQaCard : public CTkTopicCard {
    Q_OBJECT
public:
    CTkQaCard(QWidget* parent, const Qa& qa) : CTkTopicCard(parent, qa) {}
};

// The comments of a topic, in a window of their own (not modal).
class CTkCommentWindow : public QWidget {
    Q_OBJECT
public:
    explicit CTkCommentWindow(const std::vector<Comment>& comments, QWidget* main_window = nullptr);
    int row_count() const { return rows_; }
    int thumbnail_count() const { return thumbnails_; }

private:
    int rows_ = 0;
    int thumbnails_ = 0;
};

}  // namespace tobrask
