/*
 * Checks how articles are built from stored topics and turned into Markdown, DOCX and PDF, with
 * two helpers that read the results back. `run` reads the standard output of shell commands.
 * `read_docx` parses the JSON printed by a fixture script. Pure tests cover markdown rendering,
 * subtitles, article building and picture fitting. The `Export` fixture gives each file-writing
 * test a scoped workspace and an empty output folder, then inspects the written files with poppler
 * tools (pdftotext, pdffonts, pdfimages, pdfinfo).
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include <stb_image_write.h>

#include "config/config.h"
#include "errors.h"
#include "export/export.h"
#include "store/bson_convert.h"
#include "support/temp_dir.h"
#include "support/topics.h"

namespace tobrask {
namespace {

using json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Returns everything the command writes to standard output, read in blocks of up to 4095
// characters; standard error is not captured, and an empty string comes back if popen fails.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The fixture script prints JSON in which "paragraphs" holds [style, text] pairs and "pictures"
// holds [width, height] pairs in EMU, as the tests below read them.
json read_docx(const fs::path& file) {
    return json::parse(run("/usr/bin/python3 " + std::string(TOBRASK_TEST_FIXTURE_DIR) + "/read_docx.py " + quoted(file)));
}

// Writes a deterministic RGB JPEG at quality 80, creating the parent folders first, so an exported
// copy can be compared byte for byte with its source.
void write_jpeg(const fs::path& path, int w, int h) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7) % 251);
    fs::create_directories(path.parent_path());
    stbi_write_jpg(path.c_str(), w, h, 3, pixels.data(), 80);
}

// Replaces the ISO create_time string with the date value make_date builds, so Talk::from_document
// sees a date rather than a string.
Talk stored_talk(const test::TalkSpec& shape) {
    json doc = test::make_talk(shape);
    doc["create_time"] = make_date(*parse_iso_datetime(doc["create_time"].get<std::string>()));
    return Talk::from_document(doc);
}

class Export : public ::testing::Test {
protected:
    test::ScopedWorkspace workspace;
    test::TempDir out;
};

// Markup is copied through unescaped, and each image becomes its own "![](assets/<id>.<ext>)"
// block in list order.
TEST(ArticleMarkdown, RendersThePiecesInOrder) {
    const std::vector<Image> two = {Image{11, "", "", "", "jpg"}, Image{12, "", "", "", "png"}};
    struct Case { const char* name; ArticleEntity article; std::string expected; };
    const Case cases[] = {
        {"title subtitle two lines two images", {"2024-05-02_00-30-05", "老王", "2024-05-02 00:30", "第一行\n第二行", two},
         "\n# 2024-05-02_00-30-05\n\n\n作者: 老王, 发布时间: 2024-05-02 00:30\n\n\n第一行\n第二行\n\n"
         "\n![](assets/11.jpg)\n\n![](assets/12.png)\n"},
        {"no subtitle", {"T", "", "", "正文", {}}, "\n# T\n\n\n\n正文\n\n"},
        {"no title", {"", "a", "", "x", {}}, "\n\n作者: a\n\n\nx\n\n"},
        {"empty text", {"T", "a", "d", "", {}}, "\n# T\n\n\n作者: a, 发布时间: d\n\n\n\n\n"},
        {"markup kept as typed", {"T", "", "", "<b>a&b</b> **x**", {}}, "\n# T\n\n\n\n<b>a&b</b> **x**\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(render_markdown(c.article), c.expected) << c.name;
}

// The author part comes first and the date part is appended after ", "; with no author the date
// part keeps its leading space, and with neither the subtitle is empty.
TEST(ArticleSubtitle, FollowsWhichValuesArePresent) {
    EXPECT_EQ((ArticleEntity{"t", "a", "d", "", {}}).subtitle(), "作者: a, 发布时间: d");
    EXPECT_EQ((ArticleEntity{"t", "a", "", "", {}}).subtitle(), "作者: a");
    EXPECT_EQ((ArticleEntity{"t", "", "d", "", {}}).subtitle(), " 发布时间: d");
    EXPECT_EQ((ArticleEntity{"t", "", "", "", {}}).subtitle(), "");
}

// The title is the create time with "_" between date and time and "-" in the time, while the date
// field keeps "YYYY-MM-DD HH:MM"; the expected text shows the inline element replaced by text
// drawn from its title attribute.
TEST(TopicArticles, TalkAndQaBuildTheirArticles) {
    const Talk talk = stored_talk({.topic_id = 1, .text = R"(看<e type="text_bold" title="%E5%8A%A0%E7%B2%97" />)"});
    const ArticleEntity a = article_from_talk(talk);
    EXPECT_EQ(a.title, "2024-05-02_00-30-05");
    EXPECT_EQ(a.author, "星主老王");
    EXPECT_EQ(a.date, "2024-05-02 00:30");
    EXPECT_EQ(a.text, "看加粗");

    Talk nameless = talk;
    nameless.talk["owner"].erase("name");
    // A missing owner name is a ValidationError, but an empty one is accepted and only drops the
    // author part of the subtitle.
    EXPECT_THROW(article_from_talk(nameless), ValidationError);
    Talk empty_name = talk;
    empty_name.talk["owner"]["name"] = "";
    EXPECT_EQ(article_from_talk(empty_name).subtitle(), " 发布时间: 2024-05-02 00:30");

    json doc = test::make_qa({.topic_id = 2, .question = "怎么学？", .answer = ""});
    doc["question"].erase("owner");
    doc["answer"].erase("owner");
    // Without owners the questioner falls back to "匿名者" and the answerer's name is empty, which
    // leaves two spaces in ">  答：".
    const ArticleEntity q = article_from_qa(Qa::from_document(doc));
    EXPECT_EQ(q.text, "\n> 匿名者 问：\n\n怎么学？\n\n>  答：\n\n\n");
    EXPECT_EQ(q.author, "匿名者");
}

// The frame is 456 wide and 636 high, and pictures inside it keep their size. For example,
// 1920x1080 scales by 456/1920 to a height of 256.5, and the merged layout gives 256 for the same
// picture.
TEST(ImageFitting, ShrinksPicturesLargerThanTheFrame) {
    struct Case { int w, h; bool merged; double fw, fh; };
    const Case cases[] = {
        {1920, 1080, false, 456, 256.5}, {1920, 1080, true, 456, 256}, {1080, 1920, false, 357, 636},
        {1080, 1920, true, 357, 636},    {912, 1272, false, 456, 636},  {456, 636, true, 456, 636},
        {400, 300, false, 400, 300},
    };
    for (const auto& c : cases) {
        const ImageBox box = fit_image(c.w, c.h, c.merged);
        EXPECT_DOUBLE_EQ(box.width, c.fw) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(box.height, c.fh) << c.w << "x" << c.h;
    }
}

TEST_F(Export, SingleTalkWritesThreeDocumentsThatReadersOpen) {
    // The text has a whitespace-only line and a trailing \x01; the expected DOCX paragraphs show
    // the blank line gone and the control character dropped.
    test::TalkSpec shape{.topic_id = 7, .text = "第一段 <b>a&b</b> **x**\n   \n  缩进的一行 🙂\x01", .images = 2};
    const Talk talk = stored_talk(shape);
    const auto images = talk.images();
    write_jpeg(images[0].original_file(), 1920, 1080);  // the second picture has no file at all

    const ExportedFiles files = export_talk(out.path(), talk);
    const fs::path folder = out / "2024-05-02_00-30-05";
    EXPECT_EQ(files.markdown, folder / "2024-05-02_00-30-05.md");
    EXPECT_EQ(files.pdf, folder / "2024-05-02_00-30-05.pdf");
    EXPECT_EQ(test::read_file(folder / "assets" / "70.jpg"), test::read_file(images[0].original_file()));
    // A picture with no original file is replaced in the assets by a copy of the application's
    // not-found image.
    EXPECT_EQ(test::read_file(folder / "assets" / "71.jpg"), test::read_file(config().app_dir / "resource/img/not-found-image.jpg"));

    const json docx = read_docx(files.docx);
    EXPECT_EQ(docx["paragraphs"], json::parse(R"([["Heading 1", "2024-05-02_00-30-05"],
        ["Heading 2", "作者: 星主老王, 发布时间: 2024-05-02 00:30"], ["Normal", "第一段 <b>a&b</b> **x**"],
        ["Normal", "  缩进的一行 🙂"], ["Normal", ""], ["Normal", ""], ["Normal", ""], ["Normal", ""]])"));
    ASSERT_EQ(docx["pictures"].size(), 2u);
    // DOCX pictures are always set 3657600 EMU (four inches) wide, with the height kept in
    // proportion, whatever their pixel size.
    EXPECT_EQ(docx["pictures"][0], json::array({3657600LL, 3657600LL * 1080 / 1920}));
    EXPECT_EQ(docx["pictures"][1], json::array({3657600LL, 3657600LL * 300 / 400}));

    const std::string text = run("pdftotext -enc UTF-8 " + quoted(files.pdf) + " -");
    EXPECT_THAT(text, HasSubstr("2024-05-02_00-30-05"));
    EXPECT_THAT(text, HasSubstr("作者: 星主老王, 发布时间: 2024-05-02 00:30"));
    EXPECT_THAT(text, HasSubstr("第一段 <b>a&b</b> **x**"));
    // Every font of the file is a subset of the document font, embedded (cairo writes one subset for
    // Latin text and one for the rest).
    std::istringstream fonts(run("pdffonts " + quoted(files.pdf)));
    std::string line;
    int font_lines = 0;
    for (int i = 0; std::getline(fonts, line); ++i) {
        // pdffonts prints a header line and a rule line before the font rows.
        if (i < 2) continue;
        ++font_lines;
        EXPECT_THAT(line, ::testing::ContainsRegex("^[A-Z]{6}\\+UMingCN .* yes yes ")) << line;
    }
    EXPECT_GE(font_lines, 1);
    // A picture of the first page for a reviewer to look at.
    fs::create_directories(TOBRASK_SCREENSHOT_DIR);
    run("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + quoted(files.pdf) + " " + quoted(fs::path(TOBRASK_SCREENSHOT_DIR) / "export-single-talk"));
    const std::string pictures = run("pdfimages -list " + quoted(files.pdf));
    // The PDF embeds the 1920x1080 JPEG at its full pixel size, beside the 400x300 not-found
    // picture.
    EXPECT_THAT(pictures, HasSubstr(" 1920  1080  rgb     3   8  jpeg"));
    EXPECT_THAT(pictures, HasSubstr("  400   300  rgb     3   8  jpeg"));
}

TEST_F(Export, EmptyTextGivesNoBodyParagraphs) {
    const ArticleEntity article{"空", "a", "d", "", {}};
    const ExportedFiles files = export_all_format(out.path(), article);
    EXPECT_EQ(read_docx(files.docx)["paragraphs"], json::parse(R"([["Heading 1", "空"], ["Heading 2", "作者: a, 发布时间: d"]])"));
    // With no images, no assets folder is created.
    EXPECT_FALSE(fs::exists(out / "空" / "assets"));
    EXPECT_THAT(run("pdfinfo " + quoted(files.pdf)), ::testing::ContainsRegex("Pages: +1\n"));
}

TEST_F(Export, MergedDocumentsKeepTheOrderAndStartEachLaterArticleOnANewPage) {
    std::vector<Talk> talks;
    for (int i = 1; i <= 3; ++i)
        talks.push_back(stored_talk({.topic_id = i, .text = "话题" + std::to_string(i), .create_time = "2024-05-0" + std::to_string(i) + "T08:00:00.000+0800"}));
    const ExportedFiles files = convergent_export_talks(out.path(), "2024-05", "2024-05", talks);
    EXPECT_EQ(files.docx, out / "2024-05" / "2024-05.docx");
    // Three pages for three short articles show that each later article starts on a new page.
    EXPECT_THAT(run("pdfinfo " + quoted(files.pdf)), ::testing::ContainsRegex("Pages: +3\n"));
    std::vector<std::string> bodies;
    const json docx = read_docx(files.docx);
    for (const auto& p : docx["paragraphs"])
        if (p[0] == "Normal") bodies.push_back(p[1]);
    EXPECT_THAT(bodies, ElementsAre("话题1", "话题2", "话题3"));
    const std::string md = test::read_file(files.markdown);
    // Position 1 because rendered markdown begins with a newline.
    EXPECT_EQ(md.find("# 2024-05-01"), 1u);
    EXPECT_LT(md.find("话题1"), md.find("话题2"));
    EXPECT_THAT(md, HasSubstr("话题1\n\n\n\n# 2024-05-02"));  // three empty lines between articles without pictures
}

TEST_F(Export, AFailingPdfLeavesTheEarlierFormats) {
    const ArticleEntity article{"坏图", "a", "d", "x", {Image{5, "", "", "", "jpg"}}};
    test::write_file(Image{5, "", "", "", "jpg"}.original_file(), "not a picture");
    // The first image's file is not a picture, so the PDF step throws after the Markdown has been
    // written; neither the PDF nor a ".part" file for it may remain.
    EXPECT_THROW(export_all_format(out.path(), article), std::runtime_error);
    EXPECT_TRUE(fs::exists(out / "坏图" / "坏图.md"));
    EXPECT_FALSE(fs::exists(out / "坏图" / "坏图.pdf"));
    EXPECT_FALSE(fs::exists(out / "坏图" / "坏图.pdf.part"));
}

}  // namespace
}  // namespace tobrask
