// Opening a folder of 100,000 files and 2,000 subfolders in the real main window: both
// choosers and both name lists filled. The folder is made on first use at
// $TARNWICK_BENCH_FOLDER (default: a folder under the system's temporary folder) and kept,
// so compare_with_ls.sh can time "ls -1" on the same names.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/qt/memo_text.h"
#include "shell/Unit1.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kFolders = 2000;

std::string BenchFolder() {
    const char* given = std::getenv("TARNWICK_BENCH_FOLDER");
    return given != nullptr ? given : "/tmp/tarnwick-bench-browse/big";
}

// Names of mixed letter case, length and extension, as a real folder holds.
std::string FileName(int i) {
    char name[64];
    switch (i % 4) {
        case 0:
            std::snprintf(name, sizeof name, "Photo_%06d.JPG", i);
            break;
        case 1:
            std::snprintf(name, sizeof name, "document %06d.pdf", i);
            break;
        case 2:
            std::snprintf(name, sizeof name, "notes-%06d", i);
            break;
        default:
            std::snprintf(name, sizeof name, "a_longer_file_name_number_%06d.txt", i);
    }
    return name;
}

void MakeFolder(const std::string& folder) {
    const std::string done = folder + "/.made";
    if (::access(done.c_str(), F_OK) == 0) return;
    const std::string parent = folder.substr(0, folder.rfind('/'));
    ::mkdir(parent.c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    for (int i = 0; i < kFiles; ++i) {
        const int fd = ::open((folder + "/" + FileName(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
    for (int i = 0; i < kFolders; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Folder %04d", i);
        ::mkdir((folder + name).c_str(), 0755);
    }
    const int fd = ::open(done.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
}

long MaxRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int RowOf(tarnwick::TForm1& window, const std::string& text) {
    const auto texts = window.DirectoryListBox1->EntryTexts();
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return static_cast<int>(i);
    return -1;
}

// The lines of a name list, as the commands that read it see them.
int NamesShown(const QPlainTextEdit& memo) {
    const std::string text = tarnwick::MemoText(memo);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Opens the big folder from its parent through the folder list, as a double-click does;
// the way back is not timed.
void BM_OpenFolder(benchmark::State& state) {
    const std::string folder = BenchFolder();
    MakeFolder(folder);
    const std::string parent = folder.substr(0, folder.rfind('/'));
    const std::string name = folder.substr(folder.rfind('/') + 1);
    if (::chdir(parent.c_str()) != 0) state.SkipWithError("cannot enter the parent folder");
    auto window = std::make_unique<tarnwick::TForm1>();
    window->show();
    QApplication::processEvents();
    const long rssBefore = MaxRssKiB();
    for (auto _ : state) {
        window->DirectoryListBox1->Logic().Select(RowOf(*window, name));
        window->DirectoryListBox1->Logic().OpenSelected();
        QApplication::processEvents();
        state.PauseTiming();
        if (NamesShown(*window->Memo2) < kFiles) state.SkipWithError("not filled");
        window->DirectoryListBox1->Logic().Select(RowOf(*window, name) - 1);
        window->DirectoryListBox1->Logic().OpenSelected();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["max_rss_MiB"] = static_cast<double>(MaxRssKiB()) / 1024.0;
    state.counters["rss_growth_MiB"] = static_cast<double>(MaxRssKiB() - rssBefore) / 1024.0;
}
BENCHMARK(BM_OpenFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program started in the big folder: the window built, shown and filled.
void BM_StartInFolder(benchmark::State& state) {
    const std::string folder = BenchFolder();
    MakeFolder(folder);
    if (::chdir(folder.c_str()) != 0) state.SkipWithError("cannot enter the folder");
    for (auto _ : state) {
        auto window = std::make_unique<tarnwick::TForm1>();
        window->show();
        QApplication::processEvents();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartInFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tarnwick");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
