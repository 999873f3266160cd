#pragma once

#include <QList>
#include <QSyntaxHighlighter>
#include <QTextLayout>

class QFont;
class QString;
class QTextDocument;

namespace tarnwick {

// The escapes of a shown name ("\t", "\\", "\xFE", "\u2028" ...) are drawn apart from the
// name's own characters: in their own colour, in a font whose U+005C is a backslash (the
// Japanese Gothic fonts draw it as a yen sign, so "a\tb" would look like a real "a¥tb").
// Only the drawing changes; the text stays as it is.

// The format of an escape, over a list's own font.
QTextCharFormat EscapeFormat(const QFont& listFont);

// Where a line's escapes are, each with EscapeFormat. A backslash that starts none of the
// shown forms (one typed) is marked alone, so no backslash is drawn as a yen sign.
QList<QTextLayout::FormatRange> EscapeRanges(const QString& line, const QFont& listFont);

// Marks the escapes of a name list's text as it is shown and edited.
class EscapeHighlighter : public QSyntaxHighlighter {
public:
    explicit EscapeHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

}  // namespace tarnwick
