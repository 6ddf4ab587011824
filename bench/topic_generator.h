#pragma once
// Realistic topics for benchmarks: Chinese text of varied length, pictures in three sizes, comments
// with pictures, columns, talks and Q&As, in the service's shape. Deterministic for a given seed.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "store/models.h"

namespace tobrask::bench {

struct GeneratorOptions {
    std::uint32_t seed = 20240501;
    double qa_share = 0.2;          // fraction of Q&As
    std::int64_t group_id = 51122414412554;
    std::int64_t first_topic_id = 8855221400000000;
};

// `count` topics, one minute apart going back from 2024-12-31, newest first as the service pages them.
Topics generate_topics(std::size_t count, const GeneratorOptions& options = {});

}  // namespace tobrask::bench
