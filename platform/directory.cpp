#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace tarnwick {

namespace {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    return EntryKind::System;
}

// The directory read says what most entries are; only links (which are followed) and
// file systems that do not say need a look at the entry itself.
EntryKind KindOf(int folderFd, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat facts;
            if (::fstatat(folderFd, entry.d_name, &facts, 0) != 0) return EntryKind::System;
            return KindOfMode(facts.st_mode);
        }
        default:
            return EntryKind::System;
    }
}

}  // namespace

int ListFolderAt(int folderFd, std::vector<DirectoryEntry>& entries) {
    // A descriptor of its own for the stream: "." of the folder is the folder itself,
    // and closing the stream leaves the caller's descriptor open.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        entries.push_back({name, KindOf(fd, *entry)});
    }
    ::closedir(stream);
    return error;
}

std::vector<DirectoryEntry> PosixDirectory::List(const std::string& folder) const {
    std::vector<DirectoryEntry> entries;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return entries;
    ListFolderAt(fd, entries);
    ::close(fd);
    return entries;
}

std::string PosixDirectory::Current() const {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) throw EInOutError(SystemCodeOfErrno(errno));
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

void PosixDirectory::SetCurrent(const std::string& folder) {
    if (::chdir(folder.c_str()) != 0) throw EInOutError(SystemCodeOfErrno(errno));
}

CaseFlags PosixDirectory::VolumeCaseFlags(const std::string& folder) const {
    struct statfs facts;
    // A volume that cannot be asked is taken as this system's usual kind.
    if (::statfs(folder.c_str(), &facts) != 0) return CaseFlags{};
    return CaseFlagsOfFileSystemMagic(static_cast<long>(facts.f_type));
}

bool PosixDirectory::HasExecuteBit(const std::string& path) const {
    struct stat facts;
    if (::stat(path.c_str(), &facts) != 0) return false;
    return S_ISREG(facts.st_mode) && (facts.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

CaseFlags CaseFlagsOfFileSystemMagic(long magic) {
    switch (static_cast<unsigned long>(magic) & 0xFFFFFFFFul) {
        case 0x4d44ul:      // FAT (msdos, vfat)
        case 0x2011BAB0ul:  // exFAT
        case 0x5346544Eul:  // NTFS
        case 0x7366746Eul:  // NTFS (ntfs3)
        case 0x482Bul:      // HFS+
        case 0xFF534D42ul:  // SMB (cifs)
        case 0xFE534D42ul:  // SMB2
            return CaseFlags{true, false};
        default:
            return CaseFlags{true, true};
    }
}

Directory& SystemDirectory() {
    static PosixDirectory directory;
    return directory;
}

}  // namespace tarnwick
