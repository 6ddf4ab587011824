/*
 * Turns talks and Q&As into articles and writes each in all three formats. Each entry point
 * converts its inputs with article_from_talk or article_from_qa and passes them to
 * export_all_format or convergent_export_all_format, which call the Markdown, DOCX and PDF writers
 * in that fixed order and gather the three paths.
 */
#include "export/export.h"

namespace tobrask {

namespace fs = std::filesystem;

ExportedFiles export_all_format(const fs::path& output_dir, const ArticleEntity& article) {
    ExportedFiles files;
    // Order matters on failure: if the DOCX writer throws, the Markdown file stays written, no PDF
    // is started, and files is never returned.
    files.markdown = export_markdown(output_dir, article);
    files.docx = export_docx(output_dir, article);
    files.pdf = export_pdf(output_dir, article);
    return files;
}

ExportedFiles convergent_export_all_format(const fs::path& output_dir, const std::string& folder_name,
                                           const std::string& file_name, const std::vector<ArticleEntity>& articles) {
    ExportedFiles files;
    files.markdown = convergent_export_markdown(output_dir, folder_name, file_name, articles);
    files.docx = convergent_export_docx(output_dir, folder_name, file_name, articles);
    files.pdf = convergent_export_pdf(output_dir, folder_name, file_name, articles);
    return files;
}

ExportedFiles export_talk(const fs::path& output_dir, const Talk& talk) {
    return export_all_format(output_dir, article_from_talk(talk));
}

ExportedFiles export_qa(const fs::path& output_dir, const Qa& qa) { return export_all_format(output_dir, article_from_qa(qa)); }

ExportedFiles convergent_export_talks(const fs::path& output_dir, const std::string& folder_name,
                                      const std::string& file_name, const std::vector<Talk>& talks) {
    std::vector<ArticleEntity> articles;
    // All talks are converted before any writer runs, and the articles keep the input order, which
    // is their order in the merged documents.
    for (const Talk& talk : talks) articles.push_back(article_from_talk(talk));
    return convergent_export_all_format(output_dir, folder_name, file_name, articles);
}

ExportedFiles convergent_export_qas(const fs::path& output_dir, const std::string& folder_name,
                                    const std::string& file_name, const std::vector<Qa>& qas) {
    std::vector<ArticleEntity> articles;
    for (const Qa& qa : qas) articles.push_back(article_from_qa(qa));
    return convergent_export_all_format(output_dir, folder_name, file_name, articles);
}

}  // namespace tobrask
