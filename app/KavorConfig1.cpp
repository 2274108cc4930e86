#include "app/KavorConfig1.h"

#include "app/NetworkConvertersDialog.h"
#include "app/ProgramTexts.h"
#include "app/TrafficLogWindow.h"
#include "bus/BusOperation.h"
#include "bus/ConverterDetection.h"
#include "config/ConfigExchange.h"
#include "config/UnitOnBus.h"
#include "config/UnitSelection.h"
#include "settings/FilesFolder.h"
#include "settings/StoredSettings.h"
#include "units/UnitListFile.h"
#include "units/UnitListModel.h"
#include "units/UnitScan.h"
#include "widgets/Gauge.h"
#include "widgets/HintTracker.h"
#include "widgets/ListView.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModelListView.h"
#include "widgets/StatusPanels.h"

#include "KavorVersion.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <array>

THlavni1::THlavni1(PortSystem& ports, QWidget* parent) : QMainWindow(parent), bus_(ports)
{
    buildLayout();
    setState(State::Idle);
    bus_.setTurn([this] { processMessages(); });
    bus_.tap = [this](const TrafficEvent& event) { trafficLog_.add(event); };
    FormCreate();
}

THlavni1::~THlavni1()
{
    delete hints;
    hints = nullptr;
    // No messages are processed while the window is being taken apart.
    bus_.setTurn(nullptr);
    bus_.tap = nullptr;
    bus_.ZavriPort();
}

QString THlavni1::addressFieldText(int address)
{
    return QStringLiteral("%1").arg(address, 3);
}

void THlavni1::FormCreate()
{
    configFile = StoredSettings::defaultPath();
    unitsFile = unitsFilePath();

    UpDownAdresa->setPosition(0);
    editAdresa->setText(QStringLiteral("  0"));
    panels->resetToStart();

    const StoredSettings settings(configFile);
    UpDownAdresa->setPosition(settings.highest());
    bus_.baudRate = settings.baudRate();
    editAdresa->setText(addressFieldText(UpDownAdresa->position()));

    if (bus_.baudRate == StoredSettings::slowBaudRate) {
        radioButton2400Bd->setChecked(true);
    } else {
        // A speed stored as anything but 2400 or 19200 is stored as 19200. A
        // store that fails is reported and start-up goes on: the speed holds
        // for this run all the same, and an unwritable settings file must not
        // cost the unit list or the converter.
        const QSignalBlocker block(radioButton19200Bd);
        radioButton19200Bd->setChecked(true);
        if (settings.baudRateNeedsRewrite())
            checkStored(settings.storeBaudRate(bus_.baudRate));
    }

    hints->start();

    if (!makeFilesFolder()) {
        showMessage(this, MessageIcon::Error, QStringLiteral("Nelze otevřít adresář FILES."));
        return;
    }

    OtevriJednotkyClick();
    hintJednotkyClick();
    // Converter detection costs a second for every silent port, so it runs
    // once the window is on screen, from the event loop; its results are
    // the same.
    detectWhenShown_ = true;
}

bool THlavni1::checkStored(bool stored)
{
    if (stored)
        return true;
    showMessage(this, MessageIcon::Error, QStringLiteral("Nelze zapsat do souboru %1.").arg(configFile));
    return false;
}

void THlavni1::processMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void THlavni1::UpDownAdresaClick(UpDown::Button)
{
    editAdresa->setText(addressFieldText(UpDownAdresa->position()));
    checkStored(StoredSettings(configFile).storeHighest(UpDownAdresa->position()));
    processMessages();
}

void THlavni1::radioButton2400BdClick()
{
    bus_.baudRate = StoredSettings::slowBaudRate;
    checkStored(StoredSettings(configFile).storeBaudRate(bus_.baudRate));
    processMessages();
}

void THlavni1::radioButton19200BdClick()
{
    bus_.baudRate = StoredSettings::fastBaudRate;
    checkStored(StoredSettings(configFile).storeBaudRate(bus_.baudRate));
    processMessages();
}

// Ending ----------------------------------------------------------------

void THlavni1::menuKonecClick()
{
    close();
}

void THlavni1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (detectWhenShown_) {
        detectWhenShown_ = false;
        QTimer::singleShot(0, this, &THlavni1::menuObnovitPripojeniClick);
    }
}

void THlavni1::closeEvent(QCloseEvent* event)
{
    if (bus_.busy()) {
        // The operation in progress ends first and releases its port; the
        // close goes ahead when it has.
        bus_.requestAbort();
        closePending_ = true;
        event->ignore();
        return;
    }
    bus_.ZavriPort();
    event->accept();
}

// Keys ------------------------------------------------------------------

bool THlavni1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == boxJednotky && event->type() == QEvent::Shortcut) {
        jednotkyView->setFocus(Qt::ShortcutFocusReason);
        cursorToChosenUnit();
        return true;
    }
    if ((state_ == State::SitePass || state_ == State::Scanning) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        bus_.requestAbort();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void THlavni1::finishOperation()
{
    if (closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// States ----------------------------------------------------------------

namespace {

// Whether a control is enabled in a state; Selected: as the selected unit
// allows.
enum class On : char { No, Yes, Selected };

void setControlEnabled(QObject* control, bool enabled)
{
    if (auto* action = qobject_cast<QAction*>(control)) {
        action->setEnabled(enabled);
    } else if (auto* menu = qobject_cast<QMenu*>(control)) {
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
    } else if (auto* widget = qobject_cast<QWidget*>(control)) {
        widget->setEnabled(enabled);
    }
}

} // namespace

void THlavni1::setState(State state)
{
    constexpr On Y = On::Yes, N = On::No, S = On::Selected;
    // Nothing that starts another bus operation is at hand while one runs;
    // a read or a write keeps the list, the menus and the other buttons,
    // which turn a second operation away themselves. Detection leaves the
    // menus open for "Konec", the report and the traffic log, which start
    // nothing on the bus and show what detection is doing.
    struct Row {
        std::vector<QObject*> controls;
        // Idle, Detecting, Scanning, Reading, Writing, SitePass
        std::array<On, 6> on;
    };
    // clang-format off
    const Row table[] = {
        {{boxJednotky, UpDownAdresa, menuRychleHledani},                 {Y, N, N, Y, Y, N}},
        {{btnZapis},                                                     {S, N, N, N, S, N}},
        {{btnCteni},                                                     {S, N, N, S, N, N}},
        {{btnVse, btnNic},                                               {S, N, N, S, S, N}},
        {{boxVoqa, boxVoqi, boxZelk, boxKr06, boxOxf},                   {Y, Y, Y, Y, Y, N}},
        {{menuProgram, menuKomunikace, menuProtokol, menuKonec},         {Y, Y, N, Y, Y, N}},
        {{menuZaznamKomunikace},                                         {Y, Y, N, Y, Y, N}},
        {{menuZalohovat, menuObnovitZeZalohy},                           {Y, N, N, Y, Y, N}},
        {{menuObnovitPripojeni, menuSitovePrevodniky},                   {Y, N, N, Y, Y, N}},
    };
    // clang-format on
    // Which buttons the selected unit allows.
    auto allowed = [this](QObject* control) {
        return control == btnVse || control == btnNic ? selectedCheckButtons_ : selectedReadWrite_;
    };
    for (const Row& row : table)
        for (QObject* control : row.controls) {
            const On on = row.on[size_t(state)];
            setControlEnabled(control, on == Y || (on == S && allowed(control)));
        }

    // The busy pointer is detection's: it gives no progress of its own.
    if (state == State::Detecting && state_ != State::Detecting)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else if (state != State::Detecting && state_ == State::Detecting)
        QApplication::restoreOverrideCursor();
    state_ = state;
}

void THlavni1::showProgress(int steps)
{
    gaugeBar->setMaxValue(steps);
    gaugeBar->setProgress(0);
    gaugeBar->setShowText(false);
    gaugeBar->show();
    labelGaugeBar->setText(QStringLiteral("Adresa"));
    labelGaugeBar->show();
}

void THlavni1::progressStep(int address)
{
    gaugeBar->addProgress(1);
    labelGaugeBar->setText(QStringLiteral("Adresa %1").arg(address));
    labelGaugeBar->adjustSize();
    labelGaugeBar->repaint();
}

void THlavni1::hideProgress()
{
    gaugeBar->setProgress(0);
    gaugeBar->hide();
    labelGaugeBar->hide();
}

// Converter detection ---------------------------------------------------

namespace {

// The hint line's note when no converter answered: why, in a line that
// the panel shows whole; the first panel's hint has every port's reason.
QString noConverterNote(const std::vector<PortProbe>& probes)
{
    const QString what = QStringLiteral("Připojte převodník a stiskněte Ctrl+O.");
    if (probes.empty())
        return QStringLiteral("Převodník nenalezen: žádný sériový port. ") + what;
    if (probes.size() == 1)
        return QStringLiteral("Převodník nenalezen – %1. ")
                   .arg(QString::fromStdString(portProbeText(probes.front(), PortSystem::Device{})))
             + what;
    return QStringLiteral("Převodník nenalezen na %1 portech (důvody u CHYBA!). Připojte ho a stiskněte Ctrl+O.")
        .arg(probes.size());
}

} // namespace

bool THlavni1::runOperation(State state, const std::function<void(BusOperation&)>& body,
                            const std::function<void()>& report)
{
    if (!BusOperation::canStart(bus_))
        return false;
    {
        BusOperation operation(bus_);
        setState(state);
        operation.run([&] { body(operation); });
        operation.close();
        setState(State::Idle);
        if (report)
            report();
    }
    finishOperation();
    return true;
}

void THlavni1::menuObnovitPripojeniClick()
{
    // A slow converter keeps detection busy for seconds: meanwhile the
    // controls that would start another bus operation are taken away, and
    // the pointer says that the window is busy. "Konec" and closing the
    // window still work and end detection.
    runOperation(
        State::Detecting,
        [this](BusOperation&) {
            portyView->clearRows();
            portyView->setSortedByCaption(false);
            const std::vector<PortRow> local = portsInProbeOrder(bus_.ports().portList());
            for (const PortRow& row : local) {
                portyView->addRow(QString::fromStdString(row.caption), {QString::fromStdString(row.name)});
                bus_.giveTurn();
            }
            portyView->setSortedByCaption(true);

            // The network converters the user listed come after the
            // computer's own ports.
            const NetworkConverterList network = StoredSettings(configFile).networkConverterList();
            const std::vector<PortRow> rows = withNetworkPorts(local, network.names);

            StatusBar1->setPanelText(0, QString());
            std::vector<PortProbe> probes;
            const ConverterKind kind = detectConverter(bus_, rows, &probes);
            converter_ = kind;
            StatusBar1->setPanelText(0, QString::fromLatin1(converterStatusText(kind)));
            // Where the user looks next: which ports were tried and why each
            // one failed, and which listed network converters were left out.
            StatusBar1->setPanelHint(
                0, (QStringList{QString::fromStdString(detectionHint(probes, bus_.ports()))} + network.notes())
                       .join(QLatin1Char('\n')));
            // Without a converter, why and what to do stand in the hint line
            // whenever the pointer is on no control with a hint of its own.
            hints->setRestText(kind == ConverterKind::None ? noConverterNote(probes) : QString());
        },
        // Detection ended early keeps the ports it listed, sorted.
        [this] { portyView->setSortedByCaption(true); });
}

void THlavni1::showOpenFailure(const BusOperation& operation)
{
    QString text = QStringLiteral("Chyba otevření seriového portu.");
    if (!operation.openFailure().empty())
        text += QLatin1Char('\n') + QString::fromStdString(operation.openFailure());
    showMessage(this, MessageIcon::Error, text);
}

void THlavni1::showLockWarning()
{
    const QString warning = QString::fromStdString(bus_.lockWarning());
    if (warning.isEmpty() || lockWarningsShown_.contains(warning))
        return;
    lockWarningsShown_ << warning;
    showMessage(this, MessageIcon::Warning, QStringLiteral("Pozor: %1.").arg(warning));
}

void THlavni1::menuSitovePrevodnikyClick()
{
    auto* dialog = new NetworkConvertersDialog(StoredSettings(configFile).networkConverterList(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { checkStored(StoredSettings(configFile).storeNetworkConverters(dialog->converters())); });
    dialog->open();
}

void THlavni1::menuZaznamKomunikaceClick()
{
    if (!trafficLogWindow)
        trafficLogWindow = new TrafficLogWindow(
            trafficLog_,
            [this] {
                return TrafficLogWindow::headerText(programName + QStringLiteral(" " KAVOR_VERSION), bus_.portName(),
                                                    bus_.baudRate, QDateTime::currentDateTime());
            },
            this);
    trafficLogWindow->show();
    trafficLogWindow->raise();
    trafficLogWindow->activateWindow();
}

// The unit list ---------------------------------------------------------

void THlavni1::OtevriJednotkyClick()
{
    clearUnitRows();
    const LoadedUnitList list = loadUnitList(unitsFile);
    if (list.status == LoadStatus::NoFile)
        return;
    if (list.status != LoadStatus::Unreadable) {
        processMessages();
        setUnitListSorted(false);
        for (const ListedUnit& entry : UnitList::ofRows(list.rows)) {
            addUnitRow(entry);
            processMessages();
        }
        // Only a load that ends without failure sorts the list again; after
        // a damaged record the rows stay in file order for the rest of the
        // run.
        if (list.status == LoadStatus::Loaded)
            setUnitListSorted(true);
    }
    // A file that is no list (a link, a FIFO, a device, a huge file) is
    // refused with its path and what it is.
    if (list.status != LoadStatus::Loaded)
        showMessage(this, MessageIcon::Error,
                    list.problem.isEmpty() ? QStringLiteral("Chyba otevření seznamu jednotek")
                                           : QStringLiteral("Chyba otevření seznamu jednotek\n%1").arg(list.problem));
}

void THlavni1::UlozJednotkyClick()
{
    QString problem;
    const bool saved = saveUnitList(unitsFile, listedUnits().rows(), &problem);
    processMessages();
    if (!saved)
        showMessage(this, MessageIcon::Error, QStringLiteral("Chyba uložení seznamu jednotek\n%1").arg(problem));
}

const ListedUnit& THlavni1::listedEntry(int row) const
{
    return unitList->entry(row);
}

UnitList THlavni1::listedUnits() const
{
    return unitList->list();
}

void THlavni1::clearUnitRows()
{
    unitList->clear();
}

void THlavni1::setUnitListSorted(bool on)
{
    unitList->setSorted(on);
    jednotkyView->setSortedByCaption(on);
}

void THlavni1::hintJednotkyClick()
{
    jednotkyView->setToolTip(unitSummary(jednotkyView->rowCount()));
    // A table's interface does not read its hint: the summary is said as
    // its description.
    jednotkyView->setAccessibleDescription(jednotkyView->toolTip());
    // The pointer may rest on the list right now.
    hints->refresh();
}

// The scan --------------------------------------------------------------

void THlavni1::btnHledatJednotkyClick()
{
    runScan([](BusLink& link, int highest, const std::vector<int>&, const ScanCallbacks& callbacks) {
        return scanBus(link, highest, callbacks);
    });
}

void THlavni1::menuRychleHledaniClick()
{
    // The wait it used and the addresses it asked again are in the traffic
    // log.
    runScan([](BusLink& link, int highest, const std::vector<int>& listed, const ScanCallbacks& callbacks) {
        return quickScanBus(link, highest, listed, callbacks);
    });
}

int THlavni1::addUnitRow(const ListedUnit& entry)
{
    return unitList->append(entry);
}

void THlavni1::runScan(const ScanFunction& scanFunction)
{
    // A scan that could not open the port leaves the list as it was, on
    // screen and on disk; one cut short by the line or by closing the window
    // shows what it found but leaves the file as it was.
    bool completed = false;
    bool aborted = false;
    QString failure;
    QString late;
    runOperation(
        State::Scanning,
        [&](BusOperation& operation) {
            // The scan replaces the list: no unit is chosen any more.
            chosenUnit.reset();
            selectedReadWrite_ = selectedCheckButtons_ = false;
            panels->showPanel(UnitSelection::Panel::Prazdny);
            // Esc stops it: what was found stays listed, the saved list stays.
            qApp->installEventFilter(this);
            const int highest = UpDownAdresa->position();
            showProgress(highest + 1);
            if (!operation.open()) {
                // The old rows stay, but none is chosen any more.
                unitList->setChosenRow(-1);
                showOpenFailure(operation);
                return;
            }
            showLockWarning();
            // The quick scan asks again the addresses of the saved list and
            // of the rows on screen (which a scan cut short may have left).
            std::vector<int> listed = listedUnits().addresses();
            if (const LoadedUnitList saved = loadUnitList(unitsFile); saved.status == LoadStatus::Loaded)
                for (int address : listedAddresses(saved.rows))
                    listed.push_back(address);
            clearUnitRows();
            ScanCallbacks callbacks;
            callbacks.stepStarted = [this](int, int address) { progressStep(address); };
            callbacks.unitFound = [this](const Unit& unit) {
                const QModelIndex index = jednotkyView->model()->index(addUnitRow(ListedUnit::of(unit)), 0);
                jednotkyView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                bus_.giveTurn();
                jednotkyView->scrollTo(index);
                bus_.giveTurn();
            };
            const ScanResult scan = scanFunction(bus_, highest, listed, callbacks);
            completed = replacesSavedList(scan);
            aborted = scan.end == ScanResult::End::Aborted;
            failure = QString::fromStdString(scan.lineError);
            if (scan.end == ScanResult::End::Completed && scan.late.any())
                late = QString::fromStdString(lateBytesText(scan.late));
        },
        [&] {
            qApp->removeEventFilter(this);
            if (completed)
                UlozJednotkyClick();
            cursorToChosenUnit();
            hideProgress();
            hintJednotkyClick();
            if (!failure.isEmpty() && !aborted)
                showMessage(this, MessageIcon::Error,
                            QStringLiteral("Vyhledávání jednotek přerušeno: %1.").arg(failure));
            if (!late.isEmpty())
                showMessage(this, MessageIcon::Error,
                            QStringLiteral("Vyhledávání jednotek proběhlo, ale %1. Jednotka na některé z těchto "
                                           "adres mohla odpovědět pozdě a v seznamu chybět, proto seznam jednotek "
                                           "nebyl uložen. Vyhledejte jednotky znovu, případně zkontrolujte vedení "
                                           "sběrnice.")
                                .arg(late));
        });
}

// Selecting a unit and its panel --------------------------------------

void THlavni1::vyberJednotkyView()
{
    const int index = jednotkyView->selectedRow();
    jednotkyView->clearSelection();
    // While a bus operation runs it keeps the unit it started with, and the
    // list's cursor goes back to that unit.
    if (bus_.busy())
        return cursorToChosenUnit();
    unitList->setChosenRow(-1);
    if (index < 0)
        return cursorToChosenUnit();
    unitList->setChosenRow(index);
    cursorToChosenUnit();

    const UnitSelection selection = selectUnit(listedEntry(index).unit);
    chosenUnit = selection.unit;
    if (!selection.unit) {
        showMessage(this, MessageIcon::Error, QStringLiteral("Poškozený soubor jednotek"));
        // Nothing may be read or written until a sound row is chosen.
        panels->showPanel(UnitSelection::Panel::Prazdny);
        selectedReadWrite_ = selectedCheckButtons_ = false;
    } else {
        panels->showPanel(selection.panel, selection.notice);
        selectedReadWrite_ = selection.readWrite();
        selectedCheckButtons_ = selection.checkButtons;
    }
    setState(State::Idle);
    processMessages();
}

void THlavni1::cursorToChosenUnit()
{
    const int row = unitList->chosenRow();
    const QModelIndex chosen = row >= 0 ? unitList->index(row, 0) : QModelIndex();
    jednotkyView->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::NoUpdate);
}

void THlavni1::btnVseClick()
{
    panels->setAllChecked(true);
}

void THlavni1::btnNicClick()
{
    panels->setAllChecked(false);
}

// Reading and writing a unit's configuration ---------------------------

namespace {

// A text that opens a message: its first letter upper-case.
QString capitalized(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

void THlavni1::runConfigOperation(State state,
                                  const std::function<UnitTransfer(const Unit&, const ConfigLayout&)>& transfer)
{
    // The unit as it was chosen when the operation starts; one that cannot
    // be configured sends nothing.
    const std::optional<ConfigLayout> layout = chosenUnit ? configLayoutOf(*chosenUnit) : std::nullopt;
    if (!layout)
        return;
    const Unit unit = *chosenUnit;
    // An abort (the window closing) ends it without a message; the port is
    // released by the bracket. Every message is shown with the port still
    // open.
    runOperation(state, [&](BusOperation& operation) {
        if (!operation.open()) {
            showOpenFailure(operation);
            return;
        }
        showLockWarning();
        const UnitTransfer result = transfer(unit, *layout);
        if (result.end == UnitTransfer::End::NotThere)
            showOutcome({false, QStringLiteral("%1: %2, %3.")
                                    .arg(capitalized(unit.label()), result.failure,
                                         state == State::Reading ? QStringLiteral("nic nepřečteno")
                                                                 : QStringLiteral("nic nezapsáno"))});
        else if (result.end != UnitTransfer::End::Done)
            showOutcome({false, result.failure});
        else if (state == State::Reading)
            showOutcome(outcomeMessage(ConfigReadResult::Outcome::Valid));
        else
            showOutcome(outcomeMessage(ConfigWriteOutcome::Accepted));
    });
}

void THlavni1::showOutcome(const OutcomeMessage& message)
{
    if (!bus_.abortRequested())
        showMessage(this, message.success ? MessageIcon::Information : MessageIcon::Error, message.text);
}

void THlavni1::btnCteniClick()
{
    runConfigOperation(State::Reading, [this](const Unit& unit, const ConfigLayout&) {
        // Identified first: a panel never shows one unit's bytes decoded as
        // another type's.
        const UnitTransfer read = readUnit(bus_, unit, UnitCheck::Identify);
        if (read.held) {
            panels->clearAllBoxes();
            processMessages();
            panels->apply(read.held->layout.decode(read.held->config));
        }
        return read;
    });
}

void THlavni1::btnZapisClick()
{
    runConfigOperation(State::Writing, [this](const Unit& unit, const ConfigLayout& layout) {
        // The unit at the address must still be the chosen one's type and
        // band before anything is written to it, and must hold what was
        // written when it is read back.
        return writeUnit(bus_, unit, layout.encode(panels->values()), UnitCheck::Identify);
    });
}
