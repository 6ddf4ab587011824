// Side-by-side benchmark of the store: Tobrask's repository against pymongo on the same server, the
// same generated data and the same operations, in one run.
//   store_bench [sizes...]      (default: 10000 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "store/dbms.h"
#include "store/mongo_client.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "topic_generator.h"

using namespace tobrask;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// Each page query runs three times and the middle time is kept.
constexpr int kRepeats = 3;
constexpr const char* kKeyword = "长期主义";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts the three times and takes the middle one, so times 4.1, 3.8 and 9.0 ms give 4.1. A single
// slow outlier does not move the figure.
template <typename F>
double median_ms(F&& work) {
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Figures {
    double save_per_answer_ms;
    double page_ms;
    double keyword_page_ms;
};

// Takes the topics by value because slices are moved out of them. Saving is timed once over all
// slices, not by median.
Figures run_ours(Topics topics) {
    Figures f{};
    const auto start = Clock::now();
    std::size_t answers = 0;
    // Saves in slices of 20, as one answer arrives. For example 10000 topics make 500 slices, and
    // 10010 make 501 with a last slice of 10. The total time is divided by the slice count.
    for (std::size_t i = 0; i < topics.size(); i += 20, ++answers) {
        Topics answer(std::make_move_iterator(topics.begin() + i),
                      std::make_move_iterator(topics.begin() + std::min(i + 20, topics.size())));
        repository::bulk_save_topics(answer);
    }
    f.save_per_answer_ms = ms_since(start) / static_cast<double>(answers);
    // One list page: the total count plus the first 10 records. It aborts if the count is negative
    // or more than 10 records come back, so a wrong query cannot show up as a fast one.
    auto page = [](const std::string& keyword) {
        const std::int64_t n = repository::count_talk({.keyword = keyword});
        auto records = repository::search_talk({.keyword = keyword, .limit = 10}).to_vector();
        if (n < 0 || records.size() > 10) std::abort();
    };
    // An empty keyword runs the unfiltered page; the next line runs the page with the fixed
    // keyword.
    f.page_ms = median_ms([&] { page(""); });
    f.keyword_page_ms = median_ms([&] { page(kKeyword); });
    return f;
}

Figures run_pymongo(const std::filesystem::path& data_file) {
    const std::string script = std::string(TOBRASK_BENCH_DIR) + "/store_bench_pymongo.py";
    // The script reads the same data file and prints one JSON object with the three figures.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + data_file.string() + "'";
    // The address with its password travels in the environment, never on a command line.
    ::setenv("TOBRASK_BENCH_DB_URI", config().db_uri().c_str(), 1);
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // A failed popen gives status -1, which is reported like a failed script.
    const int status = pipe ? ::pclose(pipe) : -1;
    ::unsetenv("TOBRASK_BENCH_DB_URI");
    // The script's collected output goes into the error message, so its own error text is shown.
    if (status != 0) throw std::runtime_error("pymongo side failed: " + output);
    const json result = json::parse(output);
    return {result["save_per_answer_ms"], result["page_ms"], result["keyword_page_ms"]};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    // Sizes come from the arguments; std::stoul throws on text that is not a number.
    for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};

    test::TempDir home;
    test::use_temporary_home(home.path(), TOBRASK_BENCH_APP_DIR);
    test::DatabaseEnvironment database;
    database.SetUp();

    std::printf("%-38s %12s %12s %8s\n", "operation", "tobrask", "pymongo", "ratio");
    for (std::size_t size : sizes) {
        // The same default seed is used for both sides. The topics are written as JSON lines so
        // the Python side loads exactly the same data.
        const Topics topics = bench::generate_topics(size, {.qa_share = 0});
        const auto data_file = home / "topics.jsonl";
        {
            std::ofstream out(data_file);
            for (const auto& t : topics) out << t.dump() << '\n';
        }
        Figures ours{}, theirs{};
        try {
            // The collections are emptied before and after each side, so both start from empty and
            // neither counts the other's data. On failure they are emptied as well and the size is
            // skipped.
            test::clear_collections();
            ours = run_ours(topics);
            test::clear_collections();
            theirs = run_pymongo(data_file);
            test::clear_collections();
        } catch (const std::exception& e) {
            std::printf("%zu talks: failed: %s\n", size, e.what());
            test::clear_collections();
            continue;
        }
        auto row = [](const std::string& name, double a, double b) {
            // The ratio is pymongo time over Tobrask time.
            std::printf("%-38s %9.2f ms %9.2f ms %7.2fx\n", name.c_str(), a, b, b / a);
        };
        const std::string n = std::to_string(size);
        row("save answer of 20 (" + n + " talks)", ours.save_per_answer_ms, theirs.save_per_answer_ms);
        row("count + first page (" + n + ")", ours.page_ms, theirs.page_ms);
        row("count + first page, keyword (" + n + ")", ours.keyword_page_ms, theirs.keyword_page_ms);
        std::fflush(stdout);
    }
    std::printf("ratio = pymongo time / tobrask time (above 1: tobrask is faster)\n");
    database.TearDown();
    return 0;
}
