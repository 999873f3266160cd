/*
 * Reads and writes the editor name in the settings file through the profile-string calls, with
 * overloads that take SettingsFilePath. ChooseEditor saves the current folder, shows the dialog
 * with the stored name and writes the confirmed choice.
 */
#include "settings/editor_setting.h"

#include <cerrno>

#include "platform/open_folder.h"
#include "platform/exceptions.h"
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

bool WriteEditorSetting(const std::string& settingsFile, const std::string& value, int* error) {
    return WriteProfileString(settingsFile, kEditorSection, kEditorKey, value, error);
}

void ChooseEditor(const EditorFileDialog& showDialog) {
    ChooseEditor(SettingsFilePath(), showDialog, ProcessCurrentFolder());
}

void ChooseEditor(const std::string& settingsFile, const EditorFileDialog& showDialog,
                  const CurrentFolderAccess& currentFolder) {
    // The destructor puts the folder back even when the dialog or the write throws; an empty saved
    // folder restores nothing.
    struct PutBack {
        const CurrentFolderAccess& access;
        std::string folder;
        ~PutBack() {
            if (!folder.empty()) access.set(folder);
        }
    } putBack{currentFolder, currentFolder.get()};

    std::optional<std::string> chosen = showDialog(ReadEditorSetting(settingsFile));
    int error = 0;
    // Cancel and a successful write both return here.
    if (!chosen || WriteEditorSetting(settingsFile, *chosen, &error)) return;
    if (error == EINVAL) throw Exception("改行を含む名前は HTML Editor に設定できません");
    throw Exception(FileCreateMessage(settingsFile) + " (" + ErrnoText(error) + ")");
}

}  // namespace tarnwick
