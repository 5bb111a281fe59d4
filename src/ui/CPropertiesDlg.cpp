/*
 * Formats a source item's fields into texts indexed by PropertyText, lays them out as read-only
 * fields in three group boxes, and decides which dialog a selected row opens. PropertyTexts feeds
 * PropertyGroups, and the CPropertiesDlg constructor joins them with its labels, so labels, texts
 * and edits must share one enum order. RunPropertiesCommand is the entry point: an item without
 * stream records gets CPropertiesDlg, while any other gets CVideoPropertiesDlg, whose choices
 * reach the item only after OK.
 */
#include "CPropertiesDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CVideoPropertiesDlg.h"
#include "platform/PathUtils.h"
#include "text/TextFormat.h"
#include "ui/SourceRowsModel.h"

std::array<QString, kPropertyTexts> PropertyTexts(const SourceItem& item,
                                                  bool unknownWhenDirectShow) {
    std::array<QString, kPropertyTexts> t;
    t[kLocation] = QString::fromLocal8Bit(item.path.c_str());
    t[kDuration] = QString::fromStdString(FormatDuration(item.duration));
    t[kFileSize] = QString::fromStdString(FormatFileSize(item.path));
    t[kVideoCodec] = QString::fromLocal8Bit(item.videoCodec.c_str());
    t[kVideoBitrate] = QString::asprintf("%d kbps", item.videoBitrate);
    t[kWidthHeight] = QString::asprintf("%dx%d", item.width, item.height);
    // Three decimals keep close rates apart: 23.976 shows as "23.976" and 24 as "24.000".
    t[kFramerate] = QString::asprintf("%.3f", item.frameRate);
    t[kAudioCodec] = QString::fromLocal8Bit(item.audioCodec.c_str());
    t[kAudioBitrate] = QString::asprintf("%d kbps", item.audioBitrate);
    t[kSampleRate] = QString::asprintf("%d", item.sampleRate);
    t[kChannel] = QString::asprintf("%d", item.channels);
    // A stream whose bitrate no one could tell (not stated, no packets read) is not 0 kbps.
    if (!item.videoCodec.empty() && item.videoBitrate == 0) {
        t[kVideoBitrate] = "UNKNOW";
    }
    if (!item.audioCodec.empty() && item.audioBitrate == 0) {
        t[kAudioBitrate] = "UNKNOW";
    }
    // This comes last so that it also replaces a bitrate that was known. Duration, file size,
    // picture size, sample rate and channel count stay as formatted above.
    if (unknownWhenDirectShow && item.decodePath == 1) {
        for (const PropertyText which :
             {kVideoCodec, kVideoBitrate, kFramerate, kAudioCodec, kAudioBitrate}) {
            t[which] = "UNKNOW";
        }
    }
    return t;
}

PropertyGroups::PropertyGroups(QWidget* dialog,
                               const std::array<const char*, kPropertyTexts>& labels,
                               const std::array<QString, kPropertyTexts>& texts)
    : general(new QGroupBox("General", dialog)),
      video(new QGroupBox("Video", dialog)),
      audio(new QGroupBox("Audio", dialog)),
      audioGrid(nullptr) {
    // Each entry is an inclusive range of PropertyText: 0 to 2, 3 to 6 and 7 to 10. Moving an
    // enumerator across a boundary moves its text to another box.
    const struct {
        QGroupBox* box;
        int first, last;
    } groups[] = {{general, kLocation, kFileSize},
                  {video, kVideoCodec, kFramerate},
                  {audio, kAudioCodec, kChannel}};
    for (const auto& g : groups) {
        auto* grid = new QGridLayout(g.box);
        for (int i = g.first; i <= g.last; ++i) {
            auto* edit = new QLineEdit(texts[i], g.box);
            edit->setReadOnly(true);
            // The label doubles as the object name, so changing a label also changes the name the
            // field is found by.
            edit->setObjectName(labels[i]);
            // A new QLineEdit has its cursor at the end, so a long path would otherwise show its
            // tail instead of its start.
            edit->setCursorPosition(0);
            // Rows restart at 0 in each box: kWidthHeight is 5 and its group starts at 3, so it
            // lands in row 2.
            grid->addWidget(new QLabel(labels[i], g.box), i - g.first, 0);
            grid->addWidget(edit, i - g.first, 1);
            edits[i] = edit;
        }
        grid->setColumnMinimumWidth(1, 240);
        // Overwritten on each pass; it ends as the audio grid only because the audio group is last
        // in the list.
        audioGrid = grid;
    }
}

CPropertiesDlg::CPropertiesDlg(QWidget* parent, const SourceItem& item)
    : QDialog(parent), item_(item) {
    setObjectName("CPropertiesDlg");
    setWindowTitle("Properties");
    PropertyGroups groups(
        this,
        {"Location:", "Duration:", "File Size:", "Video Codec:", "Video Bitrate:", "Width/Height:",
         "Framerate:", "Audio Codec:", "Audio Bitrate:", "Sample Rate:", "Channel:"},
        PropertyTexts(item_, true));
    // The groups object is local, but the widgets belong to the dialog through their Qt parents,
    // so these pointers stay valid after the constructor.
    edits_ = groups.edits;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groups.general);
    layout->addWidget(groups.video);
    layout->addWidget(groups.audio);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("OK");
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RunPropertiesCommand(QWidget* parent, SourceRowsModel& rows, const std::vector<int>& selected,
                          Prompter& prompter, const std::string& appTitle,
                          const std::string& windowsFolder) {
    if (selected.size() != 1) {
        return;
    }
    SourceItem* item = rows.item(selected.front());
    // An end marker in the first slot means the stream list is empty, so there are no tracks to
    // choose from.
    if (item->streams[0].kind == StreamInfo::kEnd) {
        CPropertiesDlg dlg(parent, *item);
        dlg.exec();
        return;
    }
    CVideoPropertiesDlg dlg(parent, *item, prompter, appTitle, windowsFolder);
    if (dlg.exec() != QDialog::Accepted) {
        return;
    }
    item->audioChoice = dlg.audioChoice();
    item->subtitleChoice = dlg.subtitleChoice();
    item->subtitleCodePage = dlg.codePage();
    item->subtitleFont = dlg.fontFile();
    item->subtitleCharset = dlg.charset();
    item->subtitleTextSize = dlg.textSize();
}
