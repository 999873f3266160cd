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
#include "search/search_data.h"
#include "search/search_pages.h"

namespace tarnwick {

namespace {

// What every page the program makes says of its maker, near its top; a page without it
// is somebody's own.
constexpr std::string_view GeneratorMark = "<meta name=\"GENERATOR\" content=\"Tarnwick version ";
// The generator line lies within the page's first lines.
constexpr std::size_t PageHeadBytes = 4096;
// The program's pictures are small; anything larger is no picture of ours.
constexpr std::size_t LargestPicture = 16u << 20;

// The most bytes a page of a folder with these entries could have, had the program
// written it: the fixed parts (head, scripts, search box, the title made from its
// template with the folder's path in every place), then a row for each entry with its
// name escaped in the longest way any byte can be, all with room to spare.
std::uint64_t LargestPageOf(const std::vector<DirectoryEntry>& entries, const std::string& path,
                            const IndexOptions& options) {
    constexpr std::uint64_t FixedBytes = 1u << 20;
    constexpr std::uint64_t RowBytes = 4096;
    constexpr std::uint64_t PerNameByte = 64;
    std::uint64_t largest = FixedBytes + PerNameByte * (options.titleTemplate.size() + 1) *
                                             (path.size() + options.pageName.size() + 256);
    for (const DirectoryEntry& entry : entries)
        largest += RowBytes + PerNameByte * entry.name.size();
    return largest;
}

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

// What stands under one of the command's own names, as the folder's listing found it.
StandingKind ListedKind(const DirectoryEntry& entry) {
    if (entry.isLink) return StandingKind::Link;
    switch (entry.kind) {
        case EntryKind::File:
            return StandingKind::File;
        case EntryKind::Folder:
            return StandingKind::Folder;
        case EntryKind::System:
            break;
    }
    return StandingKind::Other;
}

// What the listing found under the page's name and the pictures' names.
struct OwnEntries {
    StandingKind page = StandingKind::Missing;
    std::array<StandingKind, PagePictures.size()> pictures{};  // Missing
};

OwnEntries OwnEntriesOf(const std::vector<DirectoryEntry>& entries, const std::string& pageName) {
    OwnEntries own;
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == pageName) own.page = ListedKind(entry);
        for (size_t i = 0; i < PagePictures.size(); ++i)
            if (entry.name == PagePictures[i].copy) own.pictures[i] = ListedKind(entry);
    }
    return own;
}

// The files of a page with their dates and sizes, each looked up once before the page is
// made: a page that goes out as it is made cannot be made again, so a file that vanished
// since the folder was listed is left out before the first byte. The generator then takes
// the names and their facts from here, in order.
class LookedUpFiles : public NameList, public FileFacts {
public:
    LookedUpFiles(std::vector<std::string>& names, FolderFileFacts& lookup)
        : names_(names), lookup_(lookup) {}

    // Looks every file up, leaving out those that are no files of the folder any more;
    // the name of a file that has no date otherwise, or nothing.
    std::optional<std::string> LookUp(const FolderDescriptor& folder) {
        facts_.clear();
        facts_.reserve(names_.size());
        bool vanished = false;
        for (const std::string& name : names_) {
            Facts& facts = facts_.emplace_back();
            if (const std::optional<LocalDateTime> date = lookup_.LastWrite(name)) {
                facts.dated = true;
                facts.year = date->year;
                facts.month = static_cast<std::uint8_t>(date->month);
                facts.day = static_cast<std::uint8_t>(date->day);
                facts.hour = static_cast<std::uint8_t>(date->hour);
                facts.minute = static_cast<std::uint8_t>(date->minute);
                facts.second = static_cast<std::uint8_t>(date->second);
            } else {
                vanished = true;
            }
            facts.length = lookup_.Length(name);
        }
        if (!vanished) return std::nullopt;
        // A file removed (or turned into a folder) since the folder was listed is no file
        // of the folder any more.
        size_t kept = 0;
        for (size_t i = 0; i < names_.size(); ++i) {
            if (!facts_[i].dated) {
                if (EntryKindAt(folder, names_[i]) == EntryKind::File) return names_[i];
                continue;
            }
            if (kept != i) {
                names_[kept] = std::move(names_[i]);
                facts_[kept] = facts_[i];
            }
            ++kept;
        }
        names_.resize(kept);
        facts_.resize(kept);
        return std::nullopt;
    }

    int Count() const override { return static_cast<int>(names_.size()); }
    std::string At(int index) const override {
        current_ = static_cast<size_t>(index);
        return names_[current_];
    }

    std::optional<LocalDateTime> LastWrite(const std::string& name) override {
        if (!IsCurrent(name)) return lookup_.LastWrite(name);
        const Facts& facts = facts_[current_];
        if (!facts.dated) return std::nullopt;
        return LocalDateTime{facts.year, facts.month,  facts.day,
                             facts.hour, facts.minute, facts.second};
    }
    std::int64_t Length(const std::string& name) override {
        if (!IsCurrent(name)) return lookup_.Length(name);
        return facts_[current_].length;
    }
    bool IsFolderItself(const std::string& path) override { return lookup_.IsFolderItself(path); }

private:
    // Kept small: a folder may hold millions of files.
    struct Facts {
        std::int64_t length = -1;
        std::int32_t year = 0;
        std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
        bool dated = false;
    };

    bool IsCurrent(const std::string& name) const {
        return current_ < facts_.size() && names_[current_] == name;
    }

    std::vector<std::string>& names_;
    FolderFileFacts& lookup_;
    std::vector<Facts> facts_;
    mutable size_t current_ = 0;
};

// The page could not be written on: the reason is in the folder's report.
struct PageNotWritten {};

// Whether one of the command's own files may be replaced, and if not, what it is.
struct OwnFileJudgement {
    bool ours = true;      // missing, or a file an earlier run wrote
    bool current = false;  // already holds exactly what would be written
    bool folder = false;   // a folder, which is never replaced, --force or not
    std::string what;      // why it is not ours
    std::string unread;    // why it could not be read: whose it is, is not known
    RegularFile file;      // the regular file found there, open, as it was judged
};

OwnFileJudgement NotOurs(std::string what) {
    OwnFileJudgement judgement;
    judgement.ours = false;
    judgement.what = std::move(what);
    return judgement;
}

// A file that could not be read (no descriptor left, a disk error) may be ours or not:
// that is a failure to report as it is, not a file of somebody's own to keep.
OwnFileJudgement NotRead(int error) {
    OwnFileJudgement judgement = NotOurs("it cannot be read");
    judgement.unread = ErrnoText(error);
    return judgement;
}

// Replacing a folder would delete what it holds; nothing the command does deletes a
// user's files.
OwnFileJudgement AFolder() {
    OwnFileJudgement judgement = NotOurs("a folder, which is never replaced");
    judgement.folder = true;
    return judgement;
}

// Looks at the entry itself as the listing found it (a link is a link) and, for a regular
// file, at its first `most` bytes: `isOurs` tells a file of ours from somebody's own,
// `isCurrent` one that needs no new copy.
template <class IsOurs, class IsCurrent>
OwnFileJudgement JudgeOwnFile(const FolderDescriptor& folder, const std::string& name,
                              StandingKind listed, std::size_t most, const char* otherFile,
                              IsOurs&& isOurs, IsCurrent&& isCurrent) {
    switch (listed) {
        case StandingKind::Missing:
            return {};
        case StandingKind::Link:
            return NotOurs("a symbolic link");
        case StandingKind::Folder:
            return AFolder();
        case StandingKind::Other:
            return NotOurs("neither a file nor a folder");
        case StandingKind::File:
            break;
    }
    RegularFile file = RegularFile::OpenAt(folder, name);
    if (!file.IsOpen()) {
        // Changed since the listing.
        switch (file.Error()) {
            case ENOENT:
                return {};
            case ELOOP:
                return NotOurs("a symbolic link");
            case EISDIR:
                return AFolder();
            case EINVAL:
                return NotOurs("neither a file nor a folder");
            default:
                return NotRead(file.Error());
        }
    }
    const std::optional<std::string> bytes = file.ReadAt(0, most);
    if (!bytes) return NotRead(errno);
    if (!isOurs(*bytes)) return NotOurs(otherFile);
    OwnFileJudgement judgement;
    judgement.current = isCurrent(*bytes);
    judgement.file = std::move(file);
    return judgement;
}

OwnFileJudgement JudgePage(const FolderDescriptor& folder, const std::string& pageName,
                           StandingKind listed) {
    return JudgeOwnFile(
        folder, pageName, listed, PageHeadBytes, "a page that Tarnwick did not write",
        [](const std::string& head) { return head.find(GeneratorMark) != std::string::npos; },
        [](const std::string&) { return false; });
}

OwnFileJudgement JudgePicture(const FolderDescriptor& folder, size_t index, StandingKind listed,
                              const ProgramPictures& pictures) {
    // One byte more than the largest picture tells a longer file from any of them.
    std::size_t largest = 0;
    for (const std::string& picture : pictures.bytes) largest = std::max(largest, picture.size());
    return JudgeOwnFile(
        folder, PagePictures[index].copy, listed, largest + 1, "not one of Tarnwick's pictures",
        [&](const std::string& bytes) { return pictures.IsOneOf(bytes); },
        [&](const std::string& bytes) { return bytes == pictures.bytes[index]; });
}

class FolderWork {
public:
    FolderWork(const FolderDescriptor& folder, const std::string& path, const std::string& relative,
               bool belowTop, const FolderWorkSettings& settings,
               const FolderDescriptor* top = nullptr)
        : folder_(folder),
          top_(top),
          path_(path),
          relative_(relative),
          belowTop_(belowTop),
          settings_(settings),
          options_(settings.options),
          writes_(!options_.dryRun && !options_.check && !options_.toStdout),
          searchNames_(options_.pageName) {}

    FolderReport Run(const std::function<void(const std::vector<std::string>&)>& enterSubfolders) {
        std::optional<ListedNames> listed = ListNames(writes_, enterSubfolders);
        if (!listed) return std::move(report_);
        ListedNames& names = *listed;
        if (settings_.afterListing) settings_.afterListing(path_);

        if (options_.dryRun) {
            ListWhatWouldBeWritten();
        } else if (options_.check) {
            report_.broken = CheckFolderPage(folder_, path_, belowTop_, options_.pageName,
                                             {top_, relative_, largestPage_});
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

    // Whether the file found under one of the command's names gives way to the new one.
    bool Replaces(const OwnFileJudgement& judgement) const {
        return judgement.ours || (options_.force && !judgement.folder);
    }

    // Lists the folder through its descriptor (removing what interrupted runs left there
    // when `clearLeftovers`), notes what stands under the command's own names, hands the
    // subfolders to enter to `enterSubfolders`, and gives the names of the page's two
    // tables; nothing, with the reason in the report, when the folder cannot be read.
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
        if (options_.check) largestPage_ = LargestPageOf(entries, path_, options_);
        own_ = OwnEntriesOf(entries, options_.pageName);
        ListedNames names = NamesOfListing(std::move(entries));
        std::erase_if(names.subfolders,
                      [&](const std::string& name) { return IsExcluded(name, options_.excludes); });
        std::erase_if(names.files, [&](const std::string& name) {
            return (!options_.keepOwnFiles &&
                    (IsOwnFile(name, options_.pageName) || IsOwnSearchFile(name))) ||
                   IsExcluded(name, options_.excludes);
        });
        if (options_.search) report_.subfolders = names.subfolders;
        if (options_.recursive && !names.subfolders.empty()) enterSubfolders(names.subfolders);
        return names;
    }

    // The search page and its parts lie beside the top folder's page.
    bool IsOwnSearchFile(const std::string& name) const {
        return options_.search && !belowTop_ && searchNames_.IsSearchFile(name);
    }

    // Temporary files of runs that were killed before they could rename them.
    void RemoveLeftovers(const std::vector<DirectoryEntry>& entries) {
        for (const DirectoryEntry& entry : entries)
            if (IsOwnTemporaryFile(entry.name, options_.pageName) ||
                (entry.name.size() > 1 && entry.name[0] == '.' &&
                 IsOwnSearchFile(TemporaryTarget(entry.name))))
                RemoveLeftoverTemporaryFile(folder_, entry.name);
    }

    // The name whose temporary file `name` would be: ".NAME.tarnwick-" and twelve digits.
    static std::string TemporaryTarget(const std::string& name) {
        const std::size_t mark = name.rfind(".tarnwick-");
        if (mark == std::string::npos || mark < 1) return {};
        std::string target = name.substr(1, mark - 1);
        return IsTemporaryNameOf(name, target) ? target : std::string();
    }

    void ListWhatWouldBeWritten() {
        report_.listing.push_back(ShownPath(path_));
        const auto fate = [&](const OwnFileJudgement& judgement) {
            return Replaces(judgement) ? ": would be replaced: " : ": would be kept: ";
        };
        if (const OwnFileJudgement page = JudgePage(folder_, options_.pageName, own_.page);
            !page.unread.empty())
            report_.errors.push_back(Shown(options_.pageName) +
                                     ": cannot read the page: " + page.unread);
        else if (!page.ours)
            report_.listing.push_back(Shown(options_.pageName) + fate(page) + page.what +
                                      (Replaces(page) ? "" : "; the folder would get no page"));
        for (size_t i = 0; i < PagePictures.size(); ++i)
            if (const OwnFileJudgement picture =
                    JudgePicture(folder_, i, own_.pictures[i], *settings_.pictures);
                !picture.unread.empty())
                report_.errors.push_back(Shown(PagePictures[i].copy) +
                                         ": cannot read the picture: " + picture.unread);
            else if (!picture.ours)
                report_.listing.push_back(Shown(PagePictures[i].copy) + fate(picture) +
                                          picture.what);
    }

    // Makes the page and saves it (or writes it to the output) as it is made; false, with
    // the reason in the report, when that fails.
    bool WritePage(ListedNames& names) {
        OwnFileJudgement page;
        if (!options_.toStdout) {
            page = JudgePage(folder_, options_.pageName, own_.page);
            if (!page.unread.empty() && !options_.force) {
                report_.errors.push_back(Shown(options_.pageName) + ": cannot read the page: " +
                                         page.unread + "; the folder gets no page");
                return false;
            }
            if (page.folder) {
                report_.errors.push_back(Shown(options_.pageName) +
                                         ": a folder stands in the page's place and is never "
                                         "replaced, not even with --force (nothing is deleted); "
                                         "the folder gets no page (another --page-name gives "
                                         "it one)");
                return false;
            }
            if (!Replaces(page)) {
                report_.errors.push_back(Shown(options_.pageName) +
                                         ": kept, not replaced: " + page.what +
                                         " (--force replaces it); the folder gets no page");
                return false;
            }
        }
        if (options_.toStdout) {
            const auto toOutput = [&](std::string_view bytes) {
                if (std::fwrite(bytes.data(), 1, bytes.size(), settings_.pageOutput) !=
                    bytes.size())
                    throw PageNotWritten{};
            };
            if (MakePage(names, toOutput) && std::fflush(settings_.pageOutput) == 0) return true;
            if (report_.errors.empty())
                report_.errors.push_back(
                    ShownPath(path_) + ": cannot write the page: cannot write to standard output");
            return false;
        }

        // Thousands of pages are not flushed one by one; each still takes its name only
        // once it is whole, so a reader never sees half a page. A page that comes out as
        // it was stays as it is.
        std::optional<FileReplacement> replacement;
        EmplaceReplacement(replacement, options_.pageName, own_.page, page);
        const auto toFile = [&](std::string_view bytes) {
            if (!replacement->Write(bytes)) throw PageNotWritten{};
        };
        if (!replacement->HasFailed() && !MakePage(names, toFile) && !report_.errors.empty())
            return false;
        if (const ReplaceFailure failure = replacement->Finish()) {
            report_.errors.push_back(ShownPath(path_) + ": cannot write the page: " +
                                     (failure.step == ReplaceFailure::Step::Write
                                          ? "writing " + ShownPath(options_.pageName) + " failed"
                                          : "cannot create " + ShownPath(options_.pageName)) +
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
            const OwnFileJudgement picture =
                JudgePicture(folder_, i, own_.pictures[i], *settings_.pictures);
            if (picture.current) continue;
            if (!picture.unread.empty() && !options_.force) {
                report_.errors.push_back(Shown(copy) +
                                         ": cannot read the picture: " + picture.unread);
                continue;
            }
            if (!Replaces(picture)) {
                report_.warnings.push_back(
                    Shown(copy) + (picture.folder ? ": a folder stands in the picture's place and "
                                                    "is never replaced, not even with --force"
                                                  : ": kept, not replaced: " + picture.what +
                                                        " (--force replaces it)"));
                continue;
            }
            std::optional<FileReplacement> replacement;
            EmplaceReplacement(replacement, copy, own_.pictures[i], picture);
            replacement->Write(settings_.pictures->bytes[i]);
            if (const ReplaceFailure failure = replacement->Finish())
                report_.errors.push_back(Shown(copy) +
                                         ": cannot write the picture: " + ErrnoText(failure.error));
        }
    }

    // The replacement of one of the command's own files, as what the listing found and
    // the judgement opened allow: a new file where there was nothing, the comparison
    // with the file that is there, or a look at whatever else stands there now.
    void EmplaceReplacement(std::optional<FileReplacement>& replacement, const std::string& name,
                            StandingKind listed, const OwnFileJudgement& judgement) const {
        if (judgement.file.IsOpen())
            replacement.emplace(folder_, name, Flush::Later, judgement.file);
        else
            replacement.emplace(folder_, name, Flush::Later,
                                listed == StandingKind::Missing ? FileReplacement::Found::Nothing
                                                                : FileReplacement::Found::Unknown);
    }

    // Looks the files up, then makes the page and hands its bytes to `deliver` as they
    // are made. False, with the reason in the report, when the page cannot be made; false
    // with nothing reported when `deliver` threw PageNotWritten (its caller knows why).
    template <class Deliver>
    bool MakePage(ListedNames& names, Deliver& deliver) {
        std::string name;  // the file whose date is wanted
        try {
            FolderFileFacts lookup(folder_.Get());
            LookedUpFiles files(names.files, lookup);
            if (const std::optional<std::string> undated = files.LookUp(folder_)) {
                name = *undated;
                throw EConvertError(DateConversionMessage);
            }
            const SystemClock clock;
            PageEncoder encoder(options_.encoding, deliver);
            SavedPageLines lines(encoder);
            const std::string searchBox =
                options_.search ? SearchFormLine(relative_, searchNames_) : "";
            const std::string sortScript =
                options_.sortable ? SortScriptLine(settings_.monthNames) : "";
            BuildIndexPage(PageTitle(), VectorNames(names.subfolders), files, lines,
                           {files, clock, settings_.monthNames},
                           PageForm{options_.pageName, DeclaredCharset(options_.encoding),
                                    searchBox, sortScript});
            lines.Finish();
            if (options_.search && writes_) IndexForSearch(names.files, files);
            return true;
        } catch (const PageNotWritten&) {
        } catch (const EConvertError&) {
            report_.errors.push_back(ShownPath(path_) + ": \"" + ShownPath(name) +
                                     "\" has no date (it cannot be reached, or its date is "
                                     "one the page cannot show)");
        } catch (const EInOutError& error) {
            // The exception's own message is the window's Japanese text.
            report_.errors.push_back(ShownPath(path_) + ": cannot read the folder: " +
                                     (error.Errno() != 0
                                          ? ErrnoText(error.Errno())
                                          : "I/O error " + std::to_string(error.ErrorCode())));
        } catch (const Exception& error) {
            report_.errors.push_back(ShownPath(path_) +
                                     ": cannot make the page: " + error.Message());
        } catch (const std::bad_alloc&) {
            report_.errors.push_back(ShownPath(path_) + ": not enough memory for the page");
        }
        return false;
    }

    // The folder's line of the search index, from the facts its page showed.
    void IndexForSearch(const std::vector<std::string>& names, LookedUpFiles& facts) {
        std::vector<SearchFile> files;
        files.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            facts.At(static_cast<int>(i));
            const std::optional<LocalDateTime> date = facts.LastWrite(name);
            if (!date) continue;
            files.push_back({name, *date, facts.Length(name) / 1024 + 1});
        }
        report_.searchLine = SearchFolderLine(relative_, files);
        report_.searchEntries = files.size();
    }

    std::string PageTitle() const {
        // The root's own name is "/"; every other folder's the last part of its path.
        std::string_view name = path_;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (name != "/") name.remove_prefix(name.rfind('/') + 1);
        return TitleFromTemplate(options_.titleTemplate, {path_, relative_, name});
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
    const FolderDescriptor* top_;  // the run's top folder above this one
    const std::string& path_;
    const std::string& relative_;
    const bool belowTop_;
    const FolderWorkSettings& settings_;
    const IndexOptions& options_;
    const bool writes_;
    const SearchNames searchNames_;  // beside the top folder's page, with --search
    OwnEntries own_;
    std::uint64_t largestPage_ = 0;  // --check: the most a page of the folder could be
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
    bool belowTop, const FolderDescriptor& top, const FolderWorkSettings& settings,
    const std::function<void(const std::vector<std::string>&)>& enterSubfolders) {
    return FolderWork(folder, path, relative, belowTop, settings, &top).Run(enterSubfolders);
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
