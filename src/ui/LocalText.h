#pragma once

#include <QString>
#include <string>

// The logic keeps 8-bit texts in the system's encoding; the widgets show QStrings.
inline QString Local(const std::string& s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string Local8(const QString& s) {
    return s.toLocal8Bit().toStdString();
}
