#pragma once

#include "bus/BusLink.h"
#include "bus/ConverterDetection.h"
#include "config/ConfigExchange.h"
#include "config/UnitOnBus.h"
#include "config/ui/ConfigPanels.h"
#include "units/Unit.h"
#include "units/UnitList.h"
#include "units/UnitScan.h"
#include "units/UnitTexts.h"
#include "widgets/UpDown.h"

#include <QMainWindow>

#include <functional>

class BusOperation;
class Gauge;
class HintTracker;
class ListView;
class ModelListView;
class UnitListModel;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolBar;
class QToolButton;
class StatusPanels;
class TrafficLogWindow;

// The main window: the unit list on the left, the configuration panels on
// the right, the highest address and the line speed below, the status bar at
// the bottom. Every bus operation runs inside its handler on this thread and
// lets the window process its messages while it waits.
class THlavni1 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs the start-up sequence on the given ports;
    // the caller shows it afterwards.
    explicit THlavni1(PortSystem& ports, QWidget* parent = nullptr);
    ~THlavni1() override;

    // Controls, by the names the rest of the program knows them by.
    QWidget* central = nullptr;
    QGroupBox* boxJednotky = nullptr;
    // The unit list: the model of the bus's units, and the view of it.
    UnitListModel* unitList = nullptr;
    ModelListView* jednotkyView = nullptr;
    QToolBar* toolBarJednotky = nullptr;
    QToolButton* btnHledatJednotky = nullptr;
    QLineEdit* editAdresa = nullptr;
    UpDown* UpDownAdresa = nullptr;
    QLabel* labelDoAdresy = nullptr;
    QRadioButton* radioButton2400Bd = nullptr;
    QRadioButton* radioButton19200Bd = nullptr;
    Gauge* gaugeBar = nullptr;
    QLabel* labelGaugeBar = nullptr;
    // The configuration panels with their controls and rules; the panels
    // themselves are also reachable here.
    ConfigPanels* panels = nullptr;
    QGroupBox* boxPrazdny = nullptr;
    QLabel* labelPrazdny = nullptr;
    QGroupBox* boxVoqa = nullptr;
    QGroupBox* boxVoqi = nullptr;
    QGroupBox* boxZelk = nullptr;
    QGroupBox* boxKr06 = nullptr;
    QGroupBox* boxOxf = nullptr;
    QPushButton* btnVse = nullptr;
    QPushButton* btnNic = nullptr;
    QPushButton* btnZapis = nullptr;
    QPushButton* btnCteni = nullptr;
    ListView* portyView = nullptr;
    StatusPanels* StatusBar1 = nullptr;
    // Status panel 2 shows the hint of the control under the pointer.
    HintTracker* hints = nullptr;
    QMenu* menuProgram = nullptr;
    QMenu* menuKomunikace = nullptr;
    QAction* menuKonec = nullptr;
    QAction* menuObnovitPripojeni = nullptr;
    QAction* menuZaznamKomunikace = nullptr;
    QAction* menuZalohovat = nullptr;
    QAction* menuObnovitZeZalohy = nullptr;
    QAction* menuProtokol = nullptr;
    QAction* menuSitovePrevodniky = nullptr;
    QAction* menuRychleHledani = nullptr;
    // The traffic log's window, made when it is first opened.
    TrafficLogWindow* trafficLogWindow = nullptr;

    QString configFile;
    QString unitsFile;
    // The site file of the last backup this run, offered first for the
    // installation report.
    QString lastBackupFile;

    // The chosen unit, as the last click on a row left it; none after a
    // damaged row, or before any.
    std::optional<Unit> chosenUnit;

    BusLink& bus() { return bus_; }
    // Everything on the bus this run, for the traffic log's window.
    TrafficLog& trafficLog() { return trafficLog_; }
    // The highest address as the address field shows it: three characters,
    // right-aligned.
    static QString addressFieldText(int address);
    // Adds an entry to the unit list (where the sorted list puts it) and
    // returns its row.
    int addUnitRow(const ListedUnit& entry);
    // The unit list, in the order shown.
    UnitList listedUnits() const;

public slots:
    void UpDownAdresaClick(UpDown::Button button);
    void radioButton2400BdClick();
    void radioButton19200BdClick();
    void menuKonecClick();
    void menuObnovitPripojeniClick();
    void menuZaznamKomunikaceClick();
    // Opens "Síťové převodníky" (not blocking the window); OK stores the list.
    void menuSitovePrevodnikyClick();
    void btnHledatJednotkyClick();
    void menuRychleHledaniClick();
    void OtevriJednotkyClick();
    void UlozJednotkyClick();
    void hintJednotkyClick();
    void vyberJednotkyView();
    void btnVseClick();
    void btnNicClick();
    void btnCteniClick();
    void btnZapisClick();
    // The site entries of the "Program" menu (KavorConfig1Site.cpp).
    void menuZalohovatClick();
    void menuObnovitZeZalohyClick();
    void menuProtokolClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // While a scan, a backup or a restore runs: Esc cancels it. The unit
    // list's caption key takes the focus to the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls, menus and tool bars, where they stand and how they look
    // (KavorConfig1Layout.cpp).
    void buildLayout();
    void buildMenu();
    void buildWindow();
    void FormCreate();
    // After a setting was stored: an error box naming the file when it could
    // not be.
    bool checkStored(bool stored);
    void processMessages();

    // What the window is doing. Each state has its set of enabled controls
    // (setState keeps the table); idle, the action buttons are as the
    // selected unit allows.
    enum class State { Idle, Detecting, Scanning, Reading, Writing, SitePass };
    void setState(State state);
    // The progress of a pass over the bus: the gauge of steps shown, and
    // "Adresa N" beside it as each step starts.
    void showProgress(int steps);
    void progressStep(int address);
    void hideProgress();

    // One bus operation: none while another runs (false then); the window
    // in the state while body runs with the operation's bracket (an abort,
    // the window closing, ends it); then the port closed, the window idle,
    // and report, still inside the bracket, so that no box it shows lets
    // another operation start; last, a close asked for meanwhile goes ahead.
    bool runOperation(State state, const std::function<void(BusOperation&)>& body,
                      const std::function<void()>& report = {});
    // A read or a write of the chosen unit through the door (UnitOnBus),
    // which identifies it first: the transfer, and its message while the
    // port is still open.
    void runConfigOperation(State state, const std::function<UnitTransfer(const Unit&, const ConfigLayout&)>& transfer);
    // "Chyba otevření seriového portu.", with why as a second line.
    void showOpenFailure(const BusOperation& operation);
    // When the port just opened has no lock (no lock folder the program may
    // write in): why, in a box, the first time in the run that it is so;
    // the traffic log tells it at every open.
    void showLockWarning();
    // Shows an outcome, unless the window is closing.
    void showOutcome(const OutcomeMessage& message);
    // After an operation: a close that was asked for during it goes ahead.
    void finishOperation();
    // One pass over the bus with the site progress: opens the port, runs
    // step(i) for each of count items with "Adresa addressOf(i)" shown,
    // releases the port once, however the pass ends. A step returns how the
    // line failed, or nothing to go on. A port that cannot be opened and a
    // line that fails are said in a box, after what it interrupted
    // ("Obnova přerušena: …").
    enum class SitePass { Completed, NoPort, LineFailed, Cancelled, Closing };
    SitePass runSitePass(int count, const std::function<int(int)>& addressOf, const std::function<QString(int)>& step,
                         const QString& interrupted);
    // The list's cursor (its current row, where the arrow keys go on from)
    // on the chosen unit's row, or on none when no unit is chosen.
    void cursorToChosenUnit();
    // The entry a row of the list shows.
    const ListedUnit& listedEntry(int row) const;
    // Empties the list on screen.
    void clearUnitRows();
    // Keeps the list sorted by address text, or in the order rows come.
    void setUnitListSorted(bool on);
    // The scan of the magnifier and of "Rychlé vyhledání jednotek": the
    // list, the gauge, the saved list and the messages are the same, only
    // the scan itself differs. It gets the saved list's addresses.
    using ScanFunction =
        std::function<ScanResult(BusLink&, int highest, const std::vector<int>& listed, const ScanCallbacks&)>;
    void runScan(const ScanFunction& scanFunction);

    BusLink bus_;
    TrafficLog trafficLog_;
    bool closePending_ = false;
    QStringList lockWarningsShown_;
    State state_ = State::Idle;
    // Which action buttons the selected unit allows.
    bool selectedReadWrite_ = false;
    bool selectedCheckButtons_ = false;
    // The converter that the last detection found.
    ConverterKind converter_ = ConverterKind::None;
    // Start-up's converter detection waits for the window to be shown.
    bool detectWhenShown_ = false;
};
