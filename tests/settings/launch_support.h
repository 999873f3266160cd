#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace tarnwick::test {

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

// Makes a folder current for one test and goes back afterwards.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string previous_;
};

// The current directory's physical path.
std::string CurrentFolderPath();
// The physical path of an existing folder or file.
std::string RealPath(const std::string& path);

// Writes a stand-in program (a shell script using builtins only, so it runs with any
// PATH) that records its working folder and then its arguments, one per line, into
// `record`, and then creates `record` + ".done".
void WriteRecorder(const std::string& scriptPath, const std::string& record);

// The lines of `record` once its ".done" marker shows up, waiting a minute at most;
// nothing when the program never finished.
std::optional<std::vector<std::string>> WaitForRecord(const std::string& record);

}  // namespace tarnwick::test
