// A performance log as the browser returns it, through the capture step's reading of its entries.
// The browser answers every body request with an empty object, so nothing reaches the database.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "errors.h"
#include "harvest/spider.h"
#include "log/log.h"

using namespace tobrask;
using json = nlohmann::json;

namespace {

class QuietBrowser final : public HarvestBrowser {
public:
    void get(const std::string&) override {}
    void refresh() override {}
    json execute_script(const std::string&) override { return 0; }
    json get_log(const std::string&) override { return json::array(); }
    json execute_cdp_cmd(const std::string&, const json&) override { return json{{"body", "{}"}}; }
    WebElement find_element_by_xpath(const std::string&) override { throw NoSuchElementError("none"); }
    void move_to_element_and_click(const WebElement&) override {}
    void move_by_offset_and_click(int, int) override {}
    void quit() override {}
};

Spider& spider() {
    static Spider* instance = [] {
        get_logger("spider")->set_level(spdlog::level::off);
        auto* s = new Spider();
        s->set_group_id("51122414412554");
        s->set_browser_for_test(std::make_shared<QuietBrowser>());
        return s;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    json entries;
    try {
        entries = json::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const json::exception&) {
        return 0;
    }
    spider()._process_events(entries);
    return 0;
}
