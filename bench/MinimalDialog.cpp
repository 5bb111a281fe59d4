// The reference for start-up: the least a Qt dialog program does to show a window with a line
// of text (without any text, Qt never loads the font database that every real window needs).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dlg;
    dlg.setWindowTitle("Reference");
    QLabel label("Reference", &dlg);
    QTimer::singleShot(0, &dlg, [&dlg] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        dlg.accept();
    });
    dlg.exec();
    return 0;
}
