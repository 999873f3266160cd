#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::fuzz {

// How a browser reads a page, written from the HTML and URL standards apart from the
// program's own reader, for the targets to check the program's pages against.

// The characters of page text (UTF-8) with its character references resolved: the named
// ones the page may hold (&amp; &lt; &gt; &quot; &apos; &nbsp;, with their ";") and the
// numeric ones (&#65; &#x1F600;, the ";" optional). asBrowser applies the HTML parser's
// replacements for numeric values: 0, surrogates and values past U+10FFFF become
// U+FFFD, 0x80 to 0x9F become the windows-1252 character of that code (&#x85; is "…").
// Without it a numeric reference gives its own code point (the program's decoder).
std::string ResolveCharacterReferences(std::string_view text, bool asBrowser);

// The file path that a browser asks for when it follows `href` (the attribute's
// characters, references resolved) on a page at file://<pageFolder>/00_index.htm:
// blanks and control characters at the ends stripped, tabs and line breaks dropped,
// "\" read as "/", "." and ".." segments applied, a query or fragment cut off, a
// Windows drive letter ("c|", "c:") taken as a new root, then percent escapes decoded
// to bytes. Nothing when the href has a scheme of its own ("https:", "mailto:").
// pageFolder starts with "/" and has no "/" at its end.
std::optional<std::string> RequestedPath(std::string_view href, std::string_view pageFolder);

}  // namespace tarnwick::fuzz
