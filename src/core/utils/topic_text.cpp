/*
 * Turns service text with inline <e .../> tags into plain text by replacing each tag with its
 * percent-decoded title. The four patterns run one after another, each over the previous pattern's
 * output. The first takes tags whose title follows the type directly, and the others take tags
 * with an href, uid or hid in between. Decoding goes through curl, and the resulting bytes are
 * then repaired as UTF-8.
 */
#include "utils/topic_text.h"

#include <array>
#include <limits>
#include <memory>

#include <curl/curl.h>
#include <re2/re2.h>
#include <utf8.h>

namespace tobrask {

namespace {

const std::array<std::unique_ptr<RE2>, 4>& inline_tag_patterns() {
    static const std::array<std::unique_ptr<RE2>, 4> patterns = {
        std::make_unique<RE2>(R"re(<e type="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />)re"),
        std::make_unique<RE2>(R"re(<e type="web" href="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />)re"),
        std::make_unique<RE2>(R"re(<e type="mention" uid="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />)re"),
        std::make_unique<RE2>(R"re(<e type="hashtag" hid="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />)re"),
    };
    return patterns;
}

std::string replace_all(const std::string& text, const RE2& pattern) {
    std::string out;
    re2::StringPiece input(text);
    re2::StringPiece groups[2];
    size_t position = 0;
    while (position <= text.size() &&
           pattern.Match(input, position, text.size(), RE2::UNANCHORED, groups, 2)) {
        // The offset of the whole match within text, computed from the pointer that RE2 returns
        // into the same buffer.
        const size_t start = groups[0].data() - text.data();
        out.append(text, position, start - position);
        // Group 1 is the title. The optional style group is matched but dropped.
        out += percent_decode(std::string_view(groups[1].data(), groups[1].size()));
        // Each match spans a whole tag, so position always moves forward.
        position = start + groups[0].size();
    }
    // Copies whatever follows the last tag, or the whole text when nothing matched.
    out.append(text, std::min(position, text.size()), std::string::npos);
    return out;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    // curl reads up to a NUL when given a length of 0, and a view need not end in one.
    if (text.empty()) return {};
    // curl takes an int length, so text longer than that is returned undecoded rather than cut
    // short.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::string(text);
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    // When curl returns nothing, the text comes back as it was given.
    if (!decoded) return std::string(text);
    std::string bytes(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    // Escapes can produce any bytes, such as "%FF", so invalid UTF-8 sequences become U+FFFD.
    return utf8::replace_invalid(bytes);
}

std::string format_topic_text(std::string_view text) {
    std::string result(text);
    for (const auto& pattern : inline_tag_patterns()) result = replace_all(result, *pattern);
    return result;
}

}  // namespace tobrask
