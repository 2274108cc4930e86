#pragma once

#include "units/Unit.h"
#include "units/UnitTexts.h"

#include <optional>
#include <vector>

// One row of a bus's unit list: a unit, or a damaged row of the list file,
// whose address is no bus address. A row of the file keeps its texts as the
// file has them (an address " 12" stays so), so that the list shows them and
// saves them back as they were; a unit of a scan shows its own.
struct ListedUnit {
    std::optional<Unit> unit; // none for a damaged row
    UnitRow texts;            // what the list shows and the list file keeps

    static ListedUnit of(const Unit& unit) { return {unit, unit.row()}; }
    // The row's texts made into a unit; a damaged row when they make none.
    static ListedUnit ofRow(const UnitRow& row);

    bool isDamaged() const { return !unit.has_value(); }
    const UnitRow& row() const { return texts; }

    bool operator==(const ListedUnit& other) const { return unit == other.unit && texts == other.texts; }
    bool operator!=(const ListedUnit& other) const { return !(*this == other); }
};

// The units of one bus, in the order of the list: made from a scan's units
// or from the rows of the list file (damaged rows kept in their places).
// The window shows it (UnitListModel), kavor-cli and the backup go through
// it, and the list file is written from its rows.
class UnitList {
public:
    UnitList() = default;
    static UnitList ofUnits(const std::vector<Unit>& units);
    static UnitList ofRows(const std::vector<UnitRow>& rows);

    int size() const { return int(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    const ListedUnit& at(int index) const { return entries_.at(size_t(index)); }
    const std::vector<ListedUnit>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Adds at the end; returns the new entry's index.
    int append(const ListedUnit& entry);
    // Inserts before the entry at index (at the end for size()).
    void insert(int index, const ListedUnit& entry);
    void clear() { entries_.clear(); }

    // The units, damaged rows left out, in the list's order.
    std::vector<Unit> units() const;
    // The rows the list file keeps, in the list's order.
    std::vector<UnitRow> rows() const;
    // The bus addresses of the units, in the list's order.
    std::vector<int> addresses() const;

    // Sorts as the window sorts its list: by the address text as it stands
    // (character by character, so " 12" before "004"), rows of the same
    // text kept in their order.
    void sortByAddressText();

    bool operator==(const UnitList& other) const { return entries_ == other.entries_; }
    bool operator!=(const UnitList& other) const { return !(*this == other); }

private:
    std::vector<ListedUnit> entries_;
};
