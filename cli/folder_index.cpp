#include "cli/folder_index.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "browse/listing_names.h"
#include "page/index_page.h"
#include "page/page_title.h"
#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/exceptions.h"
#include "platform/file_facts_posix.h"
#include "platform/page_encoder.h"
#include "platform/system_clock.h"

namespace tarnwick {

namespace {

// What every page the program makes says of its maker, near its top; a page without it
// is somebody's own.
constexpr std::string_view GeneratorMark = "<meta name=\"GENERATOR\" content=\"Tarnwick version ";
// The generator line lies within the page's first lines.
constexpr std::size_t PageHeadBytes = 4096;
// The program's pictures are small; anything larger is no picture of ours.
constexpr std::size_t LargestPicture = 16u << 20;
// A folder whose files keep vanishing while its page is made is given up after this
// many new starts.
constexpr int MostPageStarts = 4;

// What line 3 of a page in the encoding declares.
std::string_view DeclaredCharset(PageEncoding encoding) {
    return encoding == PageEncoding::Utf8 ? "utf-8" : "x-sjis";
}

bool IsExcluded(const std::string& name, const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
    });
}

// The files the command itself puts into every folder: the page, under the name the run
// gives it, and the pictures.
bool IsOwnFile(const std::string& name, const std::string& pageName) {
    return name == pageName ||
           std::any_of(PagePictures.begin(), PagePictures.end(),
                       [&](const PagePicture& picture) { return name == picture.copy; });
}

// A temporary file of one of the command's own files; a run under another page name
// may have left one of the usual page too.
bool IsOwnTemporaryFile(const std::string& name, const std::string& pageName) {
    return name.size() > 1 && name[0] == '.' &&
           (IsTemporaryNameOf(name, pageName) || IsTemporaryNameOf(name, PageFileName) ||
            std::any_of(PagePictures.begin(), PagePictures.end(), [&](const PagePicture& picture) {
                return IsTemporaryNameOf(name, picture.copy);
            }));
}

bool HasLineBreak(const ListedNames& names) {
    const auto breaks = [](const std::string& name) {
        return name.find('\n') != std::string::npos;
    };
    return std::any_of(names.subfolders.begin(), names.subfolders.end(), breaks) ||
           std::any_of(names.files.begin(), names.files.end(), breaks);
}

// The names of a list; remembers the last one asked for, which names the file whose
// date lookup failed when the page stops.
class FileNameList : public NameList {
public:
    explicit FileNameList(const std::vector<std::string>& names) : names_(names) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override {
        last_ = index;
        return names_[static_cast<size_t>(index)];
    }
    const std::string& Last() const { return names_.at(static_cast<size_t>(last_)); }

private:
    const std::vector<std::string>& names_;
    mutable int last_ = 0;
};

// The page as the preview would hold it and Save would write it: every line + CR LF.
class PageTextSink : public LineSink {
public:
    explicit PageTextSink(size_t expectedBytes) { text.reserve(expectedBytes); }
    void Append(std::string_view line) override {
        text.append(line);
        text.append("\r\n");
    }
    std::string text;
};

// Whether one of the command's own files may be replaced, and if not, what it is.
struct OwnFileJudgement {
    bool ours = true;      // missing, or a file an earlier run wrote
    bool current = false;  // already holds exactly what would be written
    std::string what;      // why it is not ours
};

OwnFileJudgement NotOurs(std::string what) {
    return {false, false, std::move(what)};
}

// Looks at the entry itself (a link is a link) and, for a regular file, at its bytes:
// `isOurs` tells a file of ours from somebody's own, `isCurrent` one that needs no new
// copy.
template <class IsOurs, class IsCurrent>
OwnFileJudgement JudgeOwnFile(const FolderDescriptor& folder, const std::string& name,
                              std::size_t most, const char* otherFile, IsOurs&& isOurs,
                              IsCurrent&& isCurrent) {
    switch (StandingKindAt(folder, name)) {
        case StandingKind::Missing:
            return {};
        case StandingKind::Link:
            return NotOurs("a symbolic link");
        case StandingKind::Folder:
            return NotOurs("a folder");
        case StandingKind::Other:
            return NotOurs("neither a file nor a folder");
        case StandingKind::File:
            break;
    }
    const std::optional<std::string> bytes = ReadRegularFileAt(folder, name, most);
    if (!bytes) {
        if (errno == ENOENT) return {};  // removed meanwhile
        return NotOurs("it cannot be read: " + ErrnoText(errno));
    }
    if (!isOurs(*bytes)) return NotOurs(otherFile);
    return {true, isCurrent(*bytes), {}};
}

OwnFileJudgement JudgePage(const FolderDescriptor& folder, const std::string& pageName) {
    return JudgeOwnFile(
        folder, pageName, PageHeadBytes, "a page that Tarnwick did not write",
        [](const std::string& head) { return head.find(GeneratorMark) != std::string::npos; },
        [](const std::string&) { return false; });
}

OwnFileJudgement JudgePicture(const FolderDescriptor& folder, size_t index,
                              const ProgramPictures& pictures) {
    return JudgeOwnFile(
        folder, PagePictures[index].copy, LargestPicture + 1, "not one of Tarnwick's pictures",
        [&](const std::string& bytes) { return pictures.IsOneOf(bytes); },
        [&](const std::string& bytes) { return bytes == pictures.bytes[index]; });
}

class FolderWork {
public:
    FolderWork(const FolderDescriptor& folder, const std::string& path, const std::string& relative,
               bool belowTop, const FolderWorkSettings& settings)
        : folder_(folder),
          path_(path),
          relative_(relative),
          belowTop_(belowTop),
          settings_(settings),
          options_(settings.options),
          writes_(!options_.dryRun && !options_.check && !options_.toStdout) {}

    FolderReport Run(const std::function<void(const std::vector<std::string>&)>& enterSubfolders) {
        std::optional<ListedNames> listed = ListNames(writes_, enterSubfolders);
        if (!listed) return std::move(report_);
        ListedNames& names = *listed;
        if (settings_.afterListing) settings_.afterListing(path_);

        if (options_.dryRun) {
            ListWhatWouldBeWritten();
        } else if (options_.check) {
            report_.broken = CheckFolderPage(folder_, path_, belowTop_, options_.pageName);
        } else if (!WritePage(names)) {
            return std::move(report_);
        }
        report_.done = true;
        report_.files = static_cast<long long>(names.files.size());
        return std::move(report_);
    }

    // Only lists the folder, for the subfolders to enter: a folder of another shard.
    FolderReport PassThrough(
        const std::function<void(const std::vector<std::string>&)>& enterSubfolders) {
        ListNames(false, enterSubfolders);
        return std::move(report_);
    }

private:
    std::string Shown(const std::string& name) const { return ShownPath(JoinPath(path_, name)); }

    // Lists the folder through its descriptor (removing what interrupted runs left there
    // when `clearLeftovers`), hands the subfolders to enter to `enterSubfolders`, and gives
    // the names of the page's two tables; nothing, with the reason in the report, when
    // the folder cannot be read.
    std::optional<ListedNames> ListNames(
        bool clearLeftovers,
        const std::function<void(const std::vector<std::string>&)>& enterSubfolders) {
        std::vector<DirectoryEntry> entries;
        if (const int error = ListFolderAt(folder_.Get(), entries); error != 0) {
            report_.errors.push_back(ShownPath(path_) +
                                     ": cannot read the folder: " + ErrnoText(error));
            return std::nullopt;
        }
        if (clearLeftovers) RemoveLeftovers(entries);
        ListedNames names = NamesOfListing(std::move(entries));
        std::erase_if(names.subfolders,
                      [&](const std::string& name) { return IsExcluded(name, options_.excludes); });
        std::erase_if(names.files, [&](const std::string& name) {
            return (!options_.keepOwnFiles && IsOwnFile(name, options_.pageName)) ||
                   IsExcluded(name, options_.excludes);
        });
        if (options_.recursive && !names.subfolders.empty()) enterSubfolders(names.subfolders);
        return names;
    }

    // Temporary files of runs that were killed before they could rename them.
    void RemoveLeftovers(const std::vector<DirectoryEntry>& entries) {
        for (const DirectoryEntry& entry : entries)
            if (IsOwnTemporaryFile(entry.name, options_.pageName))
                RemoveLeftoverTemporaryFile(folder_, entry.name);
    }

    void ListWhatWouldBeWritten() {
        report_.listing.push_back(ShownPath(path_));
        const char* fate = options_.force ? ": would be replaced: " : ": would be kept: ";
        if (const OwnFileJudgement page = JudgePage(folder_, options_.pageName); !page.ours)
            report_.listing.push_back(Shown(options_.pageName) + fate + page.what +
                                      (options_.force ? "" : "; the folder would get no page"));
        for (size_t i = 0; i < PagePictures.size(); ++i)
            if (const OwnFileJudgement picture = JudgePicture(folder_, i, *settings_.pictures);
                !picture.ours)
                report_.listing.push_back(Shown(PagePictures[i].copy) + fate + picture.what);
    }

    // Makes the page and saves it (or writes it to the output); false, with the reason
    // in the report, when that fails.
    bool WritePage(ListedNames& names) {
        if (!options_.toStdout && !options_.force) {
            if (const OwnFileJudgement page = JudgePage(folder_, options_.pageName); !page.ours) {
                report_.errors.push_back(Shown(options_.pageName) +
                                         ": kept, not replaced: " + page.what +
                                         " (--force replaces it); the folder gets no page");
                return false;
            }
        }
        const std::optional<std::string> text = PageText(names);
        if (!text) return false;
        const std::string bytes = EncodePageText(*text, options_.encoding);
        if (options_.toStdout) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), settings_.pageOutput) != bytes.size() ||
                std::fflush(settings_.pageOutput) != 0) {
                report_.errors.push_back(
                    ShownPath(path_) + ": cannot write the page: cannot write to standard output");
                return false;
            }
            return true;
        }
        // Thousands of pages are not flushed one by one; each still replaces the old one
        // by rename, so a reader never sees half a page.
        if (const ReplaceFailure failure =
                ReplaceFileAt(folder_, options_.pageName, bytes, Flush::Later)) {
            report_.errors.push_back(ShownPath(path_) + ": cannot write the page: " +
                                     (failure.step == ReplaceFailure::Step::Write
                                          ? std::string(StreamWriteMessage)
                                          : FileCreateMessage(options_.pageName)) +
                                     " (" + ErrnoText(failure.error) + ")");
            return false;
        }
        CopyPictures();
        // A picture that could not be written leaves the page with a broken picture: the
        // folder failed, though its page is written.
        return report_.errors.empty();
    }

    void CopyPictures() {
        for (size_t i = 0; i < PagePictures.size(); ++i) {
            const char* copy = PagePictures[i].copy;
            const OwnFileJudgement picture = JudgePicture(folder_, i, *settings_.pictures);
            if (picture.current) continue;
            if (!picture.ours && !options_.force) {
                report_.warnings.push_back(Shown(copy) + ": kept, not replaced: " + picture.what +
                                           " (--force replaces it)");
                continue;
            }
            if (const ReplaceFailure failure =
                    ReplaceFileAt(folder_, copy, settings_.pictures->bytes[i], Flush::Later))
                report_.errors.push_back(Shown(copy) +
                                         ": cannot write the picture: " + ErrnoText(failure.error));
        }
    }

    // The page's text, made anew (up to a few times) when listed files vanish while it is
    // made; nothing, with the reason in the report, when it cannot be made.
    std::optional<std::string> PageText(ListedNames& names) {
        for (int start = 1;; ++start) {
            const FileNameList fileNames(names.files);
            try {
                FolderFileFacts facts(folder_.Get());
                const SystemClock clock;
                // About 400 bytes a file row, 250 a folder row.
                PageTextSink sink(4096 + names.files.size() * 400 + names.subfolders.size() * 250);
                BuildIndexPage(PageTitle(), VectorNames(names.subfolders), fileNames, sink,
                               {facts, clock, settings_.monthNames},
                               PageForm{options_.pageName, DeclaredCharset(options_.encoding)});
                // A name holding a line break breaks its line; Save makes every line break
                // of the preview CR LF, and so does the command.
                if (HasLineBreak(names)) sink.text = WithCrLf(sink.text);
                return std::move(sink.text);
            } catch (const EConvertError& error) {
                // A file removed (or turned into a folder) since the folder was listed is
                // no file of the folder any more: the page is made again without it.
                if (start < MostPageStarts && LeaveOutVanishedFiles(names.files)) continue;
                report_.errors.push_back(ShownPath(path_) + ": \"" + ShownPath(fileNames.Last()) +
                                         "\" has no date: " + error.Message() +
                                         " (it cannot be reached, or its date is one the page "
                                         "cannot show)");
            } catch (const EInOutError& error) {
                report_.errors.push_back(ShownPath(path_) +
                                         ": cannot read the folder: " + error.Message());
            } catch (const Exception& error) {
                report_.errors.push_back(ShownPath(path_) +
                                         ": cannot make the page: " + error.Message());
            } catch (const std::bad_alloc&) {
                report_.errors.push_back(ShownPath(path_) + ": not enough memory for the page");
            }
            return std::nullopt;
        }
    }

    std::string PageTitle() const {
        // The root's own name is "/"; every other folder's the last part of its path.
        std::string_view name = path_;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (name != "/") name.remove_prefix(name.rfind('/') + 1);
        return TitleFromTemplate(options_.titleTemplate, {path_, relative_, name});
    }

    // Drops the listed files that are no files any more; whether any was dropped.
    bool LeaveOutVanishedFiles(std::vector<std::string>& files) const {
        const size_t before = files.size();
        std::erase_if(files, [&](const std::string& name) {
            return EntryKindAt(folder_, name) != EntryKind::File;
        });
        return files.size() != before;
    }

    class VectorNames : public NameList {
    public:
        explicit VectorNames(const std::vector<std::string>& names) : names_(names) {}
        int Count() const override { return static_cast<int>(names_.size()); }
        std::string At(int index) const override { return names_[static_cast<size_t>(index)]; }

    private:
        const std::vector<std::string>& names_;
    };

    const FolderDescriptor& folder_;
    const std::string& path_;
    const std::string& relative_;
    const bool belowTop_;
    const FolderWorkSettings& settings_;
    const IndexOptions& options_;
    const bool writes_;
    FolderReport report_;
};

}  // namespace

std::string ShownPath(std::string_view path) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        }
    }
    return shown;
}

std::string JoinPath(const std::string& folderPath, const std::string& name) {
    if (!folderPath.empty() && folderPath.back() == '/') return folderPath + name;
    return folderPath + "/" + name;
}

bool ProgramPictures::IsOneOf(std::string_view content) const {
    return std::any_of(bytes.begin(), bytes.end(),
                       [&](const std::string& picture) { return picture == content; });
}

std::optional<ProgramPictures> ReadProgramPictures(const std::string& programFolder,
                                                   std::string& problem) {
    ProgramPictures pictures;
    for (size_t i = 0; i < PagePictures.size(); ++i) {
        const std::string path = JoinPath(programFolder, PagePictures[i].source);
        std::optional<std::string> bytes = ReadRegularFile(path, LargestPicture + 1);
        if (!bytes || bytes->size() > LargestPicture) {
            problem = "cannot read the picture " + ShownPath(path) + ": " +
                      (bytes ? std::string("too large") : ErrnoText(errno));
            return std::nullopt;
        }
        pictures.bytes[i] = std::move(*bytes);
    }
    return pictures;
}

FolderReport WorkInFolder(
    const FolderDescriptor& folder, const std::string& path, const std::string& relative,
    bool belowTop, const FolderWorkSettings& settings,
    const std::function<void(const std::vector<std::string>&)>& enterSubfolders) {
    return FolderWork(folder, path, relative, belowTop, settings).Run(enterSubfolders);
}

FolderReport PassThroughFolder(
    const FolderDescriptor& folder, const std::string& path, const FolderWorkSettings& settings,
    const std::function<void(const std::vector<std::string>&)>& enterSubfolders) {
    const std::string top = "/";
    return FolderWork(folder, path, top, false, settings).PassThrough(enterSubfolders);
}

std::string RelativeOfSubfolder(const std::string& relative, const std::string& name) {
    return relative == "/" ? "/" + name : relative + "/" + name;
}

int ShardOfFolder(std::string_view relative, int count) {
    // FNV-1a over the path's bytes: the same on every machine and with every compiler,
    // which a shard split across machines needs (std::hash promises neither).
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : relative) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return 1 + static_cast<int>(hash % static_cast<std::uint64_t>(count));
}

}  // namespace tarnwick
