/*
 * Builds service-shaped topic objects for tests from a TalkSpec or QaSpec and fills every other
 * field with fixed values. ordered_json keeps keys in insertion order, so dumped topics list their
 * fields in the order written here.
 */
#include "support/topics.h"

namespace tobrask::test {

using json = nlohmann::ordered_json;

namespace {

json owner(std::int64_t id, const std::string& name) {
    // The avatar URL is made from the user id, so two owners with the same id have identical
    // objects.
    return json{{"user_id", id}, {"name", name}, {"alias", ""}, {"avatar_url", "https://images.zsxq.com/avatar/" + std::to_string(id) + ".jpg"},
                {"location", "浙江"}, {"description", ""}};
}

// Every topic of one group id shares the same fixed name and type.
json group(std::int64_t id) { return json{{"group_id", id}, {"name", "示例星球"}, {"type", "pay"}}; }

}  // namespace

json make_image(std::int64_t image_id, const std::string& type) {
    // Image 42 of type "jpg" gets ".../42_thumb.jpg", ".../42_large.jpg" and ".../42_orig.jpg",
    // each with fixed dimensions.
    const std::string base = "https://images.zsxq.com/" + std::to_string(image_id);
    return json{{"image_id", image_id},
                {"type", type},
                {"thumbnail", {{"url", base + "_thumb." + type}, {"width", 200}, {"height", 150}}},
                {"large", {{"url", base + "_large." + type}, {"width", 1080}, {"height", 810}}},
                {"original", {{"url", base + "_orig." + type}, {"width", 1920}, {"height", 1440}}}};
}

json make_talk(const TalkSpec& shape) {
    json images = json::array();
    // Image ids come from the topic id: topic 7 with two images gets images 70 and 71. Topics
    // whose ids differ by less than a tenth of their image count can collide.
    for (int i = 0; i < shape.images; ++i) images.push_back(make_image(shape.topic_id * 10 + i));
    json talk = {{"owner", owner(shape.owner_id, shape.owner_name)}, {"text", shape.text}};
    // The images key is only present when there is at least one image, not as an empty array.
    if (shape.images > 0) talk["images"] = images;
    // The title is the first 12 bytes of the text, not characters. With the default text of four
    // three-byte characters, that is the whole text.
    json topic = {{"topic_id", shape.topic_id},     {"group", group(shape.group_id)}, {"type", "talk"},
                  {"talk", talk},                  {"latest_likes", json::array()}, {"show_comments", json::array()},
                  {"likes_count", 3},              {"rewards_count", 0},            {"comments_count", 0},
                  {"reading_count", 10},           {"readers_count", 9},            {"digested", false},
                  {"sticky", false},               {"create_time", shape.create_time}, {"user_specific", json::object()},
                  {"title", shape.text.substr(0, 12)}};
    if (!shape.columns.empty()) {
        json columns = json::array();
        // Column ids restart at 1000 for each topic, in the order the names are given.
        std::int64_t column_id = 1000;
        for (const auto& name : shape.columns) columns.push_back(json{{"column_id", column_id++}, {"name", name}});
        topic["columns"] = columns;
    }
    return topic;
}

json make_qa(const QaSpec& shape) {
    // The question's questionee and the answer's owner are the same fixed user, and answered is
    // always true.
    return json{{"topic_id", shape.topic_id},
                {"group", group(shape.group_id)},
                {"type", "q&a"},
                {"question",
                 {{"owner", owner(66, "提问者小张")}, {"questionee", owner(585211454125, "星主老王")}, {"text", shape.question}}},
                {"answer", {{"owner", owner(585211454125, "星主老王")}, {"text", shape.answer}}},
                {"answered", true},
                {"latest_likes", json::array()},
                {"show_comments", json::array()},
                {"likes_count", 0},
                {"create_time", shape.create_time},
                {"user_specific", json::object()}};
}

}  // namespace tobrask::test
