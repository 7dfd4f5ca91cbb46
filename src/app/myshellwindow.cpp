/*
 * Builds the program's main MDI window and routes its commands. The menu comes from the shell menu
 * table and fills m_items by id; accelerators and the toolbar look items up there afterwards.
 * Every triggered item calls MENUCOMMAND with its handler name, which runs a registered dialog or
 * a parameterless Q_INVOKABLE shell method inside core::runGuarded. Project work goes through
 * ProjectWindows, files opened or dropped become MDI table windows, and QUERYCLOSE settles every
 * window's questions before anything closes.
 */
#include "app/myshellwindow.h"

#include "catalog/catalogshell.h"

#include "projects/explorer/projectassistant.h"
#include "projects/explorer/projectdialogs.h"
#include "projects/explorer/projectexplorer.h"
#include "projects/ui/projectwindows.h"

#include "app/acadshutdown.h"
#include "core/applicationwindow.h"
#include "core/errorhandler.h"
#include "core/settingskeys.h"
#include "core/programglobals.h"
#include "app/shellmenu.h"

#include "maker/registry.h"
#include "maker/ui/mydatawindow.h"
#include "maker/system.h"
#include "platform/messageservice.h"
#include "resources/images.h"
#include "ui/droppedfiles.h"
#include "ui/stddatawindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>

namespace app {

namespace {

// Least width and height written to the settings on exit: a smaller normal geometry is stored as
// these values, e.g. a width of 500 as 640.
constexpr int leastWidth = 640;
constexpr int leastHeight = 480;

// The toolbar's pictures.
resources::Image imageOf(ToolPicture picture)
{
    using resources::Image;
    switch (picture) {
    case ToolPicture::Exit: return Image::TB_BEENDEN;
    case ToolPicture::NewProject: return Image::ICONEU_KF;
    case ToolPicture::Explorer: return Image::ICOPM_EXPLORER;
    case ToolPicture::DeleteProject: return Image::TB_PROJEKTLOESCHEN;
    case ToolPicture::Settings: return Image::TB_EINSTELLUNGEN;
    case ToolPicture::Catalogue: return Image::TB_OBJEKTKATALOG;
    case ToolPicture::Balances: return Image::TB_BILANZ;
    case ToolPicture::Reorganisation: return Image::TB_REORGANISATION;
    case ToolPicture::CloseProject: return Image::ICOPROJEKTCLOSED;
    case ToolPicture::Info: return Image::ICOINFO;
    case ToolPicture::Cad: return Image::ICOACADMAP;
    case ToolPicture::Mail: return Image::TB_MAIL;
    case ToolPicture::Homepage: return Image::TB_HOMEPAGE;
    }
    return Image::AAAAPPICO;
}

// What the application object and its automation clients reach of the shell.
class ShellApplicationWindow : public core::ApplicationWindow
{
public:
    // Forwards visibility, the active project and the object management to the shell, while the
    // open-projects list lives here; the shell reaches it through OPENPROJECTS and must outlive
    // this object, which holds a reference to it.
    explicit ShellApplicationWindow(MYSHELLWINDOW &shell) : core::ApplicationWindow(&shell), m_shell(shell) {}

    void showWindow(bool visible) override { m_shell.setVisible(visible); }
    QString AKTIVESPROJEKT() const override { return m_shell.AKTIVESPROJEKT(); }
    void EXTRASOBJEKTVERWALTUNG(const QString &code, const QString &page) override
    {
        m_shell.EXTRASOBJEKTVERWALTUNG(code, page);
    }
    core::OpenProjects &openProjects() override { return m_openProjects; }

private:
    MYSHELLWINDOW &m_shell;
    core::OpenProjects m_openProjects;
};

// Places the explorer as large as it was made, but never larger than the room of the shell's
// MDI area, in the middle of it, its tree taking a third of its width. The shell may get its
// final size only after the explorer opened (a window manager maximises it a moment later):
// until the user moves or sizes the explorer, it is placed again whenever that room changes.
class ExplorerPlacement : public QObject
{
public:
    // Parented to the sub-window, so it is deleted along with it; it places the window at once,
    // then follows the viewport's resizes.
    ExplorerPlacement(QMdiArea &area, QMdiSubWindow &window, QSize wanted)
        : QObject(&window), m_area(area), m_window(window), m_wanted(wanted)
    {
        place();
        area.viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            // A geometry still equal to the last placement is taken as untouched; any difference
            // ends the tracking for good.
            if (m_window.geometry() == m_placed)
                place();
            else
                m_area.viewport()->removeEventFilter(this); // the user's choice stands
        }
        return false;
    }

private:
    void place()
    {
        const QSize room = m_area.viewport()->size();
        // Example: a wanted 900x600 in an 800x500 viewport becomes 800x500 at (0,0); in a 1200x800
        // viewport it stays 900x600 at (150,100).
        m_window.resize(m_wanted.boundedTo(room));
        m_window.move((room.width() - m_window.width()) / 2, (room.height() - m_window.height()) / 2);
        // Uses the explorer's size after the resize, e.g. pane 1 gets 300 for an explorer 900
        // wide.
        if (auto *explorer = qobject_cast<projects::PROJEKTEXPLORER *>(m_window.widget()))
            explorer->SETPANEWIDTH(1, qRound(explorer->width() / 3.0));
        // Recorded after the move, so the next resize can tell this placement from one made by the
        // user.
        m_placed = m_window.geometry();
    }

    QMdiArea &m_area;
    QMdiSubWindow &m_window;
    QSize m_wanted;
    QRect m_placed;
};

} // namespace

MYSHELLWINDOW::MYSHELLWINDOW(QWidget *parent)
    : QMainWindow(parent), m_mdiArea(new QMdiArea(this)), m_applicationWindow(new ShellApplicationWindow(*this))
{
    setObjectName(QStringLiteral("MYSHELLWINDOW"));
    // Child windows that do not fit are reached by scrolling: without scroll bars, tiling
    // would make the whole shell as large as the windows' least sizes need, past the screen.
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    setAcceptDrops(true);
    // Commands served by a dialog instead of a shell method; hasCommand and MENUCOMMAND look here
    // before the meta-object.
    m_dialogClasses.insert(QStringLiteral("WDLGPROJEKTLOESCHEN"), [this] {
        projects::WDLGPROJEKTLOESCHEN dialog(this, *this);
        // The project chosen in the explorer is the one the user means.
        for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
            if (auto *explorer = qobject_cast<projects::PROJEKTEXPLORER *>(sub->widget()))
                dialog.preselect(explorer->currentProject());
        dialog.RUN();
    });
    // The menu comes first: the toolbar copies its items from m_items, and the project windows'
    // callback below looks up a menu item by id.
    buildMenu();
    buildToolBar();
    buildStatusBar();
    // The project windows get the MDI area, the open-projects list and three callbacks: status
    // text, enabling the CAD menu item, and marking the project as changed.
    m_projects = std::make_unique<projects::ProjectWindows>(projects::ProjectWindows::Shell{
        this, m_mdiArea, &OPENPROJECTS(), [this](const QString &text) { statusBar()->showMessage(text); },
        [this](bool enabled) {
            menuItem(menuid::autocadAnzeigen)->setEnabled(enabled && hasCommand(QStringLiteral("AUTOCADANZEIGEN")));
        },
        [this] { setPROJEKTCHANGED(true); }});
}

// Runs before any member is destroyed, so m_projects still exists when the project windows report
// that they go.
MYSHELLWINDOW::~MYSHELLWINDOW()
{
    // Project windows tell the shell's project operations when they go.
    for (QMdiSubWindow *window : m_mdiArea->subWindowList())
        delete window;
}

QString MYSHELLWINDOW::AKTIVESPROJEKT() const { return m_projects->AKTIVESPROJEKT(); }

void MYSHELLWINDOW::setAKTIVESPROJEKT(const QString &name) { m_projects->setAKTIVESPROJEKT(name); }

void MYSHELLWINDOW::DATEIPROJEKTBEARBEITEN(const QString &name, const QString &startPage, const QString &file)
{
    m_projects->DATEIPROJEKTBEARBEITEN(name, startPage, file);
}

bool MYSHELLWINDOW::ISOPENPROJEKT(const QString &name) const { return m_projects->ISOPENPROJEKT(name); }

void MYSHELLWINDOW::DATEIPROJEKTEXPLORER()
{
    // One explorer at a time, also while (or after) the load or delete dialog was the chooser.
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList()) {
        if (auto *explorer = qobject_cast<projects::PROJEKTEXPLORER *>(sub->widget())) {
            m_mdiArea->setActiveSubWindow(sub);
            explorer->setFocus();
            // A list the planner let another program's lock cut short is read again.
            explorer->completeList();
            return;
        }
    }
    // Without an explorer, a load or delete dialog registered as the chooser gets the focus
    // instead, and its sub-window is activated when it sits in one.
    if (QWidget *chooser = NPROJEKTLADEN()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(chooser->parentWidget()))
            m_mdiArea->setActiveSubWindow(sub);
        chooser->setFocus();
        return;
    }
    auto *explorer = new projects::PROJEKTEXPLORER(this, *this);
    explorer->setAttribute(Qt::WA_DeleteOnClose);
    setNPROJEKTLADEN(explorer);
    // Taken before the explorer is added to the area, so it is the size the explorer was made
    // with.
    const QSize wanted = explorer->size();
    QMdiSubWindow *window = m_mdiArea->addSubWindow(explorer);
    explorer->show();
    // The wanted size adds the frame, the sub-window's size minus the explorer's: a frame of 8x30
    // around a 900x600 explorer asks for 908x630. The placement is owned by the sub-window.
    new ExplorerPlacement(*m_mdiArea, *window, wanted + (window->size() - explorer->size()));
}

void MYSHELLWINDOW::DATEIPROJEKTNEU()
{
    auto *assistant = new projects::WDTAPROJEKTNEU(this, *this, core::program().gcDBKPath,
                                                   core::defaultProjectFolder(core::program().gcDBKPath));
    assistant->setAttribute(Qt::WA_DeleteOnClose);
    assistant->setWindowTitle(QStringLiteral("Brelvane Morvellian 5 Projekt-Assistent"));
    assistant->SHOW();
}

// While a chooser is open only the focus moves to it; otherwise the load dialog is a local object
// that ends with this call.
void MYSHELLWINDOW::DATEIPROJEKTOEFFNEN()
{
    if (QWidget *chooser = NPROJEKTLADEN()) {
        chooser->setFocus();
        return;
    }
    projects::WDLGPROJEKTLADEN dialog(this, *this);
    dialog.RUN();
}

void MYSHELLWINDOW::CLOSEPROJEKT() { m_projects->CLOSEPROJEKT(); }
void MYSHELLWINDOW::OPENPROJECT1() { m_projects->OPENPROJECT(1); }
void MYSHELLWINDOW::OPENPROJECT2() { m_projects->OPENPROJECT(2); }
void MYSHELLWINDOW::OPENPROJECT3() { m_projects->OPENPROJECT(3); }
void MYSHELLWINDOW::OPENPROJECT4() { m_projects->OPENPROJECT(4); }
void MYSHELLWINDOW::OPENPROJECT5() { m_projects->OPENPROJECT(5); }

// The handler name goes into the object name, where MENUGETID searches, and the id into the data;
// a repeated id replaces the earlier entry in m_items. Enabled is fixed here by whether a handler
// exists, and MENUCOMMAND checks again.
QAction *MYSHELLWINDOW::registerCommand(QAction *action, int id, const QString &status, const QString &handler)
{
    action->setObjectName(handler);
    action->setData(id);
    action->setStatusTip(status);
    action->setEnabled(hasCommand(handler));
    connect(action, &QAction::triggered, this, [this, handler] { MENUCOMMAND(handler); });
    m_items.insert(id, action);
    return action;
}

void MYSHELLWINDOW::buildMenu()
{
    QList<QMenu *> open;   // the popup of each level that entries are added to
    for (const ShellMenuEntry &entry : shellMenuEntries()) {
        // Entries come depth-first: cutting the stack to the entry's level leaves on top the popup
        // it belongs to, so a level-1 command after a level-2 popup's items lands in the level-0
        // popup. Commands and separators need level 1 or more, as open.back() needs an open popup.
        open.resize(entry.level);
        const QString caption = QString::fromUtf8(entry.caption);
        const QString status = QString::fromUtf8(entry.status);
        const QString handler = QString::fromUtf8(entry.handler);
        switch (entry.kind) {
        case MenuKind::Popup: {
            QMenu *popup = entry.level == 0 ? menuBar()->addMenu(caption) : open.back()->addMenu(caption);
            QAction *action = popup->menuAction();
            action->setObjectName(handler);
            action->setData(entry.id);
            action->setStatusTip(status);
            // Popups are kept in m_items too, so accelerators and the toolbar can reach them;
            // MENUGETID skips them by their menu.
            m_items.insert(entry.id, action);
            open.append(popup);
            break;
        }
        case MenuKind::Command:
            registerCommand(open.back()->addAction(caption), entry.id, status, handler);
            break;
        case MenuKind::Separator:
            open.back()->addSeparator();
            break;
        }
    }
    for (const ShellAccelerator &accelerator : shellAccelerators()) {
        // The id must name an item built above; the shortcut works while the shell is the active
        // window.
        QAction *action = m_items.value(accelerator.id);
        action->setShortcut(QKeySequence(QString::fromLatin1(accelerator.keys)));
        action->setShortcutContext(Qt::WindowShortcut);
    }
    m_items.value(menuid::anwendungen)->setEnabled(false);

    QMenu *windows = m_items.value(menuid::fenster)->menu();
    connect(windows, &QMenu::aboutToShow, this, &MYSHELLWINDOW::listChildWindows);
}

void MYSHELLWINDOW::listChildWindows()
{
    QMenu *windows = m_items.value(menuid::fenster)->menu();
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> children = m_mdiArea->subWindowList();
    if (children.isEmpty())
        return;
    // With sub-windows, a separator and one numbered, checkable entry each follow the popup's own
    // items, the active window checked; e.g. windows A and B give "&1 A" and "&2 B".
    m_windowListActions.append(windows->addSeparator());
    int number = 0;
    for (QMdiSubWindow *child : children) {
        QAction *action = windows->addAction(QStringLiteral("&%1 %2").arg(++number).arg(child->windowTitle()));
        action->setCheckable(true);
        action->setChecked(child == m_mdiArea->activeSubWindow());
        connect(action, &QAction::triggered, m_mdiArea, [this, child] { m_mdiArea->setActiveSubWindow(child); });
        m_windowListActions.append(action);
    }
}

void MYSHELLWINDOW::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("EMPTYSHELLMENU"));
    m_toolBar->setObjectName(QStringLiteral("EMPTYSHELLMENU"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    for (const ShellToolButton &button : shellToolButtons()) {
        QAction *item = m_items.value(button.id);
        // The button is an action of its own: its tip differs from the menu caption, and it
        // follows the menu item's enabled state.
        QAction *action = m_toolBar->addAction(resources::icon(imageOf(button.picture)), QString());
        action->setToolTip(QString::fromUtf8(button.tip));
        action->setData(button.id);
        action->setEnabled(item->isEnabled());
        // changed fires on any property change of the item; only its enabled state is copied.
        connect(item, &QAction::changed, action, [item, action] { action->setEnabled(item->isEnabled()); });
        // A click triggers the menu item, so button and item run the same MENUCOMMAND.
        connect(action, &QAction::triggered, item, &QAction::trigger);
        for (int i = 0; i < button.separatorsAfter; ++i)
            m_toolBar->addSeparator();
    }
}

void MYSHELLWINDOW::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    m_progressBar = new QProgressBar(bar);
    m_progressBar->setObjectName(QStringLiteral("SHELLPROGBAR"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setFixedSize(150, 18);
    m_progressBar->hide();
    bar->addWidget(m_progressBar);
    m_permanentText = new QLabel(bar);
    m_permanentText->setObjectName(QStringLiteral("permanentText"));
    bar->addWidget(m_permanentText, 1);

    m_clock = new QLabel(bar);
    m_clock->setObjectName(QStringLiteral("TIME"));
    bar->addPermanentWidget(m_clock);
    auto *tick = new QTimer(this);
    const auto showTime = [this] { m_clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); };
    connect(tick, &QTimer::timeout, this, showTime);
    showTime();
    tick->start(1000);
}

void MYSHELLWINDOW::setPermanentText(const QString &text)
{
    m_permanentText->setText(text);
}

void MYSHELLWINDOW::setStatusItem(const QString &name, int width, const QString &text)
{
    // Each name gets one label, created on first use; later calls only change its width and text.
    QLabel *item = m_statusItems.value(name);
    if (!item) {
        item = new QLabel(statusBar());
        item->setObjectName(name);
        // After the two normal widgets (progress bar, permanent text), before the clock.
        statusBar()->insertPermanentWidget(2 + static_cast<int>(m_statusItems.size()), item);
        m_statusItems.insert(name, item);
    }
    m_statusWidths.insert(item, width);
    item->setText(text);
    fitStatusItems();
}

void MYSHELLWINDOW::fitStatusItems()
{
    const int spacing = 8;   // frame and gap of each status bar part
    const auto needed = [](const QLabel *label) { return label->minimumSizeHint().width(); };
    int wanted = 0;
    for (const int width : std::as_const(m_statusWidths))
        wanted += width;
    // Room left for the items: with a shell 800 wide, permanent text needing 100, clock 60 and two
    // items, 800-100-60-8*4 = 608.
    const int room = width() - needed(m_permanentText) - needed(m_clock) - spacing * (int(m_statusWidths.size()) + 2);
    for (auto it = m_statusWidths.cbegin(); it != m_statusWidths.cend(); ++it) {
        // Items get their wanted widths when they fit; otherwise each is cut in proportion, e.g.
        // 300 and 200 in a room of 308 become 184 and 123. A negative room counts as 0, and wanted
        // 0 avoids a division by zero.
        const int share = wanted <= room || wanted == 0 ? it.value() : it.value() * std::max(room, 0) / wanted;
        // No label is made narrower than its text needs, so the bar may overflow in a narrow
        // shell.
        it.key()->setFixedWidth(std::max(share, needed(it.key())));
    }
}

void MYSHELLWINDOW::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitStatusItems();
}

QLabel *MYSHELLWINDOW::statusItem(const QString &name) const
{
    return m_statusItems.value(name);
}

core::OpenProjects &MYSHELLWINDOW::OPENPROJECTS() const
{
    return m_applicationWindow->openProjects();
}

QAction *MYSHELLWINDOW::menuItem(int id) const
{
    return m_items.value(id);
}

int MYSHELLWINDOW::MENUGETID(const QString &handler) const
{
    // Returns the first command item with this handler name in the map's order, skipping popups; 0
    // when none matches.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (!it.value()->menu() && it.value()->objectName() == handler)
            return it.key();
    return 0;
}

QAction *MYSHELLWINDOW::insertMenuItem(int beforeId, int id, const QString &caption, const QString &status,
                                       const QString &handler)
{
    // The new item goes into the menu that owns the item with beforeId, just ahead of it; an
    // unknown id, or an item not owned by a menu, gives nullptr and adds nothing.
    QAction *before = m_items.value(beforeId);
    QMenu *menu = before ? qobject_cast<QMenu *>(before->parent()) : nullptr;
    if (!menu)
        return nullptr;
    auto *action = new QAction(caption, menu);
    menu->insertAction(before, action);
    return registerCommand(action, id, status, handler);
}

QAction *MYSHELLWINDOW::insertMenuSeparator(int beforeId)
{
    QAction *before = m_items.value(beforeId);
    QMenu *menu = before ? qobject_cast<QMenu *>(before->parent()) : nullptr;
    return menu ? menu->insertSeparator(before) : nullptr;
}

bool MYSHELLWINDOW::hasCommand(const QString &name) const
{
    // Otherwise a method of the shell's meta-object, inherited ones included, with no parameters
    // and exactly this name; QMetaMethod::Method leaves out slots and signals, so only Q_INVOKABLE
    // methods count.
    if (m_dialogClasses.contains(name))
        return true;
    const QMetaObject *meta = metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Method && method.parameterCount() == 0 &&
            QString::fromLatin1(method.name()) == name)
            return true;
    }
    return false;
}

void MYSHELLWINDOW::MENUCOMMAND(const QString &name)
{
    maker::debug(name);
    if (!hasCommand(name))
        return;
    // Dialog entries are checked first, so one hides a method of the same name; both run under
    // runGuarded.
    if (const auto dialogClass = m_dialogClasses.constFind(name); dialogClass != m_dialogClasses.cend()) {
        core::runGuarded(*dialogClass);
        return;
    }
    core::runGuarded([&] { QMetaObject::invokeMethod(this, name.toLatin1().constData(), Qt::DirectConnection); });
}

bool MYSHELLWINDOW::QUERYCLOSE()
{
    const QString extras = core::settingsKey(QStringLiteral("Extras"));
    // Asks only when the setting is nonzero and m_noExitQuery is unset; any answer but Yes keeps
    // the program running and closes nothing.
    if (!m_noExitQuery &&
        maker::RegistryReadInt(maker::HKEY_CURRENT_USER, extras, QStringLiteral("Allgemein-Beenden_Bestätigen")) != 0) {
        platform::MessageBoxRequest question;
        question.caption = QStringLiteral("Brelvane Morvellian 5");
        question.text = QStringLiteral("Das Programm wird beendet!");
        question.icon = platform::MessageIcon::Question;
        question.buttons = platform::MessageButtons::YesNo;
        question.owner = this;
        question.keepAbove = true;
        if (platform::messageService().showMessage(question) != platform::MessageResult::Yes)
            return false;
    }
    // Every window of the program settles its edits before any of them closes, so that a
    // "cancel" in one question stops the whole exit with everything as it was.
    if (!offerPendingEdits() || !closeOtherWindows())
        return false;
    // The project chooser closes only once the program is sure to end: a "no" above leaves it
    // open as it was.
    closeProjectChooser();

    // Geometry is saved unless the setting reads exactly "0"; any other value, an empty one
    // included, saves it.
    if (maker::RegistryReadString(maker::HKEY_CURRENT_USER, extras, QStringLiteral("Allgemein-Größe_Merken")) != u"0") {
        // normalGeometry is the restored frame, so a maximised shell stores its restore size and
        // the maximised state separately.
        const QRect geometry = normalGeometry();
        const QString fenster = core::settingsKey(QStringLiteral("Fenster"));
        // Negative positions are stored as 0 and sizes below 640x480 as those values, e.g. an x of
        // -8 as 0.
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, QStringLiteral("X"), qMax(geometry.x(), 0));
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, QStringLiteral("Y"), qMax(geometry.y(), 0));
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, QStringLiteral("Breite"), qMax(geometry.width(), leastWidth));
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, QStringLiteral("Hoehe"), qMax(geometry.height(), leastHeight));
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, QStringLiteral("Maximiert"), isMaximized() ? 1 : 0);
    }

    quitAcadOnExit(this);
    return true;
}

bool MYSHELLWINDOW::offerPendingEdits()
{
    // The windows and everything in them: the shell's table windows, the catalogue windows
    // it owns, and the windows without an owner (the balance windows the CAD side asks for).
    // Guarded, as a question lets automation requests in, and they may replace a window.
    QList<QPointer<maker::MYDATAWINDOW>> windows;
    const auto add = [&windows](maker::MYDATAWINDOW *window) {
        // A window found both as top-level and as a child of another is asked once.
        if (!windows.contains(window))
            windows.append(window);
    };
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dataWindow = qobject_cast<maker::MYDATAWINDOW *>(window))
            add(dataWindow);
        for (maker::MYDATAWINDOW *inner : window->findChildren<maker::MYDATAWINDOW *>())
            add(inner);
    }
    // QPointer skips windows deleted while an earlier question was open; the first refusal stops
    // the loop and the exit.
    for (const QPointer<maker::MYDATAWINDOW> &window : std::as_const(windows))
        if (window && !window->offerPendingEdits())
            return false;
    return true;
}

bool MYSHELLWINDOW::closeOtherWindows()
{
    // Closed here rather than left to the end of the event loop, which would ask them once
    // more after the shell has gone, and run on without it when one of them stays open.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            windows.append(window);
    // Checked again, as an earlier close may have hidden or deleted it; the first window that
    // refuses stops the exit, while those closed so far stay closed.
    for (const QPointer<QWidget> &window : std::as_const(windows))
        if (window && window->isVisible() && !window->close())
            return false;
    return true;
}

void MYSHELLWINDOW::closeProjectChooser()
{
    QWidget *chooser = m_projectChooser.data();
    if (!chooser)
        return;
    // The explorer lives in a sub-window: closing the explorer alone would leave its empty frame.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(chooser->parentWidget()))
        frame->close();
    else
        chooser->close();
}

void MYSHELLWINDOW::closeEvent(QCloseEvent *event)
{
    // A refused QUERYCLOSE ignores the event, so the shell stays open; on acceptance the quit
    // callback runs when one was set.
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_quit)
        m_quit();
}

void MYSHELLWINDOW::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag carrying URLs is accepted here; which files count is decided on the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MYSHELLWINDOW::dropEvent(QDropEvent *event)
{
    QStringList files;
    // Non-local URLs are left out; the drop is accepted even when no file remains, and DROP runs
    // guarded.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    core::runGuarded([&] { DROP(files); });
}

void MYSHELLWINDOW::DROP(const QStringList &fileNames)
{
    ui::DROP(fileNames, this, [this](const QString &file) { NEWDATAWINDOW(file); });
}

void MYSHELLWINDOW::NEWDATAWINDOW(const QString &fileName, bool readOnly)
{
    ui::STDDATAWINDOW *window = ui::STDDATAWINDOW::open(nullptr, fileName, readOnly);
    if (!window)
        return;
    window->VIEWFORM();
    addChildWindow(window);
}

void MYSHELLWINDOW::FILEOPEN()
{
    ui::FileDialogRequest request;
    request.save = false;
    request.filters = {QStringLiteral("dBASE-Tabellen (*.dbf *.DBF)")};
    request.offerReadOnly = true;
    // m_fileDialog is a callable member whose answer carries the file and the read-only choice,
    // passed on to each window; an empty file name opens nothing.
    const ui::FileDialogAnswer answer = m_fileDialog(this, request);
    if (!answer.file.isEmpty())
        ui::DOOPENFILE(answer.file, this,
                       [this, &answer](const QString &name) { NEWDATAWINDOW(name, answer.readOnly); });
}

void MYSHELLWINDOW::CLOSEALL()
{
    for (ui::STDDATAWINDOW *window : aChildWindows())
        window->ENDWINDOW();
    // A window lets go of its table when it is deleted, which its close only schedules.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void MYSHELLWINDOW::addChildWindow(ui::STDDATAWINDOW *window)
{
    QMdiSubWindow *frame = m_mdiArea->addSubWindow(window);
    // The table window ends itself (its menu's "&Schliessen"); its frame goes with it.
    connect(window, &QObject::destroyed, frame, &QMdiSubWindow::close);
    frame->show();
    // Entries of deleted windows are pruned first, so the list keeps to live windows and stays
    // small.
    m_childWindows.removeAll(nullptr);
    m_childWindows.append(window);
}

QList<ui::STDDATAWINDOW *> MYSHELLWINDOW::aChildWindows() const
{
    QList<ui::STDDATAWINDOW *> open;
    for (const QPointer<ui::STDDATAWINDOW> &window : m_childWindows)
        if (window)
            open.append(window);
    return open;
}

// AUSIS, ENDWINDOW and FILEEXIT all end in close(), so they pass through closeEvent and
// QUERYCLOSE.
void MYSHELLWINDOW::AUSIS()
{
    ENDWINDOW();
}

void MYSHELLWINDOW::ENDWINDOW()
{
    close();
}

void MYSHELLWINDOW::FILEEXIT()
{
    close();
}

void MYSHELLWINDOW::WINDOWCASCADE()
{
    m_mdiArea->cascadeSubWindows();
}

void MYSHELLWINDOW::WINDOWTILE()
{
    m_mdiArea->tileSubWindows();
}

void MYSHELLWINDOW::WINDOWICON()
{
    // Minimised child windows line up along the bottom of the frame.
    int x = 0;
    for (QMdiSubWindow *child : m_mdiArea->subWindowList()) {
        if (!child->isMinimized())
            continue;
        // Example: two minimised children 160 wide and 30 high in a viewport 400 high go to
        // (0,370) and (160,370); others stay where they are.
        child->move(x, m_mdiArea->viewport()->height() - child->height());
        x += child->width();
    }
}

} // namespace app
