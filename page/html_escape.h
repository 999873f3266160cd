#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// A name as HTML text or attribute value: & < > " become &amp; &lt; &gt; &quot;, so a
// name can never add markup to a page that may be served to others; each byte that is
// not part of a well-formed UTF-8 character (a name in another encoding) becomes U+FFFD,
// which reads as the window shows the name.
std::string EscapeHtml(std::string_view text);

// A name as the target of a relative link: first %, #, ?, :, \ and the control bytes
// (below 0x20 and 0x7F) are percent-encoded ("%25", "%23" ...), since raw they would
// start a fragment, a query or a scheme, be read as "/", or be dropped by the browser;
// so is every byte that is not part of a well-formed UTF-8 character (a name in another
// encoding), which the browser would read as Shift-JIS; every other byte (blanks and
// UTF-8 characters included) stays; then the result is escaped as HTML.
std::string EscapeHref(std::string_view name);

// The same, appended to out (the page generator reuses one line buffer).
void AppendEscapedHtml(std::string& out, std::string_view text);
void AppendEscapedHref(std::string& out, std::string_view name);

}  // namespace tarnwick
