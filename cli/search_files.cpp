#include "cli/search_files.h"

#include <cerrno>
#include <optional>

#include "cli/folder_index.h"
#include "platform/atomic_file.h"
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
              SearchFileKind kind, std::string_view bytes, bool force, SearchFilesReport& report) {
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
    replacement->Write(bytes);
    if (const ReplaceFailure failure = replacement->Finish()) {
        report.errors.push_back(shown + ": cannot write the search " +
                                (kind == SearchFileKind::Page ? "page: " : "data: ") +
                                ErrnoText(failure.error));
        return false;
    }
    if (!replacement->KeptUnchanged()) report.written.push_back(shown);
    return true;
}

}  // namespace

SearchFilesReport WriteSearchFiles(const FolderDescriptor& top, const std::string& topPath,
                                   const IndexOptions& options, const MonthNames& monthNames,
                                   SearchIndex& index) {
    SearchFilesReport report;
    const SearchNames names(options.pageName);
    // The parts first: a search page that is there reads whole parts, old or new. Their
    // number is fixed before the changed ones are taken.
    index.PartCount();
    for (const int part : index.TakeChangedParts())
        WriteOne(top, topPath, names.PartName(part, options.shard.index, options.shard.count),
                 SearchFileKind::Part, index.PartText(part, options.shard.index), options.force,
                 report);
    WriteOne(top, topPath, names.page, SearchFileKind::Page,
             SearchPageText(options.pageName, names, options.shard.count, monthNames),
             options.force, report);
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
