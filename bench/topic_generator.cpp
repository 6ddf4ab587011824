/*
 * Builds synthetic topics as ordered JSON in the service's topic shape, drawing every random
 * choice from one mt19937 seeded from the options, so the same count and options give the same
 * topics, and reordering any draw changes all of them. Topic i gets id first_topic_id+i and a
 * create_time i minutes before the last minute of 2024. It holds a talk, or a question and answer,
 * with an owner, text drawn from a fixed phrase table, up to three pictures and up to three
 * comments. The helpers iso_time, person and image build the time strings and the nested owner and
 * picture objects that generate_topics assembles.
 */
#include "topic_generator.h"

#include <array>
#include <cstdio>
#include <random>
#include <string>

namespace tobrask::bench {

using json = nlohmann::ordered_json;

namespace {

// 24 fixed phrases; every generated text is a sequence drawn from these.
constexpr std::array<const char*, 24> kPhrases = {
    "今天聊聊长期主义", "读书笔记：认知升级的三个阶段", "关于投资的几点思考", "复盘上周的交易",
    "这本书值得反复读", "分享一个高效工作的方法", "行业观察", "为什么大多数人坚持不下来",
    "数据不会说谎，但会误导", "写作是最好的思考工具", "周末答疑汇总", "如何建立自己的知识体系",
    "第一性原理", "时间管理的误区", "一个值得关注的趋势", "保持好奇心",
    "先完成，再完美", "风险与收益永远相伴", "用结构化的方式表达", "小步快跑，持续迭代",
    "从失败中学习", "专注做少而精的事", "多读原著少看解读", "复利的力量"};

// Counts minutes into leap year 2024. For example 0 gives total 527039, which is day 365, 23:59;
// subtracting the first eleven months (335 days) leaves day 30, so the result is 2024-12-31T23:59.
// Any argument of 527039 minutes or more clamps to 2024-01-01T00:00.
std::string iso_time(std::int64_t minutes_before_end) {
    // 2024-12-31T23:59:00+0800 minus the given minutes, written in +0800.
    std::int64_t total = 366LL * 24 * 60 - 1 - minutes_before_end;  // minutes into 2024
    if (total < 0) total = 0;
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int64_t day = total / (24 * 60);
    const int hour = static_cast<int>((total / 60) % 24), minute = static_cast<int>(total % 60);
    int month = 0;
    while (day >= month_days[month]) day -= month_days[month++];
    char text[40];
    std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:%02d:00.000+0800", month + 1, static_cast<int>(day) + 1, hour,
                  minute);
    return text;
}

// The avatar URL is derived from the user id, so the same id always gives the same person object.
json person(std::int64_t id, const std::string& name) {
    return json{{"user_id", id}, {"name", name}, {"alias", ""},
                {"avatar_url", "https://images.zsxq.com/avatar/" + std::to_string(id) + ".jpg"},
                {"location", "浙江"}, {"description", ""}};
}

// One picture with thumbnail, large and original sizes, all under the given id.
json image(std::int64_t id) {
    const std::string base = "https://images.zsxq.com/" + std::to_string(id);
    return json{{"image_id", id},
                {"type", "jpg"},
                {"thumbnail", {{"url", base + "_t.jpg"}, {"width", 200}, {"height", 150}}},
                {"large", {{"url", base + "_l.jpg"}, {"width", 1080}, {"height", 810}}},
                {"original", {{"url", base + "_o.jpg"}, {"width", 1920}, {"height", 1440}, {"size", 482133}}}};
}

}  // namespace

Topics generate_topics(std::size_t count, const GeneratorOptions& options) {
    std::mt19937 random(options.seed);
    // Returns a value in 0..n-1 by modulo; n must be positive.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Draws between min and max sentences inclusive. Each phrase ends with a full stop and newline
    // with a 1-in-4 chance, otherwise with a comma.
    auto text = [&](int min_sentences, int max_sentences) {
        std::string out;
        const int n = min_sentences + pick(max_sentences - min_sentences + 1);
        for (int i = 0; i < n; ++i) {
            out += kPhrases[pick(static_cast<int>(kPhrases.size()))];
            out += pick(4) == 0 ? "。\n" : "，";
        }
        return out;
    };
    const std::array<const char*, 4> columns = {"读书笔记", "精选", "投资", "答疑"};

    Topics topics;
    topics.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t id = options.first_topic_id + static_cast<std::int64_t>(i);
        // Draws once per topic even when qa_share is 0. A share of 0 never makes a Q&A, since the
        // draw is never below 0, and a share of 1 always does.
        const bool qa = std::uniform_real_distribution<double>(0, 1)(random) < options.qa_share;
        json comments = json::array();
        // Adds 0 to 3 comments with ids id*10+c. Comment pictures use id*100+90+c and topic
        // pictures use id*100+k, for k from 1 to 3, so no picture id repeats within or across
        // topics.
        for (int c = pick(4); c > 0; --c) {
            json comment = {{"comment_id", id * 10 + c}, {"create_time", iso_time(static_cast<std::int64_t>(i))},
                            {"owner", person(70 + pick(30), "读者" + std::to_string(pick(100)))}, {"text", text(1, 3)},
                            {"likes_count", pick(5)}};
            if (pick(5) == 0) comment["images"] = json::array({image(id * 100 + 90 + c)});
            comments.push_back(comment);
        }
        json topic = {{"topic_id", id},
                      {"group", {{"group_id", options.group_id}, {"name", "示例星球"}, {"type", "pay"}}},
                      {"type", qa ? "q&a" : "talk"}};
        json images = json::array();
        for (int k = pick(4); k > 0; --k) images.push_back(image(id * 100 + k));
        // In a Q&A the pictures belong to the question, and the answer text runs 2 to 20
        // sentences.
        if (qa) {
            topic["question"] = {{"owner", person(66, "提问者")}, {"questionee", person(585211454125, "星主老王")},
                                 {"text", text(1, 4)}, {"expired", false}, {"anonymous", false}, {"images", images}};
            topic["answer"] = {{"owner", person(585211454125, "星主老王")}, {"text", text(2, 20)}};
            topic["answered"] = true;
        } else {
            topic["talk"] = {{"owner", person(585211454125, "星主老王")}, {"text", text(1, 40)}, {"images", images}};
        }
        topic["latest_likes"] = json::array();
        topic["show_comments"] = comments;
        topic["likes_count"] = pick(100);
        topic["rewards_count"] = 0;
        // Kept equal to the number of comments actually attached.
        topic["comments_count"] = comments.size();
        topic["reading_count"] = pick(1000);
        topic["readers_count"] = pick(900);
        topic["digested"] = pick(10) == 0;
        topic["sticky"] = false;
        topic["create_time"] = iso_time(static_cast<std::int64_t>(i));
        topic["user_specific"] = {{"liked", false}, {"subscribed", false}};
        // One talk in three gets a column chosen by i%4, so column ids 1220 to 1223 always pair
        // with the same name.
        if (!qa && pick(3) == 0) topic["columns"] = json::array({{{"column_id", 1220 + i % 4}, {"name", columns[i % 4]}}});
        topics.push_back(std::move(topic));
    }
    return topics;
}

}  // namespace tobrask::bench
