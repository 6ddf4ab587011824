#pragma once
// The database client: one connection pool, safe to use from every thread. Creating it contacts no
// server; the first operation connects.

#include <mongoc/mongoc.h>

#include <memory>
#include <string>

#include "errors.h"

namespace tobrask {

class MongoClient {
public:
    // `uri` is used as given, with directConnection and the 10 s socket and connect time-outs added.
    // A positive `server_selection_timeout_ms` replaces the client's default wait for a server.
    explicit MongoClient(const std::string& uri, int server_selection_timeout_ms = 0);
    ~MongoClient();
    MongoClient(const MongoClient&) = delete;
    MongoClient& operator=(const MongoClient&) = delete;

    // A client taken from the pool for the length of one operation.
    class Lease {
    public:
        explicit Lease(mongoc_client_pool_t* pool) : pool_(pool), client_(mongoc_client_pool_pop(pool)) {}
        ~Lease() { mongoc_client_pool_push(pool_, client_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        mongoc_client_t* get() const { return client_; }

    private:
        mongoc_client_pool_t* pool_;
        mongoc_client_t* client_;
    };
    Lease lease() const { return Lease(pool_); }
    std::unique_ptr<Lease> lease_ptr() const { return std::make_unique<Lease>(pool_); }

private:
    mongoc_client_pool_t* pool_ = nullptr;
};

// Throws MongoError built from a client error.
[[noreturn]] void throw_mongo_error(const bson_error_t& error);

// Process-wide client, created from the configuration's address on first use.
std::shared_ptr<MongoClient> client();
// A new client from the configuration's address.
std::shared_ptr<MongoClient> connect();
// Replaces the process-wide client by a new one; leases already taken finish on the old pool.
void reconnect();
// Drops the process-wide client and its open connections; the next use creates a new one. Called
// before the server stops, so that it has no idle connections to wait for.
void release_client();

}  // namespace tobrask
