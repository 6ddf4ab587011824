/*
 * Converts between nlohmann ordered JSON and libbson documents. append_json maps each JSON type to
 * a BSON element, recursing through append_array and append_document; read_value maps back,
 * recursing through read_document. Dates and object ids travel as single-key {"$date": n} and
 * {"$oid": hex} objects both ways, so what from_bson returns can go through to_bson again without
 * losing those types.
 */
#include "store/bson_convert.h"

#include <climits>
#include <stdexcept>
#include <string>

namespace tobrask {

using json = nlohmann::ordered_json;

namespace {

// append_document and append_json call each other for nested objects.
void append_document(bson_t* target, const json& object);

// A BSON array is a document keyed "0", "1", …; bson_uint32_to_string supplies each key, in
// index_buffer or in a string of its own.
void append_array(bson_t* target, const char* key, const json& array) {
    bson_t child;
    bson_append_array_begin(target, key, -1, &child);
    char index_buffer[16];
    uint32_t index = 0;
    for (const auto& item : array) {
        const char* index_key = nullptr;
        bson_uint32_to_string(index++, &index_key, index_buffer, sizeof index_buffer);
        append_json(&child, index_key, item);
    }
    bson_append_array_end(target, &child);
}

void append_document(bson_t* target, const json& object) {
    // ordered_json keeps insertion order, so fields reach the BSON document in the order the JSON
    // holds them.
    for (const auto& [key, value] : object.items()) append_json(target, key.c_str(), value);
}

json read_value(const bson_iter_t* it);

// Array keys are ignored and elements appended in order. In a document, a repeated key keeps its
// last value.
json read_document(bson_iter_t* children, bool as_array) {
    json out = as_array ? json::array() : json::object();
    while (bson_iter_next(children)) {
        if (as_array) out.push_back(read_value(children));
        else out[bson_iter_key(children)] = read_value(children);
    }
    return out;
}

json read_value(const bson_iter_t* it) {
    switch (bson_iter_type(it)) {
        case BSON_TYPE_DOUBLE: return bson_iter_double(it);
        case BSON_TYPE_UTF8: {
            uint32_t length = 0;
            const char* text = bson_iter_utf8(it, &length);
            return std::string(text, length);
        }
        case BSON_TYPE_DOCUMENT:
        case BSON_TYPE_ARRAY: {
            bson_iter_t children;
            bson_iter_recurse(it, &children);
            return read_document(&children, bson_iter_type(it) == BSON_TYPE_ARRAY);
        }
        case BSON_TYPE_BINARY: {
            bson_subtype_t subtype;
            uint32_t length = 0;
            const uint8_t* data = nullptr;
            bson_iter_binary(it, &subtype, &length, &data);
            // The subtype is read but not kept; append_json writes binary back with the generic
            // subtype.
            return json::binary(std::vector<std::uint8_t>(data, data + length));
        }
        case BSON_TYPE_OID: {
            char hex[25];
            bson_oid_to_string(bson_iter_oid(it), hex);
            return json{{"$oid", hex}};
        }
        case BSON_TYPE_BOOL: return bson_iter_bool(it);
        // Dates come back as {"$date": milliseconds}, the shape append_json and as_date recognise.
        case BSON_TYPE_DATE_TIME: return json{{"$date", bson_iter_date_time(it)}};
        case BSON_TYPE_NULL:
        case BSON_TYPE_UNDEFINED: return nullptr;
        case BSON_TYPE_INT32: return bson_iter_int32(it);
        case BSON_TYPE_INT64: return bson_iter_int64(it);
        default: {
            // Types this program never writes (decimal, timestamp, regex...) read as their extended JSON.
            bson_t single = BSON_INITIALIZER;
            // libbson renders whole documents, so the value becomes field "v" of a one-field
            // document, and "v" is taken from the parsed text.
            bson_append_value(&single, "v", 1, bson_iter_value(const_cast<bson_iter_t*>(it)));
            char* text = bson_as_relaxed_extended_json(&single, nullptr);
            json out = text ? json::parse(text, nullptr, false).value("v", json()) : json();
            bson_free(text);
            bson_destroy(&single);
            return out;
        }
    }
}

}  // namespace

void append_json(bson_t* target, const char* key, const json& value) {
    switch (value.type()) {
        case json::value_t::null: bson_append_null(target, key, -1); break;
        case json::value_t::boolean: bson_append_bool(target, key, -1, value.get<bool>()); break;
        case json::value_t::number_integer: {
            const auto n = value.get<std::int64_t>();
            // An integer that fits in 32 bits is stored as int32, otherwise as int64: 5 becomes
            // int32 and 3000000000 becomes int64.
            if (n >= INT32_MIN && n <= INT32_MAX) bson_append_int32(target, key, -1, static_cast<int32_t>(n));
            else bson_append_int64(target, key, -1, n);
            break;
        }
        case json::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            // Unsigned values above INT64_MAX have no BSON integer type and are stored as doubles,
            // which can round them.
            if (n <= INT32_MAX) bson_append_int32(target, key, -1, static_cast<int32_t>(n));
            else if (n <= static_cast<std::uint64_t>(INT64_MAX)) bson_append_int64(target, key, -1, static_cast<int64_t>(n));
            else bson_append_double(target, key, -1, static_cast<double>(n));
            break;
        }
        case json::value_t::number_float: bson_append_double(target, key, -1, value.get<double>()); break;
        case json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            bson_append_utf8(target, key, -1, text.data(), static_cast<int>(text.size()));
            break;
        }
        case json::value_t::binary: {
            const auto& bytes = value.get_binary();
            bson_append_binary(target, key, -1, BSON_SUBTYPE_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size()));
            break;
        }
        case json::value_t::array: append_array(target, key, value); break;
        case json::value_t::object: {
            // Only an object with exactly one key "$date" holding an integer is a date; {"$date":
            // 1, "x": 2} stays a subdocument.
            if (value.size() == 1 && value.contains("$date") && value["$date"].is_number_integer()) {
                bson_append_date_time(target, key, -1, value["$date"].get<std::int64_t>());
                break;
            }
            if (value.size() == 1 && value.contains("$oid") && value["$oid"].is_string()) {
                const auto& hex = value["$oid"].get_ref<const std::string&>();
                // An "$oid" string that is not a valid object id falls through and is stored as a
                // plain subdocument.
                if (bson_oid_is_valid(hex.c_str(), hex.size())) {
                    bson_oid_t oid;
                    bson_oid_init_from_string(&oid, hex.c_str());
                    bson_append_oid(target, key, -1, &oid);
                    break;
                }
            }
            bson_t child;
            bson_append_document_begin(target, key, -1, &child);
            append_document(&child, value);
            bson_append_document_end(target, &child);
            break;
        }
        // A discarded value appends nothing, so its key is absent.
        case json::value_t::discarded: break;
    }
}

BsonPtr to_bson(const json& document) {
    // A BSON document has named fields at its top level, so only an object is accepted.
    if (!document.is_object()) throw std::invalid_argument("a stored document must be a JSON object");
    BsonPtr out(bson_new());
    append_document(out.get(), document);
    return out;
}

json from_bson(const bson_t* document) {
    bson_iter_t it;
    // A document that cannot be iterated reads as an empty object.
    if (!bson_iter_init(&it, document)) return json::object();
    return read_document(&it, false);
}

// Stores the time point's tick count since the epoch, which as_date reads back as milliseconds.
json make_date(UtcTime t) { return json{{"$date", t.time_since_epoch().count()}}; }

std::optional<UtcTime> as_date(const json& value) {
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    auto it = value.find("$date");
    // Objects with extra keys are rejected, and so are unsigned integers, even when they are in
    // range.
    if (it == value.end() || !it->is_number_integer() || it->is_number_unsigned()) return std::nullopt;
    // Years 1 to 9999 only: every date format and calendar sum of this program stays in range.
    constexpr std::int64_t first = -62135596800000, last = 253402300799999;
    const std::int64_t ms = it->get<std::int64_t>();
    if (ms < first || ms > last) return std::nullopt;
    return UtcTime(Millis(ms));
}

}  // namespace tobrask
