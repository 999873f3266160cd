#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/exceptions.h"
#include "platform/volumes.h"

namespace tarnwick::test {

// Folders held in memory: each known folder with its entries in directory order. Making
// a folder current fails with code 2 for an unknown one, or with the code set for it.
class FakeDirectory : public Directory {
public:
    std::map<std::string, std::vector<DirectoryEntry>> folders;
    std::map<std::string, int> refusals;  // folder -> system code
    std::set<std::string> executables;    // full paths with an execute bit
    CaseFlags flags;
    std::string current = "/";
    std::vector<std::string> visits;              // every folder made current, in order
    mutable std::map<std::string, int> listings;  // how often each folder was listed

    std::vector<DirectoryEntry> List(const std::string& folder) const override {
        ++listings[folder];
        const auto found = folders.find(folder);
        return found == folders.end() ? std::vector<DirectoryEntry>{} : found->second;
    }
    std::string Current() const override { return current; }
    void SetCurrent(const std::string& folder) override {
        if (const auto refused = refusals.find(folder); refused != refusals.end())
            throw EInOutError(refused->second);
        if (folders.count(folder) == 0) throw EInOutError(2);
        current = folder;
        visits.push_back(folder);
    }
    CaseFlags VolumeCaseFlags(const std::string&) const override { return flags; }
    bool HasExecuteBit(const std::string& path) const override {
        return executables.count(path) != 0;
    }
};

class FakeVolumes : public Volumes {
public:
    std::vector<Volume> volumes;
    mutable int reads = 0;
    std::vector<Volume> Mounted() const override {
        ++reads;
        return volumes;
    }
};

inline DirectoryEntry Folder(const std::string& name) {
    return {name, EntryKind::Folder};
}
inline DirectoryEntry File(const std::string& name) {
    return {name, EntryKind::File};
}
inline DirectoryEntry Special(const std::string& name) {
    return {name, EntryKind::System};
}

}  // namespace tarnwick::test
