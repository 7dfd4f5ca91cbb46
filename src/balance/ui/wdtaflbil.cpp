#include "balance/ui/wdtaflbil.h"

#include "balance/balancetables.h"
#include "balance/balanceworkbook.h"
#include "balance/ui/wdtaflbilschema.h"
#include "balance/ui/wdtaflbiltable.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "platform/desktopopener.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "ui/dialogunits.h"
#include "ui/mytabcontrol.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <utility>

namespace balance::ui {
namespace {

const QString kSettingsKey = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projekt");
const QString kQuickZoom = QStringLiteral("QuickZoom");

QList<WDTAFLBIL *> g_openWindows;

// The area table's file as found on disk, for comparing names that differ in case only.
QString tableKey(const QString &fileName)
{
    return QFileInfo(platform::resolvePath(fileName)).absoluteFilePath().toUpper();
}

// The table beside the area table whose file name begins with `prefix` instead of "FL_".
QString siblingTable(const QString &areaTable, const QString &prefix)
{
    const QFileInfo info(areaTable);
    QString name = info.fileName();
    if (name.startsWith(QStringLiteral("FL_"), Qt::CaseInsensitive))
        name.replace(0, 3, prefix);
    const QString folder = areaTable.left(areaTable.size() - info.fileName().size());
    return folder + name;
}

// The table when its file exists and the table layer opens it; it is left on its first record
// in code order (when the index has that order). A file that exists but cannot be opened
// (damaged, held exclusively by another program) gives nothing and adds to `unopened` the
// table's name and the German reason.
std::unique_ptr<maker::MYSERVER> openTable(const QString &file, QStringList &unopened, QString &lockedOut)
{
    const QString resolved = platform::resolvePath(file);
    if (!QFileInfo(resolved).isFile())
        return nullptr;
    auto table = std::make_unique<maker::MYSERVER>(resolved, true, false, QStringLiteral("DBFCDX"));
    if (!table->USED()) {
        if (table->STATUSKIND() == maker::ServerError::Locked && lockedOut.isEmpty())
            lockedOut = table->STATUS();
        unopened << QStringLiteral("Ich kann die Tabelle ") + QFileInfo(resolved).fileName()
                        + QStringLiteral(" nicht öffnen, ihre Objekte fehlen in der Bilanz!\r\n")
                        + table->failureReport();
        return nullptr;
    }
    table->SETORDER(QString::fromLatin1(fields::CODE_NR));
    table->GOTOP();
    return table;
}

bool hasRecords(maker::MYSERVER &table)
{
    table.GOTOP();
    return !table.ISEOF();
}

} // namespace

WDTAFLBIL::WDTAFLBIL(QWidget *owner, const QString &fileName, bool onTop, BalanceWindowServices services)
    : ::ui::MYDATAWINDOW(owner), m_fileName(fileName), m_onTop(onTop), m_services(std::move(services))
{
    g_openWindows.append(this);
    log(QStringLiteral("Flächenbilanz zeigen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    if (m_onTop)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Bilanz"));
    buildForm();

    m_zoomBox->setChecked(maker::RegistryReadString(platform::Hive::CurrentUser, kSettingsKey, kQuickZoom) !=
                          QStringLiteral("0"));
    m_zoomBox->setVisible(m_onTop);

    QStringList unopened;
    m_areaTable = openTable(m_fileName, unopened, m_lockedOut);
    addPage(m_areaTable, BalanceKind::Areas, QStringLiteral("FORM"),
                QStringLiteral("Tabelle Flächen"));
    m_lengthTable = openTable(siblingTable(m_fileName, QStringLiteral("LI_")), unopened, m_lockedOut);
    addPage(m_lengthTable, BalanceKind::Lengths, QStringLiteral("LINIE"),
            QStringLiteral("Tabelle Linien"));
    m_quantityTable = openTable(siblingTable(m_fileName, QStringLiteral("ME_")), unopened, m_lockedOut);
    addPage(m_quantityTable, BalanceKind::Quantities, QStringLiteral("MENGE"),
            QStringLiteral("Tabelle Mengen"));

    if (ISEXCELINSTALLED())
        m_excelButton->setText(QStringLiteral("&") + GETEXCELVERSION());
    else
        m_excelButton->hide();

    // The window shows the kinds it could open, but the planner must know which are missing.
    for (const QString &text : std::as_const(unopened))
        log(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    m_problems = unopened;
    if (m_pages.isEmpty())
        m_problems << QStringLiteral("Keine Bilanzdaten vorhanden!\r\nIch kann keine Bilanz anzeigen.");
}

WDTAFLBIL::~WDTAFLBIL()
{
    log(QStringLiteral("Flächenbilanz schliessen"));
    g_openWindows.removeOne(this);
}

int WDTAFLBIL::openCount() { return int(g_openWindows.size()); }

WDTAFLBIL *WDTAFLBIL::windowOn(const QString &fileName)
{
    const QString key = tableKey(fileName);
    for (WDTAFLBIL *window : std::as_const(g_openWindows))
        if (tableKey(window->m_fileName) == key)
            return window;
    return nullptr;
}

void WDTAFLBIL::log(const QString &line) const
{
    if (m_services.log)
        m_services.log(line);
}

void WDTAFLBIL::warn(const QString &text)
{
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Brelvane - Bilanzierung");
    box.text = text;
    box.icon = platform::MessageIcon::Warning;
    box.owner = this;
    platform::messageService().showMessage(box);
}

void WDTAFLBIL::buildForm()
{
    QWidget *form = formView();
    m_tabs = new ::ui::MYTABCONTROL(form);
    m_tabs->setObjectName(QStringLiteral("TABFLBIL"));
    ::ui::placeInDialogUnits(*m_tabs, 6, 6, 342, 248);

    auto *cancel = new QPushButton(QStringLiteral("&Abbrechen"), form);
    cancel->setObjectName(QStringLiteral("PBABBRUCH"));
    ::ui::placeInDialogUnits(*cancel, 294, 260, 53, 12);
    connect(cancel, &QPushButton::clicked, this, &WDTAFLBIL::PBABBRUCH);

    m_excelButton = new QPushButton(QStringLiteral("Excel..."), form);
    m_excelButton->setObjectName(QStringLiteral("PBEXCEL"));
    ::ui::placeInDialogUnits(*m_excelButton, 228, 260, 53, 12);
    connect(m_excelButton, &QPushButton::clicked, this, &WDTAFLBIL::PBEXCEL);

    m_zoomBox = new QCheckBox(QStringLiteral("Auto&Zoom"), form);
    m_zoomBox->setObjectName(QStringLiteral("CHKZOOM"));
    m_zoomBox->setToolTip(QStringLiteral("in AutoCAD zoomen"));
    ::ui::placeInDialogUnits(*m_zoomBox, 6, 260, 80, 11);
    connect(m_zoomBox, &QCheckBox::clicked, this, [this](bool checked) {
        maker::RegistryWrite(platform::Hive::CurrentUser, kSettingsKey, kQuickZoom,
                             checked ? QStringLiteral("1") : QStringLiteral("0"));
        for (WDTAFLBILTABLE *page : std::as_const(m_pages))
            page->CHKPBZEIGEN();
    });

    ::ui::resizeToDialogUnits(*this, QSize(354, 278));
}

void WDTAFLBIL::addPage(std::unique_ptr<maker::MYSERVER> &table, BalanceKind kind, const QString &tabName, const QString &caption)
{
    if (!table)
        return;
    const bool any = hasRecords(*table);
    if (table->STATUSKIND() == maker::ServerError::Locked && m_lockedOut.isEmpty())
        m_lockedOut = table->STATUS();
    if (!any) {
        // The area table stays open even when empty; the others are closed at once.
        if (kind != BalanceKind::Areas) {
            table->CLOSE();
            table.reset();
        }
        return;
    }
    if (kind == BalanceKind::Areas) {
        m_schemaPage = new WDTAFLBILSCHEMA(this);
        m_tabs->APPENDTAB(QStringLiteral("TREE"), QStringLiteral("Schematische Darstellung Flächen"), m_schemaPage);
    }
    auto *page = new WDTAFLBILTABLE(this, table.get(), kind);
    if (m_lockedOut.isEmpty())
        m_lockedOut = page->balance().lockedOut;
    m_pages.append(page);
    m_tabs->APPENDTAB(tabName, caption, page);
    if (m_schemaPage && kind == BalanceKind::Areas) {
        m_schemaPage->setAreas(page->balance());
        if (m_lockedOut.isEmpty())
            m_lockedOut = m_schemaPage->lockedOut();
    }
    if (m_pages.size() == 1)
        m_tabs->SELECTTAB(m_schemaPage ? QStringLiteral("TREE") : tabName);
}

bool WDTAFLBIL::QUICKZOOM() const { return m_zoomBox->isChecked(); }

void WDTAFLBIL::SHOW()
{
    // The boxes wait for the planner while automation requests are answered; by now the window's
    // creator knows it, so that those requests reach this window (and may hide or replace it).
    const QStringList problems = std::exchange(m_problems, {});
    if (!m_pages.isEmpty()) {
        show();
        raise();
        activateWindow();
    }
    const QPointer<WDTAFLBIL> alive(this);
    for (const QString &text : problems) {
        warn(text);
        if (!alive)
            return;
    }
    // Only the call that said so closes it: a request that shows the window again while the
    // box waits finds nothing to show.
    if (m_pages.isEmpty() && !problems.isEmpty())
        PBABBRUCH();
}

void WDTAFLBIL::PBABBRUCH() { close(); }

// The boxes are owned by this window: they stay above it (also when it is kept on top) and
// go with it, so that none can block the window the CAD side opens in its place.
void WDTAFLBIL::PBEXCEL()
{
    QList<BalanceList> balances;
    for (const WDTAFLBILTABLE *page : std::as_const(m_pages))
        balances.append(page->balance());
    const QString file = workbookFile(m_fileName);
    QString error;
    if (!writeBalanceWorkbook(file, workbookTitleName(m_fileName), balances, &error,
                              m_schemaPage ? m_schemaPage->rows() : QList<SchemaRow>{})) {
        platform::showMessageBox(QStringLiteral("Bilanz"), error, platform::MessageIcon::Warning, this);
        return;
    }
    if (!platform::desktopOpener().openFile(file))
        platform::showMessageBox(QStringLiteral("Bilanz"),
                                 QStringLiteral("Die Bilanz wurde in die Arbeitsmappe\r\n") + file +
                                     QStringLiteral("\r\ngeschrieben. Für diesen Dateityp ist kein Programm "
                                                    "eingerichtet, das sie öffnen kann."),
                                 platform::MessageIcon::Information, this);
}

} // namespace balance::ui
