// Any name a Linux file system may hold (any bytes but "/" and NUL) as the link of a
// file row and of a folder row, written into a saved page: a browser that reads the
// page as Shift-JIS, resolves the attribute's references and follows the link asks for
// exactly that name's bytes in the page's folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/browser_model.h"
#include "fuzz/support/fuzz_check.h"
#include "page/html_escape.h"
#include "platform/page_decoder.h"
#include "platform/page_encoder.h"

namespace {

using tarnwick::fuzz::Require;

constexpr std::string_view kPageFolder = "/srv/www";

// The path a browser asks for when it follows the one link of the saved line.
std::string Followed(const std::string& savedLine) {
    const std::string text = tarnwick::DecodePageText(savedLine);
    static constexpr std::string_view opening = "<a href=\"";
    const std::size_t start = text.find(opening);
    Require(start != std::string::npos, "the link's opening is gone", "", text);
    const std::size_t valueStart = start + opening.size();
    const std::size_t valueEnd = text.find('"', valueStart);
    Require(valueEnd != std::string::npos, "the link's closing quote is gone", "", text);
    Require(text.compare(valueEnd, std::string::npos, "\">") == 0,
            "the attribute ends before the name does", "\">", text.substr(valueEnd));
    const std::string href = tarnwick::fuzz::ResolveCharacterReferences(
        std::string_view(text).substr(valueStart, valueEnd - valueStart), true);
    const auto path = tarnwick::fuzz::RequestedPath(href, kPageFolder);
    Require(path.has_value(), "the link reads as an address of its own scheme", "", href);
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return 0;  // no entry of a folder has such a name

    const std::string href = tarnwick::EscapeHref(name);
    const std::string inFolder = std::string(kPageFolder) + "/" + name;

    const std::string fileLine = tarnwick::EncodePageText("<a href=\"" + href + "\">");
    Require(Followed(fileLine) == inFolder, "a file's link leads elsewhere", inFolder,
            Followed(fileLine));
    const std::string folderLine =
        tarnwick::EncodePageText("<a href=\"" + href + "/00_index.htm\">");
    Require(Followed(folderLine) == inFolder + "/00_index.htm", "a folder's link leads elsewhere",
            inFolder + "/00_index.htm", Followed(folderLine));
    return 0;
}
