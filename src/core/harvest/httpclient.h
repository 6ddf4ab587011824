#pragma once
// The program's own HTTP requests (pictures, avatars, the log upload). Each call stands alone: a new
// connection, no cookies, TLS verified, and the fixed browser-like headers.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tobrask {

// The six headers every request carries, in order.
std::vector<std::pair<std::string, std::string>> http_headers();

// GET → the body's bytes. Throws HttpRequestException (HttpReadTimeout, HttpConnectionError).
std::string http_get(const std::string& url);
// POST / PATCH of a JSON body → the answer parsed as JSON.
nlohmann::json http_post(const std::string& url, const nlohmann::json& data);
nlohmann::json http_patch(const std::string& url, const nlohmann::json& data);

}  // namespace tobrask
