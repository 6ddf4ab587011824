/*
 * Writes Markdown. render_markdown builds one article's text and links its pictures as
 * assets/<id>.<type>. The writers store that text and copy the matching picture files into the
 * folder's assets directory. The single-article writer uses output_dir/title. The merged writer
 * appends each article's text to one file and copies that article's pictures right after, so all
 * merged articles share one assets folder.
 */
#include <fstream>

#include "export/export.h"
#include "store/storage.h"

namespace tobrask {

namespace fs = std::filesystem;

namespace {

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(errno, std::generic_category(), "无法写入 " + file.string());
    out << text;
    // Closing flushes the buffer, so a write failure may only show after close; that is why the
    // stream is checked a second time.
    out.close();
    if (!out) throw std::system_error(errno, std::generic_category(), "无法写入 " + file.string());
}

// Copies each picture's best file into folder/assets as <id>.<type>.
void copy_images(const fs::path& folder, const ArticleEntity& article) {
    const BaseStorage storage;
    for (const Image& image : article.images)
        storage.copy_file(storage.find_best_image(image),
                          folder / "assets" / (std::to_string(image.image_id) + "." + safe_image_type(image.type)));
}

}  // namespace

std::string render_markdown(const ArticleEntity& article) {
    std::string out;
    // An empty title leaves no heading. The blank lines around title and subtitle keep them
    // separate Markdown paragraphs.
    if (!article.title.empty()) out += "\n# " + article.title + "\n";
    out += "\n";
    const std::string subtitle = article.subtitle();
    if (!subtitle.empty()) out += "\n" + subtitle + "\n";
    out += "\n\n";
    out += article.text;
    out += "\n\n";
    for (const Image& image : article.images)
        out += "\n![](assets/" + std::to_string(image.image_id) + "." + safe_image_type(image.type) + ")\n";
    return out;
}

fs::path export_markdown(const fs::path& output_dir, const ArticleEntity& article) {
    const fs::path folder = output_dir / article.title;
    fs::create_directories(folder);
    const fs::path file = folder / (article.title + ".md");
    write_text(file, render_markdown(article));
    copy_images(folder, article);
    return file;
}

fs::path convergent_export_markdown(const fs::path& output_dir, const std::string& folder_name,
                                    const std::string& file_name, const std::vector<ArticleEntity>& articles) {
    const fs::path folder = output_dir / folder_name;
    fs::create_directories(folder);
    const fs::path file = folder / (file_name + ".md");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(errno, std::generic_category(), "无法写入 " + file.string());
    for (const ArticleEntity& article : articles) {
        out << render_markdown(article) << "\n";
        // Flushing per article makes a write error show here, before that article's pictures are
        // copied.
        out.flush();
        if (!out) throw std::system_error(errno, std::generic_category(), "无法写入 " + file.string());
        copy_images(folder, article);
    }
    return file;
}

}  // namespace tobrask
