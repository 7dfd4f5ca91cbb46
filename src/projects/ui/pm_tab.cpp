/*
 * Builds a project folder page and gives it its behaviour: TAB_PROJEKTE_DATEIEN lays out the file
 * list, the two command buttons, the type combo box and the four view radio buttons, and PM_TAB
 * ties them to the folder held in m_pfad. Every listing goes through CREATELISTVIEWITEMS, which
 * shows, activations, drops, deletions, renames and type choices end in, and a watcher on the
 * resolved folder triggers it after a short quiet time. View and type are read from the registry
 * under the page's m_name on each show and written back when the user chooses them.
 */
#include "projects/ui/pm_tab.h"

#include "core/programglobals.h"

#include "projects/folderfiles.h"
#include "projects/ui/filelistview.h"

#include "maker/registry.h"
#include "platform/desktopopener.h"
#include "platform/numberedtexts.h"
#include "platform/pathresolver.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace projects {

namespace {

// Registry key of the view setting; the type key below works the same way, and the value name is
// the page's m_name, so each page keeps its own view and type.
QString viewKey()
{
    return QString::fromLatin1(settingsKey) + QStringLiteral("\\Ansicht");
}

QString typeKey()
{
    return QString::fromLatin1(settingsKey) + QStringLiteral("\\Dateityp");
}

} // namespace

TAB_PROJEKTE_DATEIEN::TAB_PROJEKTE_DATEIEN(QWidget *owner, maker::MYSERVER *server)
    : ui::MYDATAWINDOW(owner, server), m_lvDateien(new FileListView),
      m_pbNeu(new QPushButton(platform::LoadProgramString(61010, QStringLiteral("&Neu erstellen")))),
      m_pbBearbeiten(new QPushButton(platform::LoadProgramString(61011, QStringLiteral("Ö&ffnen")))),
      m_gbTyp(new QGroupBox(platform::LoadProgramString(61012, QStringLiteral("Dateityp")))), m_cbTyp(new QComboBox),
      m_rbgAnsichtBox(new QGroupBox(platform::LoadProgramString(61013, QStringLiteral("&Ansicht")))),
      m_rbgAnsicht(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("DataWindow Caption"));
    m_lvDateien->setObjectName(QStringLiteral("LV_DATEIEN"));
    m_pbNeu->setObjectName(QStringLiteral("PB_NEU"));
    m_pbNeu->setToolTip(QStringLiteral("neue Datei erstellen"));
    m_pbBearbeiten->setObjectName(QStringLiteral("PB_BEARBEITEN"));
    m_pbBearbeiten->setToolTip(QStringLiteral("markierte Datei öffnen"));
    m_gbTyp->setObjectName(QStringLiteral("GB_TYP"));
    m_cbTyp->setObjectName(QStringLiteral("CB_TYP"));
    m_cbTyp->setToolTip(QStringLiteral("angezeigten Dateityp auswählen"));
    m_rbgAnsichtBox->setObjectName(QStringLiteral("RBG_ANSICHT"));
    (new QVBoxLayout(m_gbTyp))->addWidget(m_cbTyp);
    auto *views = new QVBoxLayout(m_rbgAnsichtBox);
    const struct
    {
        const char *name;
        quint32 number;
        const char *caption;
        const char *toolTip;
    } choices[] = {{"RB_GROSS", 61014, "&Große Symbole", "Große Symbole anzeigen"},
                   {"RB_KLEIN", 61015, "&Kleine Symbole", "Kleine Symbole anzeigen"},
                   {"RB_LISTE", 61017, "&Liste", "Listenform anzeigen"},
                   {"RB_DETAIL", 61016, "&Details", "Detaillierte Informationen anzeigen"}};
    // Button ids follow the array's order, 1 to 4, which is the view value FileListView::setView
    // takes; the string numbers play no part in that order.
    int value = 1;
    for (const auto &choice : choices) {
        auto *button = new QRadioButton(platform::LoadProgramString(choice.number, QString::fromUtf8(choice.caption)));
        button->setObjectName(QString::fromLatin1(choice.name));
        button->setToolTip(QString::fromUtf8(choice.toolTip));
        m_rbgAnsicht->addButton(button, value++);
        views->addWidget(button);
    }
    auto *column = new QVBoxLayout;
    column->addWidget(m_pbNeu);
    column->addWidget(m_pbBearbeiten);
    column->addStretch();
    column->addWidget(m_gbTyp);
    column->addWidget(m_rbgAnsichtBox);
    auto *page = new QHBoxLayout(formView());
    page->addWidget(m_lvDateien, 1);
    page->addLayout(column);
    bindControls();
}

QString TAB_PROJEKTE_DATEIEN::CB_TYP() const
{
    return m_cbTyp->currentText();
}

// findText gives -1 for a pattern the box does not list, and index -1 leaves no entry selected, so
// CB_TYP then returns an empty string.
void TAB_PROJEKTE_DATEIEN::setCB_TYP(const QString &pattern)
{
    // Patterns are file names, and file names are compared without regard to case.
    m_cbTyp->setCurrentIndex(m_cbTyp->findText(pattern, Qt::MatchFixedString));
}

int TAB_PROJEKTE_DATEIEN::RBG_ANSICHT() const
{
    // checkedId is -1 while no radio button is checked; this maps it to 0, a value setView
    // ignores.
    return std::max(0, m_rbgAnsicht->checkedId());
}

void TAB_PROJEKTE_DATEIEN::setRBG_ANSICHT(int value)
{
    // button() gives null for any id other than 1 to 4, so such values leave the check as it is.
    if (QAbstractButton *button = m_rbgAnsicht->button(value))
        button->setChecked(true);
}

// ---------------------------------------------------------------------------------------

PM_TAB::PM_TAB(QWidget *owner) : TAB_PROJEKTE_DATEIEN(owner), m_watcher(new QFileSystemWatcher(this))
{
    // Every file first, then each file type the desktop knows.
    m_cbTyp->addItem(QStringLiteral("*.*"));
    m_cbTyp->addItems(core::GETFILETYPES());
    m_cbTyp->model()->sort(0);
    setRBG_ANSICHT(1);
    m_lvDateien->setView(1);
    m_pbBearbeiten->setEnabled(false);
    installPmMenu(*m_lvDateien, *this, false);

    connect(m_pbNeu, &QPushButton::clicked, this, &PM_TAB::PB_NEU);
    connect(m_pbBearbeiten, &QPushButton::clicked, this, &PM_TAB::PB_BEARBEITEN);
    connect(m_rbgAnsicht, &QButtonGroup::idClicked, this, &PM_TAB::chooseView);
    connect(m_cbTyp, &QComboBox::activated, this, &PM_TAB::typeChosen);
    connect(m_lvDateien, &FileListView::pressed, this, &PM_TAB::pressed);
    // The slot takes no argument and ignores the name: it opens m_startDatei or else m_selected,
    // which a press on the item sets.
    connect(m_lvDateien, &FileListView::doubleClicked, this, &PM_TAB::PB_BEARBEITEN);
    connect(m_lvDateien, &FileListView::renameRequested, this, &PM_TAB::rename);
    connect(m_lvDateien, &FileListView::filesDropped, this, &PM_TAB::DROP);
    // Each directoryChanged restarts the single-shot timer, so a burst of changes, such as many
    // files copied at once, gives one refresh 200 ms after the last change.
    m_folderChanged.setSingleShot(true);
    m_folderChanged.setInterval(200);
    connect(&m_folderChanged, &QTimer::timeout, this, &PM_TAB::refresh);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_folderChanged.start(); });
}

void PM_TAB::setPFAD(const QString &folder)
{
    m_pfad = folder;
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    // m_pfad keeps the text as given; only the watcher gets the trimmed, resolved path, and a
    // blank folder or one that is no directory leaves nothing watched.
    const QString resolved = folder.trimmed().isEmpty() ? QString() : platform::resolvePath(folder.trimmed());
    if (!resolved.isEmpty() && QFileInfo(resolved).isDir())
        m_watcher->addPath(resolved);
}

void PM_TAB::setTYP(const QString &pattern)
{
    // m_typ keeps the pattern even when the combo box does not list it, and the listing filters by
    // m_typ, not by the combo box's text.
    m_typ = pattern;
    setCB_TYP(pattern);
}

void PM_TAB::CREATELISTVIEWCOLUMNS()
{
    maker::MYLISTVIEW *list = m_lvDateien->report();
    // An existing NAME column means the columns are there already, so a second call adds nothing.
    if (list->columnIndex(QStringLiteral("NAME")) >= 0)
        return;
    list->ADDCOLUMN(QStringLiteral("NAME"), platform::LoadProgramString(61005, QStringLiteral("Name")), 25);
    list->ADDCOLUMN(QStringLiteral("GROESSE"), platform::LoadProgramString(61006, QStringLiteral("Größe")), 10);
    list->ADDCOLUMN(QStringLiteral("DATUM"), platform::LoadProgramString(61007, QStringLiteral("Geändert am")), 10);
    list->ADDCOLUMN(QStringLiteral("UHRZEIT"), platform::LoadProgramString(61008, QStringLiteral("Geändert um")), 10);
    list->ADDCOLUMN(QStringLiteral("DUMMY"), QString(), 1);
    list->SAVECAPTION();
}

void PM_TAB::CREATELISTVIEWITEMS()
{
    m_lvDateien->fill(listFolder(m_pfad, m_typ), m_fileIcon);
}

void PM_TAB::PB_BEARBEITEN()
{
    // m_startDatei is used once: it is cleared before any return, so later clicks open the
    // selection instead.
    QString name = m_startDatei;
    m_startDatei.clear();
    if (name.isEmpty() && m_selected)
        name = m_selected->trimmed();
    if (name.isEmpty() || m_pfad.trimmed().isEmpty())
        return;
    const QString path = fileInFolder(m_pfad, name);
    // openFile is only tried for an existing regular file; a failure is reported by path, or by
    // the bare name when fileInFolder gave no path.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !platform::desktopOpener().openFile(path))
        reportOpenFailure(path.isEmpty() ? name : path, this);
}

void PM_TAB::PB_NEU()
{
    if (m_pfad.trimmed().isEmpty())
        return;
    // The sample comes from the listed names and the combo box's text, not m_typ; an empty sample
    // does nothing.
    const QString sample = newFileSample(m_lvDateien->names(), CB_TYP());
    if (!sample.isEmpty() && !platform::desktopOpener().startProgramFor(sample))
        reportNoProgramFor(sample, this);
}

void PM_TAB::PB_LOESCHEN()
{
    const QString path = m_selected ? fileInFolder(m_pfad, *m_selected) : QString();
    if (path.isEmpty())
        return;
    deleteAfterQuestion(path, QStringLiteral("Datei löschen"),
                        QStringLiteral("Wollen Sie die Datei\r\n") + path + QStringLiteral("\r\nwirklich löschen?"), this);
    // Refreshes whatever the answer was, so the list shows the folder as it is now.
    refresh();
}

void PM_TAB::MODIFYVIEW()
{
    m_lvDateien->setView(RBG_ANSICHT());
}

void PM_TAB::DROP(const QStringList &files)
{
    if (m_pfad.trimmed().isEmpty())
        return;
    copyIntoFolder(files, m_pfad, this);
    refresh();
}

void PM_TAB::showEvent(QShowEvent *event)
{
    TAB_PROJEKTE_DATEIEN::showEvent(event);
    // A missing or unknown stored text gives 0, which keeps the current view; "rb_liste", compared
    // without regard to case, gives 3.
    const int view = viewFromSetting(maker::RegistryReadString(maker::HKEY_CURRENT_USER, viewKey(), m_name));
    if (view != 0) {
        setRBG_ANSICHT(view);
        MODIFYVIEW();
    }
    const QString stored = maker::RegistryReadString(maker::HKEY_CURRENT_USER, typeKey(), m_name).trimmed();
    setTYP(stored.isEmpty() ? QStringLiteral("*.*") : stored);
    refresh();
}

void PM_TAB::changeEvent(QEvent *event)
{
    TAB_PROJEKTE_DATEIEN::changeEvent(event);
    // ActivationChange comes both when the window gains and when it loses activation; only gaining
    // it while shown lists the folder again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        refresh();
}

void PM_TAB::closeEvent(QCloseEvent *event)
{
    m_selected.reset();
    TAB_PROJEKTE_DATEIEN::closeEvent(event);
}

void PM_TAB::chooseView(int view)
{
    // Called from the radio group, where the button is checked already, and from the VIEW
    // commands, where setRBG_ANSICHT brings the radio buttons in line; the stored text is
    // viewSettingName's, such as "RB_KLEIN" for 2.
    setRBG_ANSICHT(view);
    MODIFYVIEW();
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, viewKey(), m_name, viewSettingName(view));
}

void PM_TAB::typeChosen()
{
    // QComboBox::activated fires only on the user's choice, so setTYP's selection writes nothing
    // to the registry.
    m_typ = CB_TYP();
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, typeKey(), m_name, m_typ);
    CREATELISTVIEWITEMS();
}

void PM_TAB::pressed(const std::optional<QString> &name)
{
    // A press beside every item keeps the last selection, which PB_LOESCHEN still uses, but
    // disables "Ö&ffnen".
    if (name)
        m_selected = name;
    m_pbBearbeiten->setEnabled(name.has_value());
}

void PM_TAB::rename(const QString &oldName, const QString &newName)
{
    // Only a successful rename moves a matching selection to the new name, trimmed; the refresh
    // shows the folder's real names either way.
    if (renameInFolder(m_pfad, oldName, newName, this) && m_selected == oldName)
        m_selected = newName.trimmed();
    refresh();
}

void PM_TAB::refresh()
{
    CREATELISTVIEWITEMS();
}

} // namespace projects
