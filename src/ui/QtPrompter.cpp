/*
 * Shows a prompt as a modal message box and translates the button that ended it back into an
 * answer. Show() sets up texts, icon and buttons, then blocks in the box's own event loop until
 * the user responds, so other events of the program are handled meanwhile.
 */
#include "QtPrompter.h"

#include <QMessageBox>

Prompter::Answer QtPrompter::Show(const std::string& text, const std::string& title,
                                  Buttons buttons, Icon icon) {
    QMessageBox box(owner_);
    // The texts are in the system's 8-bit encoding, not necessarily UTF-8, hence the explicit
    // decoding.
    box.setText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
    box.setWindowTitle(QString::fromLocal8Bit(title.data(), static_cast<qsizetype>(title.size())));
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    // Each set names its escape button, so closing the box gives the answer that agrees to nothing
    // where there is a choice: Cancel or No. With a lone Ok button, closing counts as Ok.
    switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    // Escape and the window's close button end the box as its escape button would.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            // A result that is none of the four buttons is answered as the escape button would be,
            // so a caller asking Yes or No never receives Cancel here.
            switch (buttons) {
                case Buttons::Ok:
                    return Answer::Ok;
                case Buttons::OkCancel:
                    return Answer::Cancel;
                case Buttons::YesNo:
                    return Answer::No;
            }
            // Reached only with a value outside the three button sets.
            return Answer::Cancel;
    }
}
