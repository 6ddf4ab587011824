// Every screen inside the main window, with a little stored data: the pictures of the README.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/recording_prompter.h"
#include "config/config.h"
#include "frame/download_frame.h"
#include "frame/search_frame.h"
#include "log/log.h"
#include "shell/main_window.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "support/topics.h"
#include "widget/logbox.h"

namespace tobrask {
namespace {

class ProductTour : public test::DatabaseTest {
protected:
    test::ScopedWorkspace workspace;
    test::RecordingPrompter prompter;
};

void store_reading_material() {
    const std::vector<std::pair<std::string, int>> talks = {
        {"本周精选：三篇关于异步编程的好文章，已经整理成笔记放在文件区 📒", 2},
        {"有同学问怎么系统地学习算法，我的建议是先刷完一百道经典题，再回头看理论，会轻松很多。", 0},
        {"线下交流会的合影 📷 感谢大家的到来！下次活动定在十二月底，地点另行通知。", 5},
    };
    Topics topics;
    int hue = 200;
    for (std::size_t i = 0; i < talks.size(); ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        topics.push_back(test::make_talk({.topic_id = id, .text = talks[i].first,
                                          .create_time = "2024-06-0" + std::to_string(i + 1) + "T20:15:00.000+0800",
                                          .images = talks[i].second}));
        for (int k = 0; k < talks[i].second; ++k) {
            ASSERT_TRUE(test::write_picture(Image::from_dict(test::make_image(id * 10 + k)).thumbnail_file(), hue));
            hue = (hue + 53) % 360;
        }
    }
    topics.push_back(test::make_qa({.topic_id = 9, .question = "零基础多久能上手做项目？", .answer = "每天两小时，两三个月可以做小项目。"}));
    repository::bulk_save_topics(topics);
    repository::add_planet_link(PlanetLink::make("Python 学习星球", config().web_origin + "/group/51122414412554"));
}

TEST_F(ProductTour, EveryScreenInTheMainWindow) {
    store_reading_material();
    App app;
    auto* download = static_cast<DownloadFrame*>(app.screen("download"));
    auto spider_log = get_logger("spider");
    for (const char* line : {"开始启动浏览器", "打开链接: https://wx.zsxq.com/group/51122414412554", "等待15秒进行登陆认证",
                             "开启新一轮数据下载", "本轮数据处理完毕", "暂停3秒", "开启新一轮数据下载", "本轮数据处理完毕"})
        spider_log->info(line);
    spider_log->info("暂停, 因累计重复下载40条数据, 达到设定的停止阈值40,若需要继续请点击'开始下载'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return download->log_box()->toPlainText().contains(QStringLiteral("停止阈值")); }, 3000));
    test::save_screenshot(&app, QStringLiteral("window-download"));

    app.button("search")->click();
    auto* search = static_cast<SearchFrame*>(app.screen("search"));
    search->_on_search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->busy(); }, 10000));
    EXPECT_EQ(search->cards().size(), 3u);
    QTest::qWait(100);
    test::save_screenshot(&app, QStringLiteral("window-search"));

    for (const char* key : {"export", "setting", "help"}) {
        app.button(key)->click();
        EXPECT_TRUE(app.screen(key)->isVisible()) << key;
        test::save_screenshot(&app, QStringLiteral("window-") + QString::fromUtf8(key));
    }
    EXPECT_TRUE(prompter.boxes.empty());
}

}  // namespace
}  // namespace tobrask
