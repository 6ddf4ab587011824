#pragma once
// Stored records and the read views over stored topics. Each stored type names its collection and
// its indexes. Records are validated when built: a missing required field or a value of the wrong
// type throws ValidationError.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/storage.h"
#include "utils/time.h"

namespace tobrask {

// One topic exactly as the service sends it, keys in their order.
using Topic = nlohmann::ordered_json;
using Topics = std::vector<Topic>;

enum class TopicType { TALK, QA };
std::string_view topic_type_value(TopicType type);  // "talk", "q&a"

// One ascending single-field index; its server name is the field followed by "_1".
struct IndexSpec {
    std::string field;
    bool unique;
    std::string name() const { return field + "_1"; }
};

struct Comment {
    std::string owner;
    std::string text;
    std::vector<Image> images;
};

// Fields and derived values shared by talks and Q&As.
struct TopicRecord {
    std::int64_t topic_id = 0;
    nlohmann::ordered_json group;
    std::string type;
    nlohmann::ordered_json latest_likes = nlohmann::ordered_json::array();
    nlohmann::ordered_json show_comments = nlohmann::ordered_json::array();
    std::int64_t likes_count = 0;
    std::int64_t rewards_count = 0;
    std::int64_t comments_count = 0;
    std::int64_t reading_count = 0;
    std::int64_t readers_count = 0;
    bool digested = false;
    bool sticky = false;
    UtcTime create_time;
    nlohmann::ordered_json user_specific = nlohmann::ordered_json::object();

    std::string ctime_cst() const;  // "%Y-%m-%d %H:%M" in CST
    // One comment per entry of show_comments. Throws ValidationError for an entry without an owner
    // name or text.
    std::vector<Comment> comments() const;
};

struct Talk : TopicRecord {
    static constexpr const char* collection = "talk";
    static const std::vector<IndexSpec>& indexes();

    nlohmann::ordered_json talk;
    nlohmann::ordered_json columns = nlohmann::ordered_json::array();

    static Talk from_document(const nlohmann::ordered_json& document);
    std::vector<Image> images() const;
    std::string topic_link() const;
};

struct Qa : TopicRecord {
    static constexpr const char* collection = "qa";
    static const std::vector<IndexSpec>& indexes();

    nlohmann::ordered_json question;
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    bool answered = false;
    bool silenced = false;

    static Qa from_document(const nlohmann::ordered_json& document);
    // Question pictures, then answer pictures.
    std::vector<Image> images() const;
};

struct Account {
    static constexpr const char* collection = "account";
    static const std::vector<IndexSpec>& indexes();

    std::int64_t user_id = 0;
    std::string name;
    std::string alias;
    std::string avatar;  // the picture's bytes
    std::string avatar_url;
    std::string location;
    std::string description;
    bool owner = false;

    static Account from_document(const nlohmann::ordered_json& document);
    // All eight fields, the avatar as binary.
    nlohmann::ordered_json to_document() const;
};

struct PlanetLink {
    static constexpr const char* collection = "links";
    static const std::vector<IndexSpec>& indexes();

    std::string name;
    std::string link;
    UtcTime last_used;

    // Checks the name (at least one character) and the link (web origin + "/group/" + digits).
    static PlanetLink make(std::string name, std::string link, std::optional<UtcTime> last_used = std::nullopt);
    static PlanetLink from_document(const nlohmann::ordered_json& document);
    nlohmann::ordered_json to_document() const;
    // The part of the link after its last "/", or empty when the link does not contain "group".
    std::string group_id() const;
};

namespace models {
// A key/value record of the "setting" collection (not the user's settings file).
struct Setting {
    static constexpr const char* collection = "setting";
    static const std::vector<IndexSpec>& indexes();

    std::string key;
    nlohmann::ordered_json value;

    static Setting from_document(const nlohmann::ordered_json& document);
};
}  // namespace models

}  // namespace tobrask
