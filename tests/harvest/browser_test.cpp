/*
 * Tests the WebDriver-backed Browser: the capabilities JSON built from launch options, and the
 * quoting of names into XPath literals. Against real Chromium and a local fixture server, it
 * drives the browser through scrolling, draining the performance log, and reading XHR bodies over
 * the DevTools protocol. It also covers finding elements by exact attachment name, downloads
 * without a prompt, cleanup on quit, and the error for a missing driver.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "config/config.h"
#include "errors.h"
#include "harvest/service_contract.h"
#include "harvest/webdriver.h"
#include "support/fixture_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

using json = nlohmann::json;
using ::testing::HasSubstr;

// Scrolls to the bottom so the page asks for more items, and returns the new body height as a
// number.
constexpr const char* kScrollScript = "window.scrollTo(0,document.body.scrollHeight); return document.body.scrollHeight;";

class RealBrowser : public ::testing::Test {
protected:
    // Each test gets a fresh profile and download folder under its own temp dir; the download
    // folder must exist before the browser points its preferences at it.
    void SetUp() override {
        options.chrome_binary = "/usr/bin/chromium";
        options.chrome_driver = config().chrome_driver();
        options.profile_dir = dir / "profile";
        options.download_dir = dir / "download";
        std::filesystem::create_directories(options.download_dir);
    }
    test::TempDir dir;
    test::FixtureServer server;
    BrowserLaunchOptions options;
};

// Performance logging at ALL is what lets get_log return network events; the second argument adds
// --no-sandbox only when true.
TEST(BrowserCapabilities, CarryTheLaunchOptionsAndKeepTheSandboxForUsers) {
    BrowserLaunchOptions o{"/ws/chrome-linux64/chrome", "/app/bin/chromedriver", "/ws/data/cache", "/ws/data/download/5"};
    const json user = browser_capabilities(o, false)["capabilities"]["alwaysMatch"];
    EXPECT_EQ(user["goog:loggingPrefs"], (json{{"performance", "ALL"}}));
    const json chrome = user["goog:chromeOptions"];
    EXPECT_EQ(chrome["binary"], "/ws/chrome-linux64/chrome");
    EXPECT_EQ(chrome["args"], (json{"user-data-dir=/ws/data/cache", "--offline"}));
    EXPECT_EQ(chrome["prefs"]["download.default_directory"], "/ws/data/download/5");
    EXPECT_EQ(chrome["prefs"]["savefile.default_directory"], "/ws/data/download/5");
    EXPECT_EQ(chrome["prefs"]["download.prompt_for_download"], false);
    EXPECT_EQ(chrome["prefs"]["profile.default_content_settings.popups"], 0);
    const json root = browser_capabilities(o, true)["capabilities"]["alwaysMatch"]["goog:chromeOptions"];
    EXPECT_EQ(root["args"], (json{"user-data-dir=/ws/data/cache", "--offline", "--no-sandbox"}));
}

// A name without a single quote is single-quoted, one with only single quotes is double-quoted,
// and one with both is split into a concat() of alternating pieces, e.g. it's "x" becomes
// concat('it', "'", 's "x"').
TEST(ServiceContract, XPathLiteralsQuoteAnyName) {
    EXPECT_EQ(service::xpath_literal("a.pdf"), "'a.pdf'");
    EXPECT_EQ(service::xpath_literal("it's.txt"), "\"it's.txt\"");
    EXPECT_EQ(service::xpath_literal("say \"hi\".txt"), "'say \"hi\".txt'");
    EXPECT_EQ(service::xpath_literal("it's \"x\""), "concat('it', \"'\", 's \"x\"')");
    EXPECT_EQ(service::xpath_literal("'a\""), "concat(\"'\", 'a\"')");
    EXPECT_EQ(service::planet_page(51122414412554), config().web_origin + "/group/51122414412554");
}

TEST_F(RealBrowser, ScrollsCapturesXhrAnswersAndReadsTheirBodies) {
    Browser browser(options);
    browser.get(server.url("/page"));
    // The page's first XHR answers asynchronously; only once its items are in is there anything to scroll.
    ASSERT_TRUE(test::wait_for([&] {
        return browser.execute_script("return document.querySelectorAll('.item').length;") == json(5);
    }));
    const json height = browser.execute_script(kScrollScript);
    ASSERT_TRUE(height.is_number());
    EXPECT_GT(height.get<double>(), 0);

    std::vector<json> xhr_answers;
    ASSERT_TRUE(test::wait_for([&] {
        for (const auto& entry : browser.get_log("performance")) {
            // Each log entry's "message" is a JSON string whose own "message" field is the
            // DevTools event.
            const json event = json::parse(entry["message"].get<std::string>())["message"];
            if (event["method"] == "Network.responseReceived" && event["params"]["type"] == "XHR" &&
                event["params"]["response"]["url"].get<std::string>().find("/api/items") != std::string::npos)
                xhr_answers.push_back(event["params"]);
        }
        return xhr_answers.size() >= 2;  // the first load and the one the scroll asked for
    })) << "XHR answers seen: " << xhr_answers.size();
    // Bodies are read by the requestId from the responseReceived event.
    const json body = browser.execute_cdp_cmd("Network.getResponseBody", {{"requestId", xhr_answers[0]["requestId"]}});
    EXPECT_THAT(body["body"].get<std::string>(), HasSubstr("条目 0"));
    try {
        browser.execute_cdp_cmd("Network.getResponseBody", {{"requestId", "no-such-request"}});
        ADD_FAILURE();
    } catch (const BrowserError& e) {
        // The DevTools error text is carried into the BrowserError message.
        EXPECT_THAT(e.what(), HasSubstr("No resource with given identifier found"));
    }
    // The log read removes what it returned.
    const json again = browser.get_log("performance");
    for (const auto& entry : again) {
        const json event = json::parse(entry["message"].get<std::string>())["message"];
        if (event["method"] == "Network.responseReceived") {
            EXPECT_NE(event["params"]["requestId"], xhr_answers[0]["requestId"]);
        }
    }
    browser.refresh();
}

// The harvester waits on this: an answer whose headers are logged but whose body is still loading has
// no body yet, and gets one once it has loaded.
TEST_F(RealBrowser, AnAnswerStillLoadingHasNoBodyUntilItHasLoaded) {
    Browser browser(options);
    browser.get(server.url("/slow-page"));
    std::string request_id;
    ASSERT_TRUE(test::wait_for([&] {
        for (const auto& entry : browser.get_log("performance")) {
            const json event = json::parse(entry["message"].get<std::string>())["message"];
            if (event["method"] == "Network.responseReceived" && event["params"]["type"] == "XHR")
                request_id = event["params"]["requestId"];
        }
        return !request_id.empty();
    }));
    try {
        browser.execute_cdp_cmd("Network.getResponseBody", {{"requestId", request_id}});
        ADD_FAILURE() << "a body while the answer was still loading";
    } catch (const BrowserError& e) {
        // Asking too early fails with a different DevTools message than an unknown id does.
        EXPECT_THAT(e.what(), HasSubstr("No data found for resource with given identifier"));
    }
    json body;
    // Polls until the body can be read, treating each BrowserError as not loaded yet.
    EXPECT_TRUE(test::wait_for([&] {
        try {
            body = browser.execute_cdp_cmd("Network.getResponseBody", {{"requestId", request_id}});
            return true;
        } catch (const BrowserError&) {
            return false;
        }
    }));
    EXPECT_THAT(body.value("body", ""), HasSubstr("\"succeeded\": true"));
}

TEST_F(RealBrowser, FindsElementsByExactNameAndDownloadsWithoutAPrompt) {
    Browser browser(options);
    browser.get(server.url("/page"));
    EXPECT_NO_THROW(browser.find_element_by_xpath(service::attachment_name_xpath("it's \"notes\".txt")));
    EXPECT_NO_THROW(browser.find_element_by_xpath(service::attachment_name_xpath("plain.txt")));
    // Matching is on the whole name, so a prefix of an existing name finds nothing and throws
    // NoSuchElementError.
    EXPECT_THROW(browser.find_element_by_xpath(service::attachment_name_xpath("it's")), NoSuchElementError);

    const WebElement link = browser.find_element_by_xpath("//a[@id='download']");
    browser.move_to_element_and_click(link);
    // The download preferences from the capabilities make the file land in the download folder
    // with no dialog.
    EXPECT_TRUE(test::wait_for([&] { return std::filesystem::exists(options.download_dir / "report.pdf"); }));
    EXPECT_EQ(test::read_file(options.download_dir / "report.pdf"), "%PDF-1.4 fixture");
    EXPECT_NO_THROW(browser.move_by_offset_and_click(400, 0));
}

TEST_F(RealBrowser, QuitLeavesNoDriverOrBrowserBehind) {
    const std::string profile = std::filesystem::absolute(options.profile_dir).string();
    pid_t driver = -1;
    {
        Browser browser(options);
        browser.get(server.url("/page"));
        driver = browser.driver_pid();
        EXPECT_FALSE(test::processes_mentioning(profile).empty());
        browser.quit();
        // A second quit must not throw.
        browser.quit();
    }
    // Every process whose command line names the profile folder must exit within ten seconds of
    // quit.
    EXPECT_TRUE(test::wait_for([&] { return test::processes_mentioning(profile).empty(); }, std::chrono::seconds(10)));
    // The driver's pid must no longer belong to a chromedriver process.
    EXPECT_EQ(test::command_line(driver).find("chromedriver"), std::string::npos);
}

TEST_F(RealBrowser, AMissingDriverIsABrowserError) {
    options.chrome_driver = dir / "no-driver";
    // The error comes from the constructor itself, before any page is loaded.
    EXPECT_THROW(Browser browser(options), BrowserError);
}

}  // namespace
}  // namespace tobrask
