/*
 * Exercises the stored-record models and their helpers: Talk and Qa built from topic documents
 * taken from a sample API answer, PlanetLink validation and group id extraction, the key layout of
 * Account documents, the BSON round trip, and parsing of ISO date-times. Each topic test reloads
 * the sample file through sample_topics and edits its own copy of one document, so no test sees
 * another test's changes. Times are compared after formatting in UTC, so an offset in the input
 * shows up as a shifted clock time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "errors.h"
#include "store/bson_convert.h"
#include "store/models.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

using json = nlohmann::ordered_json;

// Reads the recorded answer from the test data folder and returns its topic array; element 0 is
// used as a talk and element 1 as a Q&A in every test below.
json sample_topics() {
    return json::parse(test::read_file(std::filesystem::path(TOBRASK_TEST_DATA_DIR) / "topics-answer.json"))["resp_data"]["topics"];
}

TEST(TalkRecord, ReadsAStoredTalkWithExtraKeysAndDerivesItsValues) {
    json doc = sample_topics()[0];
    // Adds the shape a stored document has beyond the API answer, an _id in extended JSON form and
    // create_time as a date value instead of text, so from_document is checked against that form.
    doc["_id"] = json{{"$oid", "65f0c0ffee0000000000abcd"}};
    doc["create_time"] = make_date(*parse_iso_datetime("2024-05-02T00:30:05.123+0800"));
    const Talk talk = Talk::from_document(doc);
    EXPECT_EQ(talk.topic_id, 8855221411452222);
    EXPECT_EQ(talk.type, "talk");
    EXPECT_TRUE(talk.digested);
    EXPECT_EQ(talk.comments_count, 7);
    // create_time is held in UTC with milliseconds kept: 00:30:05.123 at +0800 becomes
    // 16:30:05.123 on the previous day.
    EXPECT_EQ(date::format("%F %T", talk.create_time), "2024-05-01 16:30:05.123");
    // ctime_cst converts back to +0800 and stops at the minute, so the seconds and milliseconds
    // are dropped.
    EXPECT_EQ(talk.ctime_cst(), "2024-05-02 00:30");
    EXPECT_EQ(talk.topic_link(), config().topic_url() + "/8855221411452222");

    const auto images = talk.images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].image_id, 18541111212);
    EXPECT_EQ(images[1].type, "png");
    EXPECT_EQ(images[1].original_url, "https://images.zsxq.com/18541111212_orig.png");

    // The first comment carries one image and the second none, so reading runs both with and
    // without an image list.
    const auto comments = talk.comments();
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].owner, "读者甲");
    EXPECT_EQ(comments[0].images.size(), 1u);
    EXPECT_EQ(comments[1].text, "第二条评论");
    EXPECT_TRUE(comments[1].images.empty());
    // columns stays raw JSON, so its entries are read by key.
    ASSERT_EQ(talk.columns.size(), 2u);
    EXPECT_EQ(talk.columns[1]["name"], "精选");
}

TEST(QaRecord, ImagesAreQuestionImagesThenAnswerImages) {
    json doc = sample_topics()[1];
    const Qa qa = Qa::from_document(doc);
    // The expected count is taken from the sample itself, so the check holds however many pictures
    // each part has; an answer without an images key adds zero.
    const size_t question_images = doc["question"]["images"].size();
    const size_t answer_images = doc["answer"].contains("images") ? doc["answer"]["images"].size() : 0;
    ASSERT_EQ(qa.images().size(), question_images + answer_images);
    EXPECT_EQ(qa.images().front().image_id, doc["question"]["images"][0]["image_id"].get<std::int64_t>());

    // Doubling the first question image and removing the answer checks that duplicate images are
    // kept and that a missing answer reads as empty instead of failing.
    doc["question"]["images"] = json::array({doc["question"]["images"][0], doc["question"]["images"][0]});
    doc.erase("answer");
    EXPECT_EQ(Qa::from_document(doc).images().size(), 2u);
    EXPECT_TRUE(Qa::from_document(doc).answer.empty());
}

// Each case starts from a valid sample and breaks one key, either by erasing it or by overwriting
// its value, then expects ValidationError; topic 1 goes through Qa and topic 0 through Talk.
TEST(TopicRecords, RefuseDocumentsThatBreakTheirRules) {
    struct Case { const char* name; int topic; const char* key; json value; bool erase; };
    // The topic id must be a whole number within signed 64 bits: 18446744073709551615 is the
    // largest unsigned 64-bit value and does not fit, and 1e300 and 1.5 are not whole numbers in
    // range.
    const Case cases[] = {
        {"qa without question", 1, "question", nullptr, true},
        {"talk without talk", 0, "talk", nullptr, true},
        {"topic id as text", 0, "topic_id", "885", false},
        {"topic id beyond 64 bits", 0, "topic_id", 18446744073709551615ull, false},
        {"topic id a huge float", 0, "topic_id", 1e300, false},
        {"topic id a fraction", 0, "topic_id", 1.5, false},
        {"group not an object", 0, "group", json::array(), false},
        {"create time not a date", 0, "create_time", "yesterday", false},
        {"digested as number", 0, "digested", 1, false},
        {"comments not a list", 0, "show_comments", json::object(), false},
    };
    for (const auto& c : cases) {
        json doc = sample_topics()[c.topic];
        if (c.erase) doc.erase(c.key);
        else doc[c.key] = c.value;
        if (c.topic == 1) EXPECT_THROW(Qa::from_document(doc), ValidationError) << c.name;
        else EXPECT_THROW(Talk::from_document(doc), ValidationError) << c.name;
    }
}

// The owner name of a comment is not checked by from_document; the error appears only when
// comments() reads the list.
TEST(TopicRecords, CommentWithoutOwnerNameFailsToRead) {
    json doc = sample_topics()[0];
    doc["show_comments"][1]["owner"].erase("name");
    const Talk talk = Talk::from_document(doc);
    EXPECT_THROW(talk.comments(), ValidationError);
}

// Only the origin followed by /group/ and digits passes, and a single digit is enough; a trailing
// slash, a query, a newline, an empty id, another scheme or host, text before the origin and an
// empty name are each rejected.
TEST(PlanetLinkRecord, AcceptsOnlyThePlanetAddressOfTheService) {
    struct Case { std::string name; std::string link; bool valid; };
    const std::string origin = config().web_origin;
    const Case cases[] = {
        {"示例", origin + "/group/51122414412554", true},
        {"示例", origin + "/group/5", true},
        {"示例", origin + "/group/51122414412554/", false},
        {"示例", origin + "/group/51122414412554?x=1", false},
        {"示例", origin + "/group/51122414412554\n", false},
        {"示例", origin + "/group/", false},
        {"示例", "http://wx.zsxq.com/group/51122414412554", false},
        {"示例", "https://wxazsxq.com/group/51122414412554", false},
        {"示例", "https://evil.example/group/51122414412554", false},
        {"示例", "x" + origin + "/group/1", false},
        {"", origin + "/group/51122414412554", false},
    };
    for (const auto& c : cases) {
        if (c.valid) EXPECT_NO_THROW(PlanetLink::make(c.name, c.link)) << c.link;
        else EXPECT_THROW(PlanetLink::make(c.name, c.link), ValidationError) << c.name << " " << c.link;
    }
}

TEST(PlanetLinkRecord, GroupIdIsTheLastPartOfTheLink) {
    EXPECT_EQ(PlanetLink::make("a", config().web_origin + "/group/51122414412554").group_id(), "51122414412554");
    // A link set directly, without make, that has no /group/ part gives an empty id instead of
    // throwing.
    PlanetLink other;
    other.link = "https://wx.zsxq.com/topic/1";
    EXPECT_EQ(other.group_id(), "");
}

// to_document writes all eight keys in a fixed order, including alias, description and owner,
// which this test never sets.
TEST(AccountRecord, StoresExactlyItsEightFieldsWithTheAvatarAsBytes) {
    Account a;
    a.user_id = 66;
    a.name = "提问者小张";
    // The explicit length keeps the zero byte inside the value instead of cutting the string
    // there.
    a.avatar = std::string("\x89PNG\0\x01", 6);
    a.avatar_url = "https://images.zsxq.com/avatar/66.jpg";
    a.location = "浙江";
    const json doc = a.to_document();
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("user_id", "name", "alias", "avatar", "avatar_url", "location",
                                             "description", "owner"));
    // Because the avatar is stored as binary rather than text, the BSON round trip below returns
    // exactly the same bytes.
    EXPECT_TRUE(doc["avatar"].is_binary());
    const Account back = Account::from_document(from_bson(to_bson(doc).get()));
    EXPECT_EQ(back.avatar, a.avatar);
    EXPECT_EQ(back.name, a.name);
    EXPECT_FALSE(back.owner);
}

// The round trip must keep z before a as ordered_json holds them, store 3000000000 (past 32-bit
// range) as int64, and turn the $date object into a BSON date that comes back in the same extended
// form.
TEST(BsonConversion, KeepsKeyOrderTypesDatesAndUnknownKeys) {
    const json doc = json::parse(R"({"z": 1, "a": 3000000000, "f": 1.5, "s": "文字", "n": null, "b": true,
                                     "list": [1, {"k": "v"}], "when": {"$date": 1714581005123}})");
    const json back = from_bson(to_bson(doc).get());
    EXPECT_EQ(back.dump(), doc.dump());
    bson_iter_t it;
    auto bson = to_bson(doc);
    ASSERT_TRUE(bson_iter_init_find(&it, bson.get(), "when"));
    EXPECT_EQ(bson_iter_type(&it), BSON_TYPE_DATE_TIME);
    ASSERT_TRUE(bson_iter_init_find(&it, bson.get(), "a"));
    EXPECT_EQ(bson_iter_type(&it), BSON_TYPE_INT64);
}

// Each accepted form is compared in UTC: +0800 and +08:00 both subtract eight hours, -0430 adds
// four and a half (12:00 becomes 16:30), digits past milliseconds are cut off, and a single
// fraction digit means tenths (.9 gives .900).
TEST(IsoTimes, ParseWithEveryOffsetFormAndKeepMilliseconds) {
    struct Case { const char* text; const char* utc; };
    const Case cases[] = {
        {"2024-05-02T00:30:05.123+0800", "2024-05-01 16:30:05.123"},
        {"2024-05-02T00:30:05.123+08:00", "2024-05-01 16:30:05.123"},
        {"2024-05-01T16:30:05.123Z", "2024-05-01 16:30:05.123"},
        {"2024-05-01T16:30:05.123456Z", "2024-05-01 16:30:05.123"},
        {"2024-05-02T00:30:05+0800", "2024-05-01 16:30:05.000"},
        {"2024-05-01T12:00:00.000-0430", "2024-05-01 16:30:00.000"},
        {"2024-05-02 00:30:05.9+08", "2024-05-01 16:30:05.900"},
        {"9999-12-31T23:59:59.999+0000", "9999-12-31 23:59:59.999"},  // beyond what nanoseconds can count
    };
    for (const auto& c : cases) {
        const auto t = parse_iso_datetime(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(date::format("%F %T", *t), c.utc) << c.text;
    }
    // Rejected forms include a date with no time, a time with no offset, month 13, trailing text,
    // out-of-range offsets and minutes, hour 24, the 30th of February and a five-digit year.
    for (const char* bad : {"", "2024-05-02", "yesterday", "2024-05-02T00:30:05", "2024-13-02T00:30:05+0800",
                            "2024-05-02T00:30:05+0800trailing",
                            // found by fuzzing: offsets and years that overflowed the parser's arithmetic
                            "2024-05-02T00:30:05+1093094880", "2024-05-02T00:30:05-2400", "2024-05-02T00:30:05+08:60",
                            "+12024-05-02T00:30:05Z", "2024-02-30T00:30:05Z", "2024-05-02T24:00:00Z"})
        EXPECT_FALSE(parse_iso_datetime(bad)) << bad;
}

}  // namespace
}  // namespace tobrask
