#include "CConverterDlg.h"

#include <cstring>

#include "app/AppGlobals.h"
#include "identity/ZorAdo.h"

CConverterDlg::CConverterDlg(AppGlobals& globals, QWidget* parent)
    : QDialog(parent), globals_(globals) {
    setWindowTitle(QString::fromLocal8Bit(globals_.appTitle.c_str()));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(760, 560);
    globals_.isJoinerEdition = std::strstr(zorado_app_name(), "Dizid Odarez") != nullptr ? 1 : 0;
}
