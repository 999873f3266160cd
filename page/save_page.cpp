#include "page/save_page.h"

#include "platform/atomic_file.h"
#include "platform/entry_facts.h"
#include "platform/page_encoder.h"

namespace tarnwick {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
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
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
        result += text[i];
    }
    return result;
}

}  // namespace tarnwick
