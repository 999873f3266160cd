/*
 * Test helpers that change process-wide state for one test and put it back on destruction.
 * ScopedEnvironment remembers each variable on its first change and resets it in the destructor,
 * and ScopedCurrentFolder enters a folder in its constructor and returns in its destructor. A
 * recorder script written by WriteRecorder logs its physical working folder and its arguments into
 * a record file and then creates a .done marker. WaitForRecord polls for that marker before it
 * reads the lines back.
 */
#include "tests/settings/launch_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tarnwick::test {

// An entry holding a value gets that value back, and an entry holding nothing removes the
// variable, because it was absent before the first change.
ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void ScopedEnvironment::Remember(const std::string& name) {
    // Only the first change of a name is remembered. After Set("X","a") and then Set("X","b"), the
    // destructor restores the value from before "a", not "a".
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : previous_(CurrentFolderPath()) {
    // previous_ is taken before chdir. If chdir fails, the constructor throws, the destructor
    // never runs, and the current folder stays as it was.
    if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    int ignored = chdir(previous_.c_str());
    (void)ignored;
}

std::string CurrentFolderPath() {
    return std::filesystem::current_path().string();
}

std::string RealPath(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

void WriteRecorder(const std::string& scriptPath, const std::string& record) {
    // The record is written in full before the marker is created, so once .done exists the record
    // is complete. pwd -P gives the physical folder, which matches what RealPath returns.
    std::string script =
        "#!/bin/sh\n"
        "{ pwd -P; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; "
        "done; } > '" +
        record + "'\n: > '" + record + ".done'\n";
    std::filesystem::path path(scriptPath);
    // This lets scriptPath lie in a folder that does not exist yet, such as bin inside a fresh
    // temporary folder.
    std::filesystem::create_directories(path.parent_path());
    FILE* out = std::fopen(scriptPath.c_str(), "w");
    if (out == nullptr) throw std::runtime_error("cannot write " + scriptPath);
    std::fputs(script.c_str(), out);
    std::fclose(out);
    // 0755 makes the script executable, so it can be started directly by its path.
    chmod(scriptPath.c_str(), 0755);
}

std::optional<std::vector<std::string>> WaitForRecord(const std::string& record) {
    // Starting a program may take seconds on a busy machine; only one that never
    // finishes reaches the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The record file itself appears as soon as the shell opens it for output, before anything is
    // written, so only the marker shows that the program finished.
    while (!std::filesystem::exists(record + ".done")) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::istringstream text(ReadWholeFile(record));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace tarnwick::test
