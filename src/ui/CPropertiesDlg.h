#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "engine/SourceItem.h"

class Prompter;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class SourceRowsModel;

// The eleven texts both Properties dialogs show, in the order of their labels.
enum PropertyText {
    kLocation,
    kDuration,
    kFileSize,
    kVideoCodec,
    kVideoBitrate,
    kWidthHeight,
    kFramerate,
    kAudioCodec,
    kAudioBitrate,
    kSampleRate,
    kChannel,
    kPropertyTexts
};
// The file size is read now. With unknownWhenDirectShow, an item identified through the decoder
// script shows "UNKNOW" for codecs, bitrates and frame rate.
std::array<QString, kPropertyTexts> PropertyTexts(const SourceItem& item,
                                                  bool unknownWhenDirectShow);

// Builds the "General", "Video" and "Audio" groups of read-only texts; labels as given.
class PropertyGroups {
public:
    PropertyGroups(QWidget* dialog, const std::array<const char*, kPropertyTexts>& labels,
                   const std::array<QString, kPropertyTexts>& texts);
    QGroupBox* general;
    QGroupBox* video;
    QGroupBox* audio;
    QGridLayout* audioGrid;  // room for more rows below the texts
    std::array<QLineEdit*, kPropertyTexts> edits;
};

// "Properties": what the probe found in a file without stream records; read only.
class CPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    CPropertiesDlg(QWidget* parent, const SourceItem& item);
    QLineEdit* text(PropertyText which) const { return edits_[which]; }

private:
    SourceItem item_;
    std::array<QLineEdit*, kPropertyTexts> edits_;
};

// The Properties command on the list's selection (after the caller's busy check): nothing unless
// exactly one row is selected; a file with streams gets the Video Properties dialog, whose OK
// writes the track and subtitle choices into the item.
void RunPropertiesCommand(QWidget* parent, SourceRowsModel& rows, const std::vector<int>& selected,
                          Prompter& prompter, const std::string& appTitle,
                          const std::string& windowsFolder);
