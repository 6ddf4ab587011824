#include <gtest/gtest.h>

#include "errors.h"
#include "utils/integer.h"

namespace tobrask {
namespace {

constexpr const char* kNotAnInteger = "输入值不是有效的整数";

TEST(EnsureInteger, ReadsWholeNumbersFromText) {
    struct Case { const char* text; long long value; };
    const Case cases[] = {
        {"15", 15},        {"  15  ", 15},   {"\t15\n", 15},  {"１５", 15},  {"-3", -3},
        {"+7", 7},         {"1_000", 1000},  {"0", 0},        {"007", 7},   {"\u3000４２\u3000", 42},
        {"٣", 3},          {"-9223372036854775808", -9223372036854775807LL - 1},
        {"", 0},           {"   ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ensure_integer(std::string_view(c.text)), c.value) << c.text;
}

TEST(EnsureInteger, RefusesWhatIsNotAWholeNumber) {
    const char* cases[] = {"1.5", "abc", "1__0", "_1", "1_", "+", "-", "1 2", "0x10", "1e3",
                           "9223372036854775808", "\xff\xfe"};
    for (const char* text : cases) {
        try {
            ensure_integer(std::string_view(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const InvalidValueError& e) {
            EXPECT_STREQ(e.what(), kNotAnInteger) << text;
        }
    }
}

TEST(EnsureInteger, EmptyTextIsZeroOnlyWhenAllowed) {
    EXPECT_EQ(ensure_integer(std::string_view(" "), {.allow_empty_as_zero = true}), 0);
    try {
        ensure_integer(std::string_view(" "), {.allow_empty_as_zero = false});
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_STREQ(e.what(), kNotAnInteger);
    }
}

TEST(EnsureInteger, NumbersPassAndOtherValueTypesAreRefused) {
    EXPECT_EQ(ensure_integer(42LL), 42);
    EXPECT_EQ(ensure_integer_value(nlohmann::json(-5)), -5);
    EXPECT_EQ(ensure_integer_value(nlohmann::json("12")), 12);
    for (const auto& value : {nlohmann::json(1.5), nlohmann::json(true), nlohmann::json(nullptr),
                              nlohmann::json::array()}) {
        try {
            ensure_integer_value(value);
            ADD_FAILURE() << value.dump();
        } catch (const InvalidValueError& e) {
            EXPECT_STREQ(e.what(), "输入类型必须为有效的整数");
        }
    }
}

}  // namespace
}  // namespace tobrask
