/*
 * Builds the topic cards and the comment window. A card holds a Talk or Qa variant, takes owner,
 * time, text and pictures from it, and lays them out in a grid. Its four buttons call the export,
 * copy, link and comments handlers, and every desktop action goes through the prompter. Thumbnails
 * that cannot be read show a placeholder and ignore clicks. The comments button opens a separate
 * window that deletes itself on close. Counters of thumbnails, clickable thumbnails and rows grow
 * as widgets are added.
 */
#include "widget/card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "config/config.h"
#include "errors.h"
#include "export/export.h"
#include "log/log.h"
#include "ui/colors.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "util/images.h"
#include "utils/topic_text.h"

namespace tobrask {

namespace {

std::string name_at(const nlohmann::ordered_json& object, const char* key) {
    // Empty unless object[key] is an object with a string name, so {"owner":{"name":"A"}} gives
    // "A" and {"owner":"A"} gives an empty string.
    if (!object.is_object() || !object.contains(key) || !object[key].is_object()) return {};
    const auto& person = object[key];
    return person.contains("name") && person["name"].is_string() ? person["name"].get<std::string>() : std::string();
}

std::string text_at(const nlohmann::ordered_json& object) {
    // Same rule for a top-level string "text"; any other shape yields an empty string.
    return object.is_object() && object.contains("text") && object["text"].is_string() ? object["text"].get<std::string>()
                                                                                        : std::string();
}

// A thumbnail in a fixed box; a click opens the large picture unless the thumbnail is missing.
class Thumbnail : public QLabel {
public:
    Thumbnail(QWidget* parent, const Image& image, int size) : QLabel(parent), large_(image.large_file()) {
        setObjectName(QStringLiteral("thumbnail"));
        setFixedSize(size, size);
        setAlignment(Qt::AlignCenter);
        QImage picture;
        try {
            // An unreadable thumbnail throws, leaving clickable_ false and the placeholder shown.
            picture = open_external_image(image.thumbnail_file());
            clickable_ = true;
        } catch (const std::exception&) {
            picture = open_not_found_image();
        }
        // Scaled for the screen's pixels, so thumbnails stay sharp on a HiDPI screen.
        const qreal ratio = devicePixelRatioF();
        const int pixels = qRound(size * ratio);
        // For size 60 on a screen with ratio 2 the pixmap is scaled to 120 pixels, then marked
        // with ratio 2 so it fills 60 logical pixels; KeepAspectRatio leaves the shorter side
        // below that.
        QPixmap pixmap = QPixmap::fromImage(picture).scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
        setPixmap(pixmap);
        if (clickable_) setCursor(Qt::PointingHandCursor);
    }
    bool clickable() const { return clickable_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Only a left press on a readable thumbnail opens the large file; other presses are not
        // passed to QLabel.
        if (clickable_ && event->button() == Qt::LeftButton) prompter().explore_image(large_);
    }

private:
    std::filesystem::path large_;
    bool clickable_ = false;
};

QPushButton* small_button(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    // A fixed 30-pixel width with the emoji-first font, so the pictograms come out in colour and
    // the buttons line up.
    b->setFixedWidth(30);
    b->setFont(emoji_font(12));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }"
                                    "QPushButton:hover { background: %2; border-radius: 4px; }")
                         .arg(colors::css(colors::gray(50)), colors::css(colors::gray(85))));
    return b;
}

}  // namespace

CTkTopicCard::CTkTopicCard(QWidget* parent, std::variant<Talk, Qa> record) : QFrame(parent), record_(std::move(record)) {
    setObjectName(QStringLiteral("topicCard"));
    colors::fill_background(*this, colors::kScreen);
    grid_ = new QGridLayout(this);
    grid_->setColumnStretch(0, 1);
    QFont font = this->font();
    // Clamped to at least 1, since a zero or negative configured size is not a valid point size.
    font.setPointSize(std::max(1, config().setting().text_font_size));

    const bool qa = std::holds_alternative<Qa>(record_);
    // Both alternatives derive from TopicRecord, so create_time is read without caring which one
    // is held.
    const TopicRecord& topic = qa ? static_cast<const TopicRecord&>(std::get<Qa>(record_))
                                  : static_cast<const TopicRecord&>(std::get<Talk>(record_));
    // For a Q&A the owner shown is the answer's owner, not the question's.
    const std::string owner = qa ? name_at(std::get<Qa>(record_).answer, "owner") : name_at(std::get<Talk>(record_).talk, "owner");
    owner_ = new QLabel(QString::fromStdString(owner), this);
    owner_->setObjectName(QStringLiteral("ownerLabel"));
    owner_->setFont(font);
    owner_->setStyleSheet(QStringLiteral("color: red;"));
    owner_->setMaximumWidth(600);
    grid_->addWidget(owner_, 0, 0);
    // column starts at 1 and is incremented before the checks. The first button therefore sees 2
    // and gets export, then 3 copy, 4 link and 5 comments. Reordering the list changes which
    // handler each pictogram gets.
    int column = 1;
    for (auto [text, name] : {std::pair{"➡️", "exportButton"}, std::pair{"📋", "copyButton"},
                              std::pair{"🔗", "linkButton"}, std::pair{"🗨", "commentsButton"}}) {
        auto* b = small_button(this, text, name);
        grid_->addWidget(b, 0, column++);
        if (column == 2) connect(b, &QPushButton::clicked, this, &CTkTopicCard::_on_export);
        if (column == 3) connect(b, &QPushButton::clicked, this, &CTkTopicCard::_on_copy_text);
        if (column == 4) connect(b, &QPushButton::clicked, this, &CTkTopicCard::_on_open_link);
        if (column == 5) connect(b, &QPushButton::clicked, this, &CTkTopicCard::_on_show_comments);
    }
    auto* time = new QLabel(QString::fromStdString(format_datetime(topic.create_time)), this);
    time->setObjectName(QStringLiteral("timeLabel"));
    time->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(colors::gray(70))));
    // Grid rows are fixed: owner and buttons 0, time 1, question 2, talk text or answer 3, picture
    // strip 4.
    grid_->addWidget(time, 1, 0, 1, 5);

    std::vector<Image> images;
    if (qa) {
        const Qa& q = std::get<Qa>(record_);
        // The question carries a quote-mark prefix, which copy_text then includes.
        text_shown_ = QStringLiteral("❝ ") + QString::fromStdString(format_topic_text(text_at(q.question)));
        answer_shown_ = QString::fromStdString(format_topic_text(text_at(q.answer)));
        text_ = text_label(text_shown_, colors::gray(50), 2, "textLabel");
        answer_ = text_label(answer_shown_, colors::kText, 3, "answerLabel");
        answer_->setMaximumWidth(600);  // the answer starts wrapped at 600
        images = q.images();
    } else {
        const Talk& t = std::get<Talk>(record_);
        text_shown_ = QString::fromStdString(format_topic_text(text_at(t.talk)));
        text_ = text_label(text_shown_, colors::kText, 3, "textLabel");
        text_->setContentsMargins(10, 0, 10, 0);
        images = t.images();
    }
    for (QLabel* l : {text_, answer_})
        if (l) l->setFont(font);

    if (!images.empty()) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("imageStrip"));
        scroll->setFixedSize(550, 80);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFrameShape(qa ? QFrame::StyledPanel : QFrame::NoFrame);
        auto* row_widget = new QWidget(scroll);
        auto* row = new QHBoxLayout(row_widget);
        row->setContentsMargins(0, 5, 0, 5);
        for (const Image& image : images) {
            auto* thumb = new Thumbnail(row_widget, image, 60);
            row->addSpacing(10);
            row->addWidget(thumb);
            row->addSpacing(10);
            ++thumbnails_;
            clickable_ += thumb->clickable();
        }
        row->addStretch();
        scroll->setWidget(row_widget);
        // A talk strip has no frame and a transparent background so it blends into the card; a Q&A
        // strip keeps a panel frame.
        if (!qa) {
            scroll->setStyleSheet(QStringLiteral("background: transparent;"));
            row_widget->setStyleSheet(QStringLiteral("background: transparent;"));
        }
        strip_ = scroll;
        grid_->addWidget(scroll, 4, 0, 1, 5, Qt::AlignLeft);
    }
}

QLabel* CTkTopicCard::text_label(const QString& text, const QColor& colour, int row, const char* name) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromUtf8(name));
    // Plain text, so markup-like characters in a topic show literally; selectable, so parts can be
    // copied.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(colour)));
    grid_->addWidget(label, row, 0, 1, 5);
    return label;
}

void CTkTopicCard::apply_wrap(int length) {
    wrap_length_ = length;
    // Replaces any earlier limit, including the answer's initial 600.
    for (QLabel* l : {text_, answer_})
        if (l) l->setMaximumWidth(length);
}

void CTkTopicCard::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A 400-wide card wraps at 350; anything narrower than 150 wraps at 100.
    apply_wrap(std::max(100, event->size().width() - 50));
}

QString CTkTopicCard::owner_text() const { return owner_->text(); }

QString CTkTopicCard::copy_text() const {
    // A Q&A copies the question, a blank line, the answer and a final newline; a talk copies only
    // its shown text.
    if (std::holds_alternative<Qa>(record_)) return text_shown_ + QStringLiteral("\n\n") + answer_shown_ + QStringLiteral("\n");
    return text_shown_;
}

void CTkTopicCard::_on_copy_text() { prompter().set_clipboard_text(copy_text()); }

void CTkTopicCard::_on_open_link() {
    // Both alternatives have topic_id, so the generic lambda works for either; id 42 opens the
    // configured topic URL followed by /42.
    const std::int64_t id = std::visit([](const auto& r) { return r.topic_id; }, record_);
    prompter().open_url(QString::fromStdString(config().topic_url() + "/" + std::to_string(id)));
}

void CTkTopicCard::_on_export() {
    const bool qa = std::holds_alternative<Qa>(record_);
    try {
        // Both exporters write into the configured export directory; on success the user may open
        // the folder holding the PDF.
        const ExportedFiles files =
            qa ? export_qa(config().export_dir(), std::get<Qa>(record_)) : export_talk(config().export_dir(), std::get<Talk>(record_));
        const QString question = qa ? QStringLiteral("导出成功，是否打开导出位置？") : QStringLiteral("导出成功，打开导出位置？");
        if (prompter().ask_yes_no(window(), QStringLiteral("提示"), question)) prompter().reveal_dir(files.pdf.parent_path());
    } catch (const FileNotFoundError&) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("导出失败: 该帖子的图片不存在, 请重新下载后再试"));
    } catch (const std::exception& e) {
        log_exception(*get_logger("widget.card"), spdlog::level::err, e.what());
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("导出失败: ") + QString::fromUtf8(e.what()));
    }
}

void CTkTopicCard::_on_show_comments() {
    std::vector<Comment> comments;
    try {
        // A failure while loading comments is logged and then treated like a topic with no
        // comments.
        comments = std::visit([](const auto& r) { return r.comments(); }, record_);
    } catch (const std::exception& e) {
        log_exception(*get_logger("widget.card"), spdlog::level::err, e.what());
    }
    if (comments.empty()) {
        prompter().show_info(window(), QStringLiteral("错误"), QStringLiteral("该帖子没有评论"));
        return;
    }
    // The window has no parent and deletes itself on close, so no pointer is kept here.
    auto* comment_window = new CTkCommentWindow(comments, window());
    comment_window->raise();
}

CTkCommentWindow::CTkCommentWindow(const std::vector<Comment>& comments, QWidget* main_window) : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("commentWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("评论"));
    setMinimumSize(800, 600);
    setMaximumWidth(800);
    resize(800, 600);
    if (main_window) {
        const QRect r = main_window->geometry();
        // Centres the 800×600 window on the main window: a main window at x 100 and 1200 wide puts
        // it at x 300.
        move(r.x() + (r.width() - 800) / 2, r.y() + (r.height() - 600) / 2);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    list->setStyleSheet(QStringLiteral("background: white;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(5, 5, 5, 5);
    for (const Comment& comment : comments) {
        auto* row = new QFrame(list);
        row->setStyleSheet(QStringLiteral("QFrame { background: %1; }").arg(colors::css(colors::kScreen)));
        auto* layout = new QHBoxLayout(row);
        auto* owner = new QLabel(QString::fromStdString(comment.owner), row);
        QFont bold = owner->font();
        bold.setBold(true);
        owner->setFont(bold);
        // Fixed widths of 100 for the owner and 400 for the body keep the columns aligned from row
        // to row.
        owner->setFixedWidth(100);
        const QString text = QString::fromStdString(format_topic_text(comment.text));
        auto* body = new QLabel(text, row);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setFixedWidth(400);
        layout->addWidget(owner);
        layout->addWidget(body);
        for (const Image& image : comment.images) {
            layout->addSpacing(30);
            layout->addWidget(new Thumbnail(row, image, 30));
            layout->addSpacing(30);
            ++thumbnails_;
        }
        layout->addStretch();
        auto* copy = small_button(row, "📋", "copyCommentButton");
        // The text is captured by value, so each button copies its own comment's formatted text.
        connect(copy, &QPushButton::clicked, this, [text] { prompter().set_clipboard_text(text); });
        layout->addWidget(copy);
        rows->addWidget(row);
        ++rows_;
    }
    rows->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll);
    show();
}

}  // namespace tobrask
