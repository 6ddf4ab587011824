/*
 * Tests ExportFrame's checks and its confirmed export against talks stored in the test database.
 * The fixture places the frame inside a window, gives each test its own workspace so the export
 * folder starts absent, and records every box through a RecordingPrompter. store_talks fills the
 * repository and range fills the two time fields. _on_export is then called directly. Its checks
 * run in a fixed order, and the first failure shows one box and creates nothing. When the export
 * is confirmed, it runs while the progress window stays locked and unlocks when it ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "frame/export_frame.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "support/topics.h"

namespace tobrask {
namespace {

namespace fs = std::filesystem;

// Fixture for the export screen; the frame sits 140 px from the window's left edge.
class ExportScreen : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        window.setGeometry(100, 100, 800, 600);
        frame = new ExportFrame(&window);
        frame->setGeometry(140, 0, 660, 600);
        window.show();
    }
    // Stores talks with ids 1..count, created one second apart from 10:00:01. Seconds below 10 get
    // a leading zero, so i=3 gives "2024-05-01T10:00:03.000+0800".
    void store_talks(int count, const std::vector<std::string>& columns = {}) {
        Topics topics;
        for (int i = 1; i <= count; ++i)
            topics.push_back(test::make_talk({.topic_id = i, .create_time = "2024-05-01T10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".000+0800", .columns = columns}));
        repository::bulk_save_topics(topics);
    }
    void range(const char* start, const char* end) {
        frame->start_entry()->setText(QString::fromUtf8(start));
        frame->end_entry()->setText(QString::fromUtf8(end));
    }
    QString last_box() { return prompter.boxes.empty() ? QString() : prompter.boxes.back().text; }

    QWidget window;
    ExportFrame* frame = nullptr;
    // Gives each test its own workspace, so a check that export_dir does not exist sees only this
    // test's actions.
    test::ScopedWorkspace workspace;
    test::RecordingPrompter prompter;
};

TEST_F(ExportScreen, QuickTimeFillsTheRangeOrExplainsTheDays) {
    // A fixed clock, so one day back from 2024-05-01 14:30:05 is 2024-04-30 14:30:05.
    frame->now = [] { return *parse_datetime_entry("2024-05-01 14:30:05"); };
    struct Case { const char* days; const char* message; };
    // Zero and negative numbers get one message; an empty entry, a decimal or letters get another.
    // Only "1" is accepted and fills the range.
    const Case cases[] = {{"0", "天数必须是正整数"}, {"-2", "天数必须是正整数"}, {"", "请输入有效的天数"},
                          {"1.5", "请输入有效的天数"}, {"abc", "请输入有效的天数"}, {"1", nullptr}};
    for (const auto& c : cases) {
        // Cleared for each case, so the size check counts only the box from this click.
        prompter.boxes.clear();
        frame->days_entry()->setText(QString::fromUtf8(c.days));
        frame->findChild<QPushButton*>(QStringLiteral("applyQuickTimeButton"))->click();
        if (c.message) {
            ASSERT_EQ(prompter.boxes.size(), 1u) << c.days;
            EXPECT_EQ(prompter.boxes[0].text, QString::fromUtf8(c.message)) << c.days;
        } else {
            EXPECT_TRUE(prompter.boxes.empty());
        }
    }
    // Only the last case changed the fields, since each failing case showed a box and left them as
    // they were.
    EXPECT_EQ(frame->start_entry()->text(), QStringLiteral("2024-04-30 14:30:05"));
    EXPECT_EQ(frame->end_entry()->text(), QStringLiteral("2024-05-01 14:30:05"));
}

TEST_F(ExportScreen, ChecksRunInOrderAndStopAtTheFirstFailure) {
    struct Case { const char* start; const char* end; MergeOptions merge; const char* type; const char* message; };
    // Feb 30 and a date without a time both fail the format check. A start later than the end
    // fails next. The unpadded "2024-1-5 8:00:00" passes the format check.
    const Case cases[] = {
        {"2024-02-30 00:00:00", "2024-05-02 00:00:00", MergeOptions::NoMerge, "talk",
         "请输入正确的时间格式 (YYYY-MM-DD HH:MM:SS)，例如 2023-01-01 00:00:00"},
        {"2024-01-01", "2024-05-02 00:00:00", MergeOptions::NoMerge, "talk",
         "请输入正确的时间格式 (YYYY-MM-DD HH:MM:SS)，例如 2023-01-01 00:00:00"},
        {"2024-05-03 00:00:00", "2024-05-02 00:00:00", MergeOptions::NoMerge, "talk", "起始时间不能晚于结束时间"},
        // No planet has columns: the column check comes before the type check.
        {"2024-1-5 8:00:00", "2024-05-02 00:00:00", MergeOptions::ByColumn, "q&a", "该星球不存在专栏"},
        {"2024-1-5 8:00:00", "2024-05-02 00:00:00", MergeOptions::NoMerge, "q&a", "没有找到任何帖子"},
    };
    // All three stored topics are talks, so a q&a export finds nothing.
    store_talks(3);
    for (const auto& c : cases) {
        range(c.start, c.end);
        frame->set_merge_option(c.merge);
        frame->set_topic_type(c.type);
        frame->_on_export();
        EXPECT_EQ(last_box(), QString::fromUtf8(c.message)) << c.start;
    }
    // No failing check created the export folder.
    EXPECT_FALSE(fs::exists(config().export_dir()));
}

TEST_F(ExportScreen, ColumnsOfQasAreRefusedOnAPlanetWithColumns) {
    // A stored planet, with the options refreshed, lets the frame see the planet's columns.
    repository::add_planet_link(PlanetLink::make("示例星球", config().web_origin + "/group/51122414412554"));
    frame->_refresh_planet_options();
    store_talks(2, {"精选"});
    range("2024-05-01 00:00:00", "2024-05-02 00:00:00");
    frame->set_merge_option(MergeOptions::ByColumn);
    frame->set_topic_type("q&a");
    frame->_on_export();
    // With columns present, merging by column is refused for q&a.
    EXPECT_EQ(last_box(), QStringLiteral("只有话题类型帖子才存在专栏"));
}

TEST_F(ExportScreen, NoCreatesNothingAndYesExportsToTheEndThenUnlocks) {
    store_talks(3);
    range("2024-05-01 00:00:00", "2024-05-02 00:00:00");
    // The first confirmation is answered no.
    prompter.answers = {false};
    frame->_on_export();
    EXPECT_EQ(prompter.boxes.back().title, QStringLiteral("确认"));
    EXPECT_EQ(last_box(), QStringLiteral("共有3个帖子导出，确定吗？"));
    // A refused confirmation creates no folder.
    EXPECT_FALSE(fs::exists(config().export_dir()));

    prompter.answers = {true};
    frame->_on_export();
    // Right after a confirmed start, the progress window exists and stays locked while the export
    // runs.
    ASSERT_NE(frame->progress_window(), nullptr);
    EXPECT_TRUE(frame->progress_window()->locked());
    test::save_screenshot(frame->progress_window(), QStringLiteral("export-progress-mid-export"));
    // Waits up to 20 s for the export to finish and unlock the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->progress_window()->locked(); }, 20000));
    EXPECT_EQ(frame->progress_window()->label_text(), QStringLiteral("导出完成, 总贴数3个"));
    // Each run gets its own folder under export_dir, with a name ending in the batch-export
    // suffix.
    EXPECT_THAT(frame->last_export_dir().filename().string(), ::testing::EndsWith("-批量导出"));
    EXPECT_EQ(frame->last_export_dir().parent_path(), config().export_dir());
    // Each topic gets a folder and a PDF named from its creation time, here the first talk at
    // 10:00:01.
    EXPECT_TRUE(fs::exists(frame->last_export_dir() / "2024-05-01_10-00-01" / "2024-05-01_10-00-01.pdf"));
    test::save_screenshot(frame, QStringLiteral("export-frame"));
    frame->progress_window()->on_close();
}

}  // namespace
}  // namespace tobrask
