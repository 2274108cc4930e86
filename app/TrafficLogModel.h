#pragma once

#include <QAbstractListModel>

#include <cstdint>

class TrafficLog;

// The traffic log's kept lines as a list model, one line a row, read
// straight from the log. refresh() takes what the log gained as rows
// inserted at the end and what it dropped as rows removed at the top, so
// that a view pays for the new rows alone.
class TrafficLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    // A row's line number in the log (counted from the start of the run),
    // which stays the line's while rows above it go.
    static constexpr int LineNumberRole = Qt::UserRole;

    explicit TrafficLogModel(const TrafficLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // What the log gained and dropped since the last time; returns how many
    // rows went at the top.
    int refresh();
    // The text of a row; empty outside the rows.
    QString line(int row) const;
    // The log's number of the first row.
    uint64_t firstNumber() const { return first_; }

private:
    const TrafficLog& log_;
    uint64_t first_ = 0; // the log's number of the first row
    int count_ = 0;      // rows
};
