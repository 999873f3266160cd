#include "cli/search_files.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "cli/folder_index.h"
#include "page/html_escape.h"
#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "search/search_pages.h"

namespace tarnwick {

namespace {

// The generator line lies within a page's first lines.
constexpr std::size_t PageHeadBytes = 4096;
constexpr std::string_view GeneratorMark = "<meta name=\"GENERATOR\" content=\"Tarnwick version ";

enum class SearchFileKind { Page, Part };

// What stands under a search file's name: whether it is ours to replace, and if so the
// open file to compare the new bytes with.
struct Standing {
    bool ours = true;
    std::string what;  // why it is not ours
    StandingKind kind = StandingKind::Missing;
    RegularFile file;
};

Standing Judge(const FolderDescriptor& top, const std::string& name, SearchFileKind kind) {
    Standing standing;
    standing.kind = StandingKindAt(top, name);
    const auto notOurs = [&](std::string what) {
        standing.ours = false;
        standing.what = std::move(what);
        return std::move(standing);
    };
    switch (standing.kind) {
        case StandingKind::Missing:
            return standing;
        case StandingKind::Link:
            return notOurs("a symbolic link");
        case StandingKind::Folder:
            return notOurs("a folder");
        case StandingKind::Other:
            return notOurs("neither a file nor a folder");
        case StandingKind::File:
            break;
    }
    standing.file = RegularFile::OpenAt(top, name);
    if (!standing.file.IsOpen()) {
        if (standing.file.Error() == ENOENT) {
            standing.kind = StandingKind::Missing;
            return standing;
        }
        return notOurs("it cannot be opened: " + ErrnoText(standing.file.Error()));
    }
    const std::optional<std::string> head =
        standing.file.ReadAt(0, kind == SearchFileKind::Page ? PageHeadBytes : PartHeadBytes);
    if (!head) return notOurs("it cannot be read: " + ErrnoText(errno));
    if (kind == SearchFileKind::Page ? head->find(GeneratorMark) == std::string::npos
                                     : !IsSearchPartHead(*head))
        return notOurs(kind == SearchFileKind::Page ? "a page that Tarnwick did not write"
                                                    : "not a search part that Tarnwick wrote");
    return standing;
}

// Replaces one search file with `bytes`, or keeps it as it is when it holds them; false,
// with the reason in the report, when that fails or it is not ours to replace.
bool WriteOne(const FolderDescriptor& top, const std::string& topPath, const std::string& name,
              SearchFileKind kind, const std::function<void(FileReplacement&)>& writeBytes,
              bool force, SearchFilesReport& report) {
    const std::string shown = ShownPath(JoinPath(topPath, name));
    Standing standing = Judge(top, name, kind);
    if (!standing.ours && !force) {
        report.errors.push_back(shown + ": kept, not replaced: " + standing.what +
                                " (--force replaces it)");
        return false;
    }
    std::optional<FileReplacement> replacement;
    if (standing.file.IsOpen())
        replacement.emplace(top, name, Flush::Later, standing.file);
    else
        replacement.emplace(top, name, Flush::Later,
                            standing.kind == StandingKind::Missing
                                ? FileReplacement::Found::Nothing
                                : FileReplacement::Found::Unknown);
    writeBytes(*replacement);
    if (const ReplaceFailure failure = replacement->Finish()) {
        report.errors.push_back(shown + ": cannot write the search " +
                                (kind == SearchFileKind::Page ? "page: " : "data: ") +
                                ErrnoText(failure.error));
        return false;
    }
    if (!replacement->KeptUnchanged()) report.written.push_back(shown);
    return true;
}

// Reads the data of a part back, as the search page's script reads it, a piece at a
// time: a part of any size costs no more memory than a piece and its longest string.
class PartReader {
public:
    explicit PartReader(const RegularFile& file) : file_(file) {}

    // The number in "tarnwickParts(SHARD,COUNT);", or nothing. Reads from the start.
    std::optional<int> PartCount() {
        Rewind();
        if (!SkipPast("tarnwickParts(")) return std::nullopt;
        while (Peek() >= '0' && Peek() <= '9') ++at_;
        if (!Take(',')) return std::nullopt;
        int count = 0;
        for (int c = Peek(); c >= '0' && c <= '9'; c = Peek()) {
            count = std::min(count * 10 + (c - '0'), 1 << 20);
            ++at_;
        }
        return count;
    }

    // Hands each folder's href to `folder` and each of its files' hrefs to `file`, from
    // the start; false when the data does not read as the program writes it, or cannot
    // be read.
    template <class Folder, class File>
    bool ForEach(Folder&& folder, File&& file) {
        Rewind();
        std::string folderHref;
        std::string href;
        std::string ignored;
        while (SkipPast("tarnwickFolder(")) {
            if (!String(folderHref) || !Take(',')) return false;
            if (!Take('0') && !String(ignored)) return false;
            if (!Take(',') || !Take('[')) return false;
            folder(folderHref);
            while (!Take(']')) {
                if (Take('[')) {
                    if (!String(href) || !Take(',') || !String(ignored) || !Take(']')) return false;
                } else if (!String(href)) {
                    return false;
                }
                if (!Take(',') || !Number() || !Take(',') || !Number()) return false;
                file(folderHref, href);
                Take(',');
            }
        }
        return !failed_;
    }

private:
    static constexpr std::size_t PieceBytes = 64 * 1024;
    // Far beyond the longest path the program writes, escaped: a longer string is not
    // the program's data.
    static constexpr std::size_t MostStringBytes = 1 << 20;

    void Rewind() {
        buffer_.clear();
        at_ = 0;
        offset_ = 0;
        end_ = false;
        failed_ = false;
    }

    // Adds the next piece of the file to the buffer; false at its end or when it cannot
    // be read.
    bool ReadPiece() {
        if (end_) return false;
        if (!file_.ReadAt(offset_, PieceBytes, piece_)) failed_ = true;
        if (failed_ || piece_.empty()) {
            end_ = true;
            return false;
        }
        offset_ += piece_.size();
        buffer_ += piece_;
        return true;
    }

    // Whether there is a byte at `at_`, reading on when needed.
    bool Available() {
        while (at_ >= buffer_.size()) {
            buffer_.clear();
            at_ = 0;
            if (!ReadPiece()) return false;
        }
        return true;
    }

    int Peek() { return Available() ? static_cast<unsigned char>(buffer_[at_]) : -1; }

    // Moves past the next `mark`; false at the end of the data.
    bool SkipPast(std::string_view mark) {
        for (;;) {
            if (const std::size_t found = buffer_.find(mark, at_); found != std::string::npos) {
                at_ = found + mark.size();
                return true;
            }
            // What may be the mark's beginning stays for the next piece.
            const std::size_t kept = std::min(buffer_.size() - at_, mark.size() - 1);
            buffer_.erase(0, buffer_.size() - kept);
            at_ = 0;
            if (!ReadPiece()) return false;
        }
    }

    bool Take(char c) {
        if (Peek() == static_cast<unsigned char>(c)) {
            ++at_;
            return true;
        }
        return false;
    }

    bool Number() {
        bool digits = false;
        Take('-');
        for (int c = Peek(); c >= '0' && c <= '9'; c = Peek()) {
            ++at_;
            digits = true;
        }
        return digits;
    }

    // A double-quoted string with the escapes ScriptString writes.
    bool String(std::string& out) {
        out.clear();
        if (!Take('"')) return false;
        while (Available()) {
            if (out.size() > MostStringBytes) return false;
            const char c = buffer_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            const int escaped = Peek();
            if (escaped < 0) return false;
            ++at_;
            if (escaped != 'u') {
                out += static_cast<char>(escaped);
                continue;
            }
            std::uint32_t unit = 0;
            if (!Hex(unit)) return false;
            if (unit >= 0xD800 && unit < 0xDC00) {
                std::uint32_t low = 0;
                if (!Take('\\') || !Take('u') || !Hex(low)) return false;
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            out += UnescapeHtml("&#x" + HexText(unit) + ";");
        }
        return false;
    }

    bool Hex(std::uint32_t& unit) {
        for (int i = 0; i < 4; ++i) {
            const int c = Peek();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            ++at_;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    static std::string HexText(std::uint32_t value) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string text;
        do {
            text.insert(text.begin(), digits[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        return text;
    }

    const RegularFile& file_;
    std::string buffer_;  // read, from `at_` on not yet taken
    std::string piece_;
    std::size_t at_ = 0;
    std::uint64_t offset_ = 0;  // in the file, of the end of `buffer_`
    bool end_ = false;
    bool failed_ = false;
};

// The number after `"shards": ` in the search page's settings; 1 when none.
int ShardCountOfPage(std::string_view page) {
    constexpr std::string_view mark = "\"shards\": ";
    const std::size_t at = page.find(mark);
    if (at == std::string_view::npos) return 1;
    int count = 0;
    for (std::size_t i = at + mark.size(); i < page.size() && page[i] >= '0' && page[i] <= '9'; ++i)
        count = std::min(count * 10 + (page[i] - '0'), 1 << 20);
    return std::max(count, 1);
}

// The parts that the search page just written does not read: this shard's past its number
// of parts, which an earlier run over more files wrote, and those of runs split in another
// number of shards (or not split, or split where this run is not). They would still
// publish the names of files that went. Only parts that Tarnwick wrote are removed.
void RemoveStaleParts(const FolderDescriptor& top, const std::string& topPath,
                      const IndexOptions& options, const SearchNames& names, int partCount,
                      SearchFilesReport& report) {
    std::vector<DirectoryEntry> entries;
    if (ListFolderAt(top.Get(), entries) != 0) return;
    for (const DirectoryEntry& entry : entries) {
        const int shards = names.ShardCountOfPart(entry.name);
        if (shards == 0) continue;
        if (shards == options.shard.count &&
            names.PartNumber(entry.name, options.shard.index, options.shard.count) < partCount)
            continue;
        const Standing standing = Judge(top, entry.name, SearchFileKind::Part);
        if (!standing.ours || !standing.file.IsOpen()) continue;
        if (RemoveRegularFileAt(top, entry.name, standing.file))
            report.removed.push_back(ShownPath(JoinPath(topPath, entry.name)));
        else if (errno != ENOENT)
            report.errors.push_back(
                ShownPath(JoinPath(topPath, entry.name)) +
                ": cannot remove the search data of files that went: " + ErrnoText(errno));
    }
}

}  // namespace

std::vector<BrokenLink> CheckSearchFiles(const FolderDescriptor& top, const std::string& topPath,
                                         const IndexOptions& options) {
    const SearchNames names(options.pageName);
    std::vector<BrokenLink> broken = CheckFolderPage(top, topPath, false, names.page);
    const std::string pagePath = JoinPath(topPath, names.page);
    if (!broken.empty() && broken.front().target == names.page) return broken;
    const std::optional<std::string> page = ReadRegularFileAt(top, names.page, PageHeadBytes * 16);
    if (!page || !Judge(top, names.page, SearchFileKind::Page).ours)
        return {{pagePath, names.page}};

    // The parts the search page reads: part 0 of each shard says how many it has.
    struct PartToCheck {
        std::string name;
        std::vector<BrokenLink> broken;
    };
    std::vector<PartToCheck> parts;
    const int shards = ShardCountOfPage(*page);
    std::vector<BrokenLink> unreadCounts;
    for (int shard = 1; shard <= shards; ++shard) {
        const std::string first = names.PartName(0, shard, shards);
        const Standing standing = Judge(top, first, SearchFileKind::Part);
        int count = standing.ours && standing.file.IsOpen()
                        ? PartReader(standing.file).PartCount().value_or(1)
                        : 1;
        // More parts than the program ever writes: the count is not its own.
        if (count > SearchIndex::MostParts) {
            unreadCounts.push_back({JoinPath(topPath, first), "(the data cannot be read)"});
            count = 1;
        }
        for (int part = 0; part < count; ++part)
            parts.push_back({names.PartName(part, shard, shards), {}});
    }

    // A folder's page, and each file, must be there beneath the top folder. The parts are
    // checked side by side, each broken target reported once by the part that holds it
    // (the ones remembered for that are few, whatever the part holds), in the parts' order.
    const std::string pageHref = UnescapeHtml(EscapeHref(options.pageName));
    constexpr std::size_t MostRemembered = 4096;
    const auto checkPart = [&](PartToCheck& part) {
        const Standing standing = Judge(top, part.name, SearchFileKind::Part);
        if (!standing.ours || !standing.file.IsOpen()) {
            part.broken.push_back({pagePath, part.name});
            return;
        }
        std::set<std::string> reported;
        KindsBeneath kinds(top);
        const std::string partPath = JoinPath(topPath, part.name);
        const auto check = [&](const std::string& href) {
            const std::optional<std::string> target = BrowserTarget(href);
            if (!target || LinkedKind(kinds, "/", *target) == BeneathKind::File) return;
            if (reported.contains(*target)) return;
            if (reported.size() < MostRemembered) reported.insert(*target);
            part.broken.push_back({partPath, *target});
        };
        PartReader reader(standing.file);
        const bool read = reader.ForEach(
            [&](const std::string& folder) { check(folder + pageHref); },
            [&](const std::string& folder, const std::string& file) { check(folder + file); });
        if (!read) part.broken.push_back({partPath, "(the data cannot be read)"});
    };
    std::atomic<std::size_t> next = 0;
    std::mutex failureMutex;
    std::exception_ptr failure;  // the first, passed on once all have stopped
    const auto work = [&] {
        try {
            for (std::size_t at; (at = next++) < parts.size();) checkPart(parts[at]);
        } catch (...) {
            next = parts.size();
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    const std::size_t jobs = std::min(parts.size(), static_cast<std::size_t>(JobsOfRun(options)));
    {
        std::vector<std::jthread> helpers;
        try {
            for (std::size_t i = 1; i < jobs; ++i) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the rest.
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);

    broken.insert(broken.end(), unreadCounts.begin(), unreadCounts.end());
    for (PartToCheck& part : parts)
        std::move(part.broken.begin(), part.broken.end(), std::back_inserter(broken));
    return broken;
}

SearchFilesReport WriteSearchFiles(const FolderDescriptor& top, const std::string& topPath,
                                   const IndexOptions& options, const MonthNames& monthNames,
                                   SearchIndex& index) {
    SearchFilesReport report;
    const SearchNames names(options.pageName);
    // The parts first: a search page that is there reads whole parts, old or new. Their
    // number is fixed before the changed ones are taken.
    index.PartCount();
    // A part goes out in pieces of about this size: no copy of it is made whole, and its
    // folders' lines are not written (or compared) one call each.
    constexpr std::size_t PieceBytes = 256 * 1024;
    std::string piece;
    piece.reserve(PieceBytes * 2);
    for (const int part : index.TakeChangedParts())
        WriteOne(
            top, topPath, names.PartName(part, options.shard.index, options.shard.count),
            SearchFileKind::Part,
            [&](FileReplacement& file) {
                piece.clear();
                index.WritePart(part, options.shard.index, [&](std::string_view line) {
                    piece += line;
                    if (piece.size() >= PieceBytes) {
                        file.Write(piece);
                        piece.clear();
                    }
                });
                file.Write(piece);
            },
            options.force, report);
    const std::string page =
        SearchPageText(options.pageName, names, options.shard.count, monthNames);
    WriteOne(
        top, topPath, names.page, SearchFileKind::Page,
        [&](FileReplacement& file) { file.Write(page); }, options.force, report);
    RemoveStaleParts(top, topPath, options, names, index.PartCount(), report);
    return report;
}

SearchFilesReport ListSearchFiles(const FolderDescriptor& top, const std::string& topPath,
                                  const IndexOptions& options) {
    SearchFilesReport report;
    const SearchNames names(options.pageName);
    const char* fate = options.force ? ": would be replaced: " : ": would be kept: ";
    const std::string page = ShownPath(JoinPath(topPath, names.page));
    report.listing.push_back(page);
    if (const Standing standing = Judge(top, names.page, SearchFileKind::Page); !standing.ours)
        report.listing.push_back(page + fate + standing.what);
    const std::string firstPart = names.PartName(0, options.shard.index, options.shard.count);
    report.listing.push_back(ShownPath(JoinPath(topPath, firstPart)) + " and the other parts");
    if (const Standing standing = Judge(top, firstPart, SearchFileKind::Part); !standing.ours)
        report.listing.push_back(ShownPath(JoinPath(topPath, firstPart)) + fate + standing.what);
    return report;
}

}  // namespace tarnwick
