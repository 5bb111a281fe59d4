#pragma once

#include <QDialog>
#include <functional>

#include "app/Edition.h"

// "About ...": the product's names and its three links.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(QWidget* parent, const Edition& edition, std::function<void(const QString&)> openUrl);
};
