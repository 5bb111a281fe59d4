// The reference for start-up: the least a Qt dialog program does to show a window.
#include <QApplication>
#include <QDialog>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dlg;
    dlg.setWindowTitle("Reference");
    QTimer::singleShot(0, &dlg, &QDialog::accept);
    dlg.exec();
    return 0;
}
