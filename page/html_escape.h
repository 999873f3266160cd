#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// A name as HTML text or attribute value: & < > " become &amp; &lt; &gt; &quot;, so a
// name can never add markup to a page that may be served to others. A name (each part
// of a path between "/") that is not UTF-8 but reads whole as Shift-JIS (CP932), as
// names from Japanese Windows do, becomes the characters it was written as; in any
// other, a byte that is not part of a well-formed UTF-8 character becomes U+FFFD, since
// the page's text cannot say which character it stood for. CR, LF, U+2028,
// U+2029, U+FDD0 and U+FDD1 become character references ("&#xA;"), which the browser
// reads as those characters: raw, they would break the page's line wherever the page is
// edited as text, and a page saved from the preview would differ from the command's.
std::string EscapeHtml(std::string_view text);

// A name as the target of a relative link: first %, #, ?, :, \ and the control bytes
// (below 0x20, 0x7F, and the two bytes of each of U+0080 to U+009F) are percent-encoded
// ("%25", "%23" ...), since raw they would start a fragment, a query or a scheme, be
// read as "/", or be dropped or changed by the browser; so is a blank at either end (a
// browser strips blanks at the ends of a link, which then names another file), the "|"
// of a two-character name like "c|" (a drive letter to a browser), and every byte that
// is not part of a well-formed UTF-8 character (a name in another encoding), which the
// browser would read as Shift-JIS; every other byte (inner blanks and UTF-8 characters
// included) stays; then the result is escaped as HTML, the line-breaking characters
// above included.
std::string EscapeHref(std::string_view name);

// The same, appended to out (the page generator reuses one line buffer).
void AppendEscapedHtml(std::string& out, std::string_view text);
void AppendEscapedHref(std::string& out, std::string_view name);

}  // namespace tarnwick
