/*
 * Lays out the About box from the edition's texts. Its three links are labels that hand their
 * target to the callback the caller supplied, so the dialog itself never decides how an address is
 * opened.
 */
#include "CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "LocalText.h"

namespace {

QLabel* Link(QWidget* parent, const QString& text, const QString& target,
             const std::function<void(const QString&)>& open) {
    // Both values go into one arg call, so a percent sequence inside the target is not taken for a
    // placeholder. The target is escaped because it sits inside a quoted attribute.
    auto* label =
        new QLabel(QString("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text), parent);
    label->setTextFormat(Qt::RichText);
    label->setObjectName(text);
    // The callback is captured by copy, since the constructor's own parameter is gone by the time
    // a link is clicked.
    QObject::connect(label, &QLabel::linkActivated, parent,
                     [open](const QString& url) { open(url); });
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const Edition& edition,
                     std::function<void(const QString&)> openUrl)
    : QDialog(parent) {
    const QString appName = Local(edition.appName);
    setWindowTitle("About " + appName);
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(Local(edition.fullName), this));
    layout->addWidget(Link(this, "Visit Our Homepage", Local(edition.appSite), openUrl));
    layout->addWidget(Link(this, "Online Order", Local(edition.buyNow), openUrl));
    const QString mail =
        QString("mailto:%1?subject=%2 --Technical Support").arg(Local(edition.email), appName);
    layout->addWidget(Link(this, "Technical Support", mail, openUrl));
    layout->addWidget(
        new QLabel("Copyright " + Local(edition.company) + ". All rights reserved.", this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
