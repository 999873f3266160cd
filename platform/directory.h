#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// What a directory entry is, links followed where ShownFactsAt follows them. Anything that is
// neither a regular file nor a folder (FIFO, socket, device, dangling link) is a system entry and
// stays out of every list.
enum class EntryKind { File, Folder, System };

struct DirectoryEntry {
    std::string name;  // the file system's bytes, never re-encoded
    EntryKind kind = EntryKind::System;
    bool isLink = false;  // the entry itself is a symbolic link (kind: what it points to)
};

// A name that starts with "." is hidden.
inline bool IsHiddenName(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// The case behaviour of the volume that holds a folder.
struct CaseFlags {
    bool preservesCase = true;
    bool caseSensitive = true;
};

// The directory services the folder and file lists stand on: listing, the process's
// current directory and the case flags of a folder's volume.
class Directory {
public:
    virtual ~Directory() = default;
    // The entries of a folder other than "." and "..", in directory order. A folder that
    // cannot be read yields no entries; that is no error.
    virtual std::vector<DirectoryEntry> List(const std::string& folder) const = 0;
    // The process's current directory, as the system returns it (no trailing "/" except
    // on the root). Throws EInOutError when it cannot be read.
    virtual std::string Current() const = 0;
    // Makes a folder the current directory; throws EInOutError with the system code of
    // the failure, leaving the current directory where it was.
    virtual void SetCurrent(const std::string& folder) = 0;
    // The case flags of the volume that holds the folder.
    virtual CaseFlags VolumeCaseFlags(const std::string& folder) const = 0;
    // Whether the file carries an execute bit (links followed); false when it cannot be
    // asked.
    virtual bool HasExecuteBit(const std::string& path) const = 0;
};

// The entries of an open folder other than "." and "..", in directory order, read
// through its descriptor (the folder's path is not looked at again; the descriptor's
// position is moved). Returns 0, or the errno of the failure, with the entries read
// before it.
int ListFolderAt(int folderFd, std::vector<DirectoryEntry>& entries);

// The real directory services of this system.
class PosixDirectory : public Directory {
public:
    std::vector<DirectoryEntry> List(const std::string& folder) const override;
    std::string Current() const override;
    void SetCurrent(const std::string& folder) override;
    CaseFlags VolumeCaseFlags(const std::string& folder) const override;
    bool HasExecuteBit(const std::string& path) const override;
};

// The case flags a file system type gives: FAT, exFAT, NTFS and their kin keep the case
// of a name but find it in any case; every other file system is case-sensitive.
CaseFlags CaseFlagsOfFileSystemMagic(long magic);

// The process-wide real directory services.
Directory& SystemDirectory();

}  // namespace tarnwick
