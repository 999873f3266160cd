/*
 * Writes a page and its pictures into one folder, and turns generated lines into CR LF text for an
 * encoder. SavePage opens the folder once and replaces the page through that descriptor, then
 * copies each picture through it. A failed page write throws before any picture is copied.
 * SavedPageLines gathers lines in text_ and passes them on once 64 KiB has gathered; Finish must
 * be called to pass on the rest and end the encoder.
 */
#include "page/save_page.h"

#include "platform/atomic_file.h"
#include "platform/open_folder.h"
#include "platform/page_encoder.h"

namespace tarnwick {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
    // An empty folder gives the bare name.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

void SavePage(const std::string& folder, std::string_view pageText,
              const std::string& programFolder, Flush flush) {
    const FolderDescriptor target = FolderDescriptor::Open(folder.empty() ? "." : folder);
    WriteFileAtomically(target, PageFileName, EncodePageText(pageText), flush);
    for (const PagePicture& picture : PagePictures)
        CopyFileAtomically(InFolder(programFolder, picture.source), target, picture.copy, flush);
}

std::string WithCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "a\nb" becomes "a\r\nb", while "a\r\nb" keeps its CR and gains no second one.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
        result += text[i];
    }
    return result;
}

namespace {

// Lines are gathered up to this size before they are encoded.
constexpr std::size_t GatheredTextBytes = 64 * 1024;

}  // namespace

void SavedPageLines::Append(std::string_view line) {
    for (std::size_t lineBreak; (lineBreak = line.find('\n')) != std::string_view::npos;) {
        // The line's own CR LF, or a lone LF made CR LF.
        const bool crLf = lineBreak > 0 && line[lineBreak - 1] == '\r';
        // Example: "a\r\nb" appends "a" and CR LF, then "b" and CR LF after the loop.
        text_.append(line.substr(0, crLf ? lineBreak - 1 : lineBreak));
        text_.append("\r\n");
        line.remove_prefix(lineBreak + 1);
    }
    text_.append(line);
    text_.append("\r\n");
    if (text_.size() >= GatheredTextBytes) {
        encoder_.Append(text_);
        text_.clear();
    }
}

void SavedPageLines::Finish() {
    encoder_.Append(text_);
    text_.clear();
    encoder_.Finish();
}

}  // namespace tarnwick
