/*
 * Presents a sliding range of log line numbers as list rows: row r is line first_ + r, its text
 * fetched from the log when asked for. After construction only refresh() moves the range, so in
 * between a row may stand for a line already dropped.
 */
#include "app/TrafficLogModel.h"

#include "bus/Traffic.h"

#include <algorithm>

TrafficLogModel::TrafficLogModel(const TrafficLog& log, QObject* parent) : QAbstractListModel(parent), log_(log)
{
    // The number of the oldest kept line. There are no rows until the first refresh().
    first_ = log_.added() - log_.size();
}

int TrafficLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

QString TrafficLogModel::line(int row) const
{
    if (row < 0 || row >= count_)
        return {};
    const uint64_t n = first_ + static_cast<uint64_t>(row);
    const uint64_t kept = log_.added() - log_.size();
    if (n < kept || n >= log_.added())
        return {};
    return log_.line(static_cast<size_t>(n - kept));
}

QVariant TrafficLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return line(index.row());
    if (role == LineNumberRole)
        return QVariant::fromValue(static_cast<quint64>(first_ + static_cast<uint64_t>(index.row())));
    return {};
}

int TrafficLogModel::refresh()
{
    // Lines the log dropped go from the top.
    const uint64_t kept = log_.added() - log_.size();
    int gone = 0;
    if (kept > first_) {
        gone = static_cast<int>(std::min<uint64_t>(kept - first_, static_cast<uint64_t>(count_)));
        if (gone > 0) {
            beginRemoveRows(QModelIndex(), 0, gone - 1);
            count_ -= gone;
            first_ += static_cast<uint64_t>(gone);
            endRemoveRows();
        }
        first_ = kept;
    }
    // Lines it gained come at the end.
    const int total = static_cast<int>(log_.added() - first_);
    if (total > count_) {
        beginInsertRows(QModelIndex(), count_, total - 1);
        count_ = total;
        endInsertRows();
    }
    return gone;
}
