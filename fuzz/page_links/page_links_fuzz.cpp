// The page reader behind --check. Input starting with byte 0x01: the rest is any page,
// as a tree that others can write may hold one; reading it must not fail, hang or touch
// memory it does not own. Any other input: names separated by NUL, a name ending in "/"
// a folder, the others files; their page, made and saved as the command makes it, must
// give exactly the links a browser follows on it: the parent page, each folder's page
// and each file, in page order, each the name's own bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/link_check.h"
#include "fuzz/support/browser_model.h"
#include "fuzz/support/fuzz_check.h"
#include "page/index_page.h"
#include "page/page_title.h"
#include "page/save_page.h"
#include "platform/page_decoder.h"
#include "platform/page_encoder.h"

namespace {

using tarnwick::fuzz::Require;

constexpr std::string_view kPageFolder = "/srv/www";

class Names : public tarnwick::NameList {
public:
    std::vector<std::string> names;
    int Count() const override { return static_cast<int>(names.size()); }
    std::string At(int index) const override { return names.at(static_cast<std::size_t>(index)); }
};

// Every file dated 1 January 1980, as long as its name.
class SameFacts : public tarnwick::FileFacts {
public:
    std::optional<tarnwick::LocalDateTime> LastWrite(const std::string&) override {
        return tarnwick::LocalDateTime{1980, 1, 1, 0, 0, 0};
    }
    std::int64_t Length(const std::string& name) override {
        return static_cast<std::int64_t>(name.size());
    }
};

class FixedClock : public tarnwick::Clock {
public:
    tarnwick::LocalDateTime Now() const override { return {2024, 5, 17, 12, 0, 0}; }
};

class TextSink : public tarnwick::LineSink {
public:
    void Append(std::string_view line) override {
        text.append(line);
        text.append("\r\n");
    }
    std::string text;
};

// A path as the page's folder names it ("../" for its parent).
std::string RelativeToPage(const std::string& path) {
    const std::string folder = std::string(kPageFolder) + "/";
    if (path.compare(0, folder.size(), folder) == 0) return path.substr(folder.size());
    if (path.compare(0, 5, "/srv/") == 0) return "../" + path.substr(5);
    return path;
}

// What a browser follows: every href of the page text, resolved by the browser model.
std::vector<std::string> BrowserLinks(const std::string& pageText) {
    std::vector<std::string> links;
    static constexpr std::string_view opening = "href=\"";
    for (std::size_t at = pageText.find(opening); at != std::string::npos;
         at = pageText.find(opening, at)) {
        at += opening.size();
        const std::size_t end = pageText.find('"', at);
        if (end == std::string::npos) break;
        const std::string href = tarnwick::fuzz::ResolveCharacterReferences(
            std::string_view(pageText).substr(at, end - at), true);
        if (const auto path = tarnwick::fuzz::RequestedPath(href, kPageFolder))
            links.push_back(RelativeToPage(*path));
        at = end + 1;
    }
    return links;
}

std::string Joined(const std::vector<std::string>& links) {
    std::string out;
    for (const std::string& link : links) out += link + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.empty() && input[0] == '\x01') {
        (void)tarnwick::RelativeLinksOfPage(input.substr(1));
        return 0;
    }

    Names folders, files;
    std::vector<std::string> expected = {"../00_index.htm"};
    std::vector<std::string> fileLinks;
    for (std::string_view rest = input; !rest.empty();) {
        const std::size_t nul = rest.find('\0');
        std::string_view name = rest.substr(0, nul);
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
        const bool folder = !name.empty() && name.back() == '/';
        if (folder) name.remove_suffix(1);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
            continue;  // no entry of a folder has such a name
        if (folder) {
            folders.names.emplace_back(name);
            expected.push_back(std::string(name) + "/00_index.htm");
        } else {
            files.names.emplace_back(name);
            fileLinks.emplace_back(name);
        }
    }
    expected.insert(expected.end(), fileLinks.begin(), fileLinks.end());

    SameFacts facts;
    const FixedClock clock;
    TextSink sink;
    const std::string title = tarnwick::DefaultPageTitle(
        std::string(kPageFolder) + "/" + (folders.names.empty() ? "" : folders.names.front()));
    tarnwick::BuildIndexPage(title, folders, files, sink,
                             {facts, clock, tarnwick::FallbackMonthNames()});
    // As Save writes it: a line break inside a name becomes CR LF like every other.
    const std::string saved = tarnwick::EncodePageText(tarnwick::WithCrLf(sink.text));

    std::vector<std::string> browser = BrowserLinks(tarnwick::DecodePageText(saved));
    // The footer's support link leads off the tree; the browser model leaves it out too.
    Require(Joined(browser) == Joined(expected), "a browser follows other links than the names",
            Joined(expected), Joined(browser));
    // The reader also gives each picture's src, which must be one of the three pictures
    // saved beside the page.
    std::vector<std::string> found;
    for (const tarnwick::PageLink& link : tarnwick::LinksOfPage(saved)) {
        if (link.kind == tarnwick::PageLink::Kind::Href) {
            found.push_back(link.target);
        } else {
            Require(link.target == "logo.gif" || link.target == "folder.gif" ||
                        link.target == "file.gif",
                    "the page reader finds a picture the page does not show", "", link.target);
        }
    }
    Require(Joined(found) == Joined(expected), "the page reader finds other links than a browser",
            Joined(expected), Joined(found));
    return 0;
}
