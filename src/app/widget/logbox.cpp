/*
 * Shows a read-only log in the system fixed-width font; write appends text at the end and scrolls
 * to it.
 */
#include "widget/logbox.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>

namespace tobrask {

CTkLogBox::CTkLogBox(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("logBox"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    setFont(font);
}

void CTkLogBox::write(const QString& text) {
    // A separate cursor appends at the end whatever the user has clicked or selected, and the text
    // goes in as given, with no newline added.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CTkLogBox::clear_text() { clear(); }

}  // namespace tobrask
