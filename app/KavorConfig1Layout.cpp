// The main window's layout: where its controls, menus and tool bars stand
// and how they look. What they do is in KavorConfig1.cpp.
#include "app/KavorConfig1.h"

#include "app/ProgramTexts.h"

#include "settings/StoredSettings.h"
#include "units/UnitListModel.h"
#include "widgets/Accessible.h"
#include "widgets/Gauge.h"
#include "widgets/HintTracker.h"
#include "widgets/ImageList.h"
#include "widgets/ListView.h"
#include "widgets/ModelListView.h"
#include "widgets/StatusPanels.h"
#include "widgets/TextFit.h"
#include "widgets/WindowStyle.h"

#include "KavorVersion.h"

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

// Sets up the whole window in a fixed order: window properties, the menus, the controls, the
// fitting of texts, and last the size and place. The public control pointers are null until
// buildMenu and buildWindow fill them, so a handler that uses them may only run after this. Menu
// entries come from a table and controls from fixed pixel places, and both are connected to the
// window's slots as they are made. Widgets and actions belong to their Qt parents and need no
// deleting.
void THlavni1::buildLayout()
{
    setObjectName(QStringLiteral("Hlavni1"));
    setWindowTitle(programName + QStringLiteral(" v " KAVOR_VERSION));
    setWindowIcon(ImageList1::icon(0));
    // This replaces the whole set of flags, so what is not listed, such as a maximize button, is
    // left out. Qt hides a visible window when its flags change, which does no harm here because
    // the caller shows the window afterwards.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Children without a font of their own inherit this one, so it is set before any text is
    // measured by fitToText.
    setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    buildMenu();
    buildWindow();
    // Where a text needs more room than its place (another face's metrics,
    // a scaled screen), its control grows and the window with it.
    fitToText(central);
    // The hint covers the menu bar and the central widget, whose size fitToText may just have
    // raised. Fixing the size any earlier would cut off what grew.
    setFixedSize(sizeHint());
    // Centred on the screen when shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void THlavni1::buildMenu()
{
    menuProgram = menuBar()->addMenu(QStringLiteral("&Program"));
    menuProgram->setObjectName(QStringLiteral("menuProgram"));
    menuKomunikace = menuBar()->addMenu(QStringLiteral("&Komunikace"));
    menuKomunikace->setObjectName(QStringLiteral("menuKomunikace"));

    // The entries in the order they stand; one without an action is a
    // separator.
    struct Entry {
        // Must already exist when the table is built, because the rows copy the pointer's value.
        QMenu* menu;
        // A pointer to the member that receives the new action, so that the loop can fill a
        // different field of the window for each row.
        QAction* THlavni1::*action;
        // Plain ASCII, read as Latin-1 for the object name.
        const char* name;
        // Read as UTF-8, which the Czech letters need; the ampersand marks the menu key.
        const char* text;
        QKeySequence shortcut;
        // Takes no arguments, so the checked flag that triggered sends is dropped.
        void (THlavni1::*slot)();
    };
    // Rows are appended to their own menu from top to bottom, so only the order among rows of the
    // same menu matters.
    const Entry entries[] = {
        {menuProgram, &THlavni1::menuZalohovat, "menuZalohovat", "&Zálohovat konfiguraci…",
         QKeySequence(Qt::CTRL | Qt::Key_B), &THlavni1::menuZalohovatClick},
        {menuProgram, &THlavni1::menuObnovitZeZalohy, "menuObnovitZeZalohy", "&Obnovit ze zálohy…",
         QKeySequence(Qt::CTRL | Qt::Key_R), &THlavni1::menuObnovitZeZalohyClick},
        {menuProgram, &THlavni1::menuProtokol, "menuProtokol", "&Protokol instalace…",
         QKeySequence(Qt::CTRL | Qt::Key_P), &THlavni1::menuProtokolClick},
        {menuProgram, nullptr, nullptr, nullptr, {}, nullptr},
        {menuProgram, &THlavni1::menuKonec, "menuKonec", "&Konec programu", QKeySequence(Qt::CTRL | Qt::Key_K),
         &THlavni1::menuKonecClick},
        {menuKomunikace, &THlavni1::menuRychleHledani, "menuRychleHledani", "&Rychlé vyhledání jednotek",
         QKeySequence(Qt::CTRL | Qt::Key_H), &THlavni1::menuRychleHledaniClick},
        {menuKomunikace, nullptr, nullptr, nullptr, {}, nullptr},
        {menuKomunikace, &THlavni1::menuObnovitPripojeni, "menuObnovitPripojeni", "&Obnovit připojení",
         QKeySequence(Qt::CTRL | Qt::Key_O), &THlavni1::menuObnovitPripojeniClick},
        {menuKomunikace, &THlavni1::menuZaznamKomunikace, "menuZaznamKomunikace", "&Záznam komunikace",
         QKeySequence(Qt::CTRL | Qt::Key_L), &THlavni1::menuZaznamKomunikaceClick},
        {menuKomunikace,
         &THlavni1::menuSitovePrevodniky,
         "menuSitovePrevodniky",
         "&Síťové převodníky…",
         {},
         &THlavni1::menuSitovePrevodnikyClick},
    };
    for (const Entry& e : entries) {
        // A separator row has only its menu set. Leaving the loop's step here keeps the null name,
        // text and slot from being used.
        if (!e.action) {
            e.menu->addSeparator();
            continue;
        }
        QAction* action = e.menu->addAction(QString::fromUtf8(e.text));
        action->setObjectName(QLatin1String(e.name));
        action->setShortcut(e.shortcut);
        connect(action, &QAction::triggered, this, e.slot);
        // For the first row this sets menuZalohovat. The lines after the loop use such fields
        // directly, so an entry removed from the table leaves its field null there.
        this->*e.action = action;
        // Also the window's own, so that its shortcut works while the menus
        // are closed.
        if (!e.shortcut.isEmpty())
            addAction(action);
    }
    menuKonec->setIcon(ImageList1::icon(6));
    menuRychleHledani->setToolTip(
        QStringLiteral("Vyhledá jednotky s krátkým čekáním; sporné adresy a adresy ze seznamu zeptá znovu"));
}

void THlavni1::buildWindow()
{
    central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    // The places below are pixels within this area. The status bar, for instance, starts at 353
    // and is 19 high, which ends exactly at 372.
    central->setFixedSize(656, 372);
    // The controls placed on central inherit this font unless they set one themselves, as the
    // radio buttons and the list do.
    central->setFont(arialFont(13));
    setTextColor(central, navy);
    setCentralWidget(central);

    const Qt::CursorShape hand = Qt::PointingHandCursor;

    // The unit list and its tool bar.
    boxJednotky = named(new QGroupBox(QStringLiteral("Seznam připojených &jednotek"), central), "boxJednotky", 8, 12,
                        260, 280);
    boxJednotky->setFlat(true);
    QFont boxFont = arialFont(15, true);
    boxFont.setFixedPitch(true);
    boxJednotky->setFont(boxFont);

    // Made before the view, which takes the model in its constructor. The four column widths add
    // up to 226 of the view's 244 pixels.
    unitList = new UnitListModel(this);
    // The model knows images only by number; this function turns the number into the icon that the
    // view draws.
    unitList->setDecoration([](int image) { return QVariant::fromValue(ImageList1::icon(image)); });
    // The columns' headers, texts and alignments are the model's.
    jednotkyView = named(new ModelListView({50, 66, 40, 70}, unitList, boxJednotky), "jednotkyView", 8, 24, 244, 218);
    QFont listFont = arialFont(11);
    listFont.setFixedPitch(true);
    jednotkyView->setFont(listFont);
    jednotkyView->horizontalHeader()->setFont(listFont);
    // Skipped by Tab; the caption's key (Alt+J) takes the focus to it.
    jednotkyView->setFocusPolicy(Qt::ClickFocus);
    // The title without its ampersand, so that the key's mark is not part of the spoken name.
    jednotkyView->setAccessibleName(withoutMnemonic(boxJednotky->title()));
    // The caption's key is delivered to the group box and not to the list, so the window has to
    // watch the box. The same eventFilter is also put on the application during a site pass, so it
    // must tell the two uses apart.
    boxJednotky->installEventFilter(this);
    // Sorted from the start: a new entry may land anywhere, and code that adds one must go by the
    // row addUnitRow returns, not assume the last.
    setUnitListSorted(true);

    toolBarJednotky = named(new QToolBar(boxJednotky), "toolBarJednotky", 1, 254, 258, 25);
    toolBarJednotky->setIconSize(QSize(16, 16));
    toolBarJednotky->setMovable(false);
    toolBarJednotky->setCursor(hand);
    // The selector goes by object name, so the style reaches the bar but not the button in it.
    // Renaming the bar without changing this text would silently lose the style.
    toolBarJednotky->setStyleSheet(
        QStringLiteral("QToolBar#toolBarJednotky { border: none; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 #ffffff, stop:1 #c0c0c0); }"));
    btnHledatJednotky = new QToolButton(toolBarJednotky);
    btnHledatJednotky->setObjectName(QStringLiteral("btnHledatJednotky"));
    btnHledatJednotky->setIcon(ImageList1::icon(1));
    // Shown as the magnifier alone; the text names it and gives its key.
    btnHledatJednotky->setText(QStringLiteral("&Hledat jednotky"));
    btnHledatJednotky->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnHledatJednotky->setFixedHeight(23);
    btnHledatJednotky->setToolTip(QStringLiteral(" Vyhledani jednotek v systemu"));
    btnHledatJednotky->setCursor(hand);
    toolBarJednotky->addWidget(btnHledatJednotky);
    connect(btnHledatJednotky, &QToolButton::clicked, this, &THlavni1::btnHledatJednotkyClick);

    // The highest address and the line speed.
    editAdresa = named(new QLineEdit(central), "editAdresa", 8, 300, 33, 24);
    // The address is not typed here; it is changed with the up-down beside it.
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

    labelDoAdresy = named(new QLabel(QStringLiteral("do &adresy"), central), "labelDoAdresy", 72, 304, 57, 16);
    // The label names the address's controls and its key takes the focus to
    // the up-down.
    labelDoAdresy->setBuddy(UpDownAdresa);
    editAdresa->setAccessibleName(withoutMnemonic(labelDoAdresy->text()));

    radioButton2400Bd = named(new QRadioButton(QStringLiteral("&2400 Bd"), central), "radioButton2400Bd", 154, 306, 79,
                              17);
    radioButton2400Bd->setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    radioButton2400Bd->setToolTip(QStringLiteral("Rychlost komunikace 2400 Bd"));
    radioButton2400Bd->setCursor(hand);
    // Checked before the signals are connected below, so this initial choice does not run
    // radioButton2400BdClick.
    radioButton2400Bd->setChecked(true);
    radioButton19200Bd = named(new QRadioButton(QStringLiteral("&19200 Bd"), central), "radioButton19200Bd", 239, 306,
                               93, 17);
    radioButton19200Bd->setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    radioButton19200Bd->setToolTip(QStringLiteral("Rychlost komunikace 19200 Bd"));
    radioButton19200Bd->setCursor(hand);
    // The two buttons share a parent and so exclude each other, and one change makes both emit
    // toggled. Choosing 19200 Bd sends false from this button and true from the other, and the
    // test lets only the true one reach a handler. Unlike clicked, toggled also fires when code
    // changes the choice.
    connect(radioButton2400Bd, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radioButton2400BdClick();
    });
    connect(radioButton19200Bd, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radioButton19200BdClick();
    });

    // The progress of a scan, a backup or a restore.
    gaugeBar = named(new Gauge(central), "gaugeBar", 8, 334, 242, 12);
    gaugeBar->setShowText(false);
    // Gauge and label stay hidden until an operation shows its progress.
    gaugeBar->hide();
    labelGaugeBar = named(new QLabel(QStringLiteral("Adresa"), central), "labelGaugeBar", 260, 332, 44, 16);
    labelGaugeBar->setFont(arialFont(13, true));
    labelGaugeBar->hide();
    // A screen reader names the gauge by its label: "Adresa 17".
    labelGaugeBar->setBuddy(gaugeBar);

    // The configuration panels: all at one place, the empty one shown.
    panels = new ConfigPanels(central);
    // These are copies of pointers that ConfigPanels holds, taken once. They would go stale if the
    // panels ever replaced a box.
    boxPrazdny = panels->boxPrazdny;
    labelPrazdny = panels->labelPrazdny;
    boxVoqa = panels->boxVoqa;
    boxVoqi = panels->boxVoqi;
    boxZelk = panels->boxZelk;
    boxKr06 = panels->boxKr06;
    boxOxf = panels->boxOxf;

    // The action buttons.
    auto button = [&](const char* name, const QString& text, const QString& hint, int x) {
        // All four buttons share the row and size, and only x differs. Within a pair the step is
        // 86, which leaves 11 pixels between buttons 75 wide; the last one, at 574, ends at 649 of
        // the 656 available.
        auto* b = named(new QPushButton(text, central), name, x, 266, 75, 25);
        b->setToolTip(hint);
        b->setCursor(hand);
        return b;
    };
    btnVse = button("btnVse", QStringLiteral("&Vyber vše"), QStringLiteral("Výběr všech parametrů"), 278);
    btnNic = button("btnNic", QStringLiteral("Zr&uš vše"), QStringLiteral("Zrušení všech parametrů"), 364);
    btnZapis = button("btnZapis", QStringLiteral("&Zápis"), QStringLiteral("Zápis konfigurace do jednotky"), 488);
    btnCteni = button("btnCteni", QStringLiteral("Č&tení"), QStringLiteral("Čtení aktuální konfigurace jednotky"), 574);
    // These two are left out of the Tab order, as the list is; their menu-style keys still work.
    btnVse->setFocusPolicy(Qt::ClickFocus);
    btnNic->setFocusPolicy(Qt::ClickFocus);
    connect(btnVse, &QPushButton::clicked, this, &THlavni1::btnVseClick);
    connect(btnNic, &QPushButton::clicked, this, &THlavni1::btnNicClick);
    connect(btnZapis, &QPushButton::clicked, this, &THlavni1::btnZapisClick);
    connect(btnCteni, &QPushButton::clicked, this, &THlavni1::btnCteniClick);
    // A unit is chosen by a click on its row, or by moving to it with the
    // keys, as a click chooses it.
    connect(jednotkyView, &ModelListView::listClicked, this, &THlavni1::vyberJednotkyView);
    // Both signals end in the same slot, which takes no arguments and so cannot tell a click from
    // a key.
    connect(jednotkyView, &ModelListView::rowKeyed, this, &THlavni1::vyberJednotkyView);

    // The computer's ports that the last detection offered, sorted by number;
    // never shown.
    portyView = named(
        new ListView({{QStringLiteral("     Číslo"), 60, Qt::AlignLeft}, {QStringLiteral("Port"), 35, Qt::AlignLeft}},
                     central),
        "portyView", 507, 306, 116, 41);
    portyView->setFont(arialFont(11));
    portyView->setFocusPolicy(Qt::NoFocus);
    portyView->setSortedByCaption(true);
    portyView->hide();

    StatusBar1 = named(new StatusPanels(central), "StatusBar1", 0, 353, 656, 19);
    StatusBar1->setFont(arialFont(13, false, QStringLiteral("Arial CE")));
    setTextColor(StatusBar1, Qt::black);
    StatusBar1->setPanelName(0, QStringLiteral("Převodník"));
    StatusBar1->setPanelName(1, QStringLiteral("Stav"));
    StatusBar1->setPanelName(2, QStringLiteral("Nápověda"));
    // Needs the status bar, so it is made after it. Panels count from zero: 2 is the third one,
    // named "Nápověda" above.
    hints = new HintTracker(this, StatusBar1, 2);

    // Tab order of the controls that take the focus by Tab.
    setTabOrder(btnCteni, btnZapis);
    // Each call places its second control right after its first, so the calls must follow the
    // chain from front to back. The result is read, write, address, 2400 Bd, 19200 Bd.
    setTabOrder(btnZapis, UpDownAdresa);
    setTabOrder(UpDownAdresa, radioButton2400Bd);
    setTabOrder(radioButton2400Bd, radioButton19200Bd);
}
