#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/exceptions.h"
#include "platform/file_facts_posix.h"

namespace tarnwick {

namespace {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    return EntryKind::System;
}

// The directory read says what most entries are; only links (which are followed) and
// file systems that do not say need a look at the entry itself.
void SetKind(int folderFd, const char* name, unsigned char type, DirectoryEntry& entry) {
    struct stat facts;
    switch (type) {
        case DT_REG:
            entry.kind = EntryKind::File;
            return;
        case DT_DIR:
            entry.kind = EntryKind::Folder;
            return;
        case DT_UNKNOWN:
            if (::fstatat(folderFd, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return;
            if (!S_ISLNK(facts.st_mode)) {
                entry.kind = KindOfMode(facts.st_mode);
                return;
            }
            [[fallthrough]];
        case DT_LNK:
            entry.isLink = true;
            // What it leads to only where its owner could look (a link of another user's to
            // a folder of root's is listed as the link it is, a file).
            if (ShownFactsAt(folderFd, name, facts)) entry.kind = KindOfMode(facts.st_mode);
            return;
        default:
            return;
    }
}

// Room for the entries of one read: a large folder is read in few calls.
constexpr std::size_t ListingBufferBytes = 128 * 1024;

}  // namespace

int ListFolderAt(int folderFd, std::vector<DirectoryEntry>& entries) {
    // Read straight from the folder's own descriptor: a directory stream would need a
    // second descriptor of the folder, and the calls that go with it, in every folder.
    if (::lseek(folderFd, 0, SEEK_SET) < 0) return errno;
    const std::unique_ptr<char[]> buffer(new char[ListingBufferBytes]);
    for (;;) {
        const ssize_t got = ::getdents64(folderFd, buffer.get(), ListingBufferBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            DirectoryEntry& added = entries.emplace_back();
            added.name = name;
            SetKind(folderFd, name, entry->d_type, added);
        }
    }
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
    if (::chdir(folder.c_str()) != 0) throw EInOutError(SystemCodeOfErrno(errno), errno);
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
