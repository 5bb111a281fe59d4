#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QPlainTextEdit;

// The tools' own words for what failed in a batch: each failed row (or step) with its reason and
// the last lines of its tool's error output, read-only.
class CFailureLogDlg : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString what;  // the source file, or the step after the rows
        QString reason;
        QStringList lines;
    };

    explicit CFailureLogDlg(QWidget* parent = nullptr);
    void SetEntries(const std::vector<Entry>& entries);
    QString text() const;

private:
    QPlainTextEdit* text_;
};
