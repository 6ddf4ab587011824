#pragma once
// What the program relies on from the service's web pages: addresses and the page elements the
// harvester clicks.

#include <cstdint>
#include <string>
#include <string_view>

namespace tobrask::service {

// web origin + "/group/" + group number.
std::string planet_page(std::int64_t group_id);
// web origin + "/dweb2/index/topic_detail/" + topic id.
std::string topic_page(std::int64_t topic_id);

// `text` as an XPath 1.0 string literal: quoted with whichever quote it lacks, or built with concat()
// when it holds both.
std::string xpath_literal(std::string_view text);
// The attachment's name: a div of class "file-name" or "name" whose whole text is the file name.
std::string attachment_name_xpath(std::string_view file_name);
// The download control: a div whose class contains "download" and whose text is "下载".
std::string download_control_xpath();

}  // namespace tobrask::service
