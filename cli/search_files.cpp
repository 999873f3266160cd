#include "cli/search_files.h"

#include <cerrno>
#include <functional>
#include <limits>
#include <optional>
#include <set>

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

// Reads the data of a part back, as the search page's script reads it.
class PartReader {
public:
    explicit PartReader(std::string_view text) : text_(text) {}

    // The number in "tarnwickParts(SHARD,COUNT);", or nothing.
    std::optional<int> PartCount() const {
        const std::size_t at = text_.find("tarnwickParts(");
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t comma = text_.find(',', at);
        if (comma == std::string_view::npos) return std::nullopt;
        int count = 0;
        for (std::size_t i = comma + 1; i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; ++i)
            count = std::min(count * 10 + (text_[i] - '0'), 1 << 20);
        return count;
    }

    // Hands each folder's href to `folder` and each of its files' hrefs to `file`; false
    // when the data does not read as the program writes it.
    template <class Folder, class File>
    bool ForEach(Folder&& folder, File&& file) {
        constexpr std::string_view head = "tarnwickFolder(";
        for (std::size_t at = text_.find(head); at != std::string_view::npos;
             at = text_.find(head, at_)) {
            at_ = at + head.size();
            std::string folderHref;
            if (!String(folderHref) || !Take(',')) return false;
            std::string ignored;
            if (!Take('0') && !String(ignored)) return false;
            if (!Take(',') || !Take('[')) return false;
            folder(folderHref);
            while (!Take(']')) {
                std::string href;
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
        return true;
    }

private:
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool Number() {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }

    // A double-quoted string with the escapes ScriptString writes.
    bool String(std::string& out) {
        out.clear();
        if (!Take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char escaped = text_[at_++];
            if (escaped != 'u') {
                out += escaped;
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
        if (text_.size() - at_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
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

    std::string_view text_;
    std::size_t at_ = 0;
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

// The parts of this shard past its number of parts, which an earlier run over more files
// wrote: no search page reads them, but they would still publish the names of files that
// went. Only parts that Tarnwick wrote are removed.
void RemoveStaleParts(const FolderDescriptor& top, const std::string& topPath,
                      const IndexOptions& options, const SearchNames& names, int partCount,
                      SearchFilesReport& report) {
    std::vector<DirectoryEntry> entries;
    if (ListFolderAt(top.Get(), entries) != 0) return;
    for (const DirectoryEntry& entry : entries) {
        if (names.PartNumber(entry.name, options.shard.index, options.shard.count) < partCount)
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

    // A folder's page, and each file, must be there beneath the top folder.
    const std::string pageHref = UnescapeHtml(EscapeHref(options.pageName));
    std::set<std::string> checked;
    const auto check = [&](const std::string& part, const std::string& href) {
        const std::optional<std::string> target = BrowserTarget(href);
        if (!target || !checked.insert(*target).second) return;
        if (LinkedKind(top, "/", *target) != BeneathKind::File)
            broken.push_back({JoinPath(topPath, part), *target});
    };
    const int shards = ShardCountOfPage(*page);
    for (int shard = 1; shard <= shards; ++shard) {
        int parts = 1;
        for (int part = 0; part < parts; ++part) {
            const std::string name = names.PartName(part, shard, shards);
            const std::optional<std::string> text =
                Judge(top, name, SearchFileKind::Part).ours
                    ? ReadRegularFileAt(top, name, std::numeric_limits<std::size_t>::max())
                    : std::nullopt;
            if (!text) {
                broken.push_back({pagePath, name});
                continue;
            }
            PartReader reader(*text);
            if (part == 0) parts = reader.PartCount().value_or(1);
            const bool read =
                reader.ForEach([&](const std::string& folder) { check(name, folder + pageHref); },
                               [&](const std::string& folder, const std::string& file) {
                                   check(name, folder + file);
                               });
            if (!read) broken.push_back({JoinPath(topPath, name), "(the data cannot be read)"});
        }
    }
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
