#pragma once

#include <functional>
#include <optional>
#include <string>

#include "settings/current_folder.h"

namespace tarnwick {

// The one setting: the HTML editor, key HtmlEditor in section "tarnwick" of the
// settings file. It lives only in the file: every command reads it afresh.
inline constexpr char kEditorSection[] = "tarnwick";
inline constexpr char kEditorKey[] = "HtmlEditor";
inline constexpr char kDefaultEditor[] = "Notepad.exe";

// The stored editor name (at most 127 bytes), "Notepad.exe" when the file, the section
// or the key is missing, "" when the key is there with an empty value. Never fails.
std::string ReadEditorSetting();
std::string ReadEditorSetting(const std::string& settingsFile);

// Stores the editor name; false when it could not be written, with the errno of the
// failed step in `error` when given (EINVAL: a name holding a line break).
bool WriteEditorSetting(const std::string& value);
bool WriteEditorSetting(const std::string& settingsFile, const std::string& value,
                        int* error = nullptr);

// The editor file dialog as the choose command sees it: shown modally with the given
// name in its file-name box, it gives the confirmed file's full name, or nothing when
// the user cancels. Browsing in it may move the current directory.
using EditorFileDialog = std::function<std::optional<std::string>(const std::string& initialName)>;

// The choose command: shows the dialog with the current setting and stores the
// confirmed name as it is (a cancel writes nothing). A name that cannot be stored
// throws Exception with the reason, so the user learns the choice was not kept. The
// current directory is put back afterwards in every case, so the selected page folder
// stays current even when the user browsed elsewhere in the dialog (or the dialog threw).
void ChooseEditor(const EditorFileDialog& showDialog);
void ChooseEditor(const std::string& settingsFile, const EditorFileDialog& showDialog,
                  const CurrentFolderAccess& currentFolder);

}  // namespace tarnwick
