#pragma once
// Conversion between JSON values (as the service sends them and as the records read them) and BSON.
// A date is the JSON object {"$date": <milliseconds since the epoch>}; bytes are JSON binary values
// (stored as BSON binary subtype 0); an ObjectId reads as {"$oid": "<hex>"}.

#include <bson/bson.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "utils/time.h"

namespace tobrask {

// An owned BSON document. (bson_t is over-aligned, which std::unique_ptr's template argument drops.)
class BsonPtr {
public:
    explicit BsonPtr(bson_t* document) : document_(document) {}
    ~BsonPtr() {
        if (document_) bson_destroy(document_);
    }
    BsonPtr(BsonPtr&& other) noexcept : document_(other.document_) { other.document_ = nullptr; }
    BsonPtr(const BsonPtr&) = delete;
    BsonPtr& operator=(const BsonPtr&) = delete;
    BsonPtr& operator=(BsonPtr&&) = delete;
    bson_t* get() const { return document_; }

private:
    bson_t* document_;
};

BsonPtr to_bson(const nlohmann::ordered_json& document);
void append_json(bson_t* target, const char* key, const nlohmann::ordered_json& value);
nlohmann::ordered_json from_bson(const bson_t* document);

nlohmann::ordered_json make_date(UtcTime t);
// The instant of a {"$date": ms} value, or nothing for any other value.
std::optional<UtcTime> as_date(const nlohmann::ordered_json& value);

}  // namespace tobrask
