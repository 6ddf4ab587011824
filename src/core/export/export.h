#pragma once
// Writing articles as Markdown (with an "assets" folder of pictures), DOCX and PDF, one article per
// folder or several merged into one document set. The writers catch nothing: a failure ends the call
// and files already written stay.

#include <filesystem>
#include <string>
#include <vector>

#include "export/article.h"

namespace tobrask {

struct ExportedFiles {
    std::filesystem::path markdown;
    std::filesystem::path docx;
    std::filesystem::path pdf;
};

// One article: output_dir/title/title.{md,docx,pdf}.
ExportedFiles export_talk(const std::filesystem::path& output_dir, const Talk& talk);
ExportedFiles export_qa(const std::filesystem::path& output_dir, const Qa& qa);
ExportedFiles export_all_format(const std::filesystem::path& output_dir, const ArticleEntity& article);
// Several articles in the given order: output_dir/folder_name/file_name.{md,docx,pdf}.
ExportedFiles convergent_export_talks(const std::filesystem::path& output_dir, const std::string& folder_name,
                                      const std::string& file_name, const std::vector<Talk>& talks);
ExportedFiles convergent_export_qas(const std::filesystem::path& output_dir, const std::string& folder_name,
                                    const std::string& file_name, const std::vector<Qa>& qas);
ExportedFiles convergent_export_all_format(const std::filesystem::path& output_dir, const std::string& folder_name,
                                           const std::string& file_name, const std::vector<ArticleEntity>& articles);

std::filesystem::path export_markdown(const std::filesystem::path& output_dir, const ArticleEntity& article);
std::filesystem::path export_docx(const std::filesystem::path& output_dir, const ArticleEntity& article);
std::filesystem::path export_pdf(const std::filesystem::path& output_dir, const ArticleEntity& article);
std::filesystem::path convergent_export_markdown(const std::filesystem::path& output_dir, const std::string& folder_name,
                                                 const std::string& file_name, const std::vector<ArticleEntity>& articles);
std::filesystem::path convergent_export_docx(const std::filesystem::path& output_dir, const std::string& folder_name,
                                             const std::string& file_name, const std::vector<ArticleEntity>& articles);
std::filesystem::path convergent_export_pdf(const std::filesystem::path& output_dir, const std::string& folder_name,
                                            const std::string& file_name, const std::vector<ArticleEntity>& articles);

// The Markdown text of one article.
std::string render_markdown(const ArticleEntity& article);

// Size of a picture in a PDF frame of 456 × 636 pt: pictures larger than the frame shrink to fit.
struct ImageBox {
    double width;
    double height;
};
ImageBox fit_image(int pixel_width, int pixel_height, bool merged);

}  // namespace tobrask
