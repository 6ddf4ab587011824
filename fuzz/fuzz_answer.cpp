// An API answer body through what the capture step does with it before the database: the topic list,
// the pinned attachments, the date-times, the BSON document, and the records read back from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "errors.h"
#include "harvest/spider.h"
#include "store/bson_convert.h"
#include "store/models.h"
#include "store/repository.h"
#include "store/storage.h"

using namespace tobrask;
using ojson = nlohmann::ordered_json;

namespace {

// Chooses the model by the type field; a missing or non-string type reads no whole record.
// ValidationError is expected and swallowed, and any other exception reaches the fuzzer as a
// finding.
void read_back(const ojson& document) {
    const auto type_field = document.find("type");
    const std::string type = type_field != document.end() && type_field->is_string() ? type_field->get<std::string>() : "";
    try {
        if (type == "talk") {
            const Talk talk = Talk::from_document(document);
            (void)talk.images();
            (void)talk.comments();
        } else if (type == "q&a") {
            const Qa qa = Qa::from_document(document);
            (void)qa.images();
            (void)qa.comments();
        }
    } catch (const ValidationError&) {
    }
    // Owners and pictures of each side are read on their own too, so they are exercised even when
    // the whole-record read refused the document.
    for (const char* side : {"talk", "question", "answer"}) {
        if (!document.contains(side) || !document[side].is_object()) continue;
        const ojson& part = document[side];
        if (part.contains("owner") && part["owner"].is_object()) {
            // Works on a copy with an empty binary avatar added, so the document itself is left
            // unchanged.
            ojson person = part["owner"];
            person["avatar"] = ojson::binary({});
            try {
                (void)Account::from_document(person);
            } catch (const ValidationError&) {
            }
        }
        if (part.contains("images") && part["images"].is_array())
            for (const auto& image : part["images"]) {
                try {
                    const Image picture = Image::from_dict(image);
                    (void)picture.thumbnail_file();
                    (void)picture.large_file();
                } catch (const ValidationError&) {
                }
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    ojson answer;
    try {
        answer = ojson::parse(body);
    } catch (const ojson::exception&) {
        return 0;
    }
    // Only bodies whose succeeded field is exactly true, with a resp_data object holding a topics
    // array, go further.
    if (!answer.is_object() || !answer.contains("succeeded") || answer["succeeded"] != true) return 0;
    if (!answer.contains("resp_data") || !answer["resp_data"].is_object()) return 0;
    const ojson& data_part = answer["resp_data"];
    if (!data_part.contains("topics") || !data_part["topics"].is_array()) return 0;
    Topics topics;
    // Topic entries that are not objects are dropped.
    for (const auto& topic : data_part["topics"])
        if (topic.is_object()) topics.push_back(topic);
    (void)Spider::_extract_files(topics);
    for (Topic& topic : topics) {
        try {
            RecordTransformer::transform_time_field(topic);
        } catch (const ValidationError&) {
            continue;  // the whole answer is refused with a log line
        }
        // Each converted topic goes to BSON and back, and read_back works on the copy decoded from
        // BSON.
        BsonPtr document = to_bson(topic);
        read_back(from_bson(document.get()));
    }
    return 0;
}
