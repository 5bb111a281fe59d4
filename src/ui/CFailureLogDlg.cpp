/*
 * Shows a list of failures as one block of indented plain text that can be selected but not
 * edited. SetEntries() rebuilds the whole text on each call, so an empty list clears the box, and
 * text() reads back what is shown.
 */
#include "CFailureLogDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFailureLogDlg::CFailureLogDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("FailureLog");
    setWindowTitle("Log");
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("LogText");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tools align their output in columns.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected() and not as accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(640, 360);
}

void CFailureLogDlg::SetEntries(const std::vector<Entry>& entries) {
    QString text;
    for (const Entry& e : entries) {
        // Each block ends in a newline, so one more gives a blank line between blocks and none
        // above the first.
        if (!text.isEmpty()) {
            text += "\n";
        }
        text += e.what + "\n";
        if (!e.reason.isEmpty()) {
            text += "  " + e.reason + "\n";
        }
        for (const QString& line : e.lines) {
            text += "    " + line + "\n";
        }
    }
    text_->setPlainText(text);
}

QString CFailureLogDlg::text() const {
    return text_->toPlainText();
}
