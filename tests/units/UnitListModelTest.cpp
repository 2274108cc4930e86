#include "UnitRowPrinter.h"
#include "units/UnitList.h"
#include "units/UnitListFile.h"
#include "units/UnitListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <memory>

namespace {

Unit unitAt(uint8_t address, const char* type, const char* firmware = "4.5.0", const char* serial = "20301234")
{
    return Unit::fromTexts(address, QString::fromLatin1(type), QString::fromLatin1(firmware),
                           QString::fromLatin1(serial));
}

// Every model under test is also checked by Qt's own model tester, which
// fails the test on any breach of the model rules (rows inserted, sorted,
// reset).
class UnitListModelTest : public ::testing::Test {
protected:
    QString text(int row, int column, int role = Qt::DisplayRole) const
    {
        return model.data(model.index(row, column), role).toString();
    }
    int image(int row, int column) const
    {
        return model.data(model.index(row, column), UnitListModel::imageRole).toInt();
    }
    QStringList addresses() const
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << text(row, UnitListModel::AddressColumn);
        return list;
    }

    UnitListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// A scan's units: four columns with the list's texts and headers, the
// type's picture in the type column, nothing else.
TEST_F(UnitListModelTest, RowsOfAScanShowTheUnitsTexts)
{
    model.setList(UnitList::ofUnits({unitAt(1, "VOQA", "4.1.0", "20301877"), unitAt(17, "ZELK", "2.0.0", "00003"),
                                     unitAt(200, "ABC", "1.0.0", "--------")}));
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "     Adr");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Ser. číslo");

    const QStringList row0{"001", "VOQA", "4.1.0", "20301877"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(text(0, column), row0[column]);
        // A screen reader reads the cell as it stands.
        EXPECT_EQ(text(0, column, Qt::AccessibleTextRole), row0[column]);
    }
    EXPECT_EQ(text(2, UnitListModel::TypeColumn), "ABC");
    EXPECT_EQ(text(2, UnitListModel::SerialColumn), "--------");

    EXPECT_EQ(image(0, UnitListModel::TypeColumn), 4);
    EXPECT_EQ(image(1, UnitListModel::TypeColumn), 5);
    for (int column : {UnitListModel::AddressColumn, UnitListModel::FirmwareColumn, UnitListModel::SerialColumn})
        EXPECT_EQ(image(0, column), -1) << "column " << column;

    const auto alignment = [&](int column) {
        return model.data(model.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    EXPECT_EQ(alignment(UnitListModel::AddressColumn), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(alignment(UnitListModel::FirmwareColumn), Qt::AlignHCenter | Qt::AlignVCenter);

    EXPECT_EQ(model.entry(1).unit, unitAt(17, "ZELK", "2.0.0", "00003"));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

// The pictures go out as their numbers, and as the window's icons once it
// gives them; the chosen unit's row carries the mark in its address cell.
TEST_F(UnitListModelTest, DecorationIsTheWindowsPictureOfTheNumber)
{
    model.setList(UnitList::ofUnits({unitAt(1, "VOQA"), unitAt(2, "KR06")}));
    EXPECT_FALSE(model.data(model.index(0, UnitListModel::TypeColumn), Qt::DecorationRole).isValid());

    model.setDecoration([](int image) { return QVariant(QStringLiteral("picture %1").arg(image)); });
    EXPECT_EQ(text(1, UnitListModel::TypeColumn, Qt::DecorationRole), "picture 3");
    EXPECT_FALSE(model.data(model.index(1, UnitListModel::AddressColumn), Qt::DecorationRole).isValid());

    model.setChosenRow(1);
    EXPECT_EQ(image(1, UnitListModel::AddressColumn), UnitListModel::chosenImage);
    EXPECT_EQ(text(1, UnitListModel::AddressColumn, Qt::DecorationRole), "picture 2");
    EXPECT_EQ(image(0, UnitListModel::AddressColumn), -1);
    model.setChosenRow(-1);
    EXPECT_EQ(image(1, UnitListModel::AddressColumn), -1);
}

// The list file's rows, a damaged one among them: it stays in its place as
// its texts, holds no unit, and the list writes the file back byte for byte.
TEST_F(UnitListModelTest, DamagedRowsOfTheFileKeepTheirPlaceAndTexts)
{
    const std::vector<UnitRow> rows{
        {"002", "VOQA", "4.5.0", "20301234"},
        {"300", "VOQI", "1.5.0", "20420077"}, // no bus address
        {"001", "OXF ", "A.B.c", "--------"}, // a unit, whose firmware is no version number
        {" 7", "ABC", "1.0.0", "00003"},
    };
    const DecodedUnitList decoded = decodeUnitList(encodeUnitList(rows));
    ASSERT_FALSE(decoded.failed);
    const UnitList list = UnitList::ofRows(decoded.rows);

    ASSERT_EQ(list.size(), 4);
    EXPECT_FALSE(list.at(0).isDamaged());
    EXPECT_TRUE(list.at(1).isDamaged());
    EXPECT_FALSE(list.at(1).unit);
    ASSERT_TRUE(list.at(2).unit);
    EXPECT_FALSE(list.at(2).unit->firmwareNumber);
    ASSERT_TRUE(list.at(3).unit);
    EXPECT_EQ(list.at(3).unit->address, 7);
    EXPECT_EQ(list.units().size(), 3u);
    EXPECT_EQ(list.addresses(), (std::vector<int>{2, 1, 7}));
    EXPECT_EQ(encodeUnitList(list.rows()), encodeUnitList(rows));

    model.setList(list);
    EXPECT_EQ(addresses(), (QStringList{"002", "300", "001", " 7"}));
    EXPECT_EQ(text(1, UnitListModel::TypeColumn), "VOQI");
    EXPECT_EQ(image(1, UnitListModel::TypeColumn), 4);
}

// A unit that said something with a control character in it (a damaged
// unit, a foreign device) is shown, and read to a screen reader, with the
// character escaped; the list file keeps its texts as they came.
TEST_F(UnitListModelTest, AControlCharacterIsShownEscaped)
{
    const Unit odd = Unit::fromTexts(7, QStringLiteral("Q\x1b[2J"), QStringLiteral("1.1.0"),
                                     QStringLiteral("--------"));
    model.setList(UnitList::ofUnits({odd}));
    EXPECT_EQ(text(0, UnitListModel::TypeColumn), "Q\\u001b[2J");
    EXPECT_EQ(text(0, UnitListModel::TypeColumn, Qt::AccessibleTextRole), "Q\\u001b[2J");
    EXPECT_EQ(model.list().rows().front().type, QStringLiteral("Q\x1b[2J"));
}

// Sorted as the window's list always was: by the address text character by
// character, rows of the same text in the order they came; a row added goes
// where it belongs, and the chosen row and the views' indexes follow.
TEST_F(UnitListModelTest, SortingByTheAddressText)
{
    const std::vector<UnitRow> rows{
        {"009", "VOQA", "4.5.0", "1"},      {"003", "VOQA", "4.5.0", "first"}, {" 12", "ZELK", "1.0.0", "2"},
        {"003", "KR06", "4.5.0", "second"}, {"-1", "VOQA", "4.5.0", "3"},
    };
    model.setList(UnitList::ofRows(rows));
    EXPECT_EQ(addresses(), (QStringList{"009", "003", " 12", "003", "-1"})) << "unsorted: the file's order";

    model.setChosenRow(0);
    const QPersistentModelIndex nine = model.index(0, UnitListModel::SerialColumn);
    model.setSorted(true);
    EXPECT_EQ(addresses(), (QStringList{" 12", "-1", "003", "003", "009"}));
    EXPECT_EQ(text(2, UnitListModel::SerialColumn), "first");
    EXPECT_EQ(text(3, UnitListModel::SerialColumn), "second");
    EXPECT_EQ(model.chosenRow(), 4);
    EXPECT_EQ(nine.row(), 4);
    EXPECT_EQ(nine.column(), UnitListModel::SerialColumn);

    EXPECT_EQ(model.append(ListedUnit::of(unitAt(3, "ZELK", "1.0.0", "third"))), 4);
    EXPECT_EQ(text(4, UnitListModel::SerialColumn), "third");
    EXPECT_EQ(model.append(ListedUnit::of(unitAt(255, "VOQA"))), 6);
    EXPECT_EQ(model.chosenRow(), 5);
    EXPECT_EQ(model.entry(model.chosenRow()).row().addr, "009");

    // A new list is sorted at once and has no chosen row.
    model.setList(UnitList::ofUnits({unitAt(5, "VOQA"), unitAt(4, "VOQA")}));
    EXPECT_EQ(addresses(), (QStringList{"004", "005"}));
    EXPECT_EQ(model.chosenRow(), -1);
}

// The typed list sorts the same way without a model.
TEST(UnitListTest, SortsAsTheModelDoes)
{
    UnitList list = UnitList::ofRows({{"010", "VOQA", "4.5.0", "1"},
                                      {" 9", "VOQA", "4.5.0", "2"},
                                      {"010", "ZELK", "1.0.0", "3"},
                                      {"002", "VOQA", "4.5.0", "4"}});
    list.sortByAddressText();
    QStringList serials;
    for (const ListedUnit& entry : list)
        serials << entry.row().serial;
    EXPECT_EQ(serials, (QStringList{"2", "4", "1", "3"}));
}

} // namespace
