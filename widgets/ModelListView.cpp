/*
 * Answers questions about rows by reading the model anew each time. Column 0 holds the caption and
 * the sub-items follow from column 1. The mouse and key handlers let QTableView act before they
 * emit, so a slot that calls selectedRow() gets the new selection.
 */
#include "widgets/ModelListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

ModelListView::ModelListView(const QList<int>& widths, QAbstractItemModel* model, QWidget* parent) : QTableView(parent)
{
    setModel(model);
    setUpListLook(this, widths);
}

int ModelListView::rowCount() const
{
    return model()->rowCount();
}

QString ModelListView::text(int row, int column) const
{
    return model()->data(model()->index(row, column)).toString();
}

int ModelListView::image(int row, int column) const
{
    const QVariant image = model()->data(model()->index(row, column), imageRole);
    // An invalid value would convert to 0 and pass for picture 0.
    return image.isValid() ? image.toInt() : -1;
}

QString ModelListView::caption(int row) const
{
    return text(row, 0);
}

QString ModelListView::subItem(int row, int index) const
{
    return text(row, index + 1);
}

int ModelListView::subItemImage(int row) const
{
    return image(row, 1);
}

int ModelListView::captionImage(int row) const
{
    return image(row, 0);
}

int ModelListView::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ModelListView::setSortedByCaption(bool on)
{
    setSortingEnabled(on);
    // Comes after setSortingEnabled(), which shows the indicator itself when sorting is turned on.
    horizontalHeader()->setSortIndicatorShown(false);
    if (on)
        sortByColumn(0, Qt::AscendingOrder);
}

void ModelListView::mousePressEvent(QMouseEvent* event)
{
    // A click beside the rows selects none of them.
    if (!indexAt(event->position().toPoint()).isValid())
        clearSelection();
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listClicked();
}

void ModelListView::keyPressEvent(QKeyEvent* event)
{
    // Without a current cell the row is -1, so reaching row 0 counts as a move; Left or Right
    // within a row does not.
    const QPersistentModelIndex before = currentIndex();
    // Whole rows: Home and End go to the first and the last row, not column.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && event->modifiers() == Qt::NoModifier) {
        QKeyEvent rowKey(event->type(), event->key(), Qt::ControlModifier, event->text());
        QTableView::keyPressEvent(&rowKey);
        // The copy has its own accepted flag; without this the original would not tell whether the
        // key was handled.
        event->setAccepted(rowKey.isAccepted());
    } else {
        QTableView::keyPressEvent(event);
    }
    if (currentIndex().isValid() && currentIndex().row() != before.row())
        emit rowKeyed();
}
