#pragma once

#include <QDialog>
#include <functional>

// "About ...": the product's names and its three links.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(QWidget* parent, std::function<void(const QString&)> openUrl);
};
