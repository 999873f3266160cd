#include "page/save_page.h"

#include <array>

#include "platform/atomic_file.h"
#include "platform/page_encoder.h"

namespace tarnwick {

namespace {

struct PagePicture {
    const char* source;
    const char* copy;
};

// In this order: the logo in the head, then the pictures of the folder and file rows.
constexpr std::array<PagePicture, 3> PagePictures = {{
    {"logo_org.gif", "logo.gif"},
    {"fold_org.gif", "folder.gif"},
    {"file_org.gif", "file.gif"},
}};

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

void SavePage(const std::string& folder, std::string_view pageText,
              const std::string& programFolder, Flush flush) {
    WriteFileAtomically(folder, PageFileName, EncodePageText(pageText), flush);
    for (const PagePicture& picture : PagePictures)
        CopyFileAtomically(InFolder(programFolder, picture.source), folder, picture.copy, flush);
}

std::string WithCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
        result += text[i];
    }
    return result;
}

}  // namespace tarnwick
