#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnwick::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes (write bits are given back first, so read-only fixtures go too).
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's full path, without a trailing "/".
    const std::string& Path() const { return path_; }
    pid_t Owner() const { return owner_; }
    // Path() + "/" + relative.
    std::string operator/(const std::string& relative) const;

    // Writes a file (parents must exist) with the given bytes.
    void WriteFile(const std::string& relative, const std::string& bytes = "") const;
    // A file of the given size, sparse beyond what it holds.
    void WriteSizedFile(const std::string& relative, std::int64_t size) const;
    void MakeFolder(const std::string& relative) const;
    // Sets the last-write time (seconds since the epoch).
    void SetModified(const std::string& relative, std::int64_t epochSeconds) const;

private:
    std::string path_;
    pid_t owner_;  // the process that made it
};

// Removes the folders of live TempFolder objects that this process made: for a process
// that ends with _exit, where no destructor runs.
void RemoveLiveTempFolders();

// The seconds since the epoch of an hour of a day in local time, for SetModified.
std::int64_t LocalEpoch(int year, int month, int day, int hour);

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// What WaitForExit gives for a child that was still running at the limit.
inline constexpr int kKilledAtLimit = -2;

// Waits for a child process to end and gives its exit code (128 + the signal when a
// signal ended it). A child still running after `limit` has hung: it is killed, and the
// answer is kKilledAtLimit, so a test fails with a message instead of hanging.
int WaitForExit(pid_t child, std::chrono::seconds limit);

// Runs the body in a child process that has given up root (user "nobody") where the
// process is root, so permission bits bind; returns the child's exit status, or
// kKilledAtLimit when it had not ended after two minutes.
int RunUnprivileged(const std::string& workingFolder, int (*body)(void*), void* argument);

}  // namespace tarnwick::test
