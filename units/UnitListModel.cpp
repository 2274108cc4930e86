/*
 * Presents a UnitList as table cells and announces each change to the attached views through Qt's
 * model signals. Changes come in through setList, append, setSorted, sort and setChosenRow, and
 * views read the result back through data. The chosen unit is remembered as a row number, so code
 * that moves rows must adjust chosen_ too: setList drops it, append shifts it and sortRows maps
 * it. append and sortRows share one comparison, which keeps the binary search in append valid.
 */
#include "units/UnitListModel.h"

#include <algorithm>
#include <numeric>

namespace {

// clang-format off
const struct {
    // UTF-8 text, decoded with fromUtf8 in headerData because "č" lies outside Latin-1. The
    // entries follow the order of the Column enum, which indexes them.
    const char* header;
    Qt::Alignment alignment;
} columns[UnitListModel::ColumnCount] = {
    {"     Adr",   Qt::AlignLeft},
    {"     Typ",   Qt::AlignLeft},
    {"Firm",       Qt::AlignHCenter},
    {"Ser. číslo", Qt::AlignHCenter},
};
// clang-format on

QString textOf(const UnitRow& row, int column)
{
    switch (column) {
    case UnitListModel::AddressColumn:
        return row.addr;
    case UnitListModel::TypeColumn:
        return row.type;
    case UnitListModel::FirmwareColumn:
        return row.firmware;
    case UnitListModel::SerialColumn:
        return row.serial;
    }
    return {};
}

// Compares character codes, not numbers: "007" comes before "016", but an unpadded "16" would come
// after "100".
bool addressBefore(const ListedUnit& a, const ListedUnit& b)
{
    return QString::compare(a.row().addr, b.row().addr, Qt::CaseSensitive) < 0;
}

} // namespace

UnitListModel::UnitListModel(QObject* parent) : QAbstractTableModel(parent) {}

void UnitListModel::setList(const UnitList& list)
{
    beginResetModel();
    list_ = list;
    chosen_ = -1;
    if (sorted_)
        list_.sortByAddressText();
    endResetModel();
}

void UnitListModel::clear()
{
    setList({});
}

int UnitListModel::append(const ListedUnit& entry)
{
    int row = list_.size();
    if (sorted_) {
        const auto& entries = list_.entries();
        // Needs rows already in order, which setList and setSorted see to. Adding "016" to "007",
        // "016", "040" gives row 2, after its equal.
        row = int(std::upper_bound(entries.begin(), entries.end(), entry, addressBefore) - entries.begin());
    }
    beginInsertRows({}, row, row);
    list_.insert(row, entry);
    // With row 2 chosen, an insertion at 2 moves the chosen unit to 3, while one at 3 leaves it
    // alone.
    if (chosen_ >= row)
        ++chosen_;
    endInsertRows();
    return row;
}

// Turning sorting off moves nothing; it only makes later additions go to the end.
void UnitListModel::setSorted(bool on)
{
    sorted_ = on;
    if (on)
        sortRows();
}

// Leaves sorted_ as it is, so on an unsorted model this orders the rows once and later additions
// still go to the end.
void UnitListModel::sort(int, Qt::SortOrder)
{
    sortRows();
}

void UnitListModel::sortRows()
{
    // Row numbers are sorted instead of entries, so that the permutation is known afterwards for
    // the chosen row and the persistent indexes.
    std::vector<int> order(size_t(list_.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return addressBefore(list_.at(a), list_.at(b)); });
    // The numbers ascend only if no row moves; views are then spared a layout change.
    if (std::is_sorted(order.begin(), order.end()))
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    UnitList sortedList;
    for (size_t i = 0; i < order.size(); ++i) {
        // Inverts the permutation: order {2, 0, 1} gives newRowOf {1, 2, 0}, so old row 2 is now
        // row 0.
        newRowOf[size_t(order[i])] = int(i);
        sortedList.append(list_.at(order[i]));
    }
    list_ = sortedList;
    if (chosen_ >= 0)
        chosen_ = newRowOf[size_t(chosen_)];
    // Views keep their selection in persistent indexes. These must be remapped before
    // layoutChanged, or the selection would stay on the row number instead of the unit.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << index.sibling(newRowOf[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void UnitListModel::setChosenRow(int row)
{
    if (row < 0 || row >= list_.size())
        row = -1;
    if (row == chosen_)
        return;
    const int old = chosen_;
    chosen_ = row;
    // Both the row that loses the mark and the one that gains it need repainting; -1 stands for no
    // row and is skipped.
    for (int r : {old, row})
        if (r >= 0)
            emit dataChanged(index(r, AddressColumn), index(r, AddressColumn), {imageRole, Qt::DecorationRole});
}

void UnitListModel::setDecoration(std::function<QVariant(int image)> decoration)
{
    decoration_ = std::move(decoration);
    // An empty list has no cell 0,0 to name in the signal.
    if (!list_.empty())
        emit dataChanged(index(0, 0), index(list_.size() - 1, ColumnCount - 1), {Qt::DecorationRole});
}

int UnitListModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : list_.size();
}

int UnitListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int UnitListModel::imageAt(int row, int column) const
{
    if (column == AddressColumn)
        return row == chosen_ ? chosenImage : -1;
    if (column == TypeColumn)
        return list_.at(row).row().image();
    return -1;
}

QVariant UnitListModel::data(const QModelIndex& index, int role) const
{
    // Also refuses indexes of another model or out of range, so the list and column lookups below
    // stay within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // A unit's texts come from the bus or a file: a control character
        // in them is shown as its escape, never raw. The list file keeps
        // them as they are (UnitList::rows).
        return printableText(textOf(list_.at(row).row(), column));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns[column].alignment | Qt::AlignVCenter);
    case imageRole:
        return imageAt(row, column);
    case Qt::DecorationRole: {
        const int image = imageAt(row, column);
        // Calling an empty std::function would throw, so without a decoration the cell simply has
        // no picture.
        return image >= 0 && decoration_ ? decoration_(image) : QVariant();
    }
    default:
        return {};
    }
}

QVariant UnitListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(columns[section].header);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags UnitListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
