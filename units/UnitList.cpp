/*
 * Keeps units and damaged rows together as entries in one order. Each entry pairs the texts to
 * show with an optional unit. The rows and the sort go by the texts, so damaged entries take part,
 * while units() and addresses() pass over entries without a unit.
 */
#include "units/UnitList.h"

#include <algorithm>

ListedUnit ListedUnit::ofRow(const UnitRow& row)
{
    return {Unit::fromRow(row), row};
}

UnitList UnitList::ofUnits(const std::vector<Unit>& units)
{
    UnitList list;
    for (const Unit& unit : units)
        list.append(ListedUnit::of(unit));
    return list;
}

UnitList UnitList::ofRows(const std::vector<UnitRow>& rows)
{
    UnitList list;
    for (const UnitRow& row : rows)
        list.append(ListedUnit::ofRow(row));
    return list;
}

int UnitList::append(const ListedUnit& entry)
{
    entries_.push_back(entry);
    return size() - 1;
}

void UnitList::insert(int index, const ListedUnit& entry)
{
    // index must lie from 0 to size(), or the iterator falls outside the vector.
    entries_.insert(entries_.begin() + index, entry);
}

std::vector<Unit> UnitList::units() const
{
    std::vector<Unit> units;
    for (const ListedUnit& entry : entries_)
        if (entry.unit)
            units.push_back(*entry.unit);
    return units;
}

std::vector<UnitRow> UnitList::rows() const
{
    std::vector<UnitRow> rows;
    for (const ListedUnit& entry : entries_)
        rows.push_back(entry.row());
    return rows;
}

std::vector<int> UnitList::addresses() const
{
    // Damaged rows leave no gap, so a position here can differ from the entry's index.
    std::vector<int> addresses;
    for (const ListedUnit& entry : entries_)
        if (entry.unit)
            addresses.push_back(entry.unit->address);
    return addresses;
}

void UnitList::sortByAddressText()
{
    // Text order puts "10" before "9".
    std::stable_sort(entries_.begin(), entries_.end(), [](const ListedUnit& a, const ListedUnit& b) {
        return QString::compare(a.row().addr, b.row().addr, Qt::CaseSensitive) < 0;
    });
}
