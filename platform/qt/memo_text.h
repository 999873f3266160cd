#pragma once

#include <string>

class QPlainTextEdit;

namespace tarnwick {

// A memo's text as UTF-8 with "\n" between its lines, every character as it stands:
// the raw text, since plain text would turn a no-break space into a blank. The memo's
// paragraph and line separators are its line breaks.
std::string MemoText(const QPlainTextEdit& memo);

}  // namespace tarnwick
