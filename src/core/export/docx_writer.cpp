// DOCX writer: a WordprocessingML package of our own (document, styles with Normal, Heading 1 and
// Heading 2 as a word processor's default template has them, and the pictures), zipped with libzip.
#include <zip.h>

#include <deque>
#include <map>

#include <utf8.h>

#include "export/export.h"
#include "export/picture.h"

namespace tobrask {

namespace fs = std::filesystem;

namespace {

// English Metric Units, 914400 per inch, so every picture is placed 4 inches (3657600 EMU) wide.
constexpr long long kEmuPerInch = 914400;
constexpr long long kPictureWidthEmu = 4 * kEmuPerInch;

// Content types by extension: a media part's extension must be jpeg, png or gif, as listed here,
// for the package to declare its type.
constexpr const char* kContentTypes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="jpeg" ContentType="image/jpeg"/><Default Extension="png" ContentType="image/png"/><Default Extension="gif" ContentType="image/gif"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/><Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>)";

// Package relationships from the root to the main document and the two property parts, whose names
// match the entries save adds.
constexpr const char* kPackageRels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/></Relationships>)";

// Minimal property parts naming only the creator and the application.
constexpr const char* kCore = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator>Tobrask</dc:creator></cp:coreProperties>)";

constexpr const char* kApp = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Tobrask</Application></Properties>)";

// Normal, Heading 1 and Heading 2 with the metrics of a word processor's default template.
constexpr const char* kStyles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:eastAsia="SimSun" w:hAnsi="Calibri" w:cs="Times New Roman"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="zh-CN" w:bidi="ar-SA"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="200" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="480" w:after="0"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="365F91"/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="200" w:after="0"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="4F81BD"/><w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr></w:style></w:styles>)";

// Text as XML character data: escaped, invalid UTF-8 replaced, characters XML forbids dropped.
std::string xml_text(const std::string& text) {
    // The allowed ranges are the characters XML 1.0 accepts. "a<b" becomes "a&lt;b", and U+0001 or
    // U+FFFE is dropped silently.
    const std::string valid = utf8::is_valid(text.begin(), text.end()) ? text : utf8::replace_invalid(text);
    std::string out;
    out.reserve(valid.size() + 16);
    auto it = valid.begin();
    while (it != valid.end()) {
        const auto start = it;
        const char32_t c = utf8::next(it, valid.end());
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed) continue;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Any other allowed character is copied as its original UTF-8 bytes.
            default: out.append(start, it);
        }
    }
    return out;
}

// Empty and whitespace-only lines both count as blank and produce no paragraph.
bool is_blank(const std::string& line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// Collects the document body as XML text plus the pictures it refers to. add_article may run many
// times; save then writes the whole package once. Relationship ids and part names come from
// positions in media_, so pictures are numbered in the order they are first seen.
class DocxBuilder {
public:
    // Only Heading1 and Heading2 are defined in kStyles, so level must be 1 or 2.
    void heading(int level, const std::string& text) {
        body_ += "<w:p><w:pPr><w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/></w:pPr>" + run(text) + "</w:p>";
    }
    void paragraph(const std::string& text) { body_ += "<w:p>" + run(text) + "</w:p>"; }
    void empty_paragraph() { body_ += "<w:p/>"; }

    // A path already seen reuses its Media entry, so a picture placed twice is stored once in the
    // archive but drawn twice.
    void picture(const fs::path& file) {
        auto known = media_by_path_.find(file);
        if (known == media_by_path_.end()) {
            // Pictures documents hold as they are stay on disk until the archive is written.
            const PictureInfo info = probe_picture(file);
            Media media;
            Picture converted;
            // A picture used as is keeps its own format and is read from its path at save; any
            // other picture is converted now and its bytes are held until then.
            if (info.usable_as_is) {
                converted.format = info.format;
                media.file = file;
            } else {
                converted = load_picture(file);
                media.bytes = std::move(converted.bytes);
            }
            // Numbered before push_back, so the first picture gets rIdImg1 and media/image1.<ext>.
            media.id = "rIdImg" + std::to_string(media_.size() + 1);
            media.part = "media/image" + std::to_string(media_.size() + 1) + "." + converted.extension();
            media.width = info.width;
            media.height = info.height;
            media_.push_back(std::move(media));
            known = media_by_path_.emplace(file, media_.size() - 1).first;
        }
        const Media& m = media_[known->second];
        // Height keeps the aspect ratio at the fixed width: 800×600 gives 3657600·600/800 =
        // 2743200 EMU. A width of 0 draws a square.
        const long long cy = m.width > 0 ? kPictureWidthEmu * m.height / m.width : kPictureWidthEmu;
        // docPr ids count placements, not media, so each drawing gets its own id even when its
        // picture repeats.
        const std::string n = std::to_string(++picture_count_);
        const std::string cx = std::to_string(kPictureWidthEmu), cys = std::to_string(cy);
        // m.part.substr(6) drops the leading "media/" so the name reads like image1.png, and
        // r:embed points at the relationship save writes for m.id.
        body_ += "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
                 "\" cy=\"" + cys + "\"/><wp:docPr id=\"" + n + "\" name=\"Picture " + n +
                 "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
                 "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
                 "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"" + m.part.substr(6) + "\"/><pic:cNvPicPr/></pic:nvPicPr>"
                 "<pic:blipFill><a:blip r:embed=\"" + m.id + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
                 "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cys +
                 "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
                 "</a:graphic></wp:inline></w:drawing></w:r></w:p>";
    }

    void add_article(const ArticleEntity& article) {
        // Used only to resolve each Image to the file find_best_image picks.
        const BaseStorage storage;
        if (!article.title.empty()) heading(1, article.title);
        const std::string subtitle = article.subtitle();
        if (!subtitle.empty()) heading(2, subtitle);
        size_t start = 0;
        // Splits on '\n' while start <= size, so text after the last newline is still read.
        // "a\n\nb" gives paragraphs a and b; empty text gives none.
        while (start <= article.text.size()) {
            const size_t end = article.text.find('\n', start);
            const std::string line = article.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!is_blank(line)) paragraph(line);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        // Pictures come after all the text, each followed by an empty paragraph.
        for (const Image& image : article.images) {
            picture(storage.find_best_image(image));
            empty_paragraph();
        }
    }

    void save(const fs::path& file) {
        // The buffers must stay where they are until zip_close reads them. A deque keeps earlier
        // strings in place as later ones are pushed, where vector growth would move them.
        std::deque<std::string> parts;  // libzip reads the buffers when the archive is closed
        int error = 0;
        // ZIP_TRUNCATE replaces any existing file at this path.
        zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!archive) {
            zip_error_t e;
            // zip_open reports only a code, so a zip_error_t is built from it to get readable
            // text.
            zip_error_init_with_code(&e, error);
            const std::string text = zip_error_strerror(&e);
            zip_error_fini(&e);
            throw std::runtime_error("无法创建 " + file.string() + ": " + text);
        }
        auto add = [&](const std::string& name, std::string data, bool compress) {
            parts.push_back(std::move(data));
            zip_source_t* source = zip_source_buffer(archive, parts.back().data(), parts.back().size(), 0);
            const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                // A source that zip_file_add refused still belongs to the caller and is freed
                // here; zip_discard then drops the archive without writing it.
                if (source) zip_source_free(source);
                const std::string text = zip_strerror(archive);
                zip_discard(archive);
                throw std::runtime_error("无法写入 " + file.string() + ": " + text);
            }
            // The method is set per entry after adding it and is applied when the archive is
            // written at close.
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        };
        // The small fixed parts are stored: compressing them costs more time than it saves space.
        add("[Content_Types].xml", kContentTypes, false);
        add("_rels/.rels", kPackageRels, false);
        add("docProps/core.xml", kCore, false);
        add("docProps/app.xml", kApp, false);
        add("word/styles.xml", kStyles, false);
        // The document's own relationships: the styles part plus one image relationship per Media,
        // with targets relative to word/.
        std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
        for (const Media& m : media_)
            rels += "<Relationship Id=\"" + m.id +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" + m.part +
                    "\"/>";
        rels += "</Relationships>";
        add("word/_rels/document.xml.rels", std::move(rels), false);
        // Only the document XML is deflated, since it is the part that grows with the article
        // text.
        add("word/document.xml", document(), true);
        // Converted bytes are moved into the archive and left empty, so a builder can save only
        // once.
        for (Media& m : media_) {
            if (m.file.empty()) {
                add("word/" + m.part, std::move(m.bytes), false);
                continue;
            }
            // Pictures used as is are read from disk by zip_close, so the files must still exist
            // then; they are stored uncompressed.
            zip_source_t* source = zip_source_file(archive, m.file.c_str(), 0, -1);
            const zip_int64_t index =
                source ? zip_file_add(archive, ("word/" + m.part).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                if (source) zip_source_free(source);
                const std::string text = zip_strerror(archive);
                zip_discard(archive);
                throw std::runtime_error("无法写入 " + file.string() + ": " + text);
            }
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        // All reading and writing happens here; on failure zip_discard frees the handle that
        // zip_close left open.
        if (zip_close(archive) != 0) {
            const std::string text = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("无法写入 " + file.string() + ": " + text);
        }
    }

private:
    // One picture part: id is its relationship id and part its path under word/. file is set only
    // for a picture used as is; otherwise bytes holds the converted data.
    struct Media {
        std::string id;
        std::string part;
        int width = 0;
        int height = 0;
        fs::path file;      // a picture used as it is, read when the archive is written
        std::string bytes;  // a converted picture
    };

    static std::string run(const std::string& text) {
        return "<w:r><w:t xml:space=\"preserve\">" + xml_text(text) + "</w:t></w:r>";
    }

    // Wraps the body in the namespaces the drawings need and a section with a letter-size page
    // (12240×15840 twips), 1 inch top and bottom margins and 1.25 inch side margins.
    std::string document() const {
        return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>)" +
               body_ +
               R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr></w:body></w:document>)";
    }

    std::string body_;
    std::vector<Media> media_;
    // Source path → index in media_.
    std::map<fs::path, size_t> media_by_path_;
    int picture_count_ = 0;
};

}  // namespace

// The title names both the folder under output_dir and the file, so it has to be usable as a path
// component; the folder is created if missing.
fs::path export_docx(const fs::path& output_dir, const ArticleEntity& article) {
    DocxBuilder builder;
    builder.add_article(article);
    const fs::path folder = output_dir / article.title;
    fs::create_directories(folder);
    const fs::path file = folder / (article.title + ".docx");
    builder.save(file);
    return file;
}

// All articles go into one document in the given order, saved as folder_name/file_name.docx under
// output_dir.
fs::path convergent_export_docx(const fs::path& output_dir, const std::string& folder_name, const std::string& file_name,
                                const std::vector<ArticleEntity>& articles) {
    DocxBuilder builder;
    for (const ArticleEntity& article : articles) builder.add_article(article);
    const fs::path folder = output_dir / folder_name;
    fs::create_directories(folder);
    const fs::path file = folder / (file_name + ".docx");
    builder.save(file);
    return file;
}

}  // namespace tobrask
