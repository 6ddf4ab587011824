#pragma once
// The unit of export: a format-neutral article built from a topic.

#include <string>
#include <vector>

#include "store/models.h"
#include "store/storage.h"

namespace tobrask {

struct ArticleEntity {
    std::string title;
    std::string author;
    std::string date;
    std::string text;  // lines separated by "\n"
    std::vector<Image> images;

    // "作者: {author}, 发布时间: {date}", or the part that has a value, or empty.
    std::string subtitle() const;
};

// Title from the creation time, author the owner's name (a missing name throws ValidationError),
// text through format_topic_text.
ArticleEntity article_from_talk(const Talk& talk);
// The eight-line question-and-answer body; a missing questioner is "匿名者".
ArticleEntity article_from_qa(const Qa& qa);

}  // namespace tobrask
