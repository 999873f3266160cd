#pragma once

#include <string>
#include <string_view>

class QPlainTextEdit;

namespace tarnwick {

// A memo's text as UTF-8 with lineBreak between its lines, every character as it stands
// (a no-break space stays one). The memo's paragraph and line separators are its line
// breaks.
std::string MemoText(const QPlainTextEdit& memo, std::string_view lineBreak = "\n");

// Puts lines at the end of a memo, quickly however many there are, each followed by its
// line break. A memo's cost is in its paragraphs (some microseconds and a few hundred
// bytes each), not in its characters, so the lines go in paragraphs of many lines parted
// by line separators: the memo shows each line on its own, and reads (MemoText) and saves
// each separator as the line break it stands for; a triple click selects one line and
// the scroll bar counts every line, as where each line is a paragraph. The memo's undo
// history is left to the caller.
class MemoLineWriter {
public:
    explicit MemoLineWriter(QPlainTextEdit& memo);
    // Puts whatever is gathered into the memo.
    ~MemoLineWriter();
    MemoLineWriter(const MemoLineWriter&) = delete;
    MemoLineWriter& operator=(const MemoLineWriter&) = delete;

    // One line, UTF-8, without its line break.
    void Append(std::string_view line);
    // Puts the lines gathered so far into the memo now.
    void Flush();

private:
    QPlainTextEdit& memo_;
    std::string batch_;
    bool started_ = false;
    int linesInParagraph_ = 0;
};

// Whether the memo has counted the wrapped lines of every paragraph, which it does a few
// milliseconds at a time while the program is idle after lines go in or its width
// changes: until then its scroll bar may stand for fewer lines than the text takes.
bool MemoLinesCounted(const QPlainTextEdit& memo);

// Replaces a memo's text, as setPlainText does (history cleared, cursor at the start), by
// a text of lines in UTF-8 parted by "\n"; quickly however many there are.
void SetMemoLines(QPlainTextEdit& memo, std::string_view text);

}  // namespace tarnwick
