#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/directory.h"

namespace tarnwick {

enum class FilePicture { Executable, UnknownFile };

// The picture of a file: a program by its extension (".exe", ".com", ".bat", ".pif", any
// letter case) or, as programs on this system carry none, by an execute bit.
FilePicture PictureOfFile(const std::string& name, bool hasExecuteBit);
// Whether the extension alone makes the name a program.
bool HasProgramExtension(const std::string& name);

// The files of a folder that are neither hidden nor system, no folders, in the one
// case-ignoring order of both lists.
std::vector<std::string> FileNames(const Directory& directory, const std::string& folder);

// The file list: the names of its folder's files, its selection and its change event.
class FileList {
public:
    explicit FileList(Directory& directory);

    // The names were read anew (the window redraws).
    std::function<void()> onRead;
    // The file list's change event.
    std::function<void()> onChange;
    // The busy pointer on (true) and off (false) around a long reading.
    std::function<void(bool)> onBusy;

    // The folder whose files are listed (the process's current directory at first).
    const std::string& Folder();
    // Makes the folder current, takes the current directory as read back as its folder
    // and reads it. Throws EInOutError, with nothing changed, when it cannot be made
    // current.
    void ChangeFolder(const std::string& folder);
    // Makes the folder current and reads its names; ends with the change event.
    void Read();
    // The names of a folder's files as another reader of the same listing found them
    // (the folder list, which lists the folder first), so the next Read of that folder
    // takes them instead of listing it again. Any Read, of whatever folder, drops them.
    void Offer(const std::string& folder, std::vector<std::string> sortedNames);
    void DropOffer();

    const std::vector<std::string>& Names() const { return names_; }
    // The picture of name i; asks the system at most once per name, when first drawn.
    FilePicture Picture(int index) const;
    int SelectedIndex() const { return selectedIndex_; }
    int LastReportedIndex() const { return lastReported_; }
    // A new selection (click, keys, type-ahead): raises the change when the index
    // differs from the one last reported.
    void Select(int index);

private:
    void RaiseChange();

    Directory& directory_;
    std::string folder_;
    std::vector<std::string> names_;
    std::string offeredFolder_;
    std::vector<std::string> offeredNames_;
    bool offered_ = false;
    mutable std::vector<std::uint8_t> pictures_;  // 0 not yet asked, else FilePicture + 1
    int selectedIndex_ = -1;
    int lastReported_ = -1;
};

}  // namespace tarnwick
