/*
 * Lets the user type a frame size and closes as accepted only once both numbers pass the range
 * check. The boxes hold the text being edited, while width_ and height_ start from the
 * constructor's arguments and change only in accept(), so a cancelled dialog still reports the
 * pair it was given.
 */
#include "CCustomResolutionDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/Prompter.h"

CCustomResolutionDlg::CCustomResolutionDlg(QWidget* parent, int width, int height,
                                           Prompter& prompter, std::string title)
    : QDialog(parent),
      prompter_(prompter),
      title_(std::move(title)),
      width_(width),
      height_(height) {
    setWindowTitle("Custom Resolution");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please input the resolution:", this));
    auto* form = new QFormLayout;
    // The pattern also matches an empty box, so a number can be cleared and retyped; the range is
    // left to accept().
    auto digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), this);
    widthEdit_ = new QLineEdit(QString::number(width), this);
    heightEdit_ = new QLineEdit(QString::number(height), this);
    for (QLineEdit* e : {widthEdit_, heightEdit_}) {
        e->setMaxLength(4);
        e->setValidator(digits);
    }
    form->addRow("Width:", widthEdit_);
    form->addRow("Height:", heightEdit_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCustomResolutionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CCustomResolutionDlg::accept() {
    const int w = widthEdit_->text().toInt();
    const int h = heightEdit_->text().toInt();
    // An empty box reads as 0 through toInt() and fails here just as 15 or 1921 does. Returning
    // without the base call keeps the dialog open with the typed text.
    if (w < 16 || w > 1920 || h < 16 || h > 1920) {
        prompter_.Show("\n   The width and height must be greater than 16 and less  than 1920.\n\n",
                       title_, Prompter::Buttons::Ok, Prompter::Icon::None);
        return;
    }
    width_ = w;
    height_ = h;
    QDialog::accept();
}
