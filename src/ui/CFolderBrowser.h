#pragma once

#include <QFileDialog>
#include <string>

class Prompter;

// A folder dialog in which the path may also be typed; OK passes only a folder that exists or
// that the user agreed to create.
class CFolderBrowser : public QFileDialog {
    Q_OBJECT
public:
    CFolderBrowser(QWidget* parent, const QString& title, const QString& prompt,
                   const QString& initialFolder, Prompter& prompter, std::string messageTitle);
    // The chosen folder, without a trailing '/' (but "/" itself).
    QString result() const { return result_; }

public slots:
    void accept() override;

private:
    Prompter& prompter_;
    std::string messageTitle_;
    QString result_;
};
