/*
 * Wraps the MongoDB C driver: the driver is set up once per process, each MongoClient owns one
 * connection pool built from a URI with fixed time-outs, and client() hands out one process-wide
 * instance under a mutex. reconnect() and release_client() swap or drop that instance, while
 * callers still holding the old shared_ptr keep its pool alive.
 */
#include "store/mongo_client.h"

#include <mutex>

#include "config/config.h"

namespace tobrask {

namespace {

void init_driver() {
    // call_once makes concurrent first constructions set up the driver exactly once.
    static std::once_flag once;
    std::call_once(once, [] {
        mongoc_init();
        // The library's own log handler prints to the terminal; errors reach us as return values.
        mongoc_log_set_handler(nullptr, nullptr);
    });
}

std::mutex& client_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<MongoClient>& shared_client() {
    static std::shared_ptr<MongoClient> c;
    return c;
}

}  // namespace

bool MongoError::is_connection_error() const {
    // Server selection and stream failures mean the server cannot be reached; other domains, such
    // as server command errors, do not.
    return domain_ == MONGOC_ERROR_SERVER_SELECTION || domain_ == MONGOC_ERROR_STREAM;
}

void throw_mongo_error(const bson_error_t& error) { throw MongoError(error.domain, error.code, error.message); }

MongoClient::MongoClient(const std::string& uri_text, int server_selection_timeout_ms) {
    init_driver();
    bson_error_t error;
    mongoc_uri_t* uri = mongoc_uri_new_with_error(uri_text.c_str(), &error);
    if (!uri) throw_mongo_error(error);
    mongoc_uri_set_option_as_bool(uri, MONGOC_URI_DIRECTCONNECTION, true);
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, 10000);
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_CONNECTTIMEOUTMS, 10000);
    if (server_selection_timeout_ms > 0)
        mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, server_selection_timeout_ms);
    pool_ = mongoc_client_pool_new_with_error(uri, &error);
    mongoc_uri_destroy(uri);
    if (!pool_) throw_mongo_error(error);
    mongoc_client_pool_set_error_api(pool_, MONGOC_ERROR_API_VERSION_2);
}

MongoClient::~MongoClient() {
    if (pool_) mongoc_client_pool_destroy(pool_);
}

std::shared_ptr<MongoClient> connect() {
    return std::make_shared<MongoClient>(config().db_uri(), config().db_server_selection_timeout_ms);
}

std::shared_ptr<MongoClient> client() {
    std::lock_guard lock(client_mutex());
    auto& c = shared_client();
    if (!c) c = connect();
    return c;
}

void reconnect() {
    // The new pool is built before the lock is taken, so callers of client() do not wait on its
    // construction.
    auto fresh = connect();
    std::lock_guard lock(client_mutex());
    shared_client() = std::move(fresh);
}

void release_client() {
    std::shared_ptr<MongoClient> old;
    {
        std::lock_guard lock(client_mutex());
        // The pointer is moved out under the lock, and old dies after the block, so pool teardown
        // runs outside the lock, and only if no caller still holds a copy.
        old = std::move(shared_client());
    }
}

}  // namespace tobrask
