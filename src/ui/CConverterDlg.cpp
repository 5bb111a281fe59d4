#include "CConverterDlg.h"

#include <cstring>
#include <iostream>

#include "EnginePort.h"
#include "app/AppGlobals.h"
#include "engine/EngineBlock.h"
#include "identity/ZorAdo.h"
#include "platform/Process.h"

CConverterDlg::CConverterDlg(AppGlobals& globals, QWidget* parent)
    : QDialog(parent), globals_(globals), notifyWindow_(CurrentProcessId()) {
    setWindowTitle(QString::fromLocal8Bit(globals_.appTitle.c_str()));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(760, 560);
    if (!sharedMemory_.Create(globals_.blockName, EngineBlock::kSize)) {
        std::cerr << "converter: cannot create the engine block " << globals_.blockName << "\n";
    }
    port_ = new EnginePort(globals_.blockName, notifyWindow_, this);
    globals_.isJoinerEdition = std::strstr(zorado_app_name(), "Dizid Odarez") != nullptr ? 1 : 0;
}

CConverterDlg::~CConverterDlg() = default;

EngineBlock* CConverterDlg::engineBlock() const {
    return static_cast<EngineBlock*>(sharedMemory_.Data());
}
