#pragma once

#include <QTableWidget>

// A list of rows in report style: a caption column and sub-items, fixed
// column widths, grid lines, whole-row selection, headers that do not react
// to clicks, and optional sorting by caption text. Adding a row keeps its
// cells together even while sorting is on.
class ListView : public QTableWidget {
    Q_OBJECT
public:
    struct Column {
        QString header;
        int width;
        Qt::Alignment alignment;
    };
    ListView(const QList<Column>& columns, QWidget* parent = nullptr);

    void clearRows();
    // Adds a row (caption, then sub-items) and returns where it stands. The
    // image goes on the first sub-item; -1 for none.
    int addRow(const QString& caption, const QStringList& subItems, int subItemImage = -1);
    QString caption(int row) const;
    QString subItem(int row, int index) const;
    int subItemImage(int row) const;
    // The image in the caption column; -1 for none.
    void setCaptionImage(int row, int image);
    int captionImage(int row) const;
    // Takes the image out of the caption column of every row.
    void clearCaptionImages();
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
    QList<Column> columns_;
};

// The look the list views share, on a view whose model has its columns: the
// widths, headers that do not react to clicks, grid lines, whole-row single
// selection, no editing, no wrapping, 17-pixel rows and 16-pixel pictures.
void setUpListLook(QTableView* view, const QList<int>& widths);
