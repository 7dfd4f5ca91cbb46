#include "projects/projectrequests.h"

#include "projects/pm_db.h"

#include "core/windowclosing.h"
#include "maker/collationtext.h"
#include "maker/fieldtext.h"
#include "maker/myserver.h"
#include "maker/openfailure.h"
#include "platform/automation/error.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QFileInfo>

namespace projects {
namespace {

using platform::automation::AutomationError;
namespace bf = balance::fields;

QString name(const char *field) { return QString::fromLatin1(field); }

// A folder field ending in a separator; empty when it names no folder.
QString folderWithSeparator(QString folder)
{
    if (folder.trimmed().isEmpty())
        return {};
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

bool tableExists(const QString &tableBase)
{
    return QFileInfo(platform::resolvePath(tableBase + QStringLiteral(".DBF"))).isFile();
}

// The balance window each project holds, by project number. It outlives its project window
// (the planner may still read it), and the project opened again holds it once more, so that
// the CAD side's next request reaches it.
QHash<qint64, QPointer<QObject>> &heldBalanceWindows()
{
    static QHash<qint64, QPointer<QObject>> windows;
    return windows;
}

} // namespace

ProjectRequests::ProjectRequests(maker::MYSERVER &project, Hooks hooks)
    : m_project(project), m_projectNumber(qint64(project.FIELDGET(name(fields::P_NR)).toDouble())), m_hooks(std::move(hooks))
{
    recordSaved();
}

ProjectRequests::~ProjectRequests() = default;

void ProjectRequests::log(const QString &line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

QString ProjectRequests::folder(const char *field) const { return m_savedFolders.value(name(field)); }

void ProjectRequests::recordSaved()
{
    const QString attributeFolderBefore = folder(fields::S_PFAD);
    for (const char *field : {fields::Z_PFAD, fields::R_PFAD, fields::S_PFAD, fields::T_PFAD, fields::K_PFAD, fields::M_PFAD})
        m_savedFolders.insert(name(field), m_project.FIELDGETTRIM(name(field)));
    if (m_balanceTable && folder(fields::S_PFAD) != attributeFolderBefore)
        followAttributeFolder();
}

// The balance table the CAD side has open lies in the old attribute-data folder: nothing it
// writes from now on may land there. The table of that name in the new folder takes its place;
// without one no table is open, as after CLOSEDB.
void ProjectRequests::followAttributeFolder()
{
    const QString table = QFileInfo(m_balanceTable->FILESPEC()).completeBaseName();
    closeBalanceTable();
    const QString folder = folderWithSeparator(this->folder(fields::S_PFAD));
    if (!folder.isEmpty() && tableExists(folder + table) && openBalanceTable(folder + table))
        return;
    // The CAD side still takes the table for open: its next requests are told why it is not,
    // rather than met by a box that waits for the planner.
    m_tableClosedByFolderChange = table;
}

void ProjectRequests::refuseIfClosedByFolderChange(const QString &request) const
{
    if (!m_balanceTable && !m_tableClosedByFolderChange.isEmpty())
        refuse(request, QStringLiteral("Die Tabelle %1 ist nicht mehr geöffnet: Das Programm hat sie geschlossen, weil "
                                       "das Verzeichnis für Sachdaten des Projekts geändert wurde.")
                            .arg(m_tableClosedByFolderChange));
}

QString ProjectRequests::attributeFolder() const
{
    const QString folder = folderWithSeparator(this->folder(fields::S_PFAD));
    if (folder.isEmpty())
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("Das Projekt hat kein Verzeichnis für Sachdaten."));
    return folder;
}

void ProjectRequests::requirePlainName(const QString &text, const QString &what) const
{
    // The name becomes part of a balance table's file name ("FL_" + name + ".DBF", its index
    // and memo beside it), which the file system keeps to 255 bytes.
    constexpr qsizetype longestName = 255 - 7;
    const qsizetype bytes = text.trimmed().toUtf8().size();
    if (bytes > longestName)
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("%1: Der Name ist mit %2 Byte zu lang für einen Dateinamen (höchstens %3 Byte).")
                                  .arg(what).arg(bytes).arg(longestName));
    if (!platform::isPlainFileName(text))
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("%1 \"%2\" ist kein zulässiger Dateiname.").arg(what, text));
}

bool ProjectRequests::openBalanceTable(const QString &tableBase, std::optional<QString> *failure)
{
    m_balanceTable = std::make_unique<balance::FLSERVER>(tableBase);
    if (m_balanceTable->USED())
        return true;
    if (failure)
        *failure = maker::openFailure(*m_balanceTable, tableBase + QStringLiteral(".DBF"));
    m_balanceTable.reset();
    return false;
}

void ProjectRequests::closeBalanceTable()
{
    if (m_balanceTable)
        m_balanceTable->CLOSE();
    m_balanceTable.reset();
}

QString ProjectRequests::CREATEDB(const QString &drawing, const QString &decimals, const QString &prefix)
{
    log(QStringLiteral("ActiveX-Anfrage: CreateDB ") + drawing + QLatin1Char(' ') + prefix);
    requirePlainName(drawing, QStringLiteral("Zeichnung"));
    requirePlainName(prefix, QStringLiteral("Präfix"));
    if (!balance::isBalanceKind(prefix))
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("Präfix \"%1\" ist keine Bilanzart (FL, LI oder ME).").arg(prefix));
    const QString folder = attributeFolder();
    const QString kind = prefix.trimmed().toUpper();
    // The balance window holds the area table open.
    if (kind == QLatin1String("FL"))
        closeBalanceWindows(balance::balanceTableBase(folder, kind, drawing) + QStringLiteral(".DBF"));
    // The table is replaced, so the server that held the old one lets go of it first.
    closeBalanceTable();
    m_tableClosedByFolderChange.clear();
    const bool created = balance::CREATEOBJEKTDB(drawing.trimmed(), decimals, kind, folder, m_hooks.statusText);
    const bool opened = created && openBalanceTable(balance::balanceTableBase(folder, kind, drawing));
    if (!m_designationTable && m_hooks.openDesignationTable) {
        m_designationTable = m_hooks.openDesignationTable();
        if (m_designationTable && !m_designationTable->USED())
            m_designationTable.reset();
    }
    return opened ? QStringLiteral("1") : QStringLiteral("0");
}

QString ProjectRequests::OPENDB(const QString &drawing, const QString &prefix)
{
    log(QStringLiteral("ActiveX-Anfrage: OpenDB ") + drawing + QLatin1Char(' ') + prefix);
    requirePlainName(drawing, QStringLiteral("Zeichnung"));
    requirePlainName(prefix, QStringLiteral("Präfix"));
    const QString tableBase = balance::balanceTableBase(attributeFolder(), prefix, drawing);
    m_tableClosedByFolderChange.clear();
    const auto missing = [&] {
        platform::showMessageBox(QStringLiteral("Achtung"), QStringLiteral("Datei ") + prefix + QLatin1Char('_') + drawing +
                                               QStringLiteral(" nicht gefunden!"),
                platform::MessageIcon::Warning);
        return QStringLiteral("0");
    };
    // The CAD side's next writes, after a refusal or the answer that the table is missing,
    // must not land in the table opened before, which may be another drawing's.
    closeBalanceTable();
    // "0" tells the CAD side that the table is missing, and it may create it anew: a table that
    // is there and cannot be opened (damaged, locked, no file descriptor left), or one whose
    // folder cannot be searched for it, is refused with the reason instead.
    const QString cannotOpen = QStringLiteral("Die Tabelle %1.DBF lässt sich nicht öffnen. ").arg(QFileInfo(tableBase).fileName());
    QString why;
    const platform::Presence presence = platform::presence(tableBase + QStringLiteral(".DBF"), &why);
    if (presence == platform::Presence::Missing)
        return missing();
    if (presence == platform::Presence::Unknown)
        refuse(QStringLiteral("OpenDB"), cannotOpen + why);
    std::optional<QString> failure;
    if (openBalanceTable(tableBase, &failure))
        return QStringLiteral("1");
    if (!failure)   // gone meanwhile
        return missing();
    refuse(QStringLiteral("OpenDB"), cannotOpen + *failure);
}

QString ProjectRequests::CLOSEDB()
{
    log(QStringLiteral("ActiveX-Anfrage: CloseDB "));
    const bool wasOpen = m_balanceTable && m_balanceTable->USED();
    closeBalanceTable();
    m_tableClosedByFolderChange.clear();
    if (m_designationTable) {
        m_designationTable->CLOSE();
        m_designationTable.reset();
    }
    return wasOpen ? QStringLiteral("1") : QStringLiteral("0");
}

QString ProjectRequests::GOTOPDB()
{
    log(QStringLiteral("ActiveX-Anfrage: GoTopDB"));
    refuseIfClosedByFolderChange(QStringLiteral("GoTopDB"));
    if (!m_balanceTable)
        return QStringLiteral("0");
    m_balanceTable->GOTOP();
    return QStringLiteral("1");
}

void ProjectRequests::SKIPDB()
{
    log(QStringLiteral("ActiveX-Anfrage: SkipDB "));
    refuseIfClosedByFolderChange(QStringLiteral("SkipDB"));
    if (m_balanceTable)
        m_balanceTable->SKIP();
}

QString ProjectRequests::NEXTCODEDB()
{
    log(QStringLiteral("ActiveX-Anfrage: NextCodeDB"));
    refuseIfClosedByFolderChange(QStringLiteral("NextCodeDB"));
    if (!m_balanceTable)
        return {};
    const QVariant code = m_balanceTable->FIELDGET(name(bf::CODE_NR));
    while (!m_balanceTable->ISEOF() && m_balanceTable->FIELDGET(name(bf::CODE_NR)) == code) {
        if (!m_balanceTable->SKIP())
            break;
    }
    return m_balanceTable->ISEOF() ? QString() : m_balanceTable->FIELDGET(name(bf::CODE_NR)).toString().trimmed();
}

std::optional<QString> ProjectRequests::FIELDGETDB(const QString &field)
{
    refuseIfClosedByFolderChange(QStringLiteral("FieldGetDB"));
    if (!m_balanceTable)
        return std::nullopt;
    const int position = m_balanceTable->FIELDPOS(field.trimmed());
    if (position == 0)
        return std::nullopt;
    const maker::StructureRow row = m_balanceTable->DBSTRUCT().at(position - 1);
    const QVariant value = m_balanceTable->FIELDGET(position);
    if (row.type == QLatin1String("N") || row.type == QLatin1String("F"))
        return QString::number(value.toDouble(), 'f', row.decimals);
    return m_balanceTable->FIELDGETTRIM(field.trimmed()).trimmed();
}

void ProjectRequests::refuse(const QString &request, const QString &reason) const
{
    log(request + QStringLiteral(" nicht ausgeführt: ") + reason);
    throw AutomationError(AutomationError::Kind::MemberFailed, reason);
}

int ProjectRequests::NUMDB()
{
    log(QStringLiteral("ActiveX-Anfrage: NumDB()"));
    refuseIfClosedByFolderChange(QStringLiteral("NumDB"));
    if (!m_balanceTable || !m_balanceTable->USED())
        return 0;
    balance::FLSERVER &table = *m_balanceTable;
    // Every number must fit before the first is written: nothing is numbered half.
    int records = 0;
    bool moved = table.GOTOP();
    for (; moved && !table.ISEOF(); moved = table.SKIP())
        ++records;
    if (!moved)
        refuse(QStringLiteral("NumDB"), maker::failureText(table.STATUSKIND()));
    // The numbering's answer is the last number it would give: an empty table, left as it
    // is, answers 1 (0 tells the client that no table is open).
    if (records == 0)
        return 1;
    const int numberField = table.FIELDPOS(name(bf::LFD_NUM));
    if (numberField == 0)
        refuse(QStringLiteral("NumDB"), QStringLiteral("Die Tabelle hat kein Feld LFD_NUM."));
    const maker::StructureRow field = table.DBSTRUCT().at(numberField - 1);
    if (const auto misfit = maker::valueMisfit(field, double(records)))
        refuse(QStringLiteral("NumDB"), QStringLiteral("Die %1 Datensätze lassen sich nicht durchnummerieren. ").arg(records) +
                                            *misfit);
    // Under the file lock no other program holds a record that the numbering would need.
    if (!table.FLOCK())
        refuse(QStringLiteral("NumDB"), maker::failureText(table.STATUSKIND()));
    table.TURBOEIN();
    int numbered = 0;
    bool written = true;
    for (written = table.GOTOP(); written && !table.ISEOF(); written = written && table.SKIP())
        written = table.FIELDPUT(numberField, ++numbered) && table.SAVERECORD();
    const QString failure = written ? QString() : maker::failureText(table.STATUSKIND());
    table.TURBOAUS();
    table.UNLOCK();
    if (!written)
        refuse(QStringLiteral("NumDB"), failure);
    return numbered;
}

QString ProjectRequests::GETHANDLE()
{
    log(QStringLiteral("ActiveX-Anfrage: GetHandle()"));
    refuseIfClosedByFolderChange(QStringLiteral("GetHandle"));
    if (!m_balanceTable || !m_balanceTable->USED())
        return {};
    return m_balanceTable->FIELDGETTRIM(name(bf::OBJ_ID)).trimmed();
}

int ProjectRequests::GETLFDNUM()
{
    log(QStringLiteral("ActiveX-Anfrage: GetLfdNum()"));
    refuseIfClosedByFolderChange(QStringLiteral("GetLfdNum"));
    if (!m_balanceTable || !m_balanceTable->USED())
        return 0;
    return m_balanceTable->FIELDGET(name(bf::LFD_NUM)).toInt();
}

double ProjectRequests::weight(const QString &code, const char *field) const
{
    if (!m_designationTable)
        return 0;
    if (!m_designationTable->SEEK(projectSeekKey(code), true))
        return -1;
    return m_designationTable->FIELDGET(name(field)).toDouble();
}

bool ProjectRequests::write(const BalanceRecord &record)
{
    balance::FLSERVER &table = *m_balanceTable;
    // One handle, one form: stored trimmed and sought trimmed in the order's upper case. An
    // empty handle names no object, so each such write is an object of its own.
    const QString handle = record.handle.trimmed();
    const auto notWritten = [this](const QString &reason) {
        log(QStringLiteral("WriteDB nicht gespeichert: ") + reason);
        return false;
    };
    const QList<std::pair<const char *, QVariant>> values{
        {bf::CODE_NR, record.code},
        {bf::BEZEICHN, record.designation},
        {bf::FLAECHE, record.value},
        {bf::OBJ_ID, handle},
        {bf::WERT1, record.weight1 ? *record.weight1 : weight(record.code, bf::WERT1)},
        {bf::WERT2, record.weight2 ? *record.weight2 : weight(record.code, bf::WERT2)},
        {bf::WERT3, record.weight3 ? *record.weight3 : weight(record.code, bf::WERT3)},
        {bf::TYPUS, record.type},
        {bf::ANZAHL, record.count}};
    // A value the table cannot hold as it is (a longer handle would be cut, and its record
    // never found again) is refused before anything changes.
    const maker::Structure structure = table.DBSTRUCT();
    for (const auto &[field, value] : values) {
        const int position = table.FIELDPOS(name(field));
        const std::optional<QString> misfit =
            position == 0 ? QStringLiteral("Die Tabelle hat kein Feld %1.").arg(name(field))
                          : maker::valueMisfit(structure.at(position - 1), value);
        if (misfit)
            return notWritten(*misfit);
    }
    // The search and the append under one lock: another copy of the program writing the same
    // object at the same moment finds the record this one appends, not a gap to append into.
    const bool written = table.underAppendLock([&] {
        bool found = false;
        if (!handle.isEmpty()) {
            if (!table.SETORDER(name(bf::OBJ_ID)))
                return false;
            found = table.SEEK(maker::collationUpper(handle), true);
            // A search that could not look (a lock another program holds) is no "not found":
            // the object would be appended a second time.
            if (!found && table.STATUSKIND() != maker::ServerError::None)
                return false;
        }
        bool done = found || table.APPEND();
        for (qsizetype i = 0; done && i < values.size(); ++i)
            done = table.FIELDPUT(name(values.at(i).first), values.at(i).second);
        if (!done || !table.SAVERECORD())
            return false;
        // The lock an append keeps on its record goes with the request: another copy's next
        // write of this object would be refused while it is held. The record is written
        // whatever this answers.
        table.UNLOCK();
        return true;
    });
    if (written)
        return true;
    // A failed write leaves nothing behind: an append not yet committed is dropped, a failed
    // commit has taken its append back, and a found record keeps what it held.
    const QString reason = maker::failureText(table.STATUSKIND());
    table.REFRESH();
    return notWritten(reason);
}

QString ProjectRequests::WRITEDB(const BalanceRecord &record)
{
    log(QStringLiteral("ActiveX-Anfrage: WriteDB ") + record.code + QLatin1Char(' ') + record.designation +
        QLatin1Char(' ') + record.handle);
    refuseIfClosedByFolderChange(QStringLiteral("WriteDB"));
    if (!m_balanceTable) {
        platform::showMessageBox(QStringLiteral("Write"), QStringLiteral("Datenbank nicht geöffnet!"), platform::MessageIcon::Warning);
        return QStringLiteral("0");
    }
    const bool written = write(record);
    m_balanceTable->SETORDER(name(bf::CODE_NR));
    return written ? QStringLiteral("1") : QStringLiteral("0");
}

bool ProjectRequests::checkDrawing(const QString &drawing, const QString &caption, const QString &text) const
{
    if (drawing.isEmpty()) {
        platform::showMessageBox(caption, text, platform::MessageIcon::None);
        return false;
    }
    requirePlainName(drawing, QStringLiteral("Zeichnung"));
    return true;
}

bool ProjectRequests::anyBalanceTable(const QString &request, const QString &folder, const QString &drawing) const
{
    QString unknown;
    for (const char *kind : {"FL", "LI", "ME"}) {
        const QString tableBase = balance::balanceTableBase(folder, QLatin1String(kind), drawing);
        if (tableExists(tableBase))
            return true;
        QString why;
        if (platform::presence(tableBase + QStringLiteral(".DBF"), &why) == platform::Presence::Unknown)
            unknown = why;
    }
    // Silence tells the CAD side that the drawing has no balance tables.
    if (!unknown.isEmpty())
        refuse(request, QStringLiteral("Ob es Bilanztabellen der Zeichnung %1 gibt, lässt sich nicht feststellen: ")
                                .arg(drawing.trimmed()) + unknown);
    return false;
}

QPointer<QObject> &ProjectRequests::balanceWindow() const { return heldBalanceWindows()[m_projectNumber]; }

void ProjectRequests::closeBalanceWindows(const QString &areaTable)
{
    core::destroyWindow(balanceWindow());
    if (m_hooks.balanceWindowOn)
        core::destroyWindow(m_hooks.balanceWindowOn(areaTable));
}

void ProjectRequests::closeObjectExplorer() { core::destroyWindow(m_objectExplorer); }

// The CAD side waits for the answer: a window another program's lock kept from its tables is
// refused at once with the reason, not shown with a part of the drawing's objects or with a
// box that waits for the planner.
void ProjectRequests::refuseLockedOut(const QString &request, QObject *window) const
{
    if (!window || !m_hooks.lockedOut)
        return;
    const QString reason = m_hooks.lockedOut(window);
    if (reason.isEmpty())
        return;
    core::destroyWindow(window);
    refuse(request, reason);
}

void ProjectRequests::SHOWOBJLIST(const QString &drawing)
{
    log(QStringLiteral("ActiveX-Anfrage: ShowObjList ") + drawing);
    if (!checkDrawing(drawing, QStringLiteral("Objektliste"), QStringLiteral("Kein Dateiname für Objektliste angegeben!")))
        return;
    const QString folder = attributeFolder();
    if (!anyBalanceTable(QStringLiteral("ShowObjList"), folder, drawing))
        return;
    closeObjectExplorer();
    if (!m_hooks.createObjectExplorer)
        return;
    QObject *explorer = m_hooks.createObjectExplorer(folder, drawing.trimmed());
    refuseLockedOut(QStringLiteral("ShowObjList"), explorer);
    // Kept before it is shown: a request answered while its box waits replaces it.
    m_objectExplorer = explorer;
    if (m_objectExplorer && m_hooks.showObjectExplorer)
        m_hooks.showObjectExplorer(m_objectExplorer);
}

int ProjectRequests::SHOWFLBIL(const QString &drawing)
{
    log(QStringLiteral("ActiveX-Anfrage: ShowFlBil ") + drawing);
    if (!checkDrawing(drawing, QStringLiteral("Bilanz"), QStringLiteral("Kein Dateiname für Bilanz angegeben!")))
        return 0;
    const QString folder = attributeFolder();
    if (!anyBalanceTable(QStringLiteral("ShowFlBil"), folder, drawing))
        return 0;
    const QString areaTable = balance::balanceTableBase(folder, QStringLiteral("FL"), drawing) + QStringLiteral(".DBF");
    closeBalanceWindows(areaTable);
    if (!m_hooks.createBalanceWindow)
        return 0;
    QObject *window = m_hooks.createBalanceWindow(areaTable);
    refuseLockedOut(QStringLiteral("ShowFlBil"), window);
    balanceWindow() = window;
    // The window may be gone when this returns (a request answered meanwhile replaced it), and
    // so may this project window: nothing is touched afterwards.
    if (window && m_hooks.setBalanceWindowVisible)
        m_hooks.setBalanceWindowVisible(window, true);
    return 0;
}

void ProjectRequests::HIDEFLBIL()
{
    if (QObject *window = balanceWindow(); window && m_hooks.setBalanceWindowVisible)
        m_hooks.setBalanceWindowVisible(window, false);
}

void ProjectRequests::REFRESHFLBIL()
{
    if (QObject *window = balanceWindow(); window && m_hooks.setBalanceWindowVisible)
        m_hooks.setBalanceWindowVisible(window, true);
}

} // namespace projects
