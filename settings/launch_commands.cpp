#include "settings/launch_commands.h"

#include "platform/gio/desktop_applications.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "settings/current_folder.h"
#include "settings/editor_setting.h"

namespace tarnwick {

namespace {

// The full name of the page in the current directory, or "" when the current directory
// cannot be told (it was removed).
std::string PageInCurrentFolder() {
    std::string folder = ProcessCurrentFolder().get();
    if (folder.empty()) return "";
    if (folder.back() != '/') folder += '/';
    return folder + kIndexPageName;
}

std::string WithoutExeLowered(const std::string& name) {
    std::string lowered = name;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string exe = ".exe";
    if (lowered.size() > exe.size() && lowered.ends_with(exe)) {
        lowered.resize(lowered.size() - exe.size());
    }
    return lowered;
}

}  // namespace

void OpenPageInBrowser(FileOpener& opener) {
    std::string page = PageInCurrentFolder();
    if (!page.empty()) opener.OpenFile(page);
}

std::string EditorProgram(const std::string& editorName) {
    if (editorName.find('/') != std::string::npos) {
        return IsExecutableFile(editorName) ? editorName : "";
    }
    // Settings written for Windows name their editor "Notepad.exe" and the like.
    std::string found = FindOnPath(editorName);
    if (found.empty()) found = FindOnPath(WithoutExeLowered(editorName));
    return found;
}

bool OpenPageInEditor() {
    return OpenPageInEditor(SettingsFilePath());
}

bool OpenPageInEditor(const std::string& settingsFile) {
    std::string program = EditorProgram(ReadEditorSetting(settingsFile));
    if (!program.empty()) return StartDetached({program, kIndexPageName});

    // A desktop editor may be started by a service in another folder: it gets the page's
    // full name.
    std::string page = PageInCurrentFolder();
    return !page.empty() && OpenInDesktopTextEditor(page);
}

void OpenHelpPage(FileOpener& opener) {
    opener.OpenFile(FolderOfPath(ExecutableFullName()) + kHelpPageName);
}

}  // namespace tarnwick
