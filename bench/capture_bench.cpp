// The capture step on one batch as a page produces it: 57 performance-log entries of which 2 are topic
// answers of 20 talks, parsed and stored (no media; talks have no accounts to fetch), against the real
// database server.
#include <benchmark/benchmark.h>

#include "config/config.h"
#include "harvest/spider.h"
#include "support/database.h"
#include "support/scripted_browser.h"
#include "support/temp_dir.h"
#include "topic_generator.h"

using namespace tobrask;
using json = nlohmann::json;

namespace {

struct Batch {
    json entries = json::array();
    std::map<std::string, std::string> bodies;
};

// Builds one page's log batch: 55 unrelated entries, then two response entries inserted at index
// 20 and then 40 (57 entries in all), each tied by request id "r0" or "r1" to a body of 20
// generated talks. The topic ids start at the default plus (seed*2+a)*100, so seed 1 uses blocks
// +200 and +300 and seed 2 uses +400 and +500; each timed iteration therefore brings topics not
// yet stored.
Batch make_batch(std::uint32_t seed) {
    Batch batch;
    const std::string base = "https://api.zsxq.com/v2/groups/51122414412554/topics?scope=all&count=20";
    for (int i = 0; i < 55; ++i) batch.entries.push_back(test::other_entry(i));
    for (int a = 0; a < 2; ++a) {
        const Topics topics = bench::generate_topics(20, {.seed = seed + a, .qa_share = 0, .first_topic_id = 8855221400000000 + (seed * 2 + a) * 100});
        const std::string id = "r" + std::to_string(a);
        batch.bodies[id] = nlohmann::ordered_json{{"succeeded", true}, {"resp_data", {{"topics", topics}}}}.dump();
        batch.entries.insert(batch.entries.begin() + 20 * (a + 1), test::response_entry(base + "&n=" + std::to_string(a), id));
    }
    return batch;
}

// One static Spider is shared by both benchmarks. It has no queue handler, an empty browser
// factory and a callback that ignores its argument. Each call points it at the given scripted
// browser and group id, so the later benchmark replaces the earlier one's browser.
Spider& spider_for(const std::shared_ptr<test::ScriptedBrowser>& browser) {
    static Spider spider(nullptr, {}, [](double) {});
    spider.set_browser_for_test(browser);
    spider.set_group_id("51122414412554");
    return spider;
}

// Turns off picture, comment-picture and file downloads, so the timed step covers only parsing and
// storage.
void configure_media_off() {
    config().edit_setting([](Setting& s) {
        s.skip_download_images = true;
        s.skip_download_images_in_comments = true;
        s.skip_download_files = true;
    });
}

void BM_CaptureNewTopics(benchmark::State& state) {
    auto browser = std::make_shared<test::ScriptedBrowser>();
    Spider& spider = spider_for(browser);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        // Emptying the collections and generating the batch happen outside the timing.
        state.PauseTiming();
        test::clear_collections();
        const Batch batch = make_batch(seed++);
        browser->bodies = batch.bodies;
        state.ResumeTiming();
        benchmark::DoNotOptimize(spider._process_events(batch.entries));
    }
    // Uses a rate of two answers per iteration, inverted, so the counter reads seconds per answer;
    // for example 100 iterations in 5 s of real time give 0.025.
    state.counters["seconds_per_answer"] = benchmark::Counter(2.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A first untimed pass stores the batch. Each timed pass then replays the same entries, so every
// topic it meets is already in the database.
void BM_CaptureDuplicates(benchmark::State& state) {
    auto browser = std::make_shared<test::ScriptedBrowser>();
    Spider& spider = spider_for(browser);
    test::clear_collections();
    const Batch batch = make_batch(7);
    browser->bodies = batch.bodies;
    spider._process_events(batch.entries);
    for (auto _ : state) benchmark::DoNotOptimize(spider._process_events(batch.entries));
    state.counters["seconds_per_answer"] = benchmark::Counter(2.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CaptureNewTopics)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_CaptureDuplicates)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    test::TempDir home;
    // The temporary home and database must be ready, and media switched off, before any benchmark
    // runs.
    test::use_temporary_home(home.path(), TOBRASK_BENCH_APP_DIR);
    test::DatabaseEnvironment database;
    database.SetUp();
    configure_media_off();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    database.TearDown();
    return 0;
}
