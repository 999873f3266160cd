#include "platform/qt/memo_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace tarnwick {

std::string MemoText(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    for (QChar& character : text) {
        if (character == QChar::ParagraphSeparator || character == QChar::LineSeparator)
            character = u'\n';
    }
    return text.toStdString();
}

}  // namespace tarnwick
