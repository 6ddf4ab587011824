#pragma once
// The only code that talks to the database: free functions over the process-wide client.

#include <bson/bson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/bson_convert.h"
#include "store/models.h"
#include "store/mongo_client.h"

namespace tobrask {

// Filter, order and page of a topic search or count.
struct TopicQuery {
    std::string keyword;
    std::int64_t skip = 0;
    std::int64_t limit = 0;  // 0: no limit
    std::int64_t group_id = 0;  // 0: every planet
    bool only_owner = false;  // talks only
    nlohmann::ordered_json extra_filter = nlohmann::ordered_json::object();
    int sorting = -1;  // by create_time: -1 newest first, 1 oldest first
};

// Records read one by one from an open cursor. The query is sent when the first record is asked for.
// Read it on one thread.
template <typename Record>
class RecordCursor {
public:
    using Opener = std::function<mongoc_cursor_t*(mongoc_client_t*)>;
    explicit RecordCursor(Opener opener) : opener_(std::move(opener)) {}
    ~RecordCursor() {
        if (cursor_) mongoc_cursor_destroy(cursor_);
    }
    RecordCursor(RecordCursor&& other) noexcept
        : opener_(std::move(other.opener_)), client_(std::move(other.client_)), lease_(std::move(other.lease_)),
          cursor_(std::exchange(other.cursor_, nullptr)), done_(other.done_) {}
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;
    RecordCursor& operator=(RecordCursor&&) = delete;

    // The next record, or nothing at the end. Throws MongoError or ValidationError.
    std::optional<Record> next() {
        if (done_) return std::nullopt;
        if (!cursor_) {
            client_ = client();
            lease_ = client_->lease_ptr();
            cursor_ = opener_(lease_->get());
        }
        const bson_t* document = nullptr;
        if (mongoc_cursor_next(cursor_, &document)) return Record::from_document(from_bson(document));
        done_ = true;
        bson_error_t error;
        if (mongoc_cursor_error(cursor_, &error)) throw_mongo_error(error);
        return std::nullopt;
    }

    // Every remaining record.
    std::vector<Record> to_vector() {
        std::vector<Record> out;
        while (auto r = next()) out.push_back(std::move(*r));
        return out;
    }

private:
    Opener opener_;
    std::shared_ptr<MongoClient> client_;
    std::unique_ptr<MongoClient::Lease> lease_;
    mongoc_cursor_t* cursor_ = nullptr;
    bool done_ = false;
};

namespace repository {

// "ping" to the admin database: false when the server cannot be reached.
bool is_server_alive();
// Creates the indexes of Qa, Talk, Account, models::Setting and PlanetLink under their default names.
void ensure_indexes();

bool account_exist(std::int64_t user_id);
void save_account(const Account& account);
std::vector<std::int64_t> list_owner_id();

std::vector<PlanetLink> list_planet_links();
// Throws InvalidValueError "星球 {name} 的名称或链接已经存在" when the name or link is taken.
void add_planet_link(const PlanetLink& link);
void update_planet_link_time(const std::string& name);
void delete_planet_link(const std::string& name);

RecordCursor<Talk> search_talk(const TopicQuery& query);
std::int64_t count_talk(const TopicQuery& query);
RecordCursor<Qa> search_qa(const TopicQuery& query);
std::int64_t count_qa(const TopicQuery& query);
std::optional<Talk> find_talk(std::int64_t topic_id);
std::optional<Qa> find_qa(std::int64_t topic_id);

// Saves Q&As into "qa", then talks into "talk", one unordered bulk insert each. Returns
// (total, duplicated). The topics are changed in place: time fields become dates, each gets its `_id`.
std::pair<std::int64_t, std::int64_t> bulk_save_topics(Topics& topics);

std::vector<std::string> list_columns(std::int64_t group_id);

std::optional<models::Setting> find_setting(const std::string& key);
void save_setting(const std::string& key, const nlohmann::ordered_json& value);

}  // namespace repository

namespace RecordTransformer {
// Replaces `modify_time`, `stick_time` and `create_time` texts by dates. Throws ValidationError for a
// text that does not parse.
Topics& transform_time_field(Topics& topics);
void transform_time_field(Topic& topic);
}  // namespace RecordTransformer

}  // namespace tobrask

