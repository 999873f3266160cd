#pragma once

#include <array>
#include <string>
#include <string_view>

#include "page/index_page.h"
#include "platform/atomic_file.h"
#include "platform/page_encoder.h"

namespace tarnwick {

// The page's file name in its folder.
inline constexpr const char* PageFileName = "00_index.htm";

// A picture that every page shows, kept in the program's folder as `source` and copied
// beside each page as `copy`.
struct PagePicture {
    const char* source;
    const char* copy;
};

// In this order: the logo in the head, then the pictures of the folder and file rows.
inline constexpr std::array<PagePicture, 3> PagePictures = {{
    {"logo_org.gif", "logo.gif"},
    {"fold_org.gif", "folder.gif"},
    {"file_org.gif", "file.gif"},
}};

// Saves a page into `folder`: `pageText` (UTF-8, lines separated by CR LF as the preview
// holds them) is encoded as the page's bytes and replaces "00_index.htm" atomically;
// then "logo_org.gif", "fold_org.gif" and "file_org.gif" of `programFolder` are copied
// beside it as "logo.gif", "folder.gif" and "file.gif", replacing older copies. A
// picture that cannot be copied is skipped silently and the next one is still copied.
// The folder is opened once and everything goes through that descriptor; nothing is
// written through a link: a page or picture of those names that is a link is replaced
// by the new file, and what it pointed to stays as it was.
// When the page cannot be written (EFCreateError or EWriteError, see
// WriteFileAtomically) the old page stays and no picture is copied.
// Folders are taken as given (with or without a trailing "/"); nothing depends on the
// process's current directory, so several folders may be saved at once from threads.
// `flush` as for WriteFileAtomically, for the page and the pictures alike.
void SavePage(const std::string& folder, std::string_view pageText,
              const std::string& programFolder, Flush flush = Flush::ToDisk);

// The preview's text with every line break made CR LF: a lone "\n" becomes "\r\n",
// existing "\r\n" pairs stay as they are.
std::string WithCrLf(std::string_view text);

// The generator's lines as Save writes them, handed to `encoder` as they come, so a page
// is saved without being held whole: each line ends in CR LF, and so does each line
// break inside a line (a name or folder path that holds one breaks the preview's line
// there). The bytes are those of the page's text, made of the lines each followed by
// "\r\n", then WithCrLf and encoded.
class SavedPageLines : public LineSink {
public:
    explicit SavedPageLines(PageEncoder& encoder) : encoder_(encoder) {}
    void Append(std::string_view line) override;
    // Hands on the last lines and finishes the encoder.
    void Finish();

private:
    PageEncoder& encoder_;
    std::string text_;  // lines gathered, so the encoder gets few large pieces
};

}  // namespace tarnwick
