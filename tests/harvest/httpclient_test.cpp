/*
 * Exercises the HTTP helpers against a local fixture server: the fixed request headers, raw GET
 * bodies, JSON POST and PATCH round-trips, and which exception type each kind of failure raises.
 * One server serves the whole suite. Every test runs with a one-second timeout, so the endpoint
 * that never answers trips a read timeout quickly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "errors.h"
#include "harvest/httpclient.h"
#include "support/database.h"
#include "support/fixture_server.h"

namespace tobrask {
namespace {

using json = nlohmann::json;

class HttpClient : public ::testing::Test {
protected:
    // Created once per suite rather than per test, so every test talks to the same server
    // instance; the raw pointer is freed in TearDownTestSuite.
    static void SetUpTestSuite() { server = new test::FixtureServer; }
    static void TearDownTestSuite() { delete server; }
    // A one-second timeout keeps the /silent cases short; TearDown writes back 5 rather than the
    // value found before the test.
    void SetUp() override { config().http_timeout = 1; }
    void TearDown() override { config().http_timeout = 5; }
    static test::FixtureServer* server;
};
test::FixtureServer* HttpClient::server = nullptr;

// The six fixed headers, in the order the server received them.
std::vector<std::pair<std::string, std::string>> fixed_headers(const json& received) {
    // Keeps only headers whose names appear in http_headers(), in arrival order, so extra headers
    // the client library adds are ignored and a fixed header sent twice would show up twice. Each
    // element of received is a [name, value] pair.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& h : received) {
        const std::string name = h[0];
        for (const auto& [expected, _] : http_headers())
            if (name == expected) out.emplace_back(name, h[1].get<std::string>());
    }
    return out;
}

TEST_F(HttpClient, SendsTheSixHeadersInOrderWithTheirValues) {
    const auto expected = std::vector<std::pair<std::string, std::string>>{
        {"sec-ch-ua", "\"Chromium\";v=\"127\", \"Not)A;Brand\";v=\"99\""},
        {"Referer", "https://wx.zsxq.com/"},
        {"origin", "https://wx.zsxq.com/"},
        {"sec-ch-ua-mobile", "?0"},
        {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/127.0.0.0 Safari/537.36"},
        {"sec-ch-ua-platform", "\"Linux\""}};
    // /echo-headers answers with the header list itself, while /echo wraps it under "headers" next
    // to the method and body, so one expected list checks both GET and POST.
    EXPECT_EQ(fixed_headers(json::parse(http_get(server->url("/echo-headers")))), expected);
    const json posted = http_post(server->url("/echo"), json{{"a", 1}});
    EXPECT_EQ(fixed_headers(posted["headers"]), expected);
}

TEST_F(HttpClient, GetReturnsTheBodyAsRawBytes) {
    const std::string bytes = http_get(server->url("/bytes"));
    // A 256-byte body that starts with 0 and ends with 255 shows it is neither text-decoded nor
    // cut at a NUL byte.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0);
    EXPECT_EQ(static_cast<unsigned char>(bytes[255]), 255);
}

TEST_F(HttpClient, PostAndPatchSendJsonAsUtf8AndParseTheAnswer) {
    // Multibyte text, a newline and an emoji check that the JSON survives encoding both ways; the
    // comparison is between parsed objects, not raw text.
    const json data = {{"content", "日志第一行\n第二行 🙂"}, {"product", "Tobrask"}};
    EXPECT_EQ(http_post(server->url("/echo"), data)["body"], data);
    const json patched = http_patch(server->url("/echo"), data);
    EXPECT_EQ(patched["method"], "PATCH");
    EXPECT_EQ(patched["body"], data);
}

TEST_F(HttpClient, FailuresComeAsTheirKinds) {
    // Handlers are tried in order, so the timeout and connection kinds are checked before the
    // general request kind; any other exception escapes and fails the test.
    auto kind = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const HttpReadTimeout& e) {
            return std::string("read-timeout: ") + e.what();
        } catch (const HttpConnectionError& e) {
            return std::string("connection: ") + e.what();
        } catch (const HttpRequestException& e) {
            return std::string("request: ") + e.what();
        }
        return "none";
    };
    // A free port with nothing listening on it gives a refused connection.
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::free_port()) + "/x";
    using ::testing::StartsWith;
    using ::testing::HasSubstr;
    // Error statuses such as 404 and 503 are request failures, and the message carries the status
    // code.
    EXPECT_THAT(kind([&] { http_get(server->url("/status/404")); }), StartsWith("request: "));
    EXPECT_THAT(kind([&] { http_get(server->url("/status/404")); }), HasSubstr("404"));
    EXPECT_THAT(kind([&] { http_get(server->url("/status/503")); }), StartsWith("request: "));
    // The silent endpoint never answers within the one-second timeout, and the timeout message
    // names the path.
    EXPECT_THAT(kind([&] { http_get(server->url("/silent")); }), StartsWith("read-timeout: "));
    EXPECT_THAT(kind([&] { http_get(server->url("/silent")); }), HasSubstr("/silent"));
    EXPECT_THAT(kind([&] { http_get(refused); }), StartsWith("connection: "));
    // A reply that is not JSON, an unsupported scheme and an unparsable address all land in the
    // general request kind.
    EXPECT_THAT(kind([&] { http_post(server->url("/not-json"), json::object()); }), StartsWith("request: "));
    EXPECT_THAT(kind([&] { http_get("ftp://127.0.0.1/file"); }), StartsWith("request: "));
    EXPECT_THAT(kind([&] { http_get("not an address"); }), StartsWith("request: "));
}

}  // namespace
}  // namespace tobrask
