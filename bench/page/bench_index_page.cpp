// The index page of a folder of many files: listing the folder, looking up each file's
// date and size, building the page and writing it as Shift-JIS.
//
//   bench_index_page [--folder=PATH] [--files=N] [--make-folder-only]
//                    [--write-page-once=FILE] [benchmark flags]
//
// The folder is made once and reused (a marker inside it records the file count).
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "page/index_page.h"
#include "platform/file_facts_posix.h"
#include "platform/page_encoder.h"
#include "platform/system_clock.h"

namespace tarnwick {
namespace {

std::string g_folder = "/tmp/tarnwick-bench-page";
int g_files = 100000;

std::string MarkerPath() {
    return g_folder + "/.tarnwick-bench-" + std::to_string(g_files);
}

// The i-th file name: plain names of varied length, Japanese ones, and ones with blanks
// and the characters the page escapes.
std::string FileName(int i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", i);
    switch (i % 10) {
        case 0:
            return std::string("資料_") + number + "_日本語のファイル名.txt";
        case 1:
            return std::string("R&D report #") + number + " 50% done.doc";
        case 2:
            return std::string("写真 ") + number + ".jpg";
        default:
            return "file_" + std::string(number) + std::string(i * 7 % 41, 'x') + ".dat";
    }
}

void MakeFolder() {
    if (::access(MarkerPath().c_str(), F_OK) == 0) return;
    if (::mkdir(g_folder.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), g_folder);
    for (int i = 0; i < g_files; ++i) {
        const std::string path = g_folder + "/" + FileName(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
        // Sizes up to about 3 MB (sparse), dates spread over 1995 to 2024.
        if (::ftruncate(fd, static_cast<off_t>(i) * 7919 % 3'000'000) != 0)
            throw std::system_error(errno, std::generic_category(), path);
        const time_t when = 788918400 + static_cast<time_t>(i) * 9461;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
    ::close(::open(MarkerPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

// The folder's visible names in byte order, as the file list would hold them.
std::vector<std::string> ReadNames() {
    std::vector<std::string> names;
    DIR* entries = ::opendir(g_folder.c_str());
    if (entries == nullptr) throw std::system_error(errno, std::generic_category(), g_folder);
    while (const dirent* entry = ::readdir(entries))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(entries);
    std::sort(names.begin(), names.end());
    return names;
}

class VectorNames : public NameList {
public:
    explicit VectorNames(const std::vector<std::string>& names) : names_(names) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override { return names_[index]; }

private:
    const std::vector<std::string>& names_;
};

// Keeps the page as one text with "\n" after each line, as the preview holds it.
class TextSink : public LineSink {
public:
    void Append(std::string_view line) override {
        text.append(line);
        text += '\n';
        ++lines;
    }
    std::string text;
    std::size_t lines = 0;
};

const std::vector<std::string> kNoFolders;

std::string BuildPage(const std::vector<std::string>& names, std::size_t reserve) {
    FolderFileFacts facts(g_folder);
    SystemClock clock;
    static const MonthNames months = SystemMonthNames();
    TextSink sink;
    sink.text.reserve(reserve);
    BuildIndexPage("FILE LIST of &quot" + g_folder + "/&quot", VectorNames(kNoFolders),
                   VectorNames(names), sink, PagePlatform{facts, clock, months});
    return std::move(sink.text);
}

// Writes the page as Shift-JIS in pieces cut at line ends, so no second copy of the
// whole page is held.
void WritePage(const std::string& text, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::system_error(errno, std::generic_category(), path);
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + piece);
        if (end < text.size()) end = text.find('\n', end) + 1;
        if (end == 0) end = text.size();
        const std::string bytes = EncodePageText(std::string_view(text).substr(start, end - start));
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        start = end;
    }
    std::fclose(file);
}

long PeakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Everything a page of the folder costs: list, look up, build, encode, write.
void BM_FolderPageWritten(benchmark::State& state) {
    const long peakBefore = PeakResidentKilobytes();
    std::size_t pageBytes = 0;
    for (auto _ : state) {
        const std::vector<std::string> names = ReadNames();
        const std::string text = BuildPage(names, 0);
        WritePage(text, "/tmp/tarnwick-bench-page.htm");
        pageBytes = text.size();
    }
    state.counters["page_MB"] = static_cast<double>(pageBytes) / 1e6;
    state.counters["peak_growth_MB"] =
        static_cast<double>(PeakResidentKilobytes() - peakBefore) / 1e3;
}
BENCHMARK(BM_FolderPageWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

// The generator alone over the real folder (date and size lookups included).
void BM_BuildIndexPage(benchmark::State& state) {
    const std::vector<std::string> names = ReadNames();
    std::size_t lines = 0, bytes = 0;
    for (auto _ : state) {
        const std::string text = BuildPage(names, bytes);
        bytes = text.size();
        lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_BuildIndexPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Shift-JIS encoding of the whole page at once.
void BM_EncodePageText(benchmark::State& state) {
    const std::string text = BuildPage(ReadNames(), 0);
    for (auto _ : state) benchmark::DoNotOptimize(EncodePageText(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodePageText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    using namespace tarnwick;
    bool makeOnly = false;
    std::string writeOnce;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--folder=")) {
            g_folder = std::string(argument.substr(9));
        } else if (argument.starts_with("--files=")) {
            g_files = std::stoi(std::string(argument.substr(8)));
        } else if (argument == "--make-folder-only") {
            makeOnly = true;
        } else if (argument.starts_with("--write-page-once=")) {
            writeOnce = std::string(argument.substr(18));
        } else {
            rest.push_back(argv[i]);
        }
    }
    MakeFolder();
    if (makeOnly) return 0;
    if (!writeOnce.empty()) {
        WritePage(BuildPage(ReadNames(), 0), writeOnce);
        return 0;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
