/*
 * Keeps the edit boxes apart from the accepted numbers, so a caller reads width() and height()
 * after the dialog closes and never sees text that was refused.
 */
#pragma once

#include <QDialog>
#include <string>

class Prompter;
class QLineEdit;

// "Custom Resolution": a width and a height from 16 to 1920.
class CCustomResolutionDlg : public QDialog {
    Q_OBJECT
public:
    CCustomResolutionDlg(QWidget* parent, int width, int height, Prompter& prompter,
                         std::string title);
    int width() const { return width_; }
    int height() const { return height_; }
    QLineEdit* widthEdit() const { return widthEdit_; }
    QLineEdit* heightEdit() const { return heightEdit_; }

public slots:
    void accept() override;

private:
    // Held by reference, so the prompter must outlive the dialog.
    Prompter& prompter_;
    std::string title_;
    QLineEdit* widthEdit_;
    QLineEdit* heightEdit_;
    int width_, height_;
};
