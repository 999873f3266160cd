#pragma once

#include <string>

namespace tarnwick {

// A small stand-in for the Windows profile functions over one ".ini" file. Sections and
// keys match without regard to ASCII letter case and the first match wins. Nothing is
// cached: every call reads the file afresh, so an edit by hand or by another running
// copy takes effect at the next call. A UTF-8 byte-order mark at the start of the file
// is no part of its first line.

// The longest value a read returns, in bytes (the 128-byte buffer less its NUL).
inline constexpr std::size_t kProfileValueLimit = 127;

// The value of `key` in `section`, trimmed of surrounding blanks, a matching pair of
// surrounding quotes (double or single) removed, cut to at most 127 bytes without
// splitting a UTF-8 character. `defaultValue` (cut the same way) when the file, the
// section or the key is missing; an empty value stays empty.
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue);

// Sets `key` in `section` to `value`: the first matching key's line is rewritten in place,
// a missing key is added at the end of its section, a missing section at the end of the
// file. Every other line stays byte for byte. The folder is created when missing and the
// file is replaced atomically. A value that the file could not give back as it is
// (surrounding blanks or quotes) is stored inside double quotes; a value holding a line
// break or a NUL cannot be stored. A byte-order mark at the start of the file stays.
// Returns false when nothing was written, with the reason in `error` when given: the
// errno of the failed step, or EINVAL for a value that cannot be stored.
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value, int* error = nullptr);

// The user's home folder: $HOME, or the password database's entry when it is unset.
std::string HomeFolder();

// The one settings file: $XDG_CONFIG_HOME/tarnwick/tarnwick.ini, or
// ~/.config/tarnwick/tarnwick.ini when that variable is unset or not absolute. It never
// follows the current directory.
std::string SettingsFilePath();

}  // namespace tarnwick
