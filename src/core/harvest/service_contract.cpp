/*
 * Builds page addresses from the configured origin, and the XPath expressions the harvester uses
 * to find an attachment by name and the download control.
 */
#include "harvest/service_contract.h"

#include "config/config.h"

namespace tobrask::service {

std::string planet_page(std::int64_t group_id) { return config().web_origin + "/group/" + std::to_string(group_id); }

std::string topic_page(std::int64_t topic_id) { return config().topic_url() + "/" + std::to_string(topic_id); }

// Example, for the text a'b"c: neither quote is missing, so the loop yields concat('a', "'",
// 'b"c'). Empty parts, from leading, trailing or adjacent apostrophes, are skipped and add only
// the quoted apostrophe.
std::string xpath_literal(std::string_view text) {
    if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
    if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
    // Both quotes: concat('…', "'", '…', …), splitting at each apostrophe.
    std::string out = "concat(";
    size_t start = 0;
    bool first = true;
    while (true) {
        const size_t quote = text.find('\'', start);
        const std::string_view part = text.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
        if (!part.empty()) {
            out += (first ? "'" : ", '") + std::string(part) + "'";
            first = false;
        }
        if (quote == std::string_view::npos) break;
        out += first ? "\"'\"" : ", \"'\"";
        first = false;
        start = quote + 1;
    }
    return out + ")";
}

std::string attachment_name_xpath(std::string_view file_name) {
    // The name passes through xpath_literal so that quotes in it still give a valid expression;
    // text()= compares the element's whole text.
    return "//div[text()=" + xpath_literal(file_name) + " and (@class='file-name' or @class='name')]";
}

std::string download_control_xpath() { return "//div[contains(@class, 'download') and text()='下载']"; }

}  // namespace tobrask::service
