#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The title proposed for a folder's page: "FILE LIST of &quot" + folder + "/&quot", the
// folder HTML-escaped (a folder name may hold "<" or "&"). The root "/" gives
// "FILE LIST of &quot//&quot".
std::string DefaultPageTitle(std::string_view folder);

// What a title template may name of the folder whose page it titles.
struct TitleFields {
    std::string_view path;      // the folder's absolute path
    std::string_view relative;  // its path from the top folder: "/" for the top itself
    std::string_view name;      // its own name ("/" for the root)
};

// The template that gives the proposed title.
inline constexpr std::string_view DefaultTitleTemplate = "FILE LIST of &quot{path}/&quot";

// A page title made from a template: "{path}", "{relative}" and "{name}" stand for the
// fields, each HTML-escaped; the rest is the user's own HTML source and stays as written.
std::string TitleFromTemplate(std::string_view titleTemplate, const TitleFields& fields);

// The first placeholder of a template that names no field ("{folder}"), for a clear
// error; nothing when every one is known. A brace that starts no word in braces ("{ }",
// "{", "}") is text.
std::optional<std::string> UnknownTitlePlaceholder(std::string_view titleTemplate);

}  // namespace tarnwick
