/*
 * Runs the repository functions against a real database server that DatabaseEnvironment starts
 * once for the whole executable, and DatabaseTest empties every collection before each test.
 * Topics are built with make_talk and make_qa, saved with bulk_save_topics, then read back through
 * the repository's find, count and search functions. Where the exact stored form matters, they are
 * read directly through the C driver instead. The local helpers give each talk a creation minute
 * equal to its id, so the newest-first default order can be checked by comparing topic ids.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "config/config.h"
#include "errors.h"
#include "store/bson_convert.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/topics.h"

namespace tobrask {
namespace {

using json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using test::make_qa;
using test::make_talk;

// Talk i (1-based) is created i minutes after 2024-05-01 00:00 CST.
std::string minute(int i) {
    char text[40];
    // Hours and minutes are derived from i, so i must stay below 1440: minute(75) gives 01:15. The
    // 28-character result fits the 40-byte buffer.
    std::snprintf(text, sizeof text, "2024-05-01T%02d:%02d:00.000+0800", i / 60, i % 60);
    return text;
}

// Builds talks with ids first to first+count-1, each created at minute(id), so a higher id is
// always newer; a count of 0 gives an empty list.
Topics talks(int first, int count) {
    Topics out;
    for (int i = first; i < first + count; ++i) out.push_back(make_talk({.topic_id = i, .create_time = minute(i)}));
    return out;
}

std::set<std::string> index_names(const char* collection) {
    auto shared = client();
    // The lease keeps a connection borrowed from the shared client until the end of the function,
    // after the cursor and collection have been destroyed.
    auto lease = shared->lease();
    mongoc_collection_t* coll = mongoc_client_get_collection(lease.get(), config().db_name.c_str(), collection);
    mongoc_cursor_t* cursor = mongoc_collection_find_indexes_with_opts(coll, nullptr);
    std::set<std::string> names;
    const bson_t* doc = nullptr;
    while (mongoc_cursor_next(cursor, &doc)) names.insert(from_bson(doc)["name"].get<std::string>());
    mongoc_cursor_destroy(cursor);
    mongoc_collection_destroy(coll);
    return names;
}

// Drains the cursor into topic ids, keeping the order the repository returned.
std::vector<std::int64_t> ids_of(RecordCursor<Talk> cursor) {
    std::vector<std::int64_t> ids;
    while (auto t = cursor.next()) ids.push_back(t->topic_id);
    return ids;
}

// Registering the environment in a namespace-scope initializer makes gtest start the database
// before the first test and stop it after the last.
const auto* const database = ::testing::AddGlobalTestEnvironment(new test::DatabaseEnvironment);

class Repository : public test::DatabaseTest {};

// The expected sets are exact, so any extra, missing or renamed index fails; the names follow the
// server's field_1 pattern for ascending single-field indexes.
TEST_F(Repository, IndexesCarryTheServersDefaultNamesAndEnsuringAgainChangesNothing) {
    repository::ensure_indexes();
    EXPECT_EQ(index_names("qa"), (std::set<std::string>{"_id_", "topic_id_1", "create_time_1", "group.group_id_1"}));
    EXPECT_EQ(index_names("talk"), (std::set<std::string>{"_id_", "topic_id_1", "create_time_1",
                                                          "talk.owner.user_id_1", "group.group_id_1"}));
    EXPECT_EQ(index_names("account"), (std::set<std::string>{"_id_", "user_id_1", "owner_1"}));
    EXPECT_EQ(index_names("setting"), (std::set<std::string>{"_id_", "key_1"}));
    EXPECT_EQ(index_names("links"), (std::set<std::string>{"_id_", "name_1", "link_1"}));
}

// Each case clears the collections, saves stored_before talks first, then saves the batch and
// compares the returned pair of topics counted and topics already present. For example, 5 of 20
// saves talks 1 to 5 first, so the batch reports 20 and 5. The article case shows that an article
// and an untyped topic are neither counted nor stored.
TEST_F(Repository, BulkSaveCountsEveryTopicAndTheDuplicates) {
    struct Case { const char* name; int stored_before; Topics batch; std::int64_t total; std::int64_t duplicated; };
    Topics mixed;
    for (int i = 1; i <= 12; ++i) mixed.push_back(make_talk({.topic_id = i, .create_time = minute(i)}));
    for (int i = 101; i <= 108; ++i) mixed.push_back(make_qa({.topic_id = i}));
    Topics with_article = talks(1, 3);
    with_article.push_back(json{{"topic_id", 9}, {"type", "article"}, {"group", {{"group_id", 1}}}});
    with_article.push_back(json{{"topic_id", 10}, {"group", {{"group_id", 1}}}});
    const Case cases[] = {
        {"5 of 20 stored", 5, talks(1, 20), 20, 5},
        {"all 20 stored", 20, talks(1, 20), 20, 20},
        {"12 talks and 8 q&as", 0, mixed, 20, 0},
        {"article and untyped ignored", 0, with_article, 3, 0},
    };
    for (auto c : cases) {
        test::clear_collections();
        Topics before = talks(1, c.stored_before);
        if (!before.empty()) repository::bulk_save_topics(before);
        EXPECT_EQ(repository::bulk_save_topics(c.batch), std::make_pair(c.total, c.duplicated)) << c.name;
    }
    // These counts reflect only the last case, whose three talks were saved.
    EXPECT_EQ(repository::count_talk({}), 3);
    EXPECT_EQ(repository::count_qa({}), 0);
}

TEST_F(Repository, BulkSaveWritesQasFirstAndChangesTopicsInPlace) {
    Topics batch = {make_talk({.topic_id = 1}), make_qa({.topic_id = 2})};
    // bulk_save_topics writes back into the caller's vector: each topic gains an _id and its
    // create_time becomes a date value.
    repository::bulk_save_topics(batch);
    for (const auto& topic : batch) {
        EXPECT_TRUE(topic["_id"].contains("$oid"));
        EXPECT_TRUE(as_date(topic["create_time"]));
    }
    // ObjectIds grow with creation: the Q&A was inserted before the talk.
    EXPECT_LT(batch[1]["_id"]["$oid"].get<std::string>(), batch[0]["_id"]["$oid"].get<std::string>());
    const auto talk = repository::find_talk(1);
    ASSERT_TRUE(talk);
    // make_talk's default creation time comes back as 16:30:05.123 in UTC and as 00:30 in +0800.
    EXPECT_EQ(date::format("%F %T", talk->create_time), "2024-05-01 16:30:05.123");
    EXPECT_EQ(talk->ctime_cst(), "2024-05-02 00:30");
    EXPECT_TRUE(repository::find_qa(2));
    // find_qa searches only the Q&A records, so talk 1 is not found there.
    EXPECT_FALSE(repository::find_qa(1));
}

// Reading the raw document back shows that saving adds _id and turns only create_time and
// modify_time into dates; every other key, including a file name with an apostrophe, stays as
// received.
TEST_F(Repository, StoredTopicsKeepEveryKeyAsReceived) {
    const json sample = json::parse(test::read_file(std::filesystem::path(TOBRASK_TEST_DATA_DIR) / "topics-answer.json"));
    Topics batch(sample["resp_data"]["topics"].begin(), sample["resp_data"]["topics"].end());
    repository::bulk_save_topics(batch);
    auto shared = client();
    auto lease = shared->lease();
    mongoc_collection_t* coll = mongoc_client_get_collection(lease.get(), config().db_name.c_str(), "talk");
    auto filter = to_bson(json{{"topic_id", 8855221411452222}});
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, filter.get(), nullptr, nullptr);
    const bson_t* doc = nullptr;
    ASSERT_TRUE(mongoc_cursor_next(cursor, &doc));
    json stored = from_bson(doc);
    mongoc_cursor_destroy(cursor);
    mongoc_collection_destroy(coll);
    json expected = sample["resp_data"]["topics"][0];
    expected["create_time"] = make_date(*parse_iso_datetime(expected["create_time"].get<std::string>()));
    expected["modify_time"] = make_date(*parse_iso_datetime(expected["modify_time"].get<std::string>()));
    stored.erase("_id");
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored["talk"]["files"][1]["name"], "it's notes.txt");
}

// The Q&A is saved before the talks are checked, so one bad time among the talks leaves one Q&A
// stored and no talks at all. The whole talk batch is validated before any talk is inserted.
TEST_F(Repository, UnparsableTimeAbortsThatCollectionBeforeAnythingIsInserted) {
    Topics batch = {make_qa({.topic_id = 1}), make_talk({.topic_id = 2}), make_talk({.topic_id = 3, .create_time = "soon"})};
    EXPECT_THROW(repository::bulk_save_topics(batch), ValidationError);
    EXPECT_EQ(repository::count_qa({}), 1);
    EXPECT_EQ(repository::count_talk({}), 0);
}

TEST_F(Repository, SearchFiltersPagesAndSortsTalks) {
    Topics batch = {
        make_talk({.topic_id = 1, .text = "Hello ABC world", .create_time = minute(1)}),
        make_talk({.topic_id = 2, .text = "第一行\n第二行 abc", .create_time = minute(2), .group_id = 7}),
        make_talk({.topic_id = 3, .text = "nothing here", .create_time = minute(3), .owner_id = 99}),
    };
    repository::bulk_save_topics(batch);
    // A keyword of only spaces counts all three talks, so blank keywords apply no filter.
    EXPECT_EQ(repository::count_talk({.keyword = "   "}), 3);
    // abc also matches Hello ABC world, so matching ignores case.
    EXPECT_EQ(repository::count_talk({.keyword = "abc"}), 2);
    // The default order is newest first, so talk 2 comes before talk 1.
    EXPECT_EQ(ids_of(repository::search_talk({.keyword = "abc"})), (std::vector<std::int64_t>{2, 1}));
    // The keyword is used as a pattern whose dot also matches a newline: 行, then the line break,
    // then 第二 in talk 2.
    EXPECT_EQ(ids_of(repository::search_talk({.keyword = "行.第二"})), (std::vector<std::int64_t>{2}));
    // sorting = 1 gives oldest first.
    EXPECT_EQ(ids_of(repository::search_talk({.sorting = 1})), (std::vector<std::int64_t>{1, 2, 3}));
    // A group_id of 0 means no group filter, so all three talks are counted.
    EXPECT_EQ(repository::count_talk({.group_id = 0}), 3);
    EXPECT_EQ(repository::count_talk({.group_id = 7}), 1);
    // only_owner keeps talks whose author is an account marked as owner; with no such account
    // nothing matches.
    EXPECT_EQ(repository::count_talk({.only_owner = true}), 0);

    Account owner;
    owner.user_id = 99;
    owner.name = "嘉宾";
    owner.avatar_url = "u";
    owner.location = "浙江";
    owner.owner = true;
    repository::save_account(owner);
    EXPECT_EQ(ids_of(repository::search_talk({.only_owner = true})), (std::vector<std::int64_t>{3}));

    const json range = {{"create_time", {{"$gte", make_date(*parse_iso_datetime(minute(2)))},
                                         {"$lte", make_date(*parse_iso_datetime(minute(3)))}}}};
    // The extra range includes both ends, so minutes 2 and 3 give talks 3 and 2 in newest-first
    // order.
    EXPECT_EQ(ids_of(repository::search_talk({.extra_filter = range})), (std::vector<std::int64_t>{3, 2}));
    // An extra condition on a field the filter already holds replaces it.
    EXPECT_EQ(repository::count_talk({.group_id = 7, .extra_filter = {{"group.group_id", 51122414412554}}}), 2);
}

TEST_F(Repository, SkipAndLimitPageTheNewestFirst) {
    Topics batch = talks(1, 25);
    repository::bulk_save_topics(batch);
    // With 25 talks listed newest first (ids 25 down to 1), skipping 10 starts at id 15, and a
    // limit of 10 ends at id 6.
    const auto page2 = ids_of(repository::search_talk({.skip = 10, .limit = 10}));
    EXPECT_EQ(page2.size(), 10u);
    EXPECT_EQ(page2.front(), 15);
    EXPECT_EQ(page2.back(), 6);
    // A limit of 0 means no limit, and skipping 20 of 25 leaves 5.
    EXPECT_EQ(ids_of(repository::search_talk({.limit = 0})).size(), 25u);
    EXPECT_EQ(ids_of(repository::search_talk({.skip = 20, .limit = 10})).size(), 5u);
}

TEST_F(Repository, InvalidPatternFailsWithTheServersError) {
    Topics batch = talks(1, 1);
    repository::bulk_save_topics(batch);
    // An unbalanced parenthesis is rejected by the server as a pattern. count fails at once, while
    // search_talk returns a cursor and the error only surfaces at its first next().
    EXPECT_THROW(repository::count_talk({.keyword = "("}), MongoError);
    auto cursor = repository::search_talk({.keyword = "("});
    EXPECT_THROW(cursor.next(), MongoError);
}

TEST_F(Repository, QasMatchTheQuestionOrTheAnswer) {
    Topics batch = {make_qa({.topic_id = 1, .question = "如何学习 Python?", .answer = "多写"}),
                    make_qa({.topic_id = 2, .question = "别的", .answer = "python 也行"}),
                    make_qa({.topic_id = 3, .question = "无关", .answer = "无关"})};
    repository::bulk_save_topics(batch);
    // A Q&A matches if either its question or its answer contains the keyword, ignoring case:
    // PYTHON finds topic 1 by its question and topic 2 by its answer.
    EXPECT_EQ(repository::count_qa({.keyword = "PYTHON"}), 2);
    auto cursor = repository::search_qa({.keyword = "python", .sorting = 1});
    std::vector<std::int64_t> ids;
    while (auto qa = cursor.next()) ids.push_back(qa->topic_id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(Repository, PlanetLinksAreListedMostRecentlyUsedFirst) {
    const std::string origin = config().web_origin;
    repository::add_planet_link(PlanetLink::make("甲", origin + "/group/1", *parse_iso_datetime("2024-01-01T00:00:00Z")));
    repository::add_planet_link(PlanetLink::make("乙", origin + "/group/2", *parse_iso_datetime("2024-02-01T00:00:00Z")));
    repository::add_planet_link(PlanetLink::make("丙", origin + "/group/3", *parse_iso_datetime("2024-03-01T00:00:00Z")));
    auto names = [] {
        std::vector<std::string> out;
        for (const auto& link : repository::list_planet_links()) out.push_back(link.name);
        return out;
    };
    // Links are ordered by their time of last use, newest first, so the one created last is listed
    // first.
    EXPECT_THAT(names(), ElementsAre("丙", "乙", "甲"));
    repository::update_planet_link_time("甲");
    // An unknown name is ignored without error.
    repository::update_planet_link_time("不存在");
    EXPECT_THAT(names(), ElementsAre("甲", "丙", "乙"));

    // The first pair clashes with an existing name and the second with an existing link; both
    // raise InvalidValueError with a message naming the new planet.
    for (const auto& [name, link] : {std::pair{"甲", origin + "/group/9"}, std::pair{"新", origin + "/group/2"}}) {
        try {
            repository::add_planet_link(PlanetLink::make(name, link));
            ADD_FAILURE() << name;
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("星球 ") + name + " 的名称或链接已经存在");
        }
    }
    repository::delete_planet_link("丙");
    // Deleting an unknown name also does nothing and raises no error.
    repository::delete_planet_link("不存在");
    EXPECT_THAT(names(), ElementsAre("甲", "乙"));
}

TEST_F(Repository, ListColumnsGivesTheDistinctColumnNamesOfOnePlanet) {
    Topics batch = {make_talk({.topic_id = 1, .columns = {"读书笔记", "精选"}}),
                    make_talk({.topic_id = 2, .columns = {"精选"}}),
                    make_talk({.topic_id = 3}),
                    make_talk({.topic_id = 4, .group_id = 7, .columns = {"别的星球"}})};
    repository::bulk_save_topics(batch);
    // Names are distinct within one group: 精选 appears in two talks but once in the result, talk 3
    // adds none, and group 7's column stays with group 7.
    EXPECT_THAT(repository::list_columns(51122414412554), UnorderedElementsAre("读书笔记", "精选"));
    EXPECT_THAT(repository::list_columns(7), ElementsAre("别的星球"));
    // Unlike the talk filters, group 0 here gives an empty list instead of every group.
    EXPECT_TRUE(repository::list_columns(0).empty());
    EXPECT_TRUE(repository::list_columns(12345).empty());
}

TEST_F(Repository, AccountsAreReplacedOrInserted) {
    Account a;
    a.user_id = 66;
    a.name = "提问者小张";
    a.avatar = std::string("\xff\xd8\xff\0", 4);
    a.avatar_url = "https://images.zsxq.com/avatar/66.jpg";
    a.location = "浙江";
    EXPECT_FALSE(repository::account_exist(66));
    repository::save_account(a);
    EXPECT_TRUE(repository::account_exist(66));
    a.owner = true;
    a.name = "小张";
    // save_account replaces the account with the same user_id, so this second save updates the
    // name and owner flag instead of adding a second document.
    repository::save_account(a);
    EXPECT_THAT(repository::list_owner_id(), ElementsAre(66));
    auto shared = client();
    auto lease = shared->lease();
    mongoc_collection_t* coll = mongoc_client_get_collection(lease.get(), config().db_name.c_str(), "account");
    // Raw documents are read to check that the avatar is stored as BSON binary with the generic
    // subtype rather than as a string.
    bson_t empty = BSON_INITIALIZER;
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &empty, nullptr, nullptr);
    const bson_t* doc = nullptr;
    std::vector<Account> stored;
    while (mongoc_cursor_next(cursor, &doc)) {
        bson_iter_t it;
        ASSERT_TRUE(bson_iter_init_find(&it, doc, "avatar"));
        ASSERT_EQ(bson_iter_type(&it), BSON_TYPE_BINARY);
        bson_subtype_t subtype;
        uint32_t length;
        const uint8_t* data;
        bson_iter_binary(&it, &subtype, &length, &data);
        EXPECT_EQ(subtype, BSON_SUBTYPE_BINARY);
        stored.push_back(Account::from_document(from_bson(doc)));
    }
    mongoc_cursor_destroy(cursor);
    mongoc_collection_destroy(coll);
    // A single stored document confirms that the second save replaced the first.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "小张");
    EXPECT_EQ(stored[0].avatar, a.avatar);
}

TEST_F(Repository, KeyValueSettingsAreUpserted) {
    EXPECT_FALSE(repository::find_setting("last_planet"));
    repository::save_setting("last_planet", "示例");
    // save_setting upserts by key, and the value may be any JSON; here an object replaces the
    // earlier string.
    repository::save_setting("last_planet", json{{"name", "示例"}, {"id", 5}});
    const auto found = repository::find_setting("last_planet");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, (json{{"name", "示例"}, {"id", 5}}));
}

TEST_F(Repository, ServerAnswersPing) { EXPECT_TRUE(repository::is_server_alive()); }

}  // namespace
}  // namespace tobrask
