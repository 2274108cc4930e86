#include "app/TrafficLogWindow.h"

#include "app/TrafficLogView.h"
#include "bus/Traffic.h"
#include "widgets/MessageBoxes.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TrafficLogWindow::TrafficLogWindow(TrafficLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(QStringLiteral("Záznam komunikace"));
    resize(760, 420);

    text = new TrafficLogView(log_, this);
    text->setObjectName(QStringLiteral("text"));

    btnUlozit = new QPushButton(QStringLiteral("Uložit…"), this);
    btnUlozit->setObjectName(QStringLiteral("btnUlozit"));
    btnVymazat = new QPushButton(QStringLiteral("Vymazat"), this);
    btnVymazat->setObjectName(QStringLiteral("btnVymazat"));
    connect(btnUlozit, &QPushButton::clicked, this, &TrafficLogWindow::btnUlozitClick);
    connect(btnVymazat, &QPushButton::clicked, this, &TrafficLogWindow::btnVymazatClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUlozit);
    buttons->addWidget(btnVymazat);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);

    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &TrafficLogWindow::refresh);
}

void TrafficLogWindow::refresh()
{
    text->refresh();
}

bool TrafficLogWindow::saveTo(const QString& path)
{
    if (log_.save(path))
        return true;
    showMessage(this, MessageIcon::Error, QStringLiteral("Záznam komunikace nelze uložit do souboru %1.").arg(path));
    return false;
}

void TrafficLogWindow::btnUlozitClick()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Uložit záznam komunikace"),
                                                      QStringLiteral("zaznam-komunikace.txt"),
                                                      QStringLiteral("Textové soubory (*.txt);;Všechny soubory (*)"));
    if (!path.isEmpty())
        saveTo(path);
}

void TrafficLogWindow::btnVymazatClick()
{
    log_.clear();
    text->refresh();
}

void TrafficLogWindow::showEvent(QShowEvent* event)
{
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void TrafficLogWindow::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}
