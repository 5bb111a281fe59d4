#include "CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "identity/ZorAdo.h"

namespace {

QLabel* Link(QWidget* parent, const QString& text, const QString& target,
             const std::function<void(const QString&)>& open) {
    auto* label =
        new QLabel(QString("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text), parent);
    label->setTextFormat(Qt::RichText);
    label->setObjectName(text);
    QObject::connect(label, &QLabel::linkActivated, parent,
                     [open](const QString& url) { open(url); });
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, std::function<void(const QString&)> openUrl)
    : QDialog(parent) {
    const QString appName = QString::fromLocal8Bit(zorado_app_name());
    setWindowTitle("About " + appName);
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QString::fromLocal8Bit(zorado_fullname()), this));
    layout->addWidget(
        Link(this, "Visit Our Homepage", QString::fromLocal8Bit(zorado_appsite()), openUrl));
    layout->addWidget(Link(this, "Online Order", QString::fromLocal8Bit(zorado_buynow()), openUrl));
    const QString mail = QString("mailto:%1?subject=%2 --Technical Support")
                             .arg(QString::fromLocal8Bit(zorado_email()), appName);
    layout->addWidget(Link(this, "Technical Support", mail, openUrl));
    layout->addWidget(new QLabel(
        "Copyright " + QString::fromLocal8Bit(zorado_company()) + ". All rights reserved.", this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
