#include "search/search_pages.h"

#include "page/html_escape.h"

namespace tarnwick {

extern const char* const SortScriptSource;
extern const char* const SearchScriptSource;
extern const char* const SearchPageSource;

namespace {

// The script on one line: its comments left out, each line trimmed, the empty ones left
// out. The source ends every statement with a semicolon, has block comments only and no
// "/*" in a string, so joining its lines changes nothing of what it does.
std::string OneLine(std::string_view script) {
    std::string uncommented;
    for (std::size_t at = 0; at < script.size();) {
        const std::size_t start = script.find("/*", at);
        uncommented.append(
            script.substr(at, start == std::string_view::npos ? script.npos : start - at));
        if (start == std::string_view::npos) break;
        const std::size_t end = script.find("*/", start + 2);
        at = end == std::string_view::npos ? script.size() : end + 2;
    }
    std::string_view source = uncommented;
    std::string line;
    while (!source.empty()) {
        std::size_t end = source.find('\n');
        if (end == std::string_view::npos) end = source.size();
        std::string_view part = source.substr(0, end);
        // The last line may lack a newline; the min keeps the prefix removal within the string.
        source.remove_prefix(std::min(end + 1, source.size()));
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
            part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r'))
            part.remove_suffix(1);
        if (part.empty()) continue;
        if (!line.empty()) line += ' ';
        line += part;
    }
    return line;
}

std::string MonthArray(const MonthNames& monthNames, bool asciiOnly) {
    std::string array = "[";
    for (const std::string& month : monthNames) {
        // A size above 1 means an element is already in; empty month names give "[]".
        if (array.size() > 1) array += ',';
        array += ScriptString(month, asciiOnly);
    }
    return array + "]";
}

void ReplaceLine(std::string& text, std::string_view mark, std::string_view by) {
    const std::size_t at = text.find(mark);
    // Only the first occurrence is replaced; a template without the mark is returned unchanged.
    if (at != std::string::npos) text.replace(at, mark.size(), by);
}

}  // namespace

std::string SortScriptLine(const MonthNames& monthNames) {
    // The month array is built ASCII-only and passed to the script as its one call argument.
    return "<script>" + OneLine(SortScriptSource) + "(" + MonthArray(monthNames, true) +
           ");</script>";
}

std::string SearchFormLine(std::string_view relative, const SearchNames& names) {
    // One step up for each name of the folder's path.
    std::string up;
    // Each "/" of the path adds one step: "/a/b" gives "../../", while the top "/" gives none.
    if (relative != "/")
        for (const char c : relative)
            if (c == '/') up += "../";
    return "<center><form action=\"" + up + EscapeHref(names.page) +
           "\" accept-charset=\"utf-8\"><input type=\"search\" name=\"q\" size=\"30\"> "
           "<input type=\"submit\" value=\"Search\"></form></center>";
}

std::string SearchPageText(const std::string& pageName, const SearchNames& names, int shardCount,
                           const MonthNames& monthNames) {
    std::string text = SearchPageSource;
    const std::string settings =
        "<script>var tarnwickSearchSettings = {\"page\": " +
        ScriptString(UnescapeHtml(EscapeHref(pageName))) +
        ", \"parts\": " + ScriptString(UnescapeHtml(EscapeHref(names.partPrefix))) +
        ", \"shards\": " + std::to_string(shardCount) +
        ", \"months\": " + MonthArray(monthNames, false) + "};</script>";
    ReplaceLine(text, "<!-- tarnwick:settings -->", settings);
    // The search script is inserted as it is, not passed through OneLine.
    ReplaceLine(text, "<!-- tarnwick:script -->",
                std::string("<script>\n") + SearchScriptSource + "</script>");
    return text;
}

}  // namespace tarnwick
