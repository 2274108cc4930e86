/*
 * Shows what a restore would do as a two-level tree, units with their changed settings below them,
 * and asks for a yes or no. The constructor builds everything from the given units and keeps no
 * reference to them. The number of units to be written decides both the caption and whether the
 * restore button can be pressed. The answer is the dialog's result, accepted or rejected; no
 * restoring is done here.
 */
#include "app/RestoreDialog.h"

#include "app/ProgramTexts.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

RestoreDialog::RestoreDialog(const QString& file, const std::vector<RestorePreviewUnit>& units, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RestoreDialog"));
    setWindowTitle(programName + QStringLiteral(" – obnovit ze zálohy"));
    const int writes = static_cast<int>(
        std::count_if(units.begin(), units.end(), [](const auto& u) { return u.writes; }));

    // Shows the file's name without its folder. With five units of which three are to be written,
    // the text says 3 of 5.
    labelZaloha = new QLabel(QStringLiteral("Záloha %1: obnoví se jednotek %2 z %3. Co se v nich změní:")
                                 .arg(QFileInfo(file).fileName())
                                 .arg(writes)
                                 .arg(units.size()),
                             this);
    labelZaloha->setObjectName(QStringLiteral("labelZaloha"));

    planView = new QTreeWidget(this);
    planView->setObjectName(QStringLiteral("planView"));
    // A screen reader names the plan by the line above it.
    planView->setAccessibleName(labelZaloha->text());
    planView->setColumnCount(2);
    planView->setHeaderLabels(
        {QStringLiteral("Jednotka / nastavení"), QStringLiteral("Co se stane (teď → ze zálohy)")});
    planView->setRootIsDecorated(true);
    planView->setUniformRowHeights(true);
    for (const RestorePreviewUnit& unit : units) {
        const bool unchanged = unit.writes && !unit.unread && unit.changes.empty();
        auto* item = new QTreeWidgetItem(
            planView, {unit.unit, unchanged ? unit.outcome + QStringLiteral(" (beze změny)") : unit.outcome});
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        // A unit that will not be written has its outcome in red, so that it stands out among the
        // others.
        if (!unit.writes)
            item->setForeground(1, QColor(160, 0, 0));
        // The new items belong to their parent item and go with it. One arg() call with both
        // values leaves a "%2" inside the first value untouched.
        for (const RestorePreviewChange& change : unit.changes)
            new QTreeWidgetItem(item, {change.caption, QStringLiteral("%1 → %2").arg(change.before, change.after)});
        item->setExpanded(true);
    }
    // Both columns as wide as their texts: never cut short, rather scrolled
    // on a narrow screen.
    planView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With stretching on, the last column would follow the view's width instead of its contents.
    planView->header()->setStretchLastSection(false);

    auto* buttons = new QDialogButtonBox(this);
    // The roles tie the buttons to the signals connected below: AcceptRole raises accepted,
    // RejectRole raises rejected.
    btnObnovit = buttons->addButton(QStringLiteral("Obnovit"), QDialogButtonBox::AcceptRole);
    btnObnovit->setObjectName(QStringLiteral("btnObnovit"));
    btnObnovit->setEnabled(writes > 0);
    btnStorno = buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    btnStorno->setObjectName(QStringLiteral("btnStorno"));
    // Enter pressed while the plan has the focus cancels instead of starting the restore.
    btnStorno->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelZaloha);
    layout->addWidget(planView);
    layout->addWidget(buttons);
    // Wide enough for both columns' texts, as far as the screen allows.
    const int frame = 2 * planView->frameWidth() + planView->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QMargins margins = layout->contentsMargins();
    // QTreeView redeclares sizeHintForColumn() as protected; through the base class pointer it is
    // public, and the call still reaches the tree's version.
    const QAbstractItemView* view = planView;
    int width = view->sizeHintForColumn(0) + view->sizeHintForColumn(1) + frame + margins.left() + margins.right();
    // At most nine tenths of the screen: 1728 of 1920 pixels. Without a screen the width stays as
    // the texts need it.
    if (const QScreen* screen = this->screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    // The minimum hint is applied last, so it wins even over the screen limit.
    resize(std::max(minimumSizeHint().width(), width), 420);
}
