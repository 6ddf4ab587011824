#include <gtest/gtest.h>

#include "utils/topic_text.h"

namespace tobrask {
namespace {

TEST(FormatTopicText, ReplacesEachKindOfInlineTagByItsDecodedTitle) {
    struct Case { const char* name; const char* in; const char* out; };
    const Case cases[] = {
        {"plain text", "没有标签的文字\n第二行", "没有标签的文字\n第二行"},
        {"type then title", R"(前<e type="text_bold" title="%E9%87%8D%E7%82%B9" />后)", "前重点后"},
        {"with style", R"(<e type="text_bold" title="%E5%8A%A0%E7%B2%97" style="b" />)", "加粗"},
        {"web link", R"(看<e type="web" href="https%3A%2F%2Fexample.com" title="%E9%93%BE%E6%8E%A5" />)",
         "看链接"},
        {"mention", R"(<e type="mention" uid="12345" title="%40%E5%BC%A0%E4%B8%89" /> 你好)", "@张三 你好"},
        {"hashtag", R"(<e type="hashtag" hid="888" title="%23%E8%AF%BB%E4%B9%A6%23" />)", "#读书#"},
        {"several in one line",
         R"(<e type="mention" uid="1" title="%40a" /> and <e type="mention" uid="2" title="%40b" />)", "@a and @b"},
        {"plus stays a plus", R"(<e type="text" title="1+1%3D2" />)", "1+1=2"},
        {"invalid percent bytes", R"(<e type="text" title="%E4%B8abc%FF" />)", "\xEF\xBF\xBD" "abc\xEF\xBF\xBD"},
        {"stray percent kept", R"(<e type="text" title="100%25 %zz" />)", "100% %zz"},
        {"extra attribute left unchanged", R"(<e type="mention" uid="1" title="%40a" extra="x" />)",
         R"(<e type="mention" uid="1" title="%40a" extra="x" />)"},
        {"other order left unchanged", R"(<e title="%40a" type="mention" uid="1" />)",
         R"(<e title="%40a" type="mention" uid="1" />)"},
        {"no blank before slash left unchanged", R"(<e type="text" title="a"/>)", R"(<e type="text" title="a"/>)"},
        // The first pass decodes a title that is itself a hashtag tag; the fourth pass replaces it.
        {"nested decoded tag",
         R"(<e type="text" title="%3Ce%20type%3D%22hashtag%22%20hid%3D%229%22%20title%3D%22%2523x%2523%22%20%2F%3E" />)",
         "#x#"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_topic_text(c.in), c.out) << c.name;
}

TEST(PercentDecode, ReadsOnlyTheViewItIsGiven) {
    const std::string text = "%E4%B8%AD%E6%96%87";
    EXPECT_EQ(percent_decode(std::string_view(text).substr(0, 0)), "");  // found by fuzzing: read the whole buffer
    EXPECT_EQ(percent_decode(std::string_view(text).substr(0, 9)), "中");
    EXPECT_EQ(percent_decode(std::string_view(text).substr(9)), "文");
}

}  // namespace
}  // namespace tobrask
