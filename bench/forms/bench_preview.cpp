// The page of a folder of many files generated into the preview dialog, beside the
// generator alone, and the preview's Save of that page.
//
//   forms_bench_preview [--folder=PATH] [--files=N] [benchmark flags]
//
// The folder is made once and reused (a marker inside it records the file count). The
// figures to watch: BM_PreviewComplete beside BM_GeneratorAlone (what the preview adds
// to the generator), and its peak_growth_MB beside page_MB. compare_with_generator.sh
// prints both ratios beside their aims. BM_PreviewLinesCounted times the count of wrapped
// lines that goes on while the program is idle after the page is in.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QPointer>

#include "page/forms/ListView.h"
#include "bench/support/many_files_folder.h"
#include "bench/support/resident_memory.h"
#include "browse/file_list.h"
#include "page/index_page.h"
#include "page/save_page.h"
#include "platform/file_facts_posix.h"
#include "platform/qt/memo_text.h"
#include "platform/system_clock.h"

namespace tarnwick {
namespace {

std::string g_folder = "/tmp/tarnwick-bench-forms";
int g_files = 100000;

// The folder's file names as the file list holds them (in the program's own order).
std::vector<std::string> ReadNames() {
    return FileNames(SystemDirectory(), g_folder);
}

class VectorNames : public NameList {
public:
    explicit VectorNames(std::vector<std::string> names) : names_(std::move(names)) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override { return names_[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::string> names_;
};

// The cheapest sink that keeps the page: one growing text.
class TextSink : public LineSink {
public:
    void Append(std::string_view line) override {
        text.append(line);
        text += '\n';
    }
    std::string text;
};

const VectorNames& FileNames() {
    static const VectorNames names(ReadNames());
    return names;
}
const VectorNames NoFolders({});

// The generator alone, into a plain text.
void BM_GeneratorAlone(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        FolderFileFacts facts(g_folder);
        const SystemClock clock;
        TextSink sink;
        BuildIndexPage("FILE LIST of &quot" + g_folder + "/&quot", NoFolders, FileNames(), sink,
                       PagePlatform{facts, clock, FallbackMonthNames()});
        bytes = sink.text.size();
    }
    state.counters["page_MB"] = static_cast<double>(bytes) / 1e6;
}

// The preview dialog from being shown until its memo holds the whole page, editable, and
// has painted once: what the user waits for. The memory counter is the peak the dialog
// needs beyond what the process held before.
void BM_PreviewComplete(benchmark::State& state) {
    std::string listTitle = "FILE LIST of &quot" + g_folder + "/&quot";
    const PageRequest request{listTitle, g_folder, NoFolders, FileNames(), FallbackMonthNames()};
    double peakGrowth = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const bench::PeakGrowth growth;
        QPointer<TForm3> preview = new TForm3(request, nullptr);
        preview->show();
        while (!preview->Loaded()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        state.PauseTiming();
        peakGrowth = std::max(peakGrowth, growth.Megabytes());
        const std::string text = MemoText(*preview->Memo1);
        lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        delete preview;
        state.ResumeTiming();
    }
    state.counters["memo_lines"] = static_cast<double>(lines);
    state.counters["peak_growth_MB"] = peakGrowth;
}

// After the page is in, the count of its wrapped lines that goes on while the program is
// idle, until the scroll bar stands for every line: the work the preview goes on doing
// after the user can read and edit.
void BM_PreviewLinesCounted(benchmark::State& state) {
    std::string listTitle = "FILE LIST of &quot" + g_folder + "/&quot";
    const PageRequest request{listTitle, g_folder, NoFolders, FileNames(), FallbackMonthNames()};
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<TForm3> preview = new TForm3(request, nullptr);
        preview->show();
        while (!preview->Loaded()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
        while (!MemoLinesCounted(*preview->Memo1))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        delete preview;
        state.ResumeTiming();
    }
}

// Save from the preview: the memo's text read, given CR LF, encoded and written with
// the three pictures.
void BM_PreviewSave(benchmark::State& state) {
    std::string listTitle = "FILE LIST of &quot" + g_folder + "/&quot";
    const PageRequest request{listTitle, g_folder, NoFolders, FileNames(), FallbackMonthNames()};
    const std::string saveFolder = g_folder + ".saved";
    const PageRequest saveRequest{listTitle, saveFolder, NoFolders, FileNames(),
                                  FallbackMonthNames()};
    std::filesystem::create_directories(saveFolder);
    std::string text;
    {
        QPointer<TForm3> preview = new TForm3(request, nullptr);
        preview->show();
        while (!preview->Loaded()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        text = MemoText(*preview->Memo1);
        delete preview;
    }
    double peakGrowth = 0;
    // Save closes its dialog, so each press is made on a fresh one holding the page.
    for (auto _ : state) {
        state.PauseTiming();
        auto* saving = new TForm3(saveRequest, nullptr);
        saving->setAttribute(Qt::WA_DeleteOnClose, false);
        SetMemoLines(*saving->Memo1, text);
        const bench::PeakGrowth growth;
        state.ResumeTiming();
        saving->BitBtn1Click();
        state.PauseTiming();
        peakGrowth = std::max(peakGrowth, growth.Megabytes());
        delete saving;
        state.ResumeTiming();
    }
    state.counters["page_MB"] =
        static_cast<double>(std::filesystem::file_size(saveFolder + "/00_index.htm")) / 1e6;
    state.counters["peak_growth_MB"] = peakGrowth;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
    using namespace tarnwick;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--folder="))
            g_folder = std::string(argument.substr(9));
        else if (argument.starts_with("--files="))
            g_files = std::stoi(std::string(argument.substr(8)));
        else
            rest.push_back(argv[i]);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    bench::MakeManyFilesFolder(g_folder, g_files);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RegisterBenchmark("BM_GeneratorAlone", BM_GeneratorAlone)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PreviewComplete", BM_PreviewComplete)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PreviewLinesCounted", BM_PreviewLinesCounted)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PreviewSave", BM_PreviewSave)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
