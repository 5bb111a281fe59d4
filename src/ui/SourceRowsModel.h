#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "sources/SourceList.h"

// The Status cell's tooltip of a converted row, before the file it was converted into.
inline constexpr const char* kConvertedIntoText = "Converted into ";

// The source list's rows: item i with its row's check box and status text. Every change goes
// through here, so rows and items never drift apart.
class SourceRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kPath, kResolution, kStart, kEnd, kStatus, kColumns };

    explicit SourceRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    const SourceList& list() const { return list_; }
    SourceItem* item(int row) { return list_.at(row); }

    void Append(const SourceItem& item);
    void RemoveRow(int row);
    void RemoveAllRows();
    void MoveDown(int row);
    void MoveUp(int row);
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    QString Status(int row) const;
    void SetStatus(int row, const QString& text);
    // A failed row's reason (the Status cell's tooltip) and the tool's output; a new status
    // clears them.
    void SetFailure(int row, const QString& reason, const QStringList& log);
    QString FailureReason(int row) const;
    QStringList FailureLog(int row) const;
    // The file the row is converted into, as the engine finally named it; empty when none is
    // known. A status does not clear it: the batch tells the file before the row's result.
    void SetOutput(int row, const std::string& path);
    std::string Output(int row) const;
    // After a dialog changed the item's range.
    void ItemChanged(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A row's check box changed (by the user or by a command).
    void checkChanged();

private:
    struct Row {
        bool checked = true;
        QString status = "--";
        QString reason;
        QStringList log;
        std::string output;
    };
    SourceList list_;
    std::vector<Row> rows_;
};
