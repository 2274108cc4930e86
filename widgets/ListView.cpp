/*
 * Builds a table widget that behaves as a report list, with the caption in column 0 and the
 * sub-items from column 1 on. Each image is kept twice, as the icon that is painted and as its
 * index under a role of the item, from which the getters read it back. Mouse and key handlers let
 * the base class move the selection first and only then emit their signals, so that a receiver can
 * call selectedRow() at once.
 */
#include "widgets/ListView.h"

#include "widgets/ImageList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// Holds the image's index, since a QIcon cannot be turned back into one.
constexpr int imageRole = Qt::UserRole + 1;
}

ListView::ListView(const QList<Column>& columns, QWidget* parent)
    : QTableWidget(0, int(columns.size()), parent), columns_(columns)
{
    QStringList headers;
    QList<int> widths;
    for (const Column& c : columns) {
        headers << c.header;
        widths << c.width;
    }
    setHorizontalHeaderLabels(headers);
    setUpListLook(this, widths);
}

void setUpListLook(QTableView* view, const QList<int>& widths)
{
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSortIndicatorShown(false);
    // Enabling sorting makes the view sort by the header's indicator, so it is set to the caption
    // column, ascending, even though it is hidden.
    header->setSortIndicator(0, Qt::AscendingOrder);
    // Set before the widths, so that a narrow column is not widened to the style's minimum.
    header->setMinimumSectionSize(1);
    for (int i = 0; i < widths.size(); ++i)
        header->resizeSection(i, widths[i]);
    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(17);
    rows->setDefaultSectionSize(17);
    view->setShowGrid(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setIconSize(QSize(16, 16));
}

void ListView::clearRows()
{
    // Removes the rows with their items but keeps the columns and their headers.
    setRowCount(0);
}

int ListView::addRow(const QString& caption, const QStringList& subItems, int subItemImage)
{
    // With sorting on, every cell set would move the row; fill it unsorted
    // and sort once.
    const bool sorted = isSortingEnabled();
    setSortingEnabled(false);
    const int row = rowCount();
    insertRow(row);
    QStringList texts{caption};
    texts << subItems;
    QTableWidgetItem* first = nullptr;
    for (int col = 0; col < columnCount(); ++col) {
        // A column without a text still gets an empty item, and texts beyond the last column are
        // dropped. The table owns the item once it is set.
        auto* item = new QTableWidgetItem(col < texts.size() ? texts[col] : QString());
        item->setTextAlignment(columns_[col].alignment | Qt::AlignVCenter);
        if (col == 1) {
            // Stored even when it is -1, because subItemImage() would read a missing value as 0,
            // which is a real image.
            item->setData(imageRole, subItemImage);
            if (subItemImage >= 0)
                item->setIcon(ImageList1::icon(subItemImage));
        }
        setItem(row, col, item);
        if (col == 0)
            first = item;
    }
    // Sorting may move the row, but the caption's item moves with it and knows its new place.
    // Adding "003" to "001" and "005" inserts at row 2 and returns 1.
    if (sorted)
        setSortedByCaption(true);
    return first ? first->row() : row;
}

QString ListView::caption(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    return it ? it->text() : QString();
}

QString ListView::subItem(int row, int index) const
{
    // Sub-items count from 0 but stand after the caption, so index 0 is column 1.
    const QTableWidgetItem* it = item(row, index + 1);
    return it ? it->text() : QString();
}

int ListView::subItemImage(int row) const
{
    const QTableWidgetItem* it = item(row, 1);
    return it ? it->data(imageRole).toInt() : -1;
}

void ListView::setCaptionImage(int row, int image)
{
    QTableWidgetItem* it = item(row, 0);
    if (!it)
        return;
    it->setData(imageRole, image);
    it->setIcon(image >= 0 ? ImageList1::icon(image) : QIcon());
}

void ListView::clearCaptionImages()
{
    for (int row = 0; row < rowCount(); ++row)
        setCaptionImage(row, -1);
}

int ListView::captionImage(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    if (!it)
        return -1;
    // A caption from addRow() carries no index until setCaptionImage() stores one; without the
    // check it would read as image 0.
    const QVariant image = it->data(imageRole);
    return image.isValid() ? image.toInt() : -1;
}

int ListView::selectedRow() const
{
    const QList<QTableWidgetItem*> items = selectedItems();
    // Selection is by whole single rows, so any selected cell tells the row.
    return items.isEmpty() ? -1 : items.first()->row();
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    // A click beside the rows selects none of them.
    if (!indexAt(event->position().toPoint()).isValid())
        clearSelection();
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listClicked();
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    // With no current row before the key, row() is -1 here, so the first move onto a row is also
    // reported.
    const QPersistentModelIndex before = currentIndex();
    // Whole rows: Home and End go to the first and the last row, not column.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && event->modifiers() == Qt::NoModifier) {
        // The table view takes plain Home and End as moves within the row, and with Ctrl as moves
        // to the first or last row. A copy with Ctrl is therefore passed on, and its accepted
        // state is carried back to the real event.
        QKeyEvent rowKey(event->type(), event->key(), Qt::ControlModifier, event->text());
        QTableWidget::keyPressEvent(&rowKey);
        event->setAccepted(rowKey.isAccepted());
    } else {
        QTableWidget::keyPressEvent(event);
    }
    // Left and Right may change the current column alone, which is not reported.
    if (currentIndex().isValid() && currentIndex().row() != before.row())
        emit rowKeyed();
}

void ListView::setSortedByCaption(bool on)
{
    // This also switches the header's sort indicator on, so hiding it has to come afterwards.
    setSortingEnabled(on);
    // Sorting is by caption only and never shown in the header.
    horizontalHeader()->setSortIndicatorShown(false);
    if (on)
        sortItems(0, Qt::AscendingOrder);
}
