// The index page of a folder of many files as the program makes it: listing the folder
// and sorting its names in the program's own order, looking up each file's date and
// size, building the page and writing it as Shift-JIS.
//
//   bench_index_page [--folder=PATH] [--files=N] [--make-folder-only]
//                    [--write-page-once=FILE] [benchmark flags]
//
// The folder is made once and reused (a marker inside it records the file count).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/support/many_files_folder.h"
#include "bench/support/resident_memory.h"
#include "browse/file_list.h"
#include "page/index_page.h"
#include "platform/file_facts_posix.h"
#include "platform/page_encoder.h"
#include "platform/system_clock.h"

namespace tarnwick {
namespace {

std::string g_folder = "/tmp/tarnwick-bench-page";
int g_files = 100000;

// The folder's file names as the window's file list and the command read them: listed,
// hidden and system entries left out, sorted by the locale's collation.
std::vector<std::string> ReadNames() {
    return FileNames(SystemDirectory(), g_folder);
}

class VectorNames : public NameList {
public:
    explicit VectorNames(const std::vector<std::string>& names) : names_(names) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override { return names_[index]; }

private:
    const std::vector<std::string>& names_;
};

// Keeps the page text, "\n" after each line, in pieces of about 1 MiB that each end
// at a line end, so the text never has to be moved or held twice while it grows.
class PageText : public LineSink {
public:
    void Append(std::string_view line) override {
        if (pieces.empty() || pieces.back().size() + line.size() + 1 > pieces.back().capacity()) {
            pieces.emplace_back();
            pieces.back().reserve(std::max<std::size_t>(kPiece, line.size() + 1));
        }
        pieces.back().append(line);
        pieces.back() += '\n';
        ++lines;
        bytes += line.size() + 1;
    }
    static constexpr std::size_t kPiece = 1 << 20;
    std::vector<std::string> pieces;
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

const std::vector<std::string> kNoFolders;

PageText BuildPage(const std::vector<std::string>& names) {
    FolderFileFacts facts(g_folder);
    SystemClock clock;
    static const MonthNames months = SystemMonthNames();
    PageText page;
    BuildIndexPage("FILE LIST of &quot" + g_folder + "/&quot", VectorNames(kNoFolders),
                   VectorNames(names), page, PagePlatform{facts, clock, months});
    return page;
}

// Writes the page as Shift-JIS, one piece at a time.
void WritePage(const PageText& page, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::system_error(errno, std::generic_category(), path);
    for (const std::string& piece : page.pieces) {
        const std::string bytes = EncodePageText(piece);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    if (std::fclose(file) != 0) throw std::system_error(errno, std::generic_category(), path);
}

// Everything a page of the folder costs: list and sort, look up, build, encode, write.
// The memory counter is the peak held by building and writing beyond the names, against
// the page text's own size.
void BM_FolderPageWritten(benchmark::State& state) {
    std::size_t pageBytes = 0;
    double peakGrowth = 0;
    for (auto _ : state) {
        const std::vector<std::string> names = ReadNames();
        const bench::PeakGrowth growth;
        const PageText page = BuildPage(names);
        WritePage(page, g_folder + ".htm");  // beside the folder, not in it
        peakGrowth = std::max(peakGrowth, growth.Megabytes());
        pageBytes = page.bytes;
    }
    state.counters["page_MB"] = static_cast<double>(pageBytes) / 1e6;
    state.counters["peak_growth_MB"] = peakGrowth;
}
BENCHMARK(BM_FolderPageWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

// The generator alone over the real folder (date and size lookups included).
void BM_BuildIndexPage(benchmark::State& state) {
    const std::vector<std::string> names = ReadNames();
    std::size_t lines = 0;
    for (auto _ : state) lines = BuildPage(names).lines;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_BuildIndexPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Shift-JIS encoding of the whole page as one text.
void BM_EncodePageText(benchmark::State& state) {
    std::string text;
    for (const std::string& piece : BuildPage(ReadNames()).pieces) text += piece;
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
    bench::MakeManyFilesFolder(g_folder, g_files);
    if (makeOnly) return 0;
    if (!writeOnce.empty()) {
        WritePage(BuildPage(ReadNames()), writeOnce);
        return 0;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
