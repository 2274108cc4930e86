#pragma once

#include "widgets/ListView.h"

#include <QTableView>

// ListView's look and keys over a model of one's own: the model gives the
// rows, their texts, alignments and pictures (Qt::DecorationRole, and the
// picture's number under imageRole), the view shows them with fixed column
// widths, grid lines, whole-row selection and headers that do not react to
// clicks. Sorting is the model's: the view asks it to sort by the first
// column and never shows an indicator.
class ModelListView : public QTableView {
    Q_OBJECT
public:
    // The role under which a cell gives its picture's number; -1 for none.
    static constexpr int imageRole = Qt::UserRole + 1;

    // The columns' widths; their headers, texts and alignments are the
    // model's.
    ModelListView(const QList<int>& widths, QAbstractItemModel* model, QWidget* parent = nullptr);

    int rowCount() const;
    QString caption(int row) const;
    QString subItem(int row, int index) const;
    int subItemImage(int row) const;
    int captionImage(int row) const;
    // The row whose cells are selected, -1 when none is.
    int selectedRow() const;
    void setSortedByCaption(bool on);
    bool sortedByCaption() const { return isSortingEnabled(); }

signals:
    // A click with the left button anywhere in the rows' area, also beside
    // the rows; the selection has followed it already.
    void listClicked();
    // A key (an arrow, Page Up or Down, Home, End) moved the current row;
    // the selection has followed it already.
    void rowKeyed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text(int row, int column) const;
    int image(int row, int column) const;
};
