/*
 * Keeps the source list and a parallel vector of per-row state (check mark, status, failure reason
 * and log, output path) in step, and presents both to Qt's views as one flat table. Index n in
 * list_ and in rows_ must mean the same item, so adding, removing and moving change both between
 * Qt's begin and end calls. Setters ignore rows outside the list, and getters answer them with an
 * empty or false value. Views repaint on dataChanged, while checkChanged tells listeners that the
 * checked rows, or the items behind them, may differ.
 */
#include "SourceRowsModel.h"

#include <utility>

#include "platform/PathUtils.h"
#include "text/TextFormat.h"

void SourceRowsModel::Append(const SourceItem& item) {
    const int row = list_.count();
    // The new row's number is the count before the append: with 3 items, row 3 is announced. A
    // fresh Row goes in with it, so no state carries over from a removed item.
    beginInsertRows({}, row, row);
    rows_.push_back(Row{});
    list_.append(item);
    endInsertRows();
    emit checkChanged();
}

void SourceRowsModel::RemoveRow(int row) {
    // A null item means there is no such row; returning here keeps the erase below within rows_.
    if (list_.at(row) == nullptr) {
        return;
    }
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    list_.removeAt(row);
    endRemoveRows();
    emit checkChanged();
}

void SourceRowsModel::RemoveAllRows() {
    beginResetModel();
    rows_.clear();
    list_.removeAll();
    endResetModel();
    emit checkChanged();
}

void SourceRowsModel::MoveDown(int row) {
    if (row < 0 || row + 1 >= list_.count()) {
        return;
    }
    // Qt counts the destination before the move and names the row to insert in front of. Moving
    // row 1 below row 2 therefore takes 3; row + 1 would mean no move, which Qt rejects.
    beginMoveRows({}, row, row, {}, row + 2);
    list_.moveDown(row);
    std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(row) + 1]);
    endMoveRows();
}

void SourceRowsModel::MoveUp(int row) {
    if (row < 1 || row >= list_.count()) {
        return;
    }
    // Upwards, the row to insert in front of is simply the one above, so no extra step is needed.
    beginMoveRows({}, row, row, {}, row - 1);
    list_.moveUp(row);
    std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(row) - 1]);
    endMoveRows();
}

bool SourceRowsModel::IsChecked(int row) const {
    return row >= 0 && row < list_.count() && rows_[static_cast<std::size_t>(row)].checked;
}

void SourceRowsModel::SetChecked(int row, bool checked) {
    // An unchanged state ends here, so setting the same value twice emits nothing.
    if (row < 0 || row >= list_.count() ||
        rows_[static_cast<std::size_t>(row)].checked == checked) {
        return;
    }
    rows_[static_cast<std::size_t>(row)].checked = checked;
    emit dataChanged(index(row, kPath), index(row, kPath), {Qt::CheckStateRole});
    emit checkChanged();
}

void SourceRowsModel::SetAllChecked(bool checked) {
    for (int row = 0; row < list_.count(); ++row) {
        // Emits checkChanged once per row that really flips, not once for the whole list.
        SetChecked(row, checked);
    }
}

QString SourceRowsModel::Status(int row) const {
    return row >= 0 && row < list_.count() ? rows_[static_cast<std::size_t>(row)].status
                                           : QString();
}

void SourceRowsModel::SetStatus(int row, const QString& text) {
    if (row < 0 || row >= list_.count()) {
        return;
    }
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.status = text;
    // A new status drops the failure details of the previous one, so SetFailure has to come after
    // SetStatus. The output path stays.
    r.reason.clear();
    r.log.clear();
    emit dataChanged(index(row, kStatus), index(row, kStatus), {Qt::DisplayRole});
}

void SourceRowsModel::SetFailure(int row, const QString& reason, const QStringList& log) {
    if (row < 0 || row >= list_.count()) {
        return;
    }
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.reason = reason;
    r.log = log;
    // The status text is untouched; only the tooltip changes.
    emit dataChanged(index(row, kStatus), index(row, kStatus), {Qt::ToolTipRole});
}

QString SourceRowsModel::FailureReason(int row) const {
    return row >= 0 && row < list_.count() ? rows_[static_cast<std::size_t>(row)].reason
                                           : QString();
}

QStringList SourceRowsModel::FailureLog(int row) const {
    return row >= 0 && row < list_.count() ? rows_[static_cast<std::size_t>(row)].log
                                           : QStringList();
}

void SourceRowsModel::SetOutput(int row, const std::string& path) {
    if (row < 0 || row >= list_.count()) {
        return;
    }
    rows_[static_cast<std::size_t>(row)].output = path;
    emit dataChanged(index(row, kStatus), index(row, kStatus), {Qt::ToolTipRole});
}

std::string SourceRowsModel::Output(int row) const {
    return row >= 0 && row < list_.count() ? rows_[static_cast<std::size_t>(row)].output
                                           : std::string();
}

void SourceRowsModel::ItemChanged(int row) {
    if (list_.at(row) != nullptr) {
        emit dataChanged(index(row, 0), index(row, kColumns - 1), {Qt::DisplayRole});
        emit checkChanged();
    }
}

int SourceRowsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a table cell, which has no children.
    return parent.isValid() ? 0 : list_.count();
}

int SourceRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant SourceRowsModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1 and ends in the null check below.
    const SourceItem* item = list_.at(index.row());
    if (item == nullptr) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return int(Qt::AlignCenter);
    }
    if (role == Qt::CheckStateRole && index.column() == kPath) {
        return rows_[static_cast<std::size_t>(index.row())].checked ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
        case kPath:
            return QString::fromLocal8Bit(item->path.c_str());
        case kResolution:
            return QString("%1 X %2").arg(item->width).arg(item->height);
        case kStart:
            return QString::fromStdString(FormatDuration(item->startTime));
        case kEnd:
            return QString::fromStdString(FormatDuration(item->endTime));
        case kStatus: {
            const Row& r = rows_[static_cast<std::size_t>(index.row())];
            // The tooltip prefers the failure reason, then the output path when the status is
            // exactly "OK", and otherwise repeats the status.
            if (role == Qt::ToolTipRole && !r.reason.isEmpty()) {
                return r.reason;
            }
            if (role == Qt::ToolTipRole && r.status == "OK" && !r.output.empty()) {
                return kConvertedIntoText + QString::fromLocal8Bit(r.output.c_str());
            }
            return r.status;
        }
        default:
            return {};
    }
}

bool SourceRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != kPath || list_.at(index.row()) == nullptr) {
        return false;
    }
    // Anything but Qt::Checked, a partial check included, clears the mark.
    SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags SourceRowsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kPath) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant SourceRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kHeaders[kColumns] = {"    Source Video Files", "Resolution",
                                                   "Start Time", "End Time", "Status"};
    return section >= 0 && section < kColumns ? QString(kHeaders[section]) : QVariant();
}
