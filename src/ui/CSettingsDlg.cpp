/*
 * Shows two numeric settings and the shutdown flag in controls, and writes them back through
 * references only in accept(), so Cancel leaves the caller's values untouched. The settings and
 * the flag must therefore outlive the dialog. A combo position is itself the stored number, so the
 * order of the entries is part of the settings format.
 */
#include "CSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "profiles/AppSettings.h"

namespace {

// A stored value outside the list (a hand-edited settings file) selects nothing.
QComboBox* Fixed(QWidget* parent, const QStringList& entries, int32_t selected) {
    auto* combo = new QComboBox(parent);
    combo->addItems(entries);
    // With three entries a stored 5 gives -1, and Keep then leaves the 5 in place on OK unless the
    // user picks an entry.
    combo->setCurrentIndex(selected >= 0 && selected < entries.size() ? selected : -1);
    return combo;
}

// No selection keeps what is stored.
void Keep(const QComboBox* combo, int32_t& stored) {
    if (combo->currentIndex() >= 0) {
        stored = combo->currentIndex();
    }
}

}  // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent, AppSettings& settings, int& autoShutdown)
    : QDialog(parent), settings_(settings), autoShutdown_(autoShutdown) {
    setWindowTitle("Settings");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    auto* inner = new QVBoxLayout(frame);
    auto* form = new QFormLayout;
    inner->addLayout(form);
    // "Auto" is stored as 0 and the last entry as 2; inserting an entry before the end would
    // change the meaning of values already saved.
    decodeEngine_ =
        Fixed(frame, {"Auto", "Build-in Decoder", "Windows Direct Show"}, settings.DecodeEngine);
    cpuUsage_ = Fixed(
        frame,
        {"100% CPU Usage, 100% Conversion Speed", "About 85% CPU Usage,  85% Conversion Speed",
         "About 70% CPU Usage,  70% Conversion Speed"},
        settings.CPUUsage);
    form->addRow("Video decode engine:", decodeEngine_);
    form->addRow("CPU Usage:", cpuUsage_);
    shutdown_ =
        new QCheckBox("Automatically shutdown the computer when  mission finished. ", frame);
    // Only 1 ticks the box; any other value shows as off and becomes 0 on OK.
    shutdown_->setChecked(autoShutdown == 1);
    inner->addWidget(shutdown_);
    layout->addWidget(frame);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CSettingsDlg::accept() {
    // The values are stored before the base class closes the dialog, so code that reacts to the
    // acceptance already sees them.
    Keep(decodeEngine_, settings_.DecodeEngine);
    Keep(cpuUsage_, settings_.CPUUsage);
    autoShutdown_ = shutdown_->isChecked() ? 1 : 0;
    QDialog::accept();
}
