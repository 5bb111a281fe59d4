/*
 * Turns Qt's own file dialog into a folder chooser whose OK runs this program's folder check in
 * place of Qt's. accept() settles on one path, tidies it and has it validated, and result()
 * changes only after that check passes.
 */
#include "CFolderBrowser.h"

#include <QDir>
#include <QLineEdit>

#include "sources/OutputFolder.h"

CFolderBrowser::CFolderBrowser(QWidget* parent, const QString& title, const QString& prompt,
                               const QString& initialFolder, Prompter& prompter,
                               std::string messageTitle)
    : QFileDialog(parent, title), prompter_(prompter), messageTitle_(std::move(messageTitle)) {
    setObjectName("CFolderBrowser");
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    // accept() looks up "fileNameEdit", a child that only Qt's own widget dialog has; a native
    // dialog would leave the typed text unread.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setLabelText(QFileDialog::LookIn, prompt);
    setLabelText(QFileDialog::FileName, "Folder:");
    const QString start = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;
    setDirectory(QDir(start).exists() ? start : QDir::homePath());
}

void CFolderBrowser::accept() {
    // The typed text wins over the selection in the tree, as it reads in the box.
    QString path;
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit");
        edit != nullptr && !edit->text().isEmpty()) {
        const QString typed = edit->text();
        path = QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
    } else {
        path = directory().absolutePath();
    }
    // "/home/a//" becomes "/home/a"; the size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    if (ValidateFolder(path.toLocal8Bit().toStdString(), prompter_, messageTitle_) != 0) {
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) {
            edit->setFocus();
        }
        return;
    }
    result_ = path;
    // Calling done() directly skips QFileDialog::accept(), which would apply its own test to the
    // selection and could reject a folder already agreed on.
    done(QDialog::Accepted);
}
