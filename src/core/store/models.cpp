/*
 * Builds the stored record types from JSON documents, checking each field's presence and type, and
 * writes some of them back. A private FieldReader wraps one document and a record name. Its
 * accessors either return a field converted to the C++ type or throw ValidationError naming record
 * and key, and its _or variants supply defaults for absent fields. Talk and Qa share
 * read_topic_fields for the common topic fields and then add their own; pictures are gathered from
 * the "images" arrays of sub-objects. Each type's index list is a function-local static built on
 * first use.
 */
#include "store/models.h"

#include <cmath>
#include <cstdint>

#include <re2/re2.h>

#include "config/config.h"
#include "errors.h"
#include "store/bson_convert.h"

namespace tobrask {

using json = nlohmann::ordered_json;

namespace {

// Reads the fields of one record type out of a document, naming the record in its errors.
class FieldReader {
public:
    // Keeps references to the document and to the record name, so a reader must not outlive
    // either; a non-object document is rejected at once, which is what makes later doc_.find calls
    // valid.
    FieldReader(const json& document, const char* record) : doc_(document), record_(record) {
        if (!doc_.is_object()) fail("", "not a document");
    }

    [[noreturn]] void fail(const std::string& key, const std::string& why) const {
        throw ValidationError(std::string(record_) + (key.empty() ? "" : " " + key) + ": " + why);
    }

    // A field set to null counts as absent: required() rejects it and each _or accessor
    // substitutes its fallback, e.g. {"alias": null} gives the empty alias.
    const json* find(const char* key) const {
        auto it = doc_.find(key);
        return it == doc_.end() || it->is_null() ? nullptr : &*it;
    }

    // fail() is [[noreturn]], so control never reaches the end without a value.
    const json& required(const char* key) const {
        if (const json* v = find(key)) return *v;
        fail(key, "field required");
    }

    // Whole numbers that fit 64 bits. Unsigned values are checked before is_number_integer(), which
    // holds for them too and would wrap them; a float is range-checked before it is converted.
    std::int64_t integer(const json& v, const char* key) const {
        if (v.is_number_unsigned()) {
            // Example: 18446744073709551615 is unsigned and above INT64_MAX, so it is out of range
            // rather than read as -1.
            if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) fail(key, "out of range");
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        }
        if (v.is_number_integer()) return v.get<std::int64_t>();
        if (v.is_number_float()) {
            const double d = v.get<double>();
            // Accepts integral floats in [-2^63, 2^63): 3.0 gives 3, while 3.5 and
            // 9223372036854775808.0 fail, and NaN fails every comparison.
            if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::floor(d))
                return static_cast<std::int64_t>(d);
        }
        // Strings and booleans end here too; "12" is not converted.
        fail(key, "not a whole number");
    }
    std::int64_t integer(const char* key) const { return integer(required(key), key); }
    std::int64_t integer_or(const char* key, std::int64_t fallback) const {
        const json* v = find(key);
        return v ? integer(*v, key) : fallback;
    }

    // Only JSON strings pass; a number such as 5 is not turned into "5".
    std::string text(const json& v, const char* key) const {
        if (v.is_string()) return v.get<std::string>();
        fail(key, "not a text");
    }
    std::string text(const char* key) const { return text(required(key), key); }
    std::string text_or(const char* key, std::string fallback) const {
        const json* v = find(key);
        return v ? text(*v, key) : fallback;
    }

    // Only true or false is accepted; 0 and 1 are rejected.
    bool boolean_or(const char* key, bool fallback) const {
        const json* v = find(key);
        if (!v) return fallback;
        if (!v->is_boolean()) fail(key, "not true or false");
        return v->get<bool>();
    }

    // Returns a copy, so the record does not depend on the document after reading.
    json object(const char* key) const {
        const json& v = required(key);
        if (!v.is_object()) fail(key, "not an object");
        return v;
    }
    json object_or_empty(const char* key) const {
        const json* v = find(key);
        if (!v) return json::object();
        if (!v->is_object()) fail(key, "not an object");
        return *v;
    }
    // One non-object element, such as a number, rejects the whole list rather than being skipped.
    json list_of_objects_or_empty(const char* key) const {
        const json* v = find(key);
        if (!v) return json::array();
        if (!v->is_array()) fail(key, "not a list");
        for (const auto& item : *v)
            if (!item.is_object()) fail(key, "not a list of objects");
        return *v;
    }

    // Three forms are read: absent or null gives the current time cut to milliseconds, {"$date":
    // ms} is read through as_date, and a string goes through parse_iso_datetime; anything else
    // fails. Because of the default, reading the same document without the field twice can give
    // two different times.
    UtcTime date_or_now(const char* key) const {
        const json* v = find(key);
        if (!v) return date::floor<Millis>(std::chrono::system_clock::now());
        if (auto t = as_date(*v)) return *t;
        if (v->is_string())
            if (auto t = parse_iso_datetime(v->get_ref<const std::string&>())) return *t;
        fail(key, "not a date-time");
    }

private:
    const json& doc_;
    const char* record_;
};

// topic_id, group and type are required; the counters default to 0, the flags to false, the lists
// and user_specific to empty and create_time to now.
void read_topic_fields(const FieldReader& r, TopicRecord& t) {
    t.topic_id = r.integer("topic_id");
    t.group = r.object("group");
    t.type = r.text("type");
    t.latest_likes = r.list_of_objects_or_empty("latest_likes");
    t.show_comments = r.list_of_objects_or_empty("show_comments");
    t.likes_count = r.integer_or("likes_count", 0);
    t.rewards_count = r.integer_or("rewards_count", 0);
    t.comments_count = r.integer_or("comments_count", 0);
    t.reading_count = r.integer_or("reading_count", 0);
    t.readers_count = r.integer_or("readers_count", 0);
    t.digested = r.boolean_or("digested", false);
    t.sticky = r.boolean_or("sticky", false);
    t.create_time = r.date_or_now("create_time");
    t.user_specific = r.object_or_empty("user_specific");
}

// An owner that is not an object, or a key that is absent or not an array, adds nothing and raises
// nothing; each element found is handed to Image::from_dict.
void append_images(std::vector<Image>& out, const json& owner, const char* key = "images") {
    if (!owner.is_object()) return;
    auto it = owner.find(key);
    if (it == owner.end() || !it->is_array()) return;
    for (const auto& item : *it) out.push_back(Image::from_dict(item));
}

}  // namespace

// Any value other than QA maps to "talk".
std::string_view topic_type_value(TopicType type) { return type == TopicType::QA ? "q&a" : "talk"; }

std::string TopicRecord::ctime_cst() const { return format_datetime(create_time); }

// Each entry must be an object whose owner is an object with a text name and which has a text; the
// first bad entry throws, so no comments are returned. Pictures come from the entry's own images
// array.
std::vector<Comment> TopicRecord::comments() const {
    std::vector<Comment> out;
    for (const auto& entry : show_comments) {
        const FieldReader r(entry, "Comment");
        Comment c;
        const json& owner = r.required("owner");
        if (!owner.is_object()) r.fail("owner", "not an object");
        c.owner = FieldReader(owner, "Comment owner").text("name");
        c.text = r.text("text");
        append_images(c.images, entry);
        out.push_back(std::move(c));
    }
    return out;
}

// topic_id is the only unique index; with IndexSpec::name() they are created as topic_id_1,
// create_time_1 and so on.
const std::vector<IndexSpec>& Talk::indexes() {
    static const std::vector<IndexSpec> list = {
        {"topic_id", true}, {"create_time", false}, {"talk.owner.user_id", false}, {"group.group_id", false}};
    return list;
}

// talk is required and must be an object; columns defaults to an empty list.
Talk Talk::from_document(const json& document) {
    const FieldReader r(document, "Talk");
    Talk t;
    read_topic_fields(r, t);
    t.talk = r.object("talk");
    t.columns = r.list_of_objects_or_empty("columns");
    return t;
}

// Only the talk object's images array is read.
std::vector<Image> Talk::images() const {
    std::vector<Image> out;
    append_images(out, talk);
    return out;
}

// Example: topic_id 42 gives topic_url() followed by "/42".
std::string Talk::topic_link() const { return config().topic_url() + "/" + std::to_string(topic_id); }

const std::vector<IndexSpec>& Qa::indexes() {
    static const std::vector<IndexSpec> list = {{"topic_id", true}, {"create_time", false}, {"group.group_id", false}};
    return list;
}

// question is required; answer may be absent, leaving an empty object from which images() adds
// nothing.
Qa Qa::from_document(const json& document) {
    const FieldReader r(document, "Qa");
    Qa q;
    read_topic_fields(r, q);
    q.question = r.object("question");
    q.answer = r.object_or_empty("answer");
    q.answered = r.boolean_or("answered", false);
    q.silenced = r.boolean_or("silenced", false);
    return q;
}

std::vector<Image> Qa::images() const {
    std::vector<Image> out;
    append_images(out, question);
    append_images(out, answer);
    return out;
}

const std::vector<IndexSpec>& Account::indexes() {
    static const std::vector<IndexSpec> list = {{"user_id", true}, {"owner", false}};
    return list;
}

Account Account::from_document(const json& document) {
    const FieldReader r(document, "Account");
    Account a;
    a.user_id = r.integer("user_id");
    a.name = r.text("name");
    a.alias = r.text_or("alias", "");
    const json& avatar = r.required("avatar");
    // Binary values and strings are both taken as the picture's bytes; to_document always writes
    // binary, so a string avatar becomes binary after one write.
    if (avatar.is_binary()) a.avatar.assign(avatar.get_binary().begin(), avatar.get_binary().end());
    else if (avatar.is_string()) a.avatar = avatar.get<std::string>();
    else r.fail("avatar", "not bytes");
    a.avatar_url = r.text("avatar_url");
    a.location = r.text("location");
    a.description = r.text_or("description", "");
    a.owner = r.boolean_or("owner", false);
    return a;
}

json Account::to_document() const {
    json doc;
    doc["user_id"] = user_id;
    doc["name"] = name;
    doc["alias"] = alias;
    doc["avatar"] = json::binary(std::vector<std::uint8_t>(avatar.begin(), avatar.end()));
    doc["avatar_url"] = avatar_url;
    doc["location"] = location;
    doc["description"] = description;
    doc["owner"] = owner;
    return doc;
}

const std::vector<IndexSpec>& PlanetLink::indexes() {
    static const std::vector<IndexSpec> list = {{"name", true}, {"link", true}};
    return list;
}

// The link pattern comes from the configuration, is compiled on each call and must match the whole
// link, not just a part. Without last_used, the current time cut to milliseconds is stored.
PlanetLink PlanetLink::make(std::string name, std::string link, std::optional<UtcTime> last_used) {
    if (name.empty()) throw ValidationError("PlanetLink name: at least 1 character");
    const RE2 pattern(config().planet_link_pattern());
    if (!RE2::FullMatch(link, pattern)) throw ValidationError("PlanetLink link: not a planet link");
    PlanetLink p;
    p.name = std::move(name);
    p.link = std::move(link);
    p.last_used = last_used ? *last_used : date::floor<Millis>(std::chrono::system_clock::now());
    return p;
}

// Goes through make(), so stored links are validated exactly like new ones; an absent last_used
// becomes now.
PlanetLink PlanetLink::from_document(const json& document) {
    const FieldReader r(document, "PlanetLink");
    return make(r.text("name"), r.text("link"), r.date_or_now("last_used"));
}

json PlanetLink::to_document() const {
    json doc;
    doc["name"] = name;
    doc["link"] = link;
    // Written as {"$date": ms}, the form date_or_now reads back through as_date.
    doc["last_used"] = make_date(last_used);
    return doc;
}

// Example: ".../group/123" gives "123". A link containing "group" but no "/" makes rfind return
// npos, and npos + 1 wraps to 0, giving the whole link.
std::string PlanetLink::group_id() const {
    if (link.find("group") == std::string::npos) return {};
    return link.substr(link.rfind('/') + 1);
}

namespace models {

// key is unique, so each setting is stored once.
const std::vector<IndexSpec>& Setting::indexes() {
    static const std::vector<IndexSpec> list = {{"key", true}};
    return list;
}

// key must be text; value may be any JSON. Unlike the FieldReader accessors, a stored null stays
// null here, and an absent value also yields null; the FieldReader constructor has already checked
// that the document is an object.
Setting Setting::from_document(const json& document) {
    const FieldReader r(document, "Setting");
    Setting s;
    s.key = r.text("key");
    auto it = document.find("value");
    s.value = it == document.end() ? json() : *it;
    return s;
}

}  // namespace models

}  // namespace tobrask
