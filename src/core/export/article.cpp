/*
 * Turns a stored talk or Q&A into an ArticleEntity by reading owner names and text out of its
 * JSON, with lookups that tolerate missing or mistyped keys. A talk without an owner name throws;
 * a Q&A without a questioner name falls back to an anonymous label.
 */
#include "export/article.h"

#include "errors.h"
#include "utils/time.h"
#include "utils/topic_text.h"

namespace tobrask {

using json = nlohmann::ordered_json;

namespace {

// object → key → "name" as text, or nothing when any step is missing or not text.
std::optional<std::string> name_of(const json& object, const char* key) {
    // Every step yields nothing instead of throwing, so a non-object, a missing key and a
    // non-string name all end alike.
    if (!object.is_object()) return std::nullopt;
    auto person = object.find(key);
    if (person == object.end() || !person->is_object()) return std::nullopt;
    auto name = person->find("name");
    if (name == person->end() || !name->is_string()) return std::nullopt;
    return name->get<std::string>();
}

std::string text_of(const json& object) {
    if (!object.is_object()) return {};
    auto it = object.find("text");
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Author "A" with an empty date gives "作者: A"; both empty give an empty string, which the DOCX
// writer skips.
std::string ArticleEntity::subtitle() const {
    if (!author.empty() && !date.empty()) return "作者: " + author + ", 发布时间: " + date;
    if (!author.empty()) return "作者: " + author;
    if (!date.empty()) return " 发布时间: " + date;
    return {};
}

ArticleEntity article_from_talk(const Talk& talk) {
    const auto owner = name_of(talk.talk, "owner");
    if (!owner) throw ValidationError("话题 " + std::to_string(talk.topic_id) + " 没有作者名称");
    return ArticleEntity{format_datetime_2(talk.create_time), *owner, talk.ctime_cst(),
                         format_topic_text(text_of(talk.talk)), talk.images()};
}

ArticleEntity article_from_qa(const Qa& qa) {
    // An empty name counts as missing here, so both cases get the anonymous label; an unknown
    // answerer stays empty.
    std::string questioner = name_of(qa.question, "owner").value_or("");
    if (questioner.empty()) questioner = "匿名者";
    const std::string answerer = name_of(qa.answer, "owner").value_or("");
    // Both texts are joined raw, and only the whole body, with its quoted speaker lines, goes
    // through format_topic_text.
    const std::string body = "\n> " + questioner + " 问：\n\n" + text_of(qa.question) + "\n\n> " + answerer + " 答：\n\n" +
                             text_of(qa.answer) + "\n";
    return ArticleEntity{format_datetime_2(qa.create_time), questioner, qa.ctime_cst(), format_topic_text(body), qa.images()};
}

}  // namespace tobrask
