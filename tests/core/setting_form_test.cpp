#include <gtest/gtest.h>

#include "config/setting_form.h"
#include "errors.h"

namespace tobrask {
namespace {

TEST(SettingForm, ConvertsChecksAndStoresInOrder) {
    struct Case { const char* name; std::function<void(SettingForm&)> edit; const char* error; std::function<void(const Setting&)> check; };
    const Case cases[] = {
        {"30 duplicates", [](SettingForm& f) { f.stop_after_duplicate_count = "30"; }, "累计重复下载条数必须是20的整数倍", nullptr},
        {"-20 duplicates", [](SettingForm& f) { f.stop_after_duplicate_count = "-20"; }, "累计重复下载条数必须大于等于0", nullptr},
        {"40 duplicates", [](SettingForm& f) { f.stop_after_duplicate_count = "40"; }, nullptr,
         [](const Setting& s) { EXPECT_EQ(s.stop_after_duplicate_count, 40); }},
        {"empty duplicates", [](SettingForm& f) { f.stop_after_duplicate_count = ""; }, nullptr,
         [](const Setting& s) { EXPECT_EQ(s.stop_after_duplicate_count, 0); }},
        {"empty font size", [](SettingForm& f) { f.text_font_size = ""; }, nullptr,
         [](const Setting& s) { EXPECT_EQ(s.text_font_size, 0); }},
        {"empty wait", [](SettingForm& f) { f.time_wait_scratch = ""; }, "输入值不是有效的整数", nullptr},
        {"negative wait", [](SettingForm& f) { f.time_wait_scratch = "-1"; }, "间隔时间必须大于等于0", nullptr},
        {"types", [](SettingForm& f) { f.sift_file_types = ".PDF,.DOCX"; }, nullptr,
         [](const Setting& s) { EXPECT_EQ(s.sift_file_types, (std::vector<std::string>{".pdf", ".docx"})); }},
        {"blank after comma", [](SettingForm& f) { f.sift_file_types = ".pdf, .x"; }, nullptr,
         [](const Setting& s) { EXPECT_EQ(s.sift_file_types, (std::vector<std::string>{".pdf", " .x"})); }},
        {"blanks only", [](SettingForm& f) { f.sift_file_types = "   "; }, nullptr,
         [](const Setting& s) { EXPECT_TRUE(s.sift_file_types.empty()); }},
        {"font as text", [](SettingForm& f) { f.text_font_size = "abc"; }, "输入值不是有效的整数", nullptr},
    };
    for (const auto& c : cases) {
        Config cfg("/home/u");
        SettingForm form = SettingForm::from(cfg.setting());
        c.edit(form);
        try {
            apply_setting_form(form, cfg);
            EXPECT_EQ(c.error, nullptr) << c.name;
            if (c.check) c.check(cfg.setting());
        } catch (const InvalidValueError& e) {
            ASSERT_NE(c.error, nullptr) << c.name << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
    }
}

TEST(SettingForm, FieldsBeforeAFailureAreStoredAndTheRestAreNot) {
    Config cfg("/home/u");
    SettingForm form = SettingForm::from(cfg.setting());
    form.text_font_size = "16";
    form.stop_after_duplicate_count = "30";
    form.time_wait_scratch = "9";
    EXPECT_THROW(apply_setting_form(form, cfg), InvalidValueError);
    EXPECT_EQ(cfg.setting().text_font_size, 16);
    EXPECT_EQ(cfg.setting().time_wait_scratch, 3);
}

}  // namespace
}  // namespace tobrask
