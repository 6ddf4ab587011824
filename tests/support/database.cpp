/*
 * Starts one database server per test executable and gives tests helpers to empty and seed
 * collections. SetUp points the configuration at a fresh temporary workspace and a free port and
 * reconnects the shared client before the server is started. TearDown stops the server before
 * removing the workspace that holds its files.
 */
#include "support/database.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/config.h"
#include "store/bson_convert.h"
#include "store/mongo_client.h"

namespace tobrask::test {

std::unique_ptr<MongoManager> DatabaseEnvironment::manager_;

// Binding to port 0 on loopback makes the kernel pick a free port, which getsockname reads back;
// the socket is closed so the server can bind that port.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void DatabaseEnvironment::SetUp() {
    workspace_ = std::make_unique<TempDir>();
    Config& cfg = config();
    // The workspace and port are changed before the manager is built, so db_dir, db_log_file and
    // the port it receives reflect the temporary setup.
    cfg.edit_setting([&](Setting& s) { s.workspace = workspace_->path(); });
    cfg.db_port = free_port();
    reconnect();
    manager_ = std::make_unique<MongoManager>(cfg.db_dir(), cfg.db_log_file(), cfg.db_host, cfg.db_port);
    manager_->start();
}

void DatabaseEnvironment::TearDown() {
    // The server is stopped first, while its data folder still exists.
    manager_.reset();
    workspace_.reset();
}

MongoManager& DatabaseEnvironment::manager() { return *manager_; }

void clear_collections() {
    auto shared = client();
    auto lease = shared->lease();
    for (const char* name : {"talk", "qa", "account", "setting", "links"}) {
        mongoc_collection_t* coll = mongoc_client_get_collection(lease.get(), config().db_name.c_str(), name);
        bson_t empty = BSON_INITIALIZER;
        bson_error_t error;
        // An empty filter removes every document but keeps the collection and its indexes; a
        // failure marks the current test failed without stopping the loop.
        if (!mongoc_collection_delete_many(coll, &empty, nullptr, nullptr, &error))
            ADD_FAILURE() << "clearing " << name << ": " << error.message;
        mongoc_collection_destroy(coll);
    }
}

void insert_raw(const char* collection, const nlohmann::ordered_json& document) {
    auto shared = client();
    auto lease = shared->lease();
    mongoc_collection_t* coll = mongoc_client_get_collection(lease.get(), config().db_name.c_str(), collection);
    BsonPtr bson = to_bson(document);
    bson_error_t error;
    // The document is inserted as given, with none of the repository's checks; a failure marks the
    // current test failed instead of throwing.
    if (!mongoc_collection_insert_one(coll, bson.get(), nullptr, nullptr, &error)) ADD_FAILURE() << error.message;
    mongoc_collection_destroy(coll);
}

}  // namespace tobrask::test
