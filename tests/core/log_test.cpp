#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "log/log.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

using test::read_file;
using test::TempDir;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogFile : public ::testing::Test {
protected:
    void TearDown() override { close_logging(); }
    TempDir dir;
};

TEST_F(LogFile, LineFormatPadsTheLevelToSix) {
    const auto file = dir / "log" / "app.log";
    setup_logging(file);
    auto logger = get_logger("dbms");
    logger->debug("dropped below INFO");
    logger->info("正在启动数据库");
    logger->warn("数据库未在运行");
    logger->error("停止数据库时发生错误");
    logger->critical("fatal");

    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 4u);
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3})";
    const char* expected[] = {" - INFO   - 正在启动数据库", " - WARNING - 数据库未在运行",
                              " - ERROR  - 停止数据库时发生错误", " - CRITICAL - fatal"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(stamp + ".*"))) << lines[i];
        EXPECT_EQ(lines[i].substr(23), expected[i]);
    }
}

TEST_F(LogFile, EveryModuleLoggerWritesToTheOneFile) {
    const auto file = dir / "app.log";
    setup_logging(file);
    get_logger("spider")->info("a");
    get_logger("repository")->info("b");
    EXPECT_EQ(get_logger("spider"), get_logger("spider"));
    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("- INFO   - a"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("- INFO   - b"));
}

TEST_F(LogFile, RollsOverBeforeALineThatWouldReachTheLimitAndKeepsThreeFiles) {
    const auto file = dir / "app.log";
    // Each line is 23 (stamp) + 12 (" - INFO   - ") + 6 + 1 = 42 bytes; 100 bytes hold two.
    setup_logging(file, spdlog::level::info, 100);
    auto logger = get_logger("rotation");
    for (int i = 0; i < 7; ++i) logger->info("line-{}", i);

    auto numbers = [](const std::filesystem::path& p) {
        std::vector<std::string> tails;
        for (const auto& l : lines_of(p)) tails.push_back(l.substr(l.size() - 6));
        return tails;
    };
    EXPECT_EQ(numbers(file), (std::vector<std::string>{"line-6"}));
    EXPECT_EQ(numbers(dir / "app.log.1"), (std::vector<std::string>{"line-4", "line-5"}));
    EXPECT_EQ(numbers(dir / "app.log.2"), (std::vector<std::string>{"line-2", "line-3"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "app.log.3"));
}

TEST_F(LogFile, RecordWithItsStackListsTypeMessageAndCauses) {
    const auto file = dir / "app.log";
    setup_logging(file);
    try {
        try {
            throw std::out_of_range("index 7");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("导出失败"));
        }
    } catch (...) {
        log_exception(*get_logger("export"), spdlog::level::err, "writer failed");
    }
    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], ::testing::EndsWith(" - ERROR  - writer failed"));
    EXPECT_THAT(lines[1], ::testing::HasSubstr("runtime_error"));
    EXPECT_THAT(lines[1], ::testing::EndsWith(": 导出失败"));
    EXPECT_EQ(lines[2], "Caused by: std::out_of_range: index 7");
}

TEST_F(LogFile, ClosedHandlerReleasesTheFileUntilSetUpAgain) {
    setup_logging(dir / "old" / "app.log");
    get_logger("move")->info("before");
    close_logging();
    get_logger("move")->info("while closed");
    std::filesystem::rename(dir / "old", dir / "new");
    setup_logging(dir / "new" / "app.log");
    get_logger("move")->info("after");
    const auto lines = lines_of(dir / "new" / "app.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("before"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("after"));
}

TEST_F(LogFile, LinesFromManyThreadsStayWhole) {
    const auto file = dir / "app.log";
    setup_logging(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            auto logger = get_logger("thread" + std::to_string(t));
            for (int i = 0; i < 200; ++i) logger->info("thread {} record {}", t, i);
        });
    for (auto& thread : threads) thread.join();
    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) EXPECT_TRUE(std::regex_search(line, std::regex(R"(- INFO   - thread \d record \d+$)")));
}

}  // namespace
}  // namespace tobrask
