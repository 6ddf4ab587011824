// PDF writer: cairo's PDF surface, Pango for shaping and line breaking in the one embedded font, and a
// small flow layout of our own (paragraphs split between lines across pages, spacers, page breaks,
// pictures). JPEG pictures go into the file as they are; pages are written as they fill, so memory
// stays flat however long a merged document grows.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "export/export.h"
#include "export/picture.h"
#include "utils/resources.h"

namespace tobrask {

namespace fs = std::filesystem;

namespace {

// US Letter in points with one-inch margins. The frame starts 78 pt in, and 456 × 636 pt leaves 78
// pt on the right and bottom too (612 − 78 − 456 = 78, 792 − 78 − 636 = 78).
constexpr double kPageWidth = 612, kPageHeight = 792;
constexpr double kMargin = 72, kPadding = 6;
constexpr double kFrameX = kMargin + kPadding, kFrameTop = kMargin + kPadding;
constexpr double kFrameWidth = 456, kFrameHeight = 636;
constexpr double kFrameBottom = kFrameTop + kFrameHeight;
constexpr double kBodySpacer = 14.4;  // 0.2 inch

// All values are in points. leading is the fixed height each line takes. space_before is applied
// only when the paragraph does not start at the frame top; space_after is always added after the
// last line.
struct ParagraphStyle {
    double size;
    double leading;
    double space_before;
    double space_after;
    PangoAlignment alignment;
};
// A classic document style sheet: a centred title, left-aligned headings and body with space before.
constexpr ParagraphStyle kTitle{12, 14.4, 0, 6, PANGO_ALIGN_CENTER};
constexpr ParagraphStyle kSubtitle{10, 12, 12, 6, PANGO_ALIGN_LEFT};
constexpr ParagraphStyle kBody{10, 12, 6, 0, PANGO_ALIGN_LEFT};

// The document font, loaded once into a font configuration that holds nothing else, so that every
// character of a document comes from it.
struct DocumentFont {
    // Set only after the family name has been read, so a non-null config means the font is ready
    // to use.
    FcConfig* config = nullptr;
    std::string family;
};

// The mutex makes the load happen once even when several threads export at the same time. A failed
// load throws and leaves config null, so the next call tries again.
const DocumentFont& document_font() {
    static std::mutex mutex;
    static DocumentFont font;
    std::lock_guard lock(mutex);
    if (font.config) return font;
    const fs::path path = open_builtin_font("SimSun.ttf");
    FcConfig* config = FcConfigCreate();
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
        FcConfigDestroy(config);
        throw std::runtime_error("无法加载字体 " + path.string());
    }
    // Only application fonts live in this config, so the first font of that set is the embedded
    // one, whose family name Pango will be asked for.
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
    FcChar8* family = nullptr;
    if (!fonts || fonts->nfont < 1 || FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &family) != FcResultMatch) {
        FcConfigDestroy(config);
        throw std::runtime_error("字体文件中没有字体 " + path.string());
    }
    font.family = reinterpret_cast<const char*>(family);
    font.config = config;
    return font;
}

// Pango font maps may not be shared between threads; each thread that writes PDFs keeps its own, so
// the font is opened once per thread rather than once per document.
PangoFontMap* thread_font_map(const DocumentFont& font) {
    struct Holder {
        PangoFontMap* map = nullptr;
        ~Holder() {
            if (map) g_object_unref(map);
        }
    };
    // Being thread_local, the holder's destructor releases this thread's map when the thread
    // exits.
    thread_local Holder holder;
    if (!holder.map) {
        holder.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        // The config is attached only when the map is created; later calls return the same map.
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(holder.map), font.config);
    }
    return holder.map;
}

// Lays content from top to bottom in the frame with the cursor y_. Each adding method advances y_
// and starts a new page when content would cross kFrameBottom. finish must be the last call,
// because it nulls cr_ and surface_.
class PdfFlow {
public:
    explicit PdfFlow(const fs::path& file) : file_(file) {
        const DocumentFont& font = document_font();
        // The surface is destroyed here before throwing, because the destructor does not run for a
        // constructor that throws.
        surface_ = cairo_pdf_surface_create(file.c_str(), kPageWidth, kPageHeight);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            const std::string error = cairo_status_to_string(cairo_surface_status(surface_));
            cairo_surface_destroy(surface_);
            throw std::runtime_error("无法创建 " + file.string() + ": " + error);
        }
        cr_ = cairo_create(surface_);
        context_ = pango_font_map_create_context(thread_font_map(font));
        cairo_font_options_t* options = cairo_font_options_create();
        // With hinting off, glyph advances keep their exact scaled widths, so line breaks do not
        // depend on pixel-grid rounding.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        family_ = font.family;
    }

    ~PdfFlow() {
        if (context_) g_object_unref(context_);
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
    }

    // Spacers and page breaks also count as elements. add_article relies on this so that the first
    // merged article does not start after a blank page.
    bool empty() const { return elements_ == 0; }

    void paragraph(const std::string& text, const ParagraphStyle& style) {
        ++elements_;
        PangoLayout* layout = pango_layout_new(context_);
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, family_.c_str());
        pango_font_description_set_absolute_size(description, style.size * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        // Pango works in units of 1/PANGO_SCALE, so the 456 pt frame width becomes 456 × 1024
        // units.
        pango_layout_set_width(layout, static_cast<int>(kFrameWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, style.alignment);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));  // never markup

        // y_ equals kFrameTop only on a fresh page, so a paragraph that opens a page starts
        // exactly at 78 pt.
        if (y_ > kFrameTop) y_ += style.space_before;
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        const double ascent_share = 0.8;  // the baseline sits this far down a line's leading
        do {
            // Single lines, not whole paragraphs, move to the next page: a line that would end
            // below 714 pt starts a new page. The 0.001 tolerance keeps a line ending exactly at
            // the bottom on this page despite rounding.
            if (y_ + style.leading > kFrameBottom + 0.001) new_page();
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            // The baseline goes 80% down the leading: a 10 pt body line with 12 pt leading at y_ =
            // 78 is drawn at 87.6. logical.x shifts centred lines within the frame.
            cairo_move_to(cr_, kFrameX + static_cast<double>(logical.x) / PANGO_SCALE, y_ + style.leading * ascent_share);
            pango_cairo_show_layout_line(cr_, line);
            y_ += style.leading;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        g_object_unref(layout);
        // space_after is added even when it runs past the frame bottom; the next paragraph's line
        // check then moves on to a new page.
        y_ += style.space_after;
        check();
    }

    // A spacer that crosses the bottom starts a new page. The rest of its height is not carried
    // over, because y_ resets to the frame top.
    void spacer(double height) {
        ++elements_;
        y_ += height;
        if (y_ > kFrameBottom) new_page();
    }

    void page_break() {
        ++elements_;
        new_page();
    }

    void picture(const fs::path& file, const ImageBox& box) {
        ++elements_;
        // A picture that does not fit the space left moves to a new page, unless it already sits
        // at the frame top; this way a too-tall picture never leaves a blank page behind.
        if (y_ + box.height > kFrameBottom + 0.001 && y_ > kFrameTop) new_page();
        // Pictures are centred across the frame: a 300 pt wide box starts at 78 + (456 − 300) / 2
        // = 156.
        const double x = kFrameX + (kFrameWidth - box.width) / 2;
        cairo_surface_t* source = nullptr;
        // For JPEG these stay 1 × 1, so the scale below stretches the one-pixel surface over the
        // whole box and the embedded stream fills it.
        int pixel_width = 1, pixel_height = 1;
        Picture picture = load_picture(file);
        if (picture.format == Picture::Format::Jpeg) {
            // A 1×1 surface carrying the JPEG stream: cairo writes the stream as it is, with no pixels.
            source = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
            // cairo keeps this copy and frees it with std::free when the surface drops its data.
            auto* data = static_cast<unsigned char*>(std::malloc(picture.bytes.size()));
            std::memcpy(data, picture.bytes.data(), picture.bytes.size());
            cairo_surface_set_mime_data(source, CAIRO_MIME_TYPE_JPEG, data, picture.bytes.size(), std::free, data);
        } else {
            source = decode(picture, pixel_width, pixel_height);
        }
        cairo_save(cr_);
        cairo_translate(cr_, x, y_);
        // The scale maps pixel size onto the box: a 1000 × 500 pixel PNG fitted to 456 × 228 is
        // scaled by 0.456 on both axes.
        cairo_scale(cr_, box.width / pixel_width, box.height / pixel_height);
        cairo_set_source_surface(cr_, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(source);
        y_ += box.height;
        check();
    }

    void finish() {
        cairo_show_page(cr_);
        cairo_destroy(cr_);
        cr_ = nullptr;
        // Finishing writes out the remaining PDF data. Its status is read before the surface is
        // destroyed, and the error is thrown only after both handles are released.
        cairo_surface_finish(surface_);
        const cairo_status_t status = cairo_surface_status(surface_);
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        if (status != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("无法写入 " + file_.string() + ": " + cairo_status_to_string(status));
    }

private:
    // Decodes to RGBA with stb_image and converts to cairo's ARGB32, which stores each colour
    // premultiplied by alpha. A white pixel with alpha 128 becomes 255 · 128 / 255 = 128 in each
    // channel.
    static cairo_surface_t* decode(const Picture& picture, int& width, int& height) {
        int components = 0;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(picture.bytes.data()),
                                                static_cast<int>(picture.bytes.size()), &width, &height, &components, 4);
        if (!pixels) throw std::runtime_error("无法解码图片");
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        unsigned char* target = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int row = 0; row < height; ++row) {
            // Rows are addressed by cairo's stride, which may be larger than width × 4, while
            // stb's rows are tightly packed.
            auto* out = reinterpret_cast<uint32_t*>(target + row * stride);
            const stbi_uc* in = pixels + static_cast<size_t>(row) * width * 4;
            for (int col = 0; col < width; ++col, in += 4) {
                const uint32_t a = in[3];
                out[col] = (a << 24) | ((in[0] * a / 255) << 16) | ((in[1] * a / 255) << 8) | (in[2] * a / 255);
            }
        }
        // Tells cairo its pixels were written directly, before the surface is used as a source.
        cairo_surface_mark_dirty(surface);
        stbi_image_free(pixels);
        return surface;
    }

    // Emits the current page and moves the cursor back to the top of the frame.
    void new_page() {
        cairo_show_page(cr_);
        y_ = kFrameTop;
        check();
    }

    // cairo records errors on the context instead of returning them, so each drawing step checks
    // for one and throws.
    void check() {
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("无法写入 " + file_.string() + ": " + cairo_status_to_string(cairo_status(cr_)));
    }

    fs::path file_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoContext* context_ = nullptr;
    std::string family_;
    // Top edge of the next element, in points from the top of the page.
    double y_ = kFrameTop;
    int elements_ = 0;
};

// In merged output, every article after the first starts on a new page. Body text is split at each
// newline, so a blank line becomes an empty paragraph that still takes one leading. The spacer
// follows only non-empty text.
void add_article(PdfFlow& flow, const ArticleEntity& article, bool merged) {
    if (merged && !flow.empty()) flow.page_break();
    if (!article.title.empty()) flow.paragraph(article.title, kTitle);
    const std::string subtitle = article.subtitle();
    if (!subtitle.empty()) flow.paragraph(subtitle, kSubtitle);
    if (!article.text.empty()) {
        size_t start = 0;
        while (true) {
            const size_t end = article.text.find('\n', start);
            flow.paragraph(article.text.substr(start, end == std::string::npos ? std::string::npos : end - start), kBody);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        flow.spacer(kBodySpacer);
    }
    const BaseStorage storage;
    for (const Image& image : article.images) {
        const fs::path file = storage.find_best_image(image);
        // A missing picture file is skipped, while one whose size cannot be read stops the export.
        if (!storage.file_exists(file)) continue;
        const auto [w, h] = picture_size(file);
        if (w <= 0 || h <= 0) throw std::runtime_error("无法读取图片尺寸 " + file.string());
        flow.picture(file, fit_image(w, h, merged));
    }
}

// Writes beside the target and renames at the end, so a failed export leaves no half-written PDF.
fs::path write_pdf(const fs::path& folder, const std::string& name, const std::vector<const ArticleEntity*>& articles,
                   bool merged) {
    fs::create_directories(folder);
    const fs::path file = folder / (name + ".pdf");
    // partial is the target path with .part appended, e.g. title.pdf.part.
    fs::path partial = file;
    partial += ".part";
    try {
        PdfFlow flow(partial);
        for (const ArticleEntity* article : articles) add_article(flow, *article, merged);
        flow.finish();
    } catch (...) {
        std::error_code ec;
        // The error_code overload does not throw, so the original exception is the one rethrown.
        fs::remove(partial, ec);
        throw;
    }
    // Reached only after finish succeeded; an existing PDF of the same name is replaced.
    fs::rename(partial, file);
    return file;
}

}  // namespace

// Shrinks by whichever side overflows more and keeps the aspect ratio. A 1000 × 500 picture has
// 1000/456 > 500/636, so it becomes 456 × 228. A 400 × 1272 picture becomes 636 high and trunc(636
// / 3.18) = 200 wide. Merged output also truncates a fitted height. Pictures already within the
// frame get one point per pixel.
ImageBox fit_image(int pixel_width, int pixel_height, bool merged) {
    const double w = pixel_width, h = pixel_height;
    if (w > kFrameWidth || h > kFrameHeight) {
        const double ratio = h / w;
        if (w / kFrameWidth > h / kFrameHeight) {
            const double height = kFrameWidth * ratio;
            return {kFrameWidth, merged ? std::trunc(height) : height};
        }
        return {std::trunc(kFrameHeight / ratio), kFrameHeight};
    }
    return {w, h};
}

fs::path export_pdf(const fs::path& output_dir, const ArticleEntity& article) {
    // Unmerged output: no page break before the title, and fitted heights are not truncated.
    return write_pdf(output_dir / article.title, article.title, {&article}, false);
}

fs::path convergent_export_pdf(const fs::path& output_dir, const std::string& folder_name, const std::string& file_name,
                               const std::vector<ArticleEntity>& articles) {
    std::vector<const ArticleEntity*> pointers;
    // Pointers into the caller's vector avoid copying the articles; the vector outlives the call.
    for (const auto& a : articles) pointers.push_back(&a);
    return write_pdf(output_dir / folder_name, file_name, pointers, true);
}

}  // namespace tobrask
