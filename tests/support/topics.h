#pragma once
// Topics in the service's shape for tests, built from a few values.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tobrask::test {

struct TalkSpec {
    std::int64_t topic_id;
    std::string text = "话题正文";
    std::string create_time = "2024-05-02T00:30:05.123+0800";
    std::int64_t group_id = 51122414412554;
    std::int64_t owner_id = 585211454125;
    std::string owner_name = "星主老王";
    std::vector<std::string> columns = {};
    int images = 0;
};

struct QaSpec {
    std::int64_t topic_id;
    std::string question = "请问怎么入门？";
    std::string answer = "先读入门手册。";
    std::string create_time = "2024-05-02T00:30:05.123+0800";
    std::int64_t group_id = 51122414412554;
};

nlohmann::ordered_json make_talk(const TalkSpec& shape);
nlohmann::ordered_json make_qa(const QaSpec& shape);
// An image object of the service with the three sizes.
nlohmann::ordered_json make_image(std::int64_t image_id, const std::string& type = "jpg");

}  // namespace tobrask::test
