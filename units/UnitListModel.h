#pragma once

#include "units/UnitList.h"

#include <QAbstractTableModel>

#include <functional>

// A bus's unit list for Qt's views: a row per entry of the list, in four
// columns (address, type, firmware, serial number), with the texts the list
// shows (control characters escaped, as printableText prints them), the type's picture in the type column and the mark
// of the chosen unit in the address column. It holds no widgets: the pictures go out as their numbers (imageRole), and
// as whatever the window makes of them (setDecoration) under Qt::DecorationRole.
//
// Sorted, it keeps its rows ordered by the address text as the list file
// has it, a row added going after those of the same text; unsorted, in the
// order they came (a list file that failed to load stays in file order).
class UnitListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { AddressColumn, TypeColumn, FirmwareColumn, SerialColumn, ColumnCount };
    // The picture's number in a cell: the type's in the type column, the
    // chosen unit's mark in the address column; -1 for none.
    static constexpr int imageRole = Qt::UserRole + 1;
    // The mark of the chosen unit's row in the address column.
    static constexpr int chosenImage = 2;

    explicit UnitListModel(QObject* parent = nullptr);

    const UnitList& list() const { return list_; }
    const ListedUnit& entry(int row) const { return list_.at(row); }
    // Replaces the list; sorted when the model sorts. No row is chosen any
    // more.
    void setList(const UnitList& list);
    void clear();
    // Adds an entry where it belongs; returns its row.
    int append(const ListedUnit& entry);

    void setSorted(bool on);
    bool sorted() const { return sorted_; }

    // The chosen unit's row, -1 for none.
    void setChosenRow(int row);
    int chosenRow() const { return chosen_; }

    // What Qt::DecorationRole gives for a picture's number.
    void setDecoration(std::function<QVariant(int image)> decoration);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Sorts by the address column, ascending, whatever is asked: the list
    // knows no other order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void sortRows();
    int imageAt(int row, int column) const;

    UnitList list_;
    bool sorted_ = false;
    int chosen_ = -1;
    std::function<QVariant(int)> decoration_;
};
