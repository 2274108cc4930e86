#include "app/KavorConfig1.h"

#include "app/NetworkConvertersDialog.h"
#include "app/TrafficLogWindow.h"
#include "bus/BusOperation.h"
#include "bus/ConverterDetection.h"
#include "config/ConfigExchange.h"
#include "config/UnitOnBus.h"
#include "config/UnitSelection.h"
#include "settings/StoredSettings.h"
#include "units/UnitListFile.h"
#include "units/UnitScan.h"
#include "widgets/Gauge.h"
#include "widgets/HintTracker.h"
#include "widgets/ImageList.h"
#include "widgets/ListView.h"
#include "widgets/MessageBoxes.h"
#include "widgets/StatusPanels.h"
#include "widgets/TextFit.h"
#include "widgets/WindowStyle.h"

#include "KavorVersion.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

THlavni1::THlavni1(PortSystem& ports, QWidget* parent) : QMainWindow(parent), bus_(ports)
{
    setObjectName(QStringLiteral("Hlavni1"));
    setWindowTitle(QStringLiteral("Kavor Config v " KAVOR_VERSION));
    setWindowIcon(ImageList1::icon(0));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    buildMenu();
    buildWindow();
    // Where a text needs more room than its place (another face's metrics,
    // a scaled screen), its control grows and the window with it.
    fitToText(central);
    setFixedSize(sizeHint());
    // Centred on the screen when shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    bus_.processMessages = [this] { processMessages(); };
    bus_.tap = [this](const TrafficEvent& event) { trafficLog_.add(event); };
    FormCreate();
}

THlavni1::~THlavni1()
{
    delete hints;
    hints = nullptr;
    // No messages are processed while the window is being taken apart.
    bus_.processMessages = nullptr;
    bus_.tap = nullptr;
    bus_.ZavriPort();
}

void THlavni1::buildMenu()
{
    menuProgram = menuBar()->addMenu(QStringLiteral("Program"));
    menuProgram->setObjectName(QStringLiteral("menuProgram"));
    menuZalohovat = menuProgram->addAction(QStringLiteral("Zálohovat konfiguraci…"));
    menuZalohovat->setObjectName(QStringLiteral("menuZalohovat"));
    menuZalohovat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(menuZalohovat, &QAction::triggered, this, &THlavni1::menuZalohovatClick);
    menuObnovitZeZalohy = menuProgram->addAction(QStringLiteral("Obnovit ze zálohy…"));
    menuObnovitZeZalohy->setObjectName(QStringLiteral("menuObnovitZeZalohy"));
    menuObnovitZeZalohy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(menuObnovitZeZalohy, &QAction::triggered, this, &THlavni1::menuObnovitZeZalohyClick);
    menuProtokol = menuProgram->addAction(QStringLiteral("Protokol instalace…"));
    menuProtokol->setObjectName(QStringLiteral("menuProtokol"));
    menuProtokol->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(menuProtokol, &QAction::triggered, this, &THlavni1::menuProtokolClick);
    menuProgram->addSeparator();
    menuKonec = menuProgram->addAction(ImageList1::icon(6), QStringLiteral("Konec programu"));
    menuKonec->setObjectName(QStringLiteral("menuKonec"));
    menuKonec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(menuKonec, &QAction::triggered, this, &THlavni1::menuKonecClick);

    menuKomunikace = menuBar()->addMenu(QStringLiteral("Komunikace"));
    menuKomunikace->setObjectName(QStringLiteral("menuKomunikace"));
    menuObnovitPripojeni = menuKomunikace->addAction(QStringLiteral("Obnovit připojení"));
    menuObnovitPripojeni->setObjectName(QStringLiteral("menuObnovitPripojeni"));
    menuObnovitPripojeni->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(menuObnovitPripojeni, &QAction::triggered, this, &THlavni1::menuObnovitPripojeniClick);
    menuZaznamKomunikace = menuKomunikace->addAction(QStringLiteral("Záznam komunikace"));
    menuZaznamKomunikace->setObjectName(QStringLiteral("menuZaznamKomunikace"));
    menuZaznamKomunikace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(menuZaznamKomunikace, &QAction::triggered, this, &THlavni1::menuZaznamKomunikaceClick);
    menuSitovePrevodniky = menuKomunikace->addAction(QStringLiteral("Síťové převodníky…"));
    menuSitovePrevodniky->setObjectName(QStringLiteral("menuSitovePrevodniky"));
    connect(menuSitovePrevodniky, &QAction::triggered, this, &THlavni1::menuSitovePrevodnikyClick);
    // The actions are also the window's own, so that their shortcuts work
    // while the menus are closed.
    addAction(menuKonec);
    addAction(menuZalohovat);
    addAction(menuObnovitZeZalohy);
    addAction(menuProtokol);
    addAction(menuObnovitPripojeni);
    addAction(menuZaznamKomunikace);
}

void THlavni1::buildWindow()
{
    central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    central->setFixedSize(656, 372);
    central->setFont(arialFont(13));
    setTextColor(central, navy);
    setCentralWidget(central);

    const Qt::CursorShape hand = Qt::PointingHandCursor;

    // The unit list and its tool bar.
    boxJednotky = named(new QGroupBox(QStringLiteral("Seznam připojených jednotek"), central), "boxJednotky", 8, 12, 260, 280);
    boxJednotky->setFlat(true);
    QFont boxFont = arialFont(15, true);
    boxFont.setFixedPitch(true);
    boxJednotky->setFont(boxFont);

    jednotkyView = named(new ListView({{QStringLiteral("     Adr"), 50, Qt::AlignLeft},
                                       {QStringLiteral("     Typ"), 66, Qt::AlignLeft},
                                       {QStringLiteral("Firm"), 40, Qt::AlignHCenter},
                                       {QStringLiteral("Ser. číslo"), 70, Qt::AlignHCenter}},
                                      boxJednotky),
                         "jednotkyView", 8, 24, 244, 218);
    QFont listFont = arialFont(11);
    listFont.setFixedPitch(true);
    jednotkyView->setFont(listFont);
    jednotkyView->horizontalHeader()->setFont(listFont);
    jednotkyView->setFocusPolicy(Qt::ClickFocus);
    jednotkyView->setSortedByCaption(true);

    toolBarJednotky = named(new QToolBar(boxJednotky), "toolBarJednotky", 1, 254, 258, 25);
    toolBarJednotky->setIconSize(QSize(16, 16));
    toolBarJednotky->setMovable(false);
    toolBarJednotky->setCursor(hand);
    toolBarJednotky->setStyleSheet(QStringLiteral(
        "QToolBar#toolBarJednotky { border: none; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #ffffff, stop:1 #c0c0c0); }"));
    btnHledatJednotky = new QToolButton(toolBarJednotky);
    btnHledatJednotky->setObjectName(QStringLiteral("btnHledatJednotky"));
    btnHledatJednotky->setIcon(ImageList1::icon(1));
    btnHledatJednotky->setFixedHeight(23);
    btnHledatJednotky->setToolTip(QStringLiteral(" Vyhledani jednotek v systemu"));
    btnHledatJednotky->setCursor(hand);
    toolBarJednotky->addWidget(btnHledatJednotky);
    connect(btnHledatJednotky, &QToolButton::clicked, this, &THlavni1::btnHledatJednotkyClick);

    // The highest address and the line speed.
    editAdresa = named(new QLineEdit(central), "editAdresa", 8, 300, 33, 24);
    editAdresa->setReadOnly(true);
    editAdresa->setMaxLength(12);
    editAdresa->setFocusPolicy(Qt::ClickFocus);
    editAdresa->setToolTip(QStringLiteral("Adresa jednotky"));
    setFieldColor(editAdresa, Qt::white);

    UpDownAdresa = named(new UpDown(central), "UpDownAdresa", 49, 300, 17, 24);
    UpDownAdresa->setRange(StoredSettings::lowestAddress, StoredSettings::highestAddress);
    UpDownAdresa->setPosition(1);
    UpDownAdresa->setWrap(true);
    UpDownAdresa->setToolTip(QStringLiteral("Nastavení adresy jednotky"));
    UpDownAdresa->setCursor(hand);
    connect(UpDownAdresa, &UpDown::clicked, this, &THlavni1::UpDownAdresaClick);

    labelDoAdresy = named(new QLabel(QStringLiteral("do adresy"), central), "labelDoAdresy", 72, 304, 57, 16);

    radioButton2400Bd = named(new QRadioButton(QStringLiteral("2400 Bd"), central), "radioButton2400Bd", 154, 306, 79, 17);
    radioButton2400Bd->setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    radioButton2400Bd->setToolTip(QStringLiteral("Rychlost komunikace 2400 Bd"));
    radioButton2400Bd->setCursor(hand);
    radioButton2400Bd->setChecked(true);
    radioButton19200Bd = named(new QRadioButton(QStringLiteral("19200 Bd"), central), "radioButton19200Bd", 239, 306, 93, 17);
    radioButton19200Bd->setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    radioButton19200Bd->setToolTip(QStringLiteral("Rychlost komunikace 19200 Bd"));
    radioButton19200Bd->setCursor(hand);
    connect(radioButton2400Bd, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radioButton2400BdClick();
    });
    connect(radioButton19200Bd, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radioButton19200BdClick();
    });

    // The scan's progress.
    gaugeBar = named(new Gauge(central), "gaugeBar", 8, 334, 242, 12);
    gaugeBar->setShowText(false);
    gaugeBar->hide();
    labelGaugeBar = named(new QLabel(QStringLiteral("Adresa"), central), "labelGaugeBar", 260, 332, 44, 16);
    labelGaugeBar->setFont(arialFont(13, true));
    labelGaugeBar->hide();

    // The configuration panels: all at one place, the empty one shown.
    panels = new ConfigPanels(central);
    boxPrazdny = panels->boxPrazdny;
    labelPrazdny = panels->labelPrazdny;
    boxVoqa = panels->boxVoqa;
    boxVoqi = panels->boxVoqi;
    boxZelk = panels->boxZelk;
    boxKr06 = panels->boxKr06;
    boxOxf = panels->boxOxf;

    // The action buttons.
    auto button = [&](const char* name, const QString& text, const QString& hint, int x) {
        auto* b = named(new QPushButton(text, central), name, x, 266, 75, 25);
        b->setToolTip(hint);
        b->setCursor(hand);
        b->setEnabled(false);
        return b;
    };
    btnVse = button("btnVse", QStringLiteral("Vyber vše"), QStringLiteral("Výběr všech parametrů"), 278);
    btnNic = button("btnNic", QStringLiteral("Zruš vše"), QStringLiteral("Zrušení všech parametrů"), 364);
    btnZapis = button("btnZapis", QStringLiteral("Zápis"), QStringLiteral("Zápis konfigurace do jednotky"), 488);
    btnCteni = button("btnCteni", QStringLiteral("Čtení"), QStringLiteral("Čtení aktuální konfigurace jednotky"), 574);
    btnVse->setFocusPolicy(Qt::ClickFocus);
    btnNic->setFocusPolicy(Qt::ClickFocus);
    connect(btnVse, &QPushButton::clicked, this, &THlavni1::btnVseClick);
    connect(btnNic, &QPushButton::clicked, this, &THlavni1::btnNicClick);
    connect(btnZapis, &QPushButton::clicked, this, &THlavni1::btnZapisClick);
    connect(btnCteni, &QPushButton::clicked, this, &THlavni1::btnCteniClick);
    connect(jednotkyView, &ListView::listClicked, this, &THlavni1::vyberJednotkyView);

    // The port table that converter detection sorts its ports in; never shown.
    portyView = named(new ListView({{QStringLiteral("     Číslo"), 60, Qt::AlignLeft}, {QStringLiteral("Port"), 35, Qt::AlignLeft}},
                                   central),
                      "portyView", 507, 306, 116, 41);
    portyView->setFont(arialFont(11));
    portyView->setFocusPolicy(Qt::NoFocus);
    portyView->setSortedByCaption(true);
    portyView->hide();

    StatusBar1 = named(new StatusPanels(central), "StatusBar1", 0, 353, 656, 19);
    StatusBar1->setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    setTextColor(StatusBar1, Qt::black);
    hints = new HintTracker(this, StatusBar1, 2);

    // Tab order of the controls that take the focus by Tab.
    setTabOrder(btnCteni, btnZapis);
    setTabOrder(btnZapis, UpDownAdresa);
    setTabOrder(UpDownAdresa, radioButton2400Bd);
    setTabOrder(radioButton2400Bd, radioButton19200Bd);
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
    bus_.txBuf.fill(0);
    bus_.rxBuf.fill(0);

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

    if (!QDir(QStringLiteral("Files")).exists() && !QDir().mkdir(QStringLiteral("Files"))) {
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

void THlavni1::finishOperation()
{
    if (closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// Converter detection ---------------------------------------------------

void THlavni1::menuObnovitPripojeniClick()
{
    if (!BusOperation::canStart(bus_))
        return;
    {
        BusOperation operation(bus_);
        // A slow converter keeps detection busy for seconds: meanwhile the
        // controls that would start another bus operation are taken away,
        // as during a scan, and the pointer says that the window is busy.
        // "Konec" and closing the window still work and end detection.
        DetectionLock lock(*this);
        const bool finished = operation.run([this] {
            portyView->clearRows();
            portyView->setSortedByCaption(false);
            const std::vector<PortRow> local = portsInProbeOrder(bus_.ports().portList());
            for (const PortRow& row : local) {
                portyView->addRow(QString::fromStdString(row.caption), {QString::fromStdString(row.name)});
                bus_.pump();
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
            StatusBar1->setPanelHint(0, (QStringList{QString::fromStdString(detectionHint(probes, bus_.ports()))}
                                         + network.notes()).join(QLatin1Char('\n')));
            hints->refresh();
        });
        if (!finished)
            portyView->setSortedByCaption(true);
    }
    finishOperation();
}

THlavni1::DetectionLock::DetectionLock(THlavni1& w)
    : w_(w), buttons_{w.btnZapis->isEnabled(), w.btnCteni->isEnabled(), w.btnVse->isEnabled(), w.btnNic->isEnabled()}
{
    setEnabled(false);
    w_.setActionButtons(false, false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

THlavni1::DetectionLock::~DetectionLock()
{
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    w_.btnZapis->setEnabled(buttons_[0]);
    w_.btnCteni->setEnabled(buttons_[1]);
    w_.btnVse->setEnabled(buttons_[2]);
    w_.btnNic->setEnabled(buttons_[3]);
}

void THlavni1::DetectionLock::setEnabled(bool enabled)
{
    w_.boxJednotky->setEnabled(enabled);
    w_.UpDownAdresa->setEnabled(enabled);
    w_.menuZalohovat->setEnabled(enabled);
    w_.menuObnovitZeZalohy->setEnabled(enabled);
    // The traffic log starts nothing on the bus, and shows what detection
    // is doing: it stays at hand.
    for (QAction* action : w_.menuKomunikace->actions())
        if (action != w_.menuZaznamKomunikace)
            action->setEnabled(enabled);
}

void THlavni1::showOpenFailure(const BusOperation& operation)
{
    QString text = QStringLiteral("Chyba otevření seriového portu.");
    if (!operation.openFailure().empty())
        text += QLatin1Char('\n') + QString::fromStdString(operation.openFailure());
    showMessage(this, MessageIcon::Error, text);
}

void THlavni1::menuSitovePrevodnikyClick()
{
    auto* dialog = new NetworkConvertersDialog(StoredSettings(configFile).networkConverterList(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        checkStored(StoredSettings(configFile).storeNetworkConverters(dialog->converters()));
    });
    dialog->open();
}

void THlavni1::menuZaznamKomunikaceClick()
{
    if (!trafficLogWindow)
        trafficLogWindow = new TrafficLogWindow(trafficLog_, this);
    trafficLogWindow->show();
    trafficLogWindow->raise();
    trafficLogWindow->activateWindow();
}

// The unit list ---------------------------------------------------------

void THlavni1::OtevriJednotkyClick()
{
    jednotkyView->clearRows();
    const LoadedUnitList list = loadUnitList(unitsFile);
    if (list.status == LoadStatus::NoFile)
        return;
    if (list.status != LoadStatus::Unreadable) {
        processMessages();
        jednotkyView->setSortedByCaption(false);
        for (const UnitRow& row : list.rows) {
            jednotkyView->addRow(row.addr, {row.type, row.firmware, row.serial}, row.image());
            processMessages();
        }
        // Only a load that ends without failure sorts the list again; after
        // a damaged record the rows stay in file order for the rest of the
        // run.
        if (list.status == LoadStatus::Loaded)
            jednotkyView->setSortedByCaption(true);
    }
    if (list.status != LoadStatus::Loaded) {
        QApplication::restoreOverrideCursor();
        showMessage(this, MessageIcon::Error, QStringLiteral("Chyba otevření seznamu jednotek"));
    }
}

void THlavni1::UlozJednotkyClick()
{
    std::vector<UnitRow> rows;
    for (int i = 0; i < jednotkyView->rowCount(); ++i) {
        rows.push_back({jednotkyView->caption(i), jednotkyView->subItem(i, 0), jednotkyView->subItem(i, 1),
                        jednotkyView->subItem(i, 2)});
        processMessages();
    }
    const bool saved = saveUnitList(unitsFile, rows);
    processMessages();
    if (!saved)
        showMessage(this, MessageIcon::Error, QStringLiteral("Chyba uložení seznamu jednotek"));
}

void THlavni1::hintJednotkyClick()
{
    jednotkyView->setToolTip(unitSummary(jednotkyView->rowCount()));
    // The pointer may rest on the list right now.
    hints->refresh();
}

// The scan --------------------------------------------------------------

void THlavni1::setMenusEnabled(bool enabled)
{
    for (QMenu* menu : {menuProgram, menuKomunikace}) {
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
        for (QAction* action : menu->actions())
            action->setEnabled(enabled);
    }
}

void THlavni1::setActionButtons(bool readWrite, bool checkButtons)
{
    btnZapis->setEnabled(readWrite);
    btnCteni->setEnabled(readWrite);
    btnVse->setEnabled(checkButtons);
    btnNic->setEnabled(checkButtons);
}

void THlavni1::btnHledatJednotkyClick()
{
    if (!BusOperation::canStart(bus_))
        return;
    {
        BusOperation operation(bus_);
        boxJednotky->setEnabled(false);
        panels->showPanel(UnitSelection::Panel::Prazdny);
        for (QWidget* w : std::initializer_list<QWidget*>{btnVse, btnNic, btnZapis, btnCteni, UpDownAdresa})
            w->setEnabled(false);
        setMenusEnabled(false);

        const int highest = UpDownAdresa->position();
        gaugeBar->setMaxValue(highest + 1);
        gaugeBar->setProgress(0);
        gaugeBar->setShowText(false);
        gaugeBar->show();
        labelGaugeBar->show();

        // A scan that could not open the port leaves the list as it was, on
        // screen and on disk; one cut short by the line or by closing the
        // window shows what it found but leaves the file as it was.
        bool completed = false;
        bool aborted = false;
        QString failure;
        if (!operation.open()) {
            // The old rows stay, but no unit is selected any more: the
            // preparation emptied the panel and disabled its buttons.
            jednotkyView->clearCaptionImages();
            showOpenFailure(operation);
        } else {
            jednotkyView->clearRows();
            ScanCallbacks callbacks;
            callbacks.stepStarted = [this](int, int address) {
                gaugeBar->addProgress(1);
                labelGaugeBar->setText(QStringLiteral("Adresa %1").arg(address));
                labelGaugeBar->adjustSize();
                labelGaugeBar->repaint();
            };
            callbacks.unitFound = [this](const UnitRow& unit) {
                const int row = jednotkyView->addRow(unit.addr, {unit.type, unit.firmware, unit.serial}, unit.image());
                const QModelIndex index = jednotkyView->model()->index(row, 0);
                jednotkyView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                bus_.pump();
                jednotkyView->scrollTo(index);
                bus_.pump();
            };
            const ScanResult scan = scanBus(bus_, highest, callbacks);
            completed = replacesSavedList(scan);
            aborted = scan.end == ScanResult::End::Aborted;
            failure = QString::fromStdString(scan.lineError);
        }

        if (completed)
            UlozJednotkyClick();
        gaugeBar->setProgress(0);
        gaugeBar->hide();
        labelGaugeBar->hide();
        hintJednotkyClick();
        boxJednotky->setEnabled(true);
        UpDownAdresa->setEnabled(true);
        setMenusEnabled(true);
        operation.close();
        if (!failure.isEmpty() && !aborted)
            showMessage(this, MessageIcon::Error, QStringLiteral("Vyhledávání jednotek přerušeno: %1.").arg(failure));
    }
    finishOperation();
}

// Selecting a unit and its panel --------------------------------------

void THlavni1::vyberJednotkyView()
{
    const int index = jednotkyView->selectedRow();
    jednotkyView->clearSelection();
    // While a bus operation runs it keeps the unit it started with.
    if (bus_.busy())
        return;
    jednotkyView->clearCaptionImages();
    if (index < 0)
        return;
    jednotkyView->setCaptionImage(index, 2);

    unitAddr = jednotkyView->caption(index);
    unitType = jednotkyView->subItem(index, 0);
    unitFirmware = jednotkyView->subItem(index, 1);
    const UnitSelection selection = selectUnit(unitAddr, unitType, unitFirmware);
    if (selection.busAddr)
        unitBusAddr = *selection.busAddr;
    if (selection.fwNumber)
        unitFwNumber = *selection.fwNumber;

    if (!selection.valid) {
        showMessage(this, MessageIcon::Error, QStringLiteral("Poškozený soubor jednotek"));
        // The unit values may now mix this row with the one before: nothing
        // may be read or written until a sound row is chosen.
        panels->showPanel(UnitSelection::Panel::Prazdny);
        setActionButtons(false, false);
    } else {
        panels->showPanel(selection.panel, selection.notice);
        setActionButtons(selection.readWrite, selection.checkButtons);
    }
    processMessages();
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

void THlavni1::runConfigOperation(QPushButton* otherButton,
                                  const std::function<void(const ConfigLayout&, uint8_t)>& exchange)
{
    if (!BusOperation::canStart(bus_))
        return;
    // The unit as the selection left it when the operation starts; a type
    // that cannot be configured sends nothing.
    const std::optional<ConfigLayout> layout = configLayout(unitType, unitFwNumber);
    if (!layout)
        return;
    const uint8_t address = unitBusAddr;
    {
        BusOperation operation(bus_);
        // An abort (the window is closing) ends it without a message; the
        // port is released below.
        operation.run([&] {
            if (!operation.open()) {
                showOpenFailure(operation);
                return;
            }
            otherButton->setEnabled(false);
            exchange(*layout, address);
        });
        // Every message above was shown with the port still open.
        operation.close();
        otherButton->setEnabled(true);
        processMessages();
    }
    finishOperation();
}

void THlavni1::showOutcome(const OutcomeMessage& message)
{
    if (!bus_.abortRequested())
        showMessage(this, message.success ? MessageIcon::Information : MessageIcon::Error, message.text);
}

void THlavni1::btnCteniClick()
{
    runConfigOperation(
        btnZapis,
        [this](const ConfigLayout& layout, uint8_t address) {
            ConfigReadResult result;
            try {
                result = readConfiguration(bus_, address, layout);
            } catch (const ESynaSerError& e) {
                showOutcome({false, readLineFailureText(QString::fromStdString(e.what()))});
                return;
            }
            if (result.outcome == ConfigReadResult::Outcome::Valid) {
                panels->clearAllBoxes();
                processMessages();
                panels->apply(layout.decode(result.config));
            }
            showOutcome(outcomeMessage(result.outcome));
        });
}

void THlavni1::btnZapisClick()
{
    runConfigOperation(
        btnCteni,
        [this](const ConfigLayout& layout, uint8_t address) {
            // The unit at the address must still be the row's before
            // anything is written to it.
            const UnitRow row{unitAddr, unitType, unitFirmware, {}};
            showOutcome(writeListedUnit(bus_, row, address, layout, layout.encode(panels->values())));
        });
}
