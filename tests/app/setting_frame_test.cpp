#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "frame/setting_frame.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "widget/loading_window.h"

namespace tobrask {
namespace {

namespace fs = std::filesystem;

class SettingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        saved = config().setting();
        fs::create_directories(config().setting_dir);
        frame = new SettingFrame(&window, &test::DatabaseEnvironment::manager());
        frame->setGeometry(0, 0, 660, 600);
        window.setGeometry(100, 100, 800, 600);
        window.show();
    }
    void TearDown() override { config().set_setting(saved); }
    void type(const char* entry, const char* text) {
        frame->findChild<QLineEdit*>(QString::fromUtf8(entry))->setText(QString::fromUtf8(text));
    }
    QString last_box() { return prompter.boxes.empty() ? QString() : prompter.boxes.back().text; }

    // Moves the workspace through the screen and returns the busy window's texts in order.
    std::vector<QString> move_to(const fs::path& target) {
        prompter.next_directory = QString::fromStdString(target.string());
        prompter.answers = {true};
        const size_t boxes = prompter.boxes.size();
        frame->_choose_workspace();
        std::vector<QString> steps;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (frame->loading_window() && (steps.empty() || steps.back() != frame->loading_window()->text()))
                steps.push_back(frame->loading_window()->text());
            return prompter.boxes.size() > boxes + 1;  // the question, then the outcome
        }, 30000));
        return steps;
    }

    Setting saved;
    QWidget window;
    SettingFrame* frame = nullptr;
    test::RecordingPrompter prompter;
};

TEST_F(SettingScreen, SavesWhatPassesAndNamesTheFirstFailure) {
    type("stopAfterEntry", "30");
    frame->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    EXPECT_EQ(last_box(), QStringLiteral("输入类型错误: 累计重复下载条数必须是20的整数倍"));
    type("stopAfterEntry", "40");
    type("fileTypesEntry", ".PDF,.DOCX");
    frame->_on_save();
    EXPECT_EQ(last_box(), QStringLiteral("所有设置已保存"));
    EXPECT_EQ(config().setting().stop_after_duplicate_count, 40);
    EXPECT_EQ(config().setting().sift_file_types, (std::vector<std::string>{".pdf", ".docx"}));
    EXPECT_THAT(test::read_file(config().setting_file()), ::testing::HasSubstr("\"stop_after_duplicate_count\": 40"));
    type("waitScratchEntry", "");
    frame->_on_save();
    EXPECT_EQ(last_box(), QStringLiteral("输入类型错误: 输入值不是有效的整数"));
    test::save_screenshot(frame, QStringLiteral("setting-frame"));
}

TEST_F(SettingScreen, TheSameDirectoryChangesNothing) {
    prompter.next_directory = frame->workspace_text();
    frame->_choose_workspace();
    EXPECT_EQ(last_box(), QStringLiteral("工作目录未更改，不进行任何操作"));
}

TEST_F(SettingScreen, MovesTheWorkspaceAndTheServerAndKeepsEverythingOnFailure) {
    Topics topics = {nlohmann::ordered_json{{"topic_id", 424242}, {"type", "talk"}, {"group", {{"group_id", 1}}},
                                            {"talk", {{"text", "搬家前的话题"}}}}};
    repository::bulk_save_topics(topics);
    const fs::path home = config().workspace();
    fs::create_directories(config().chrome_dir());
    test::TempDir elsewhere;

    // A destination that already holds "data": refused before anything moves; everything still works.
    fs::create_directories(elsewhere / "taken" / "data");
    move_to(elsewhere / "taken");
    EXPECT_THAT(last_box().toStdString(), ::testing::StartsWith("操作失败: 目标目录中已存在 "));
    EXPECT_EQ(config().workspace(), home);
    EXPECT_FALSE(fs::exists(elsewhere / "taken" / "chrome-linux64"));
    EXPECT_TRUE(repository::find_talk(424242));

    std::vector<QString> steps = move_to(elsewhere / "new");
    // The window opens with its own busy text, which the first step may replace before a poll sees it.
    std::erase(steps, QStringLiteral("正在处理，请稍候..."));
    EXPECT_EQ(last_box(), QStringLiteral("操作成功，请重启软件"));
    EXPECT_EQ(steps, (std::vector<QString>{QStringLiteral("正在日志服务..."),
                                           QStringLiteral("正在停止数据库..."), QStringLiteral("正在移动数据..."),
                                           QStringLiteral("正在启动数据库..."), QStringLiteral("正在重新配置日志服务...")}));
    EXPECT_EQ(config().workspace(), elsewhere / "new");
    for (const char* name : {"chrome-linux64", "data", "log"}) EXPECT_TRUE(fs::exists(elsewhere / "new" / name)) << name;
    EXPECT_TRUE(repository::find_talk(424242));
    EXPECT_THAT(test::read_file(config().setting_file()), ::testing::HasSubstr((elsewhere / "new").string()));

    // And back, so that the suite's server lives in its own folder again.
    move_to(home);
    EXPECT_EQ(last_box(), QStringLiteral("操作成功，请重启软件"));
    EXPECT_EQ(config().workspace(), home);
    EXPECT_TRUE(repository::find_talk(424242));
}

}  // namespace
}  // namespace tobrask
