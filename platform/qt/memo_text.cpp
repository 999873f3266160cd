#include "platform/qt/memo_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <array>

namespace tarnwick {

namespace {

// Lines per paragraph: few enough that laying one out (when it comes into view or is
// edited) stays well under a millisecond, many enough that a page of 900,000 lines makes
// only some 28,000 paragraphs.
constexpr int LinesPerParagraph = 32;
// The memo takes the lines in batches of about this many bytes.
constexpr std::size_t BatchBytes = 256 * 1024;

constexpr std::string_view LineSeparatorUtf8 = "\xE2\x80\xA8";  // U+2028

void AppendUtf8(std::string& out, QStringView text, QStringEncoder& encoder) {
    const std::size_t size = out.size();
    out.resize(size + static_cast<std::size_t>(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(out.data() + size, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Tells the memo how many lines each paragraph from `first` on holds, where it has not
// laid the paragraph out. A laid-out one knows, wrapped lines included, and must keep
// that count: the memo may lay out the paragraphs at its end while the text goes in (to
// size its scroll bar), and a count without the wrapping would leave the last lines of
// the page beyond the scroll bar's end.
void CountLines(QPlainTextEdit& memo, QTextBlock first) {
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0) continue;
        const int lines = static_cast<int>(block.text().count(QChar::LineSeparator)) + 1;
        if (block.lineCount() != lines) block.setLineCount(lines);
    }
    if (QAbstractTextDocumentLayout* layout = memo.document()->documentLayout())
        emit layout->documentSizeChanged(layout->documentSize());
}

// The lines a paragraph (or a line of one) takes at a line width, wrapping counted, laid
// out apart from the memo: the layout is dropped at once, so counting every paragraph of
// a long page holds no more than one paragraph's layout.
int WrappedLineCount(const QString& text, const QTextDocument& document, qreal width) {
    QTextLayout layout(text, document.defaultFont());
    layout.setTextOption(document.defaultTextOption());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    return std::max(layout.lineCount(), 1);
}

// The advances of the printable ASCII characters (U+0020 to U+007E) in the memo's font as
// the memo lays text out, each measured between two others so that a space counts too.
using AsciiAdvances = std::array<qreal, 0x7F - 0x20>;
AsciiAdvances AdvancesOfAscii(const QTextDocument& document) {
    const auto natural = [&](const QString& text) {
        QTextLayout layout(text, document.defaultFont());
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return line.isValid() ? line.naturalTextWidth() : 0;
    };
    constexpr int Repeats = 16;
    const qreal ends = natural(QStringLiteral("||"));
    AsciiAdvances advances{};
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        advances[c - 0x20] = (natural(u'|' + QString(Repeats, QChar(c)) + u'|') - ends) / Repeats;
    return advances;
}

// The lines a paragraph takes at a line width, as WrappedLineCount counts them, with
// less laying out where the paragraph is all printable ASCII (as most of a page is): each
// of its lines that fits the width by the sum of its characters' advances (with room to
// spare for rounding and kerning) takes one line, and only the others are laid out, each
// on its own, as a line separator parts them in the paragraph's layout. A paragraph with
// any other character is laid out whole, as its script and direction may need, and so
// is one where a line too long to be sure of ends in a space.
int WrappedLineCountOfAscii(const QString& paragraph, const QTextDocument& document, qreal width,
                            const AsciiAdvances& advances) {
    const QStringView text(paragraph);
    const qreal room = (width - 1) / 1.02;
    int lines = 0;
    qsizetype from = 0;
    qreal used = 0;
    bool fits = true;
    const auto endLine = [&](qsizetype end) {
        if (fits) {
            ++lines;
            return true;
        }
        // Spaces before a line separator may wrap where they would not at the end.
        if (text[end - 1] == u' ') return false;
        lines += WrappedLineCount(text.mid(from, end - from).toString(), document, width);
        return true;
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c == QChar::LineSeparator) {
            if (!endLine(at)) return WrappedLineCount(paragraph, document, width);
            from = at + 1;
            used = 0;
            fits = true;
        } else if (c < 0x20 || c > 0x7E) {
            return WrappedLineCount(paragraph, document, width);
        } else if (fits) {
            used += advances[c - 0x20];
            fits = used <= room;
        }
    }
    if (!endLine(text.size())) return WrappedLineCount(paragraph, document, width);
    return lines;
}

// Keeps a memo of many lines to a paragraph alike to one of a paragraph per line where
// the memo itself would tell them apart: a triple click selects the line, not the
// paragraph; and the scroll bar counts every line, wrapped ones too. The memo counts a
// paragraph not yet laid out as one line, and forgets what it was told whenever its width
// changes; so the lines are counted again then. The count of wrapped lines goes on a few
// milliseconds at a time while the program is idle, from the paragraphs put in or from
// the top after a change of width, so a page of any length is shown and editable at once.
class ManyLinesPerParagraph : public QObject {
public:
    static constexpr const char* Name = "ManyLinesPerParagraph";

    explicit ManyLinesPerParagraph(QPlainTextEdit& memo) : QObject(&memo), memo_(memo) {
        setObjectName(Name);
        memo.viewport()->installEventFilter(this);
        wrapCount_.setInterval(0);
        connect(&wrapCount_, &QTimer::timeout, this, [this] { CountWrappedLines(); });
    }

    // The memo's helper, made on first use.
    static ManyLinesPerParagraph& For(QPlainTextEdit& memo) {
        auto* helper = memo.findChild<ManyLinesPerParagraph*>(Name, Qt::FindDirectChildrenOnly);
        return helper != nullptr ? *helper : *new ManyLinesPerParagraph(memo);
    }

    bool Counting() const { return countPending_ || wrapCount_.isActive(); }

    // Counts the wrapped lines of the paragraphs from `first` on, once the program is idle.
    void CountWrappedLinesFrom(int first) {
        nextToCount_ = wrapCount_.isActive() ? std::min(nextToCount_, first) : first;
        wrapCount_.start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Resize:
                if (static_cast<QResizeEvent*>(event)->oldSize().width() !=
                    static_cast<QResizeEvent*>(event)->size().width())
                    CountLinesSoon();
                return false;
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonPress:
                return TripleClick(*static_cast<QMouseEvent*>(event));
            default:
                return QObject::eventFilter(watched, event);
        }
    }

private:
    // After the memo has handled the change of width, which forgot the counts.
    void CountLinesSoon() {
        if (countPending_) return;
        countPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                countPending_ = false;
                CountLines(memo_, memo_.document()->begin());
                CountWrappedLinesFrom(0);
            },
            Qt::QueuedConnection);
    }

    void CountWrappedLines() {
        constexpr int SliceMilliseconds = 8;
        QTextDocument& document = *memo_.document();
        const qreal width = memo_.viewport()->width() - 2 * document.documentMargin();
        if (memo_.lineWrapMode() != QPlainTextEdit::WidgetWidth || width <= 0) {
            wrapCount_.stop();
            return;
        }
        QElapsedTimer slice;
        slice.start();
        if (const QString font = document.defaultFont().key(); font != advancesFont_) {
            advances_ = AdvancesOfAscii(document);
            advancesFont_ = font;
        }
        bool changed = false;
        QTextBlock block = document.findBlockByNumber(nextToCount_);
        for (; block.isValid() && !slice.hasExpired(SliceMilliseconds); block = block.next()) {
            // One the memo has laid out knows its lines.
            if (block.layout()->lineCount() > 0) continue;
            const int lines = WrappedLineCountOfAscii(block.text(), document, width, advances_);
            if (block.lineCount() != lines) {
                block.setLineCount(lines);
                changed = true;
            }
        }
        if (block.isValid())
            nextToCount_ = block.blockNumber();
        else
            wrapCount_.stop();
        if (QAbstractTextDocumentLayout* layout = document.documentLayout(); changed && layout)
            emit layout->documentSizeChanged(layout->documentSize());
    }

    bool TripleClick(const QMouseEvent& mouse) {
        if (mouse.button() != Qt::LeftButton) return false;
        const QPoint at = mouse.position().toPoint();
        if (mouse.type() == QEvent::MouseButtonDblClick) {
            doubleClicked_.start();
            doubleClickAt_ = at;
            return false;
        }
        if (!doubleClicked_.isValid() ||
            doubleClicked_.hasExpired(QApplication::doubleClickInterval()) ||
            (at - doubleClickAt_).manhattanLength() >= QApplication::startDragDistance())
            return false;
        doubleClicked_.invalidate();
        SelectLineAt(at);
        return true;
    }

    void SelectLineAt(QPoint at) {
        QTextCursor cursor = memo_.cursorForPosition(at);
        const QTextBlock block = cursor.block();
        const QString paragraph = block.text();
        const qsizetype inBlock = cursor.positionInBlock();
        const qsizetype start = paragraph.lastIndexOf(QChar::LineSeparator, inBlock - 1) + 1;
        qsizetype end = paragraph.indexOf(QChar::LineSeparator, inBlock);
        if (end < 0) end = paragraph.size();
        const int last = memo_.document()->characterCount() - 1;
        cursor.setPosition(block.position() + static_cast<int>(start));
        // With the line break after it, where there is one.
        cursor.setPosition(std::min(block.position() + static_cast<int>(end) + 1, last),
                           QTextCursor::KeepAnchor);
        memo_.setTextCursor(cursor);
        QClipboard* clipboard = QApplication::clipboard();
        if (clipboard->supportsSelection()) {
            QString selected = cursor.selectedText();
            selected.replace(QChar::ParagraphSeparator, u'\n');
            selected.replace(QChar::LineSeparator, u'\n');
            clipboard->setText(selected, QClipboard::Selection);
        }
    }

    QPlainTextEdit& memo_;
    bool countPending_ = false;
    QTimer wrapCount_;
    int nextToCount_ = 0;
    QString advancesFont_;  // the font whose advances are known
    AsciiAdvances advances_{};
    QElapsedTimer doubleClicked_;
    QPoint doubleClickAt_;
};

}  // namespace

std::string MemoText(const QPlainTextEdit& memo, std::string_view lineBreak) {
    const QTextDocument& document = *memo.document();
    std::string text;
    text.reserve(static_cast<std::size_t>(document.characterCount()));
    QStringEncoder encoder(QStringEncoder::Utf8);
    // Paragraph by paragraph, so the text is never held twice in the memo's own form.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) text += lineBreak;
        const QString paragraph = block.text();
        const QStringView rest(paragraph);
        qsizetype from = 0;
        for (qsizetype separator = rest.indexOf(QChar::LineSeparator); separator >= 0;
             separator = rest.indexOf(QChar::LineSeparator, from)) {
            AppendUtf8(text, rest.mid(from, separator - from), encoder);
            text += lineBreak;
            from = separator + 1;
        }
        AppendUtf8(text, rest.mid(from), encoder);
    }
    return text;
}

bool MemoLinesCounted(const QPlainTextEdit& memo) {
    const auto* helper = memo.findChild<const ManyLinesPerParagraph*>(
        QString::fromLatin1(ManyLinesPerParagraph::Name), Qt::FindDirectChildrenOnly);
    return helper == nullptr || !helper->Counting();
}

MemoLineWriter::MemoLineWriter(QPlainTextEdit& memo) : memo_(memo) {
    ManyLinesPerParagraph::For(memo);
}

MemoLineWriter::~MemoLineWriter() {
    // The last line's break ends its paragraph, as in a text of lines.
    if (started_) batch_ += '\n';
    Flush();
}

void MemoLineWriter::Append(std::string_view line) {
    // Each line's break is written when the next line comes, so the last one can end
    // its paragraph.
    if (started_) {
        if (linesInParagraph_ == LinesPerParagraph) {
            batch_ += '\n';
            linesInParagraph_ = 0;
            if (batch_.size() >= BatchBytes) Flush();
        } else {
            batch_ += LineSeparatorUtf8;
        }
    }
    started_ = true;
    batch_.append(line);
    ++linesInParagraph_;
}

void MemoLineWriter::Flush() {
    if (batch_.empty()) return;
    QTextDocument& document = *memo_.document();
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    const QTextBlock first = end.block();
    end.insertText(QString::fromUtf8(batch_.data(), static_cast<qsizetype>(batch_.size())));
    batch_.clear();
    // So the scroll bar stands for every line from the start, and for every wrapped line
    // soon after.
    CountLines(memo_, first);
    ManyLinesPerParagraph::For(memo_).CountWrappedLinesFrom(first.blockNumber());
}

void SetMemoLines(QPlainTextEdit& memo, std::string_view text) {
    memo.clear();
    QTextDocument& document = *memo.document();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    const bool lastLineEnds = text.empty() || text.back() == '\n';
    {
        MemoLineWriter writer(memo);
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            writer.Append(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    }
    if (!lastLineEnds) {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.deletePreviousChar();
    }
    document.setUndoRedoEnabled(undo);
    memo.moveCursor(QTextCursor::Start);
}

}  // namespace tarnwick
