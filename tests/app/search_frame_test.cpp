/*
 * Tests SearchFrame paging, filters, exports, cards and the comment window against talks and Q&As
 * stored for each test. _on_search works in the background, so each call is followed by wait_idle,
 * which polls busy() for up to 10 s. Exports use answer_confirm to click the confirm dialog from a
 * timer, then wait for the progress window to unlock. The cards and the comment window are also
 * built directly from stored-style documents and thumbnail files written on disk. A
 * RecordingPrompter records boxes, the large pictures opened and the folders revealed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "frame/search_frame.h"
#include "store/bson_convert.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "support/topics.h"
#include "widget/card.h"
#include "widget/export_confirm_dialog.h"

namespace tobrask {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// Formats i minutes after midnight on 2024-05-01; i=75 gives "2024-05-01T01:15:00.000+0800".
std::string minute(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "2024-05-01T%02d:%02d:00.000+0800", i / 60, i % 60);
    return text;
}

class SearchScreen : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        window.setGeometry(100, 100, 800, 600);
        frame = new SearchFrame(&window);
        frame->setGeometry(0, 0, 660, 600);
        window.show();
    }
    void store_talks(int count) {
        Topics topics;
        for (int i = 1; i <= count; ++i)
            topics.push_back(test::make_talk({.topic_id = i, .text = "第" + std::to_string(i) + "条 Python", .create_time = minute(i), .owner_id = i % 2 ? 585211454125 : 99}));
        repository::bulk_save_topics(topics);
    }
    void wait_idle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->busy(); }, 10000)); }
    // The timer is set before _on_export, so it fires after 50 ms while the confirm dialog is up.
    // It optionally ticks the merged option, then confirms.
    void answer_confirm(bool merge) {
        QTimer::singleShot(50, [merge] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<ExportConfirmDialog*>(w)) {
                    if (merge) d->findChild<QWidget*>(QStringLiteral("mergedRadio"))->setProperty("checked", true);
                    d->on_confirm();
                }
        });
    }
    QString last_box() { return prompter.boxes.empty() ? QString() : prompter.boxes.back().text; }

    QWidget window;
    SearchFrame* frame = nullptr;
    test::ScopedWorkspace workspace;
    test::RecordingPrompter prompter;
};

// 25 talks give pages of 10, 10 and 5. A fourth next finds nothing, shows a box and leaves skip at
// 20, the start of the last real page.
TEST_F(SearchScreen, PagesOfTenAndTheEndsOfTheList) {
    store_talks(25);
    frame->_on_search();
    wait_idle();
    EXPECT_EQ(frame->count_label()->text(), QStringLiteral("总帖数: 25"));
    EXPECT_EQ(frame->cards().size(), 10u);
    frame->_on_search_next();
    wait_idle();
    EXPECT_EQ(frame->cards().size(), 10u);
    frame->_on_search_next();
    wait_idle();
    EXPECT_EQ(frame->cards().size(), 5u);
    frame->_on_search_next();
    wait_idle();
    EXPECT_TRUE(frame->cards().empty());
    EXPECT_EQ(last_box(), QStringLiteral("没有搜索到相关内容"));
    EXPECT_EQ(frame->skip(), 20);

    // After _on_search_first, _on_search_last keeps ten cards and answers that this is already the
    // first page.
    frame->_on_search_first();
    wait_idle();
    frame->_on_search_last();
    wait_idle();
    EXPECT_EQ(frame->cards().size(), 10u);
    EXPECT_EQ(last_box(), QStringLiteral("已经是第一页了"));
}

TEST_F(SearchScreen, FiltersAndABadPatternLeaveTheScreenUsable) {
    store_talks(4);
    Topics qas = {test::make_qa({.topic_id = 100, .question = "python?"})};
    repository::bulk_save_topics(qas);
    // The keyword is trimmed before use. It matches the four talks; the Q&A is left out under the
    // type in use at first.
    frame->keyword_entry()->setText(QStringLiteral("  python  "));
    frame->_on_search();
    wait_idle();
    EXPECT_EQ(frame->count_label()->text(), QStringLiteral("总帖数: 4"));
    Account owner;
    owner.user_id = 99;
    owner.name = "嘉宾";
    owner.avatar_url = "u";
    owner.location = "x";
    owner.owner = true;
    repository::save_account(owner);
    // Only account 99 is an owner, so the filter keeps talks 2 and 4.
    frame->set_only_owner(true);
    frame->_on_search();
    wait_idle();
    EXPECT_EQ(frame->count_label()->text(), QStringLiteral("总帖数: 2"));
    // With the type set to q&a, the one stored Q&A matches.
    frame->set_type("q&a");
    frame->_on_search();
    wait_idle();
    EXPECT_EQ(frame->count_label()->text(), QStringLiteral("总帖数: 1"));
    test::save_screenshot(frame, QStringLiteral("search-frame-qa"));

    // "(" is an invalid pattern. The search fails right away with a box, and the frame is not left
    // busy.
    frame->keyword_entry()->setText(QStringLiteral("("));
    frame->_on_search();
    EXPECT_FALSE(frame->busy());
    EXPECT_THAT(last_box().toStdString(), ::testing::StartsWith("搜索失败: "));
}

TEST_F(SearchScreen, ExportsAllMatchesOneByOneOrMerged) {
    store_talks(3);
    answer_confirm(false);
    frame->_on_export();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->progress_window() && !frame->progress_window()->locked(); }, 20000));
    // A one-by-one export reports progress after each topic and ends with the total.
    EXPECT_EQ(frame->progress_window()->shown_labels(),
              (std::vector<QString>{QStringLiteral("正在导出3个帖子，请稍候..."), QStringLiteral("导出进度: 1/3"),
                                    QStringLiteral("导出进度: 2/3"), QStringLiteral("导出进度: 3/3"),
                                    QStringLiteral("导出完成, 总帖数3")}));
    frame->progress_window()->on_close();
    int folders = 0;
    // Counts topic folders in every batch folder: one per exported talk.
    for (const auto& batch : fs::directory_iterator(config().export_dir()))
        for (const auto& topic : fs::directory_iterator(batch.path())) folders += topic.is_directory();
    EXPECT_EQ(folders, 3);

    answer_confirm(true);
    frame->_on_export();
    answer_confirm(false);
    // The second call comes while the merged export still runs, so it is refused with a box.
    frame->_on_export();  // refused while the first runs
    EXPECT_EQ(last_box(), QStringLiteral("导出正在进行中, 请稍后再试"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->export_running() && !frame->progress_window()->locked(); }, 20000));
    // A merged export shows only the start and end labels.
    EXPECT_EQ(frame->progress_window()->shown_labels(),
              (std::vector<QString>{QStringLiteral("正在导出3个帖子，请稍候..."), QStringLiteral("导出完成, 总帖数3")}));
    int merged_files = 0;
    for (const auto& e : fs::recursive_directory_iterator(config().export_dir())) {
        const std::string name = e.path().filename().string();
        // Merging writes one collection file in each of the md, docx and pdf formats.
        merged_files += name == "话题合集.md" || name == "话题合集.docx" || name == "话题合集.pdf";
    }
    EXPECT_EQ(merged_files, 3);
}

TEST_F(SearchScreen, AReadingViewOfTalksWithPictures) {
    const std::vector<std::pair<std::string, int>> talks = {
        {"今天整理了一份 <e type=\"hashtag\" hid=\"1\" title=\"%23Python%E5%85%A5%E9%97%A8%23\" /> 的学习路线 📚，"
         "从基础语法、标准库到常用的第三方包，每一步都配了练习题。建议每天坚持一小时，三个月后回头看会有明显的进步 💪",
         3},
        {"周末读书会的笔记：《程序员修炼之道》第二章讲“正交性”，让模块之间互不影响，改一处不牵动全身。🙂", 0},
        {"分享几张这周做的数据可视化图表，配色参考了 ColorBrewer，欢迎大家提意见 🎨", 7},
        {"提醒：下周三晚上八点直播答疑，问题可以提前在评论区留言。", 1},
    };
    Topics topics;
    // Each thumbnail gets a hue 47 degrees past the previous one, wrapping at 360, so neighbouring
    // pictures differ.
    int hue = 10;
    for (std::size_t i = 0; i < talks.size(); ++i) {
        topics.push_back(test::make_talk({.topic_id = static_cast<std::int64_t>(i + 1), .text = talks[i].first,
                                          .create_time = minute(static_cast<int>(i) * 37 + 500), .images = talks[i].second}));
        for (int k = 0; k < talks[i].second; ++k) {
            // Image ids are the topic id times 10 plus the picture index, so topic 2's pictures
            // are 20 to 26.
            Image image = Image::from_dict(test::make_image(static_cast<std::int64_t>(i + 1) * 10 + k));
            ASSERT_TRUE(test::write_picture(image.thumbnail_file(), hue));
            hue = (hue + 47) % 360;
        }
    }
    repository::bulk_save_topics(topics);
    frame->_on_search();
    wait_idle();
    // Cards are newest first. The creation times are minutes 500, 537, 574 and 611, so cards[0] is
    // the fourth talk (1 picture), cards[1] the third (7) and cards[3] the first (3).
    ASSERT_EQ(frame->cards().size(), 4u);
    EXPECT_EQ(frame->cards()[0]->thumbnail_count(), 1);
    EXPECT_EQ(frame->cards()[0]->clickable_thumbnail_count(), 1);
    EXPECT_EQ(frame->cards()[1]->thumbnail_count(), 7);
    EXPECT_EQ(frame->cards()[3]->clickable_thumbnail_count(), 3);
    QTest::qWait(100);
    test::save_screenshot(frame, QStringLiteral("search-frame-talks"));

    std::vector<Comment> comments = {
        {"读者小李", "感谢分享，路线图很清晰！请问练习题有参考答案吗？", {}},
        {"星主老王", "有的，答案放在星球的文件区，搜索“练习答案”就能找到 👍", {Image::from_dict(test::make_image(11)), Image::from_dict(test::make_image(12))}},
        {"读者小陈", "已收藏，准备从下周开始每天打卡。", {}},
    };
    auto* window = new CTkCommentWindow(comments);
    EXPECT_EQ(window->thumbnail_count(), 2);
    QTest::qWait(100);
    test::save_screenshot(window, QStringLiteral("comment-window"));
    window->close();
}

// Swaps the ISO creation string for a date value, so the document has the same form as a stored
// one before Talk reads it.
Talk stored_talk(test::TalkSpec shape) {
    ojson doc = test::make_talk(shape);
    doc["create_time"] = make_date(*parse_iso_datetime(doc["create_time"].get<std::string>()));
    return Talk::from_document(doc);
}

TEST_F(SearchScreen, CardsShowTheirRecords) {
    QWidget host;
    CTkTalkCard plain(&host, stored_talk({.topic_id = 1, .text = "正文"}));
    EXPECT_FALSE(plain.has_image_strip());
    EXPECT_EQ(plain.copy_text(), QStringLiteral("正文"));
    const Talk twelve = stored_talk({.topic_id = 2, .images = 12});
    // Every thumbnail starts as an empty file. The first is then replaced by a real JPEG and the
    // second is removed, so only one thumbnail can be read.
    for (const Image& image : twelve.images()) test::write_file(image.thumbnail_file(), "");
    fs::copy_file(config().app_dir / "resource/img/not-found-image.jpg", twelve.images()[0].thumbnail_file(),
                  fs::copy_options::overwrite_existing);
    fs::remove(twelve.images()[1].thumbnail_file());
    CTkTalkCard pictures(&host, twelve);
    host.show();
    EXPECT_TRUE(pictures.has_image_strip());
    EXPECT_EQ(pictures.thumbnail_count(), 12);
    // Twelve thumbnails are shown, but only the readable one can be clicked.
    EXPECT_EQ(pictures.clickable_thumbnail_count(), 1);  // only the one readable thumbnail opens
    // A click on the readable thumbnail opens the large picture; the not-found one does nothing.
    for (QLabel* thumb : pictures.findChildren<QLabel*>(QStringLiteral("thumbnail")))
        QTest::mouseClick(thumb, Qt::LeftButton);
    ASSERT_EQ(prompter.explored.size(), 1u);
    // The click opens the large file of the first image; the empty and missing thumbnails open
    // nothing.
    EXPECT_EQ(prompter.explored[0], twelve.images()[0].large_file());

    // The single export asks to reveal its folder.
    prompter.answers = {true};
    plain._on_export();
    EXPECT_EQ(last_box(), QStringLiteral("导出成功，打开导出位置？"));
    ASSERT_EQ(prompter.revealed.size(), 1u);
    // The export folder is named from the talk's creation time and is revealed because the answer
    // was yes.
    EXPECT_EQ(prompter.revealed[0], config().export_dir() / "2024-05-02_00-30-05");
    EXPECT_TRUE(fs::exists(config().export_dir() / "2024-05-02_00-30-05" / "2024-05-02_00-30-05.pdf"));

    pictures.resize(120, 300);
    // Wrap lengths at two card widths: 100 at 120 px and 750 at 800 px.
    EXPECT_EQ(pictures.wrap_length(), 100);
    pictures.resize(800, 300);
    EXPECT_EQ(pictures.wrap_length(), 750);

    ojson qa = test::make_qa({.topic_id = 3, .question = "问题", .answer = ""});
    qa["create_time"] = make_date(*parse_iso_datetime(qa["create_time"].get<std::string>()));
    CTkQaCard card(&host, Qa::from_document(qa));
    EXPECT_EQ(card.owner_text(), QStringLiteral("星主老王"));
    // With an empty answer, the copy text is the quoted question followed by three line breaks.
    EXPECT_EQ(card.copy_text(), QStringLiteral("❝ 问题\n\n\n"));
    prompter.answers = {false};
    card._on_export();
    EXPECT_EQ(last_box(), QStringLiteral("导出成功，是否打开导出位置？"));
    // The answer was no, so no second folder was revealed.
    EXPECT_EQ(prompter.revealed.size(), 1u);
    card._on_show_comments();
    EXPECT_EQ(prompter.boxes.back().title, QStringLiteral("错误"));
    // A topic without comments shows an error box instead of a window.
    EXPECT_EQ(last_box(), QStringLiteral("该帖子没有评论"));

    std::vector<Comment> comments = {{"读者", "两张图", {Image{7, "", "", "", "jpg"}, Image{8, "", "", "", "jpg"}}}};
    auto* window = new CTkCommentWindow(comments);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("评论"));
    // Both comment images count as thumbnails even though their other fields are empty.
    EXPECT_EQ(window->thumbnail_count(), 2);
    window->close();
}

}  // namespace
}  // namespace tobrask
