#pragma once
// The failure kinds that cross module boundaries. Everything else is a plain std::exception caught at
// the edge of a screen action or a worker.

#include <stdexcept>
#include <string>

namespace tobrask {

// Bad input whose text is shown to the user as it stands ("输入值不是有效的整数", a refused planet link...).
class InvalidValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A record built from values that break its rules.
class ValidationError : public InvalidValueError {
public:
    using InvalidValueError::InvalidValueError;
};

// The database server could not be started, reached or stopped.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refusal or failure reported by the database server or its client library. `what()` is the
// server's (or client's) own error text.
class MongoError : public std::runtime_error {
public:
    MongoError(unsigned domain, unsigned code, const std::string& message)
        : std::runtime_error(message), domain_(domain), code_(code) {}
    unsigned domain() const { return domain_; }
    unsigned code() const { return code_; }
    // True when the server could not be reached at all.
    bool is_connection_error() const;

private:
    unsigned domain_;
    unsigned code_;
};

// HTTP failures: the general kind, and its two transport kinds.
class HttpRequestException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class HttpReadTimeout : public HttpRequestException {
public:
    using HttpRequestException::HttpRequestException;
};
class HttpConnectionError : public HttpRequestException {
public:
    using HttpRequestException::HttpRequestException;
};

// A failure reported by the browser or its driver; the text is the driver's own message.
class BrowserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// No element matched a lookup.
class NoSuchElementError : public BrowserError {
public:
    using BrowserError::BrowserError;
};

// A file the caller expected is missing ("图片123不存在").
class FileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tobrask
