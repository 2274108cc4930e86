/*
 * Joins the log's view, a find field and two buttons to one TrafficLog, held by reference, so the
 * log must outlive the window. Showing the window refreshes the view and starts a timer that goes
 * on refreshing it; hiding stops the timer. Searching runs over the view's lines, while saving and
 * clearing go straight to the log.
 */
#include "app/TrafficLogWindow.h"

#include "app/TrafficLogView.h"
#include "bus/Traffic.h"
#include "widgets/Dialogs.h"
#include "widgets/MessageBoxes.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

TrafficLogWindow::TrafficLogWindow(TrafficLog& log, std::function<QString()> header, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), header_(std::move(header)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(QStringLiteral("Záznam komunikace"));
    resize(760, 420);

    text = new TrafficLogView(log_, this);
    text->setObjectName(QStringLiteral("text"));
    text->setAccessibleName(windowTitle());

    labelHledat = new QLabel(QStringLiteral("&Hledat:"), this);
    labelHledat->setObjectName(QStringLiteral("labelHledat"));
    editHledat = new QLineEdit(this);
    editHledat->setObjectName(QStringLiteral("editHledat"));
    editHledat->setToolTip(
        QStringLiteral("Najde řádek záznamu s tímto textem (Enter nebo F3 další, Shift+F3 předchozí)"));
    editHledat->setClearButtonEnabled(true);
    // Key presses for the field pass through eventFilter first, which turns Enter into a search.
    editHledat->installEventFilter(this);
    labelHledat->setBuddy(editHledat);
    labelNalezeno = new QLabel(this);
    labelNalezeno->setObjectName(QStringLiteral("labelNalezeno"));
    // A "Nenalezeno" belongs to the text it was searched for, so any edit takes it away.
    connect(editHledat, &QLineEdit::textChanged, labelNalezeno, &QLabel::clear);

    auto* findAction = new QAction(this);
    findAction->setShortcuts(QKeySequence::Find);
    connect(findAction, &QAction::triggered, this, [this] {
        editHledat->setFocus(Qt::ShortcutFocusReason);
        editHledat->selectAll();
    });
    // The actions stand in no menu; a shortcut works only once its action is added to a widget.
    addAction(findAction);
    auto* nextAction = new QAction(this);
    nextAction->setShortcuts(QKeySequence::FindNext);
    connect(nextAction, &QAction::triggered, this, [this] { findNext(); });
    addAction(nextAction);
    auto* previousAction = new QAction(this);
    previousAction->setShortcuts(QKeySequence::FindPrevious);
    connect(previousAction, &QAction::triggered, this, [this] { findNext(true); });
    addAction(previousAction);

    btnUlozit = new QPushButton(QStringLiteral("&Uložit…"), this);
    btnUlozit->setObjectName(QStringLiteral("btnUlozit"));
    btnVymazat = new QPushButton(QStringLiteral("&Vymazat"), this);
    btnVymazat->setObjectName(QStringLiteral("btnVymazat"));
    connect(btnUlozit, &QPushButton::clicked, this, &TrafficLogWindow::btnUlozitClick);
    connect(btnVymazat, &QPushButton::clicked, this, &TrafficLogWindow::btnVymazatClick);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(labelHledat);
    bottom->addWidget(editHledat, 1);
    bottom->addWidget(labelNalezeno, 1);
    bottom->addWidget(btnUlozit);
    bottom->addWidget(btnVymazat);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(bottom);

    // Five turns a second; the timer is started in showEvent, not here.
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &TrafficLogWindow::refresh);
}

QString TrafficLogWindow::headerText(const QString& program, const std::string& port, int32_t baud, const QDateTime& at)
{
    // Minutes east of UTC. The sign is chosen apart from the digits, since -30 / 60 is 0 and would
    // lose it: -210 minutes gives "-", 210 / 60 = 3 and 210 % 60 = 30, so "UTC-03:30".
    const int offset = at.offsetFromUtc() / 60;
    const QString utc = QStringLiteral("UTC%1%2:%3")
                            .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                            .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                            .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    // Each arg call fills the lowest markers still left, so the calls must keep this order:
    // program and port, then speed, then time and offset.
    return QStringLiteral("%1 – záznam komunikace\nPort: %2, rychlost %3 Bd\nUloženo: %4 %5\n")
        .arg(program, port.empty() ? QStringLiteral("převodník nenalezen") : QString::fromStdString(port))
        .arg(baud)
        .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), utc);
}

void TrafficLogWindow::refresh()
{
    text->refresh();
}

bool TrafficLogWindow::saveTo(const QString& path)
{
    QString problem;
    // Calling an empty std::function would throw, so without one the header is an empty string.
    if (log_.save(path, header_ ? header_() : QString(), &problem))
        return true;
    showMessage(this, MessageIcon::Error,
                QStringLiteral("Záznam komunikace nelze uložit do souboru %1.\n%2").arg(path, problem));
    return false;
}

void TrafficLogWindow::findNext(bool backwards)
{
    // Brings in lines logged since the last timer turn, so that the search covers them too.
    refresh();
    const bool found = text->find(editHledat->text(), backwards);
    // An empty field is not reported as a failed search.
    labelNalezeno->setText(found || editHledat->text().isEmpty() ? QString() : QStringLiteral("Nenalezeno"));
}

bool TrafficLogWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Key_Return is the main key, Key_Enter the keypad's. Returning true keeps the press from the
    // field; other keys go on to it.
    if (watched == editHledat && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findNext(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrafficLogWindow::btnUlozitClick()
{
    const QString path = chooseFileToSave(this, QStringLiteral("Uložit záznam komunikace"),
                                          QStringLiteral("zaznam-komunikace.txt"),
                                          QStringLiteral("Textové soubory (*.txt);;Všechny soubory (*)"));
    // With an empty path nothing is written. The result can be dropped, as saveTo has already
    // shown the error.
    if (!path.isEmpty())
        saveTo(path);
}

void TrafficLogWindow::btnVymazatClick()
{
    log_.clear();
    // Empties the view now instead of at the next timer turn.
    text->refresh();
}

void TrafficLogWindow::showEvent(QShowEvent* event)
{
    // Catches up on what was logged while hidden, as the timer's first turn comes only 200 ms
    // later.
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void TrafficLogWindow::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}
