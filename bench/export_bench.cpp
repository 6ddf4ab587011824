// Side-by-side benchmark of the document writers: Tobrask against a Python reference on ReportLab and
// python-docx, the same generated topics and pictures, in one run. Each side runs in a child process so
// that its peak memory can be read.
//   export_bench [topics]      (default 200, three pictures each)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "config/config.h"
#include "export/export.h"
#include "store/bson_convert.h"
#include "support/temp_dir.h"
#include "topic_generator.h"
#include "utils/resources.h"

using namespace tobrask;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The parent's environment is handed to each spawned child.
extern char** environ;

namespace {

// The wall time of one child process and its peak resident memory in megabytes.
struct Run {
    double seconds;
    double peak_mb;
};

// Runs argv to its end; wall time and the child's peak resident memory.
Run measure(const std::vector<std::string>& argv) {
    // Builds the null-terminated pointer array that posix_spawn needs. The pointers point into
    // argv's strings, so argv must outlive the call.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a full path; both callers pass one.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) throw std::runtime_error("spawn " + argv[0]);
    int status = 0;
    rusage usage{};
    // Blocks until this child ends and fills in its resource usage. On Linux ru_maxrss is in
    // kilobytes, so 204800 becomes 200.0 MB.
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child that fails or is killed by a signal throws, naming the program and its first
    // argument. argv therefore needs at least two elements.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
    return {seconds, usage.ru_maxrss / 1024.0};
}

// Writes a smooth colour gradient as a JPEG at quality 85. Each channel base is 0 to 199 and the
// gradient adds at most 49 (red, green) or 39 (blue), so values stay at or below 248 and fit an
// unsigned char.
void write_jpeg(const fs::path& path, int w, int h, unsigned seed) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    std::mt19937 random(seed);
    const int r = random() % 200, g = random() % 200, b = random() % 200;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(r + (x * 50 / w));
            p[1] = static_cast<unsigned char>(g + (y * 50 / h));
            p[2] = static_cast<unsigned char>(b + ((x + y) % 40));
        }
    fs::create_directories(path.parent_path());
    stbi_write_jpg(path.c_str(), w, h, 3, pixels.data(), 85);
}

// Reads one JSON talk per line. The ISO create_time string is turned into a date before
// Talk::from_document reads the document. A malformed line throws.
std::vector<Talk> load_talks(const fs::path& data) {
    std::vector<Talk> talks;
    std::ifstream in(data);
    for (std::string line; std::getline(in, line);) {
        json doc = json::parse(line);
        doc["create_time"] = make_date(*parse_iso_datetime(doc["create_time"].get<std::string>()));
        talks.push_back(Talk::from_document(doc));
    }
    return talks;
}

void configure(const fs::path& workspace);

// `count` generated talks with three JPEG pictures each, stored as originals in the workspace.
void write_data_set(const fs::path& data, int count) {
    // Uses qa_share 0, so every topic is a talk, and the default seed, so each run gets the same
    // data. Each talk's pictures are replaced by three with ids topic_id*10+k. Each picture's file
    // is written at the path Image::original_file gives, sized 1080, 1200 and 1320 by 810. That
    // path depends on the workspace, so configure must run first.
    Topics topics = bench::generate_topics(static_cast<size_t>(count), {.qa_share = 0});
    fs::create_directories(data.parent_path());
    std::ofstream out(data);
    unsigned seed = 1;
    for (Topic& topic : topics) {
        json images = json::array();
        for (int k = 0; k < 3; ++k) {
            const std::int64_t id = topic["topic_id"].get<std::int64_t>() * 10 + k;
            images.push_back(json{{"image_id", id}, {"type", "jpg"}, {"original", {{"url", "u"}}}});
            const Image image{id, "", "", "u", "jpg"};
            write_jpeg(image.original_file(), 1080 + 120 * k, 810, seed++);
        }
        topic["talk"]["images"] = images;
        out << topic.dump() << '\n';
    }
}

// The children call this with the same workspace path, so they find the pictures the parent wrote.
void configure(const fs::path& workspace) {
    config().app_dir = TOBRASK_BENCH_APP_DIR;
    config().edit_setting([&](Setting& s) { s.workspace = workspace; });
}

}  // namespace

int main(int argc, char** argv) {
    // Child roles: export_bench single|merged <workspace> <data> <output>
    if (argc == 5) {
        // Child role: the exporter runs alone in this process, so the parent's wait4 reports its
        // peak memory only.
        configure(argv[2]);
        const auto talks = load_talks(argv[3]);
        if (std::string(argv[1]) == "single") {
            // "single" writes each talk separately; any other mode writes one merged export of all
            // talks.
            for (const Talk& talk : talks) export_talk(argv[4], talk);
        } else {
            convergent_export_talks(argv[4], "merged", "merged", talks);
        }
        return 0;
    }
    // export_bench prepare <dir> <topics>: only write the data set, for profiling one side alone.
    const bool prepare_only = argc == 4 && std::string(argv[1]) == "prepare";
    // Prepare mode takes its count from argv[3]. Otherwise argv[1] is used if present, else 200.
    // std::stoi throws on text that is not a number.
    const int count = prepare_only ? std::stoi(argv[3]) : argc > 1 ? std::stoi(argv[1]) : 200;
    test::TempDir scratch;
    // Prepare mode writes into the given directory; a normal run uses a temporary one.
    const fs::path work = prepare_only ? fs::path(argv[2]) : scratch.path();
    configure((work / "workspace"));
    const fs::path data = work / "topics.jsonl";
    write_data_set(data, count);
    if (prepare_only) return 0;

    // Reads the running binary's own path, so the child runs the same build.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string reference = std::string(TOBRASK_BENCH_DIR) + "/export_bench_reference.py";
    // The Python reference does not read this configuration, so the pictures folder, the font and
    // the placeholder picture are passed to it explicitly.
    const std::string images = config().images_dir().string();
    const std::string font = open_builtin_font("SimSun.ttf").string();
    const std::string placeholder = not_found_image_path().string();
    std::printf("%d topics with 3 JPEG pictures each\n", count);
    std::printf("%-16s %10s %10s %8s %12s %12s %8s\n", "export", "tobrask", "reference", "speed", "tobrask mem", "ref mem", "mem");
    // For each mode the two sides run one after the other, never at once, so neither competes for
    // CPU or memory.
    for (const char* mode : {"single", "merged"}) {
        const Run ours = measure({self, mode, ((work / "workspace")).string(), data.string(), (work / "ours" / mode).string()});
        const Run theirs = measure({"/usr/bin/python3", reference, mode, data.string(), images, font, placeholder,
                                    (work / "reference" / mode).string()});
        std::printf("%-16s %8.2f s %8.2f s %7.1fx %9.1f MB %9.1f MB %7.1fx\n", mode, ours.seconds, theirs.seconds,
                    theirs.seconds / ours.seconds, ours.peak_mb, theirs.peak_mb, theirs.peak_mb / ours.peak_mb);
        // Flushing keeps each row ahead of later child and shell output on the same stream.
        std::fflush(stdout);
    }
    std::printf("speed = reference time / tobrask time; mem = reference peak / tobrask peak\n");
    // The merged PDF's path follows from the output folder of the merged child and the two
    // "merged" names it passes to the exporter.
    const fs::path merged_pdf = work / "ours" / "merged" / "merged" / "merged.pdf";
    std::printf("\npictures of the merged PDF (first lines of pdfimages -list):\n");
    std::fflush(stdout);
    // Lists the pictures embedded in the merged PDF using the external pdfimages tool; only the
    // first five lines are shown.
    std::system(("pdfimages -list '" + merged_pdf.string() + "' | head -5").c_str());
    return 0;
}
