#include "settings/editor_setting.h"

#include "platform/profile_file.h"

namespace tarnwick {

std::string ReadEditorSetting() {
    return ReadEditorSetting(SettingsFilePath());
}

std::string ReadEditorSetting(const std::string& settingsFile) {
    return ReadProfileString(settingsFile, kEditorSection, kEditorKey, kDefaultEditor);
}

bool WriteEditorSetting(const std::string& value) {
    return WriteEditorSetting(SettingsFilePath(), value);
}

bool WriteEditorSetting(const std::string& settingsFile, const std::string& value) {
    return WriteProfileString(settingsFile, kEditorSection, kEditorKey, value);
}

void ChooseEditor(const EditorFileDialog& showDialog) {
    ChooseEditor(SettingsFilePath(), showDialog, ProcessCurrentFolder());
}

void ChooseEditor(const std::string& settingsFile, const EditorFileDialog& showDialog,
                  const CurrentFolderAccess& currentFolder) {
    struct PutBack {
        const CurrentFolderAccess& access;
        std::string folder;
        ~PutBack() {
            if (!folder.empty()) access.set(folder);
        }
    } putBack{currentFolder, currentFolder.get()};

    std::optional<std::string> chosen = showDialog(ReadEditorSetting(settingsFile));
    if (chosen) WriteEditorSetting(settingsFile, *chosen);
}

}  // namespace tarnwick
