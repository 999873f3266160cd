/*
 * Finds a line's escapes with one regular expression and turns each match into a format range over
 * the list's font. EscapeRanges serves the painting of list rows, and EscapeHighlighter applies
 * the same ranges to a text document.
 */
#include "browse/widgets/escape_marks.h"

#include <QColor>
#include <QFont>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextDocument>

namespace tarnwick {

namespace {

// The forms ShownName writes, or a backslash alone.
const QRegularExpression& EscapePattern() {
    // The trailing ? makes a lone backslash a match of its own: in "a\qb" only the "\" is marked
    // and "q" keeps the list's font. The pattern is built once, on the first call.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\\(?:x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}|[\\tnr])?)"));
    return pattern;
}

}  // namespace

QTextCharFormat EscapeFormat(const QFont& listFont) {
    QFont font(listFont);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Nimbus Mono PS")});
    font.setStyleHint(QFont::TypeWriter);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setFontFamilies(font.families());
    format.setForeground(QColor(0xB0, 0x00, 0x80));
    return format;
}

QList<QTextLayout::FormatRange> EscapeRanges(const QString& line, const QFont& listFont) {
    QList<QTextLayout::FormatRange> ranges;
    // A line without a backslash needs no ranges, so it skips both the regular expression and the
    // building of the format.
    if (!line.contains(u'\\')) return ranges;
    const QTextCharFormat format = EscapeFormat(listFont);
    for (auto match = EscapePattern().globalMatch(line); match.hasNext();) {
        const QRegularExpressionMatch escape = match.next();
        ranges.append({static_cast<int>(escape.capturedStart()),
                       static_cast<int>(escape.capturedLength()), format});
    }
    return ranges;
}

EscapeHighlighter::EscapeHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void EscapeHighlighter::highlightBlock(const QString& text) {
    if (!text.contains(u'\\')) return;
    for (const QTextLayout::FormatRange& range : EscapeRanges(text, document()->defaultFont()))
        setFormat(range.start, range.length, range.format);
}

}  // namespace tarnwick
