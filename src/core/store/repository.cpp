/*
 * Maps the store's queries and writes onto the C driver. Each call takes the process-wide client,
 * leases one pooled connection for its length and opens the named collection in the configured
 * database. with_collection does this for one-shot calls, while searches return a RecordCursor
 * whose opener builds the filter and runs find only when the first record is read. Topic writes
 * have their time fields turned into dates and are validated before one unordered bulk insert.
 */
#include "store/repository.h"

#include "config/config.h"
#include "errors.h"

namespace tobrask {

using json = nlohmann::ordered_json;

namespace {

// Server code for a unique-index violation; both insert paths treat it as a duplicate rather than
// as a general failure.
constexpr unsigned kDuplicateKey = 11000;

struct CollectionDeleter {
    void operator()(mongoc_collection_t* c) const { mongoc_collection_destroy(c); }
};
using CollectionPtr = std::unique_ptr<mongoc_collection_t, CollectionDeleter>;

CollectionPtr collection(mongoc_client_t* c, const char* name) {
    // The database name is read from the configuration at each call.
    return CollectionPtr(mongoc_client_get_collection(c, config().db_name.c_str(), name));
}

// Runs `work` with a pooled client and the named collection.
template <typename Work>
auto with_collection(const char* name, Work&& work) {
    // Holding the shared_ptr for the whole call means a concurrent reconnect() cannot destroy the
    // pool while the lease is out; reverse declaration order destroys the collection, then the
    // lease, then this reference.
    auto shared = client();
    auto lease = shared->lease();
    auto coll = collection(lease.get(), name);
    return work(coll.get());
}

json regex_condition(const std::string& keyword) {
    // Matches the keyword anywhere in the text, ignoring case; option s also lets the surrounding
    // .* span newlines.
    return json{{"$regex", ".*" + keyword + ".*"}, {"$options", "is"}};
}

bool has_content(const std::string& text) {
    // An empty or whitespace-only keyword adds no text condition.
    return text.find_first_not_of(" \t\n\r\f\v") != std::string::npos;
}

json topic_filter(const TopicQuery& query, bool talks) {
    json filter = json::object();
    if (has_content(query.keyword)) {
        // Talks are searched in their text; Q&As match when either the question or the answer
        // contains the keyword.
        if (talks) {
            filter["talk.text"] = regex_condition(query.keyword);
        } else {
            filter["$or"] = json::array(
                {json{{"question.text", regex_condition(query.keyword)}}, json{{"answer.text", regex_condition(query.keyword)}}});
        }
    }
    if (query.group_id != 0) filter["group.group_id"] = query.group_id;
    // The owner ids come from a separate query, on a lease of its own, each time the filter is
    // built.
    if (talks && query.only_owner) filter["talk.owner.user_id"] = json{{"$in", repository::list_owner_id()}};
    // Extra conditions are copied last, so a key also set above, such as group.group_id, takes the
    // caller's value.
    if (query.extra_filter.is_object())
        for (const auto& [key, value] : query.extra_filter.items()) filter[key] = value;
    return filter;
}

template <typename Record>
RecordCursor<Record> search(const TopicQuery& query, bool talks) {
    // The query is captured by value, so the cursor may outlive the caller's TopicQuery; the
    // filter, owner lookup included, is built only when the cursor first opens.
    return RecordCursor<Record>([query, talks](mongoc_client_t* c) {
        auto filter = to_bson(topic_filter(query, talks));
        // Sorting is always by create_time; query.sorting gives the direction, -1 or 1.
        json options = {{"sort", {{"create_time", query.sorting}}}};
        // A zero or negative skip or limit is left out, so the server applies neither.
        if (query.skip > 0) options["skip"] = query.skip;
        if (query.limit > 0) options["limit"] = query.limit;
        auto opts = to_bson(options);
        auto coll = collection(c, Record::collection);
        return mongoc_collection_find_with_opts(coll.get(), filter.get(), opts.get(), nullptr);
    });
}

// Uses the same filter as the matching search but ignores skip, limit and sorting, so it gives the
// total across all pages.
std::int64_t count(const TopicQuery& query, bool talks, const char* name) {
    auto filter = to_bson(topic_filter(query, talks));
    return with_collection(name, [&](mongoc_collection_t* coll) {
        bson_error_t error;
        const int64_t n = mongoc_collection_count_documents(coll, filter.get(), nullptr, nullptr, nullptr, &error);
        // The driver reports failure as a negative count with error filled in.
        if (n < 0) throw_mongo_error(error);
        return n;
    });
}

template <typename Record>
std::optional<Record> find_one(const json& filter) {
    // The server returns at most the first match; the cursor and its lease are released when this
    // function returns.
    RecordCursor<Record> cursor([filter](mongoc_client_t* c) {
        auto f = to_bson(filter);
        auto opts = to_bson(json{{"limit", 1}});
        auto coll = collection(c, Record::collection);
        return mongoc_collection_find_with_opts(coll.get(), f.get(), opts.get(), nullptr);
    });
    return cursor.next();
}

// One createIndexes command per index: the default server fails a command that mixes existing and
// new indexes, and an index that exists under its name is left as it is either way.
template <typename Record>
void create_indexes(mongoc_client_t* c) {
    auto coll = collection(c, Record::collection);
    for (const auto& index : Record::indexes()) {
        json definition = {{"key", {{index.field, 1}}}, {"name", index.name()}};
        if (index.unique) definition["unique"] = true;
        auto command = to_bson(json{{"createIndexes", Record::collection}, {"indexes", json::array({definition})}});
        bson_error_t error;
        bson_t reply;
        const bool ok = mongoc_collection_write_command_with_opts(coll.get(), command.get(), nullptr, &reply, &error);
        // The reply is unused but destroyed before the error check, so it is released on both
        // paths.
        bson_destroy(&reply);
        if (!ok) throw_mongo_error(error);
    }
}

// Hands every document of `cursor` to `visit`, then destroys the cursor; a cursor error is thrown.
template <typename Visit>
void for_each_document(mongoc_cursor_t* cursor, Visit&& visit) {
    const bson_t* document = nullptr;
    while (mongoc_cursor_next(cursor, &document)) visit(from_bson(document));
    // mongoc_cursor_next returns false both at the end and on an error, so the error is looked for
    // only after the loop.
    bson_error_t error;
    const bool failed = mongoc_cursor_error(cursor, &error);
    // The cursor is destroyed before throwing, so a failure does not leak it.
    mongoc_cursor_destroy(cursor);
    if (failed) throw_mongo_error(error);
}

// Inserts all topics in one unordered bulk insert; returns the number of duplicate-key refusals.
std::int64_t insert_topics(const char* name, std::vector<Topic*>& topics) {
    // A topic that could not be read back would break every search page it lands on, so the answer is
    // refused before anything of it is written.
    for (Topic* topic : topics) {
        // Time fields are converted first so the check below sees dates; a failing topic leaves
        // the topics before it already converted in place.
        RecordTransformer::transform_time_field(*topic);
        // The record is built only so that it throws on an unreadable topic.
        if (std::string_view(name) == Qa::collection) (void)Qa::from_document(*topic);
        else (void)Talk::from_document(*topic);
    }
    return with_collection(name, [&](mongoc_collection_t* coll) -> std::int64_t {
        // Unordered: the server keeps inserting past a failed document, so one duplicate does not
        // stop the rest.
        auto opts = to_bson(json{{"ordered", false}});
        mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(coll, opts.get());
        for (Topic* topic : topics) {
            // A topic without _id gets a fresh ObjectId here, so the caller's topic carries the
            // same id the store will hold.
            if (!topic->contains("_id")) {
                bson_oid_t oid;
                bson_oid_init(&oid, nullptr);
                char hex[25];
                bson_oid_to_string(&oid, hex);
                // The store's id leads the document, as other drivers write it.
                json with_id = json{{"_id", {{"$oid", hex}}}};
                // ordered_json keeps insertion order, so the other members follow _id in their
                // original order.
                for (auto& [key, value] : topic->items()) with_id[key] = std::move(value);
                *topic = std::move(with_id);
            }
            auto document = to_bson(*topic);
            mongoc_bulk_operation_insert(bulk, document.get());
        }
        bson_t reply;
        bson_error_t error;
        const uint32_t ok = mongoc_bulk_operation_execute(bulk, &reply, &error);
        json result = from_bson(&reply);
        bson_destroy(&reply);
        mongoc_bulk_operation_destroy(bulk);
        // Zero from execute means some write or the whole command failed; the reply tells which.
        if (ok) return 0;
        const json write_errors = result.value("writeErrors", json::array());
        // With no per-document errors, or with a write-concern error, the failure is not about
        // duplicates, and the driver's error is thrown.
        if (write_errors.empty() || !result.value("writeConcernErrors", json::array()).empty()) throw_mongo_error(error);
        // Any error other than a duplicate key is thrown with its own code and message. Example:
        // 10 topics of which 3 already exist return 3, with the other 7 inserted.
        for (const auto& e : write_errors)
            if (e.value("code", 0) != static_cast<int>(kDuplicateKey))
                throw MongoError(MONGOC_ERROR_SERVER, e.value("code", 0), e.value("errmsg", std::string(error.message)));
        return static_cast<std::int64_t>(write_errors.size());
    });
}

}  // namespace

namespace repository {

bool is_server_alive() {
    auto shared = client();
    auto lease = shared->lease();
    auto command = to_bson(json{{"ping", 1}});
    bson_error_t error;
    bson_t reply;
    const bool ok = mongoc_client_command_simple(lease.get(), "admin", command.get(), nullptr, &reply, &error);
    bson_destroy(&reply);
    if (ok) return true;
    MongoError failure(error.domain, error.code, error.message);
    // A connection failure reports a server that is down; any other failure, such as a refused
    // command, is thrown.
    if (failure.is_connection_error()) return false;
    throw failure;
}

void ensure_indexes() {
    auto create_all = [] {
        auto shared = client();
        auto lease = shared->lease();
        create_indexes<Qa>(lease.get());
        create_indexes<Talk>(lease.get());
        create_indexes<Account>(lease.get());
        create_indexes<models::Setting>(lease.get());
        create_indexes<PlanetLink>(lease.get());
    };
    try {
        create_all();
    } catch (const MongoError& e) {
        // After a server restart a pooled connection may still point at the old process; its first
        // use fails and retires every such connection. Creating indexes again is harmless.
        if (e.domain() != MONGOC_ERROR_STREAM) throw;
        create_all();
    }
}

bool account_exist(std::int64_t user_id) {
    auto filter = to_bson(json{{"user_id", user_id}});
    return with_collection(Account::collection, [&](mongoc_collection_t* coll) {
        // A limit of 1 lets the count stop at the first matching account.
        auto opts = to_bson(json{{"limit", 1}});
        bson_error_t error;
        const int64_t n = mongoc_collection_count_documents(coll, filter.get(), opts.get(), nullptr, nullptr, &error);
        if (n < 0) throw_mongo_error(error);
        return n > 0;
    });
}

void save_account(const Account& account) {
    auto filter = to_bson(json{{"user_id", account.user_id}});
    auto document = to_bson(account.to_document());
    // With upsert, a new user_id is inserted, and an existing account is replaced whole by the new
    // document.
    auto opts = to_bson(json{{"upsert", true}});
    with_collection(Account::collection, [&](mongoc_collection_t* coll) {
        bson_error_t error;
        if (!mongoc_collection_replace_one(coll, filter.get(), document.get(), opts.get(), nullptr, &error))
            throw_mongo_error(error);
        return 0;
    });
}

std::vector<std::int64_t> list_owner_id() {
    auto filter = to_bson(json{{"owner", true}});
    // Only user_id is returned; documents without an integer user_id are skipped.
    auto opts = to_bson(json{{"projection", {{"user_id", 1}, {"_id", 0}}}});
    return with_collection(Account::collection, [&](mongoc_collection_t* coll) {
        std::vector<std::int64_t> ids;
        for_each_document(mongoc_collection_find_with_opts(coll, filter.get(), opts.get(), nullptr), [&](const json& d) {
            if (auto it = d.find("user_id"); it != d.end() && it->is_number_integer()) ids.push_back(it->get<std::int64_t>());
        });
        return ids;
    });
}

std::vector<PlanetLink> list_planet_links() {
    RecordCursor<PlanetLink> cursor([](mongoc_client_t* c) {
        auto filter = to_bson(json::object());
        auto opts = to_bson(json{{"sort", {{"last_used", -1}}}});
        auto coll = collection(c, PlanetLink::collection);
        return mongoc_collection_find_with_opts(coll.get(), filter.get(), opts.get(), nullptr);
    });
    return cursor.to_vector();
}

void add_planet_link(const PlanetLink& link) {
    auto document = to_bson(link.to_document());
    with_collection(PlanetLink::collection, [&](mongoc_collection_t* coll) {
        bson_error_t error;
        if (!mongoc_collection_insert_one(coll, document.get(), nullptr, nullptr, &error)) {
            // A duplicate-key refusal becomes an InvalidValueError for the user; every other error
            // is thrown as a MongoError.
            if (error.code == kDuplicateKey) throw InvalidValueError("星球 " + link.name + " 的名称或链接已经存在");
            throw_mongo_error(error);
        }
        return 0;
    });
}

void update_planet_link_time(const std::string& name) {
    auto filter = to_bson(json{{"name", name}});
    // last_used becomes now, floored to whole milliseconds. A name that matches nothing changes
    // nothing and is not an error.
    auto update = to_bson(json{{"$set", {{"last_used", make_date(date::floor<Millis>(std::chrono::system_clock::now()))}}}});
    with_collection(PlanetLink::collection, [&](mongoc_collection_t* coll) {
        bson_error_t error;
        if (!mongoc_collection_update_one(coll, filter.get(), update.get(), nullptr, nullptr, &error))
            throw_mongo_error(error);
        return 0;
    });
}

void delete_planet_link(const std::string& name) {
    auto filter = to_bson(json{{"name", name}});
    with_collection(PlanetLink::collection, [&](mongoc_collection_t* coll) {
        bson_error_t error;
        // Deleting a name that does not exist succeeds without change.
        if (!mongoc_collection_delete_one(coll, filter.get(), nullptr, nullptr, &error)) throw_mongo_error(error);
        return 0;
    });
}

RecordCursor<Talk> search_talk(const TopicQuery& query) { return search<Talk>(query, true); }
std::int64_t count_talk(const TopicQuery& query) { return count(query, true, Talk::collection); }
RecordCursor<Qa> search_qa(const TopicQuery& query) { return search<Qa>(query, false); }
std::int64_t count_qa(const TopicQuery& query) { return count(query, false, Qa::collection); }

std::optional<Talk> find_talk(std::int64_t topic_id) { return find_one<Talk>(json{{"topic_id", topic_id}}); }
std::optional<Qa> find_qa(std::int64_t topic_id) { return find_one<Qa>(json{{"topic_id", topic_id}}); }

std::pair<std::int64_t, std::int64_t> bulk_save_topics(Topics& topics) {
    std::int64_t total = 0, duplicated = 0;
    // Q&As are inserted before talks; if the Q&A insert throws, no talk is written.
    for (TopicType type : {TopicType::QA, TopicType::TALK}) {
        std::vector<Topic*> selected;
        for (Topic& topic : topics) {
            auto it = topic.find("type");
            // Topics whose type is missing, not text, or neither value are skipped and not counted
            // in total.
            if (it != topic.end() && it->is_string() && *it == topic_type_value(type)) selected.push_back(&topic);
        }
        if (selected.empty()) continue;
        const char* name = type == TopicType::QA ? Qa::collection : Talk::collection;
        duplicated += insert_topics(name, selected);
        // total includes duplicates: 5 Q&As, 1 of them already stored, plus 3 talks give (8, 1).
        total += static_cast<std::int64_t>(selected.size());
    }
    return {total, duplicated};
}

std::vector<std::string> list_columns(std::int64_t group_id) {
    // Grouping by the column name gives the distinct names on every server this program supports.
    const json pipeline = json::array({
        json{{"$match", {{"group.group_id", group_id}}}},
        json{{"$unwind", "$columns"}},
        json{{"$group", {{"_id", "$columns.name"}}}},
    });
    // $unwind drops talks without columns, and $group keeps one result per distinct name; names
    // come back in no set order, and names that are not text are skipped.
    auto command = to_bson(json{{"pipeline", pipeline}});
    return with_collection(Talk::collection, [&](mongoc_collection_t* coll) {
        std::vector<std::string> names;
        for_each_document(mongoc_collection_aggregate(coll, MONGOC_QUERY_NONE, command.get(), nullptr, nullptr),
                          [&](const json& d) {
                              if (auto it = d.find("_id"); it != d.end() && it->is_string()) names.push_back(it->get<std::string>());
                          });
        return names;
    });
}

std::optional<models::Setting> find_setting(const std::string& key) {
    return find_one<models::Setting>(json{{"key", key}});
}

void save_setting(const std::string& key, const json& value) {
    auto filter = to_bson(json{{"key", key}});
    auto update = to_bson(json{{"$set", {{"value", value}}}});
    // With upsert, a missing key is created from the filter's key plus the value; for an existing
    // key only value changes.
    auto opts = to_bson(json{{"upsert", true}});
    with_collection(models::Setting::collection, [&](mongoc_collection_t* coll) {
        bson_error_t error;
        if (!mongoc_collection_update_one(coll, filter.get(), update.get(), opts.get(), nullptr, &error))
            throw_mongo_error(error);
        return 0;
    });
}

}  // namespace repository

namespace RecordTransformer {

void transform_time_field(Topic& topic) {
    // Anything but an object passes through unchanged.
    if (!topic.is_object()) return;
    for (const char* key : {"modify_time", "stick_time", "create_time"}) {
        auto it = topic.find(key);
        // Missing fields and fields already holding a date are left alone.
        if (it == topic.end() || as_date(*it)) continue;
        if (!it->is_string()) throw ValidationError(std::string(key) + ": not a date-time");
        auto parsed = parse_iso_datetime(it->get_ref<const std::string&>());
        // A throw leaves the fields converted earlier in this topic changed.
        if (!parsed) throw ValidationError(std::string(key) + ": not a date-time: " + it->get<std::string>());
        *it = make_date(*parsed);
    }
}

Topics& transform_time_field(Topics& topics) {
    for (Topic& topic : topics) transform_time_field(topic);
    return topics;
}

}  // namespace RecordTransformer

}  // namespace tobrask
