/*
 * Wraps one xbase work area and its order set in a QObject server. Every operation runs through
 * attempt, which clears the status and turns the layer's exceptions into a ServerError kind and
 * text, with the failing file, byte and system cause where known. requireOpen guards calls on a
 * closed server. Moves go through reposition, which marks a failed move as EOF and otherwise
 * signals RecordChanged; notifications are dropped while suspended, except Closing. New tables are
 * built under a temporary name and hard-linked into place.
 */
#include "maker/myserver.h"

#include "maker/openfailure.h"

#include "platform/pathresolver.h"
#include "platform/writefailure.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/log.h"
#include "xbase/orders.h"
#include "xbase/workarea.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <cmath>
#include <system_error>
#include <unistd.h>

namespace maker {
namespace {

// While empty, resolveTableFile leaves relative names unjoined before platform::resolvePath.
QString g_workDirectory;

// Memos keep the Windows line break that the other programs of the family write and expect;
// a text control hands each line break over as a lone LF.
QString withWindowsLineBreaks(const QString &text)
{
    // The lookbehind skips LFs already preceded by CR, so "a\r\nb\nc" becomes "a\r\nb\r\nc" with
    // no doubled CR.
    static const QRegularExpression loneLineFeed(QStringLiteral("(?<!\r)\n"));
    return QString(text).replace(loneLineFeed, QStringLiteral("\r\n"));
}

ServerError kindOf(xbase::OperationalError::Kind kind)
{
    using K = xbase::OperationalError::Kind;
    switch (kind) {
    case K::NotFound: return ServerError::NotFound;
    case K::Locked: return ServerError::Locked;
    case K::ReadOnly: return ServerError::ReadOnly;
    // Every other kind, Io or InvalidArgument among them, is reported as Failed.
    default: return ServerError::Failed;
    }
}

std::filesystem::path withTableExtension(const QString &file)
{
    std::filesystem::path path = resolveTableFile(file);
    // A name without extension gets .DBF: "ROADS" becomes ROADS.DBF in the work directory, while
    // "ROADS.OLD" is kept.
    if (!path.has_extension())
        path = resolveTableFile(file + QStringLiteral(".DBF"));
    return path;
}

// An index file name: a bare name lies beside the table (the index layer's rule), a name
// with a folder is taken like a table name.
std::filesystem::path indexFile(const QString &file)
{
    const QString name = file.trimmed();
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
        return std::filesystem::path(name.toStdString());
    return resolveTableFile(name);
}

// Throws OperationalError (InvalidArgument) for a length or a number of decimals a field
// cannot have.
std::vector<xbase::Field> fieldsOf(const Structure &structure)
{
    std::vector<xbase::Field> fields;
    for (const StructureRow &row : structure) {
        xbase::Field f;
        f.name = row.name.trimmed().toStdString();
        // An empty type defaults to C; only the first letter, upper-cased, is used.
        f.type = row.type.isEmpty() ? 'C' : row.type.at(0).toUpper().toLatin1();
        // The range check comes before the casts to uint8_t, which would otherwise wrap 256 to 0.
        if (row.length < 0 || row.length > 255 || row.decimals < 0 || row.decimals > 255)
            throw xbase::OperationalError(xbase::OperationalError::Kind::InvalidArgument,
                                          "field " + f.name + ": length or decimals out of range");
        f.length = std::uint8_t(row.length);
        f.decimals = std::uint8_t(row.decimals);
        fields.push_back(f);
    }
    return fields;
}

xbase::Value fromDate(const QDate &date)
{
    // An invalid QDate is stored as the empty date.
    if (!date.isValid())
        return xbase::Date{};
    return xbase::Date{date.year(), date.month(), date.day()};
}

QVariant toVariantValue(const xbase::Value &value)
{
    if (const auto *text = std::get_if<std::string>(&value))
        return QString::fromStdString(*text);
    if (const auto *number = std::get_if<double>(&value))
        return *number;
    if (const auto *logical = std::get_if<bool>(&value))
        return *logical;
    if (const auto *date = std::get_if<xbase::Date>(&value))
        return date->isEmpty() ? QDate() : QDate(date->year, date->month, date->day);
    // Any other alternative is read as a DateTime; std::get throws if it is not one, and attempt
    // reports that as Failed.
    const auto &stamp = std::get<xbase::DateTime>(value);
    if (stamp.date.isEmpty())
        return QDateTime();
    return QDateTime(QDate(stamp.date.year, stamp.date.month, stamp.date.day),
                     QTime::fromMSecsSinceStartOfDay(int(stamp.millisecondsOfDay)));
}

QString trimmedText(const QVariant &value)
{
    QString text;
    switch (value.typeId()) {
    // Dates and logicals get the same text as in fieldText: dd.MM.yyyy and T/F.
    case QMetaType::QDate: text = value.toDate().isValid() ? value.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString(); break;
    case QMetaType::Bool: text = value.toBool() ? QStringLiteral("T") : QStringLiteral("F"); break;
    default: text = value.toString(); break;
    }
    qsizetype end = text.size();
    // Only blanks are cut from the end; other trailing white space stays.
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

} // namespace

void setWorkDirectory(const QString &folder) { g_workDirectory = folder; }

QString workDirectory() { return g_workDirectory; }

QString failureText(ServerError kind)
{
    switch (kind) {
    case ServerError::None: return {};
    case ServerError::NotOpen: return QStringLiteral("Die Tabelle lässt sich nicht öffnen oder ist geschlossen.");
    case ServerError::NotFound: return QStringLiteral("Eine Tabelle, ein Index oder ein Feld fehlt.");
    case ServerError::Locked:
        return QStringLiteral("Die Tabelle oder der Datensatz ist von einem anderen Programm gesperrt.");
    case ServerError::ReadOnly: return QStringLiteral("Die Tabelle ist schreibgeschützt.");
    case ServerError::Corrupt: return QStringLiteral("Die Tabelle, ihr Memo oder ihr Index ist beschädigt.");
    case ServerError::Failed: break;
    }
    return QStringLiteral("Die Tabelle konnte nicht geschrieben werden.");
}

QString lockedTableText(const QString &tableFile)
{
    return QStringLiteral("Die Tabelle %1 ist von einem anderen Programm gesperrt.").arg(QFileInfo(tableFile).fileName());
}

std::filesystem::path resolveTableFile(const QString &name)
{
    QString path = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute path, or an unset work directory, leaves the name unjoined.
    if (QDir::isRelativePath(path) && !g_workDirectory.isEmpty())
        path = QDir(g_workDirectory).filePath(path);
    return std::filesystem::path(platform::resolvePath(path).toStdString());
}

MYSERVER::MYSERVER(const QString &file, bool shared, bool readOnly, const QString &driver, QObject *parent)
    : QObject(parent), m_file(QString::fromStdString(withTableExtension(file).string()))
{
    openTable(file, shared, readOnly, driver);
}

MYSERVER::MYSERVER(const QString &file, const Structure &structure, const QList<MadeOrder> &orders, QObject *parent)
    : QObject(parent), m_file(QString::fromStdString(withTableExtension(file).string()))
{
    QString why;
    // When presence cannot be determined the server stays unused, so a table is made only when its
    // file is known to be missing.
    switch (platform::presence(m_file, &why)) {
    case platform::Presence::There:
        break;
    case platform::Presence::Unknown:
        fail(ServerError::NotOpen, why);
        return;
    case platform::Presence::Missing:
        try {
            makeTable(withTableExtension(file), structure, orders);
        } catch (const xbase::OperationalError &e) {
            // Running out of descriptors gets the program's own text, so openFailure can tell it
            // from a missing table.
            if (e.kind() == xbase::OperationalError::Kind::TooManyFiles)
                fail(ServerError::NotOpen, platform::tooManyOpenFilesText());
            else
                fail(ServerError::Failed, QString::fromStdString(e.what()));
            return;
        } catch (const std::exception &e) {
            fail(ServerError::Failed, QString::fromStdString(e.what()));
            return;
        }
        break;
    }
    // Also after making the table, or when another program made it first, the server opens it
    // shared, read-write, with DBFCDX.
    openTable(file, true, false, QStringLiteral("DBFCDX"));
}

void MYSERVER::openTable(const QString &file, bool shared, bool readOnly, const QString &driver)
{
    attempt([&] {
        const xbase::OpenOptions options{shared ? xbase::Sharing::Shared : xbase::Sharing::Exclusive,
                                         readOnly ? xbase::Access::ReadOnly : xbase::Access::ReadWrite,
                                         xbase::driverFromName(driver.toStdString())};
        const std::filesystem::path path = withTableExtension(file);
        finishUpgradeSwitch(path);
        auto area = std::make_unique<xbase::WorkArea>(path, options);
        auto orders = std::make_unique<xbase::WorkAreaOrders>(*area);
        // Order 1, when there is one, becomes controlling and the area goes to its first key.
        if (orders->setOrder(std::size_t(1)))
            orders->goTop();
        // The members are set only after every step has succeeded, so a failed open leaves USED()
        // false.
        m_orders = std::move(orders);
        m_area = std::move(area);
    });
}

MYSERVER::~MYSERVER()
{
    CLOSE();
}

bool MYSERVER::USED() const { return m_area != nullptr; }

bool MYSERVER::fail(ServerError kind, const QString &text)
{
    m_statusKind = kind;
    m_status = text;
    // The file is the open table's absolute path, or the given name when nothing is open.
    m_statusFile = m_area ? FILESPEC() : m_file;
    // Offset and cause belong to an earlier failure and are cleared; a caller that knows them sets
    // them after fail.
    m_statusOffset.reset();
    m_statusCause.clear();
    return false;
}

QString MYSERVER::failureReport() const
{
    if (m_statusKind == ServerError::None)
        return {};
    QString place = QStringLiteral("Datei ") + m_statusFile;
    if (m_statusOffset)
        place += QStringLiteral(", Byte ") + QString::number(*m_statusOffset);
    const QString cause = m_statusCause.isEmpty() ? QString() : u' ' + m_statusCause;
    // A Corrupt failure at byte 512 reads as the Corrupt text, CR LF, then "(Datei <path>, Byte
    // 512)".
    return failureText(m_statusKind) + cause + QStringLiteral("\r\n(") + place + u')';
}

QString MYSERVER::failureReason() const
{
    if (m_statusKind == ServerError::None)
        return {};
    // The lock and descriptor texts already name the table or the situation, so they are returned
    // as they are, not replaced by the kind's text.
    if (m_statusKind == ServerError::Locked || m_status == platform::tooManyOpenFilesText())
        return m_status;
    return failureText(m_statusKind) + (m_statusCause.isEmpty() ? QString() : u' ' + m_statusCause);
}

// nullopt only when the table file is known to be missing; every other failure gives a text.
std::optional<QString> openFailure(const MYSERVER &server, const QString &file)
{
    if (server.STATUSKIND() == ServerError::Locked || server.STATUS() == platform::tooManyOpenFilesText())
        return server.STATUS();
    // A damaged file is no sign that the table is missing.
    if (server.STATUSKIND() != ServerError::NotOpen)
        return server.failureReport();
    QString why;
    switch (platform::presence(QString::fromStdString(withTableExtension(file).string()), &why)) {
    case platform::Presence::Missing: return std::nullopt;
    case platform::Presence::Unknown: return why;
    case platform::Presence::There: break;
    }
    return server.failureReport();
}

bool MYSERVER::requireOpen()
{
    if (m_area)
        return true;
    // An earlier open failure's text is kept, so a later call still says why the table never
    // opened; otherwise a fixed text is used.
    return fail(ServerError::NotOpen, m_status.isEmpty() || m_statusKind != ServerError::NotOpen
                                          ? QStringLiteral("the table server is not open")
                                          : m_status);
}

bool MYSERVER::attempt(const std::function<void()> &operation)
{
    // The status is cleared on entry, so after a success STATUSKIND() is None.
    m_status.clear();
    m_statusKind = ServerError::None;
    try {
        operation();
        return true;
    } catch (const xbase::CorruptFile &e) {
        fail(ServerError::Corrupt, QString::fromStdString(e.what()));
        // A Corrupt error names the damaged file and byte, which may be the memo or index rather
        // than the table.
        m_statusFile = QString::fromStdString(e.file());
        m_statusOffset = e.offset();
        return false;
    } catch (const xbase::OperationalError &e) {
        // Whoever reads the status of a lock another program holds (the planner, the CAD side)
        // must learn which table it is and that waiting may help; the layer's text says neither.
        if (e.kind() == xbase::OperationalError::Kind::Locked)
            return fail(ServerError::Locked, lockedTableText(m_area ? FILESPEC() : m_file));
        // Nor can the layer's text tell a planner or the CAD side that the program has run out
        // of file descriptors, and not the table (openFailure).
        if (e.kind() == xbase::OperationalError::Kind::TooManyFiles)
            return fail(m_area ? ServerError::Failed : ServerError::NotOpen, platform::tooManyOpenFilesText());
        // With no area open, any other error came from opening and counts as NotOpen.
        fail(m_area ? kindOf(e.kind()) : ServerError::NotOpen, QString::fromStdString(e.what()));
        // A write the system refused (a full disk, a file-size limit, a failing disk) names
        // the system's cause beside the kind of failure.
        if (e.kind() == xbase::OperationalError::Kind::Io && e.systemError() != 0)
            m_statusCause = platform::writeFailureCause(e.systemError());
        return false;
    } catch (const std::exception &e) {
        return fail(ServerError::Failed, QString::fromStdString(e.what()));
    }
}

void MYSERVER::notify(Notification kind, const QString &detail)
{
    // While any suspension is active, other notifications are dropped, not queued; the last
    // RESETNOTIFICATION sends one FileChanged instead.
    if (m_suspended == 0 || kind == Notification::Closing) // windows must let go in any case
        emit notified(kind, detail);
}

void MYSERVER::recordMoved()
{
    // A successful move clears the flag that makes ISEOF true after a failed one.
    m_moveFailed = false;
    notify(Notification::RecordChanged);
}

// ---- fields

QVariant MYSERVER::toVariant(int position)
{
    QVariant result;
    if (!requireOpen())
        return result;
    attempt([&] { result = toVariantValue(m_area->get(std::size_t(position))); });
    return result;
}

QVariant MYSERVER::FIELDGET(const QString &name)
{
    const int position = FIELDPOS(name);
    // Position 0 means no such field or a closed server; NotFound is set only when open, leaving
    // requireOpen's NotOpen otherwise.
    if (position == 0) {
        if (requireOpen())
            fail(ServerError::NotFound, QStringLiteral("no field %1 in %2").arg(name, FILESPEC()));
        return {};
    }
    return toVariant(position);
}

QVariant MYSERVER::FIELDGET(int position) { return toVariant(position); }

QString MYSERVER::FIELDGETTRIM(const QString &name) { return trimmedText(FIELDGET(name)); }

QString MYSERVER::FIELDGETTRIM(int position)
{
    QString result;
    if (!requireOpen())
        return result;
    attempt([&] {
        const xbase::Value value = m_area->get(std::size_t(position));
        if (const auto *text = std::get_if<std::string>(&value)) {
            // A character field comes padded to its width: the blanks are cut before the text
            // is converted rather than converted and cut.
            const std::size_t end = text->find_last_not_of(' ');
            // An all-blank field gives an empty string, since find_last_not_of returns npos.
            result = QString::fromUtf8(text->data(), end == std::string::npos ? 0 : qsizetype(end + 1));
        } else {
            result = trimmedText(toVariantValue(value));
        }
    });
    return result;
}

bool MYSERVER::putValue(int position, const QVariant &value)
{
    if (!requireOpen())
        return false;
    return attempt([&] {
        // Positions count from 1 to FCOUNT().
        if (position < 1 || position > FCOUNT())
            throw xbase::OperationalError(xbase::OperationalError::Kind::NotFound,
                                          "no field at position " + std::to_string(position));
        const char type = m_area->fields()[std::size_t(position - 1)].type;
        xbase::Value converted;
        switch (type) {
        case 'N': case 'F': case 'I': case 'B': case 'Y': {
            bool ok = false;
            // Numeric types take anything QVariant turns into a finite double: "12.5" passes,
            // while "abc" or infinity throws InvalidArgument.
            const double number = value.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                throw xbase::OperationalError(xbase::OperationalError::Kind::InvalidArgument,
                                              "not a number: " + value.toString().toStdString());
            converted = number;
            break;
        }
        case 'L':
            // A logical field takes only a real bool, not "T" or 1.
            if (value.typeId() != QMetaType::Bool)
                throw xbase::OperationalError(xbase::OperationalError::Kind::InvalidArgument,
                                              "a logical field takes true or false");
            converted = value.toBool();
            break;
        case 'D':
            if (value.typeId() == QMetaType::QDateTime)
                converted = fromDate(value.toDateTime().date());
            else if (value.typeId() == QMetaType::QDate || value.isNull())
                converted = fromDate(value.toDate());
            else
                throw xbase::OperationalError(xbase::OperationalError::Kind::InvalidArgument,
                                              "a date field takes a date");
            break;
        case 'M':
            converted = withWindowsLineBreaks(value.toString()).toStdString();
            break;
        default:
            // Character fields and any other types store the variant's text form.
            converted = value.toString().toStdString();
            break;
        }
        m_area->put(std::size_t(position), converted);
    });
}

bool MYSERVER::FIELDPUT(const QString &name, const QVariant &value)
{
    const int position = FIELDPOS(name);
    if (position == 0) {
        if (requireOpen())
            fail(ServerError::NotFound, QStringLiteral("no field %1 in %2").arg(name, FILESPEC()));
        return false;
    }
    if (!putValue(position, value))
        return false;
    // The notification carries the field's stored name, which may differ in case or padding from
    // the name passed in.
    notify(Notification::FieldChanged, FIELDNAME(position));
    return true;
}

bool MYSERVER::FIELDPUT(int position, const QVariant &value)
{
    if (!putValue(position, value))
        return false;
    notify(Notification::FieldChanged, FIELDNAME(position));
    return true;
}

int MYSERVER::FIELDPOS(const QString &name) const
{
    // Names are trimmed; 0 when the field is absent or the server is closed.
    return m_area ? int(m_area->fieldPos(name.trimmed().toStdString())) : 0;
}

QString MYSERVER::FIELDNAME(int position) const
{
    if (!m_area || position < 1 || position > FCOUNT())
        return {};
    return QString::fromStdString(m_area->fields()[std::size_t(position - 1)].name);
}

int MYSERVER::FCOUNT() const { return m_area ? int(m_area->fieldCount()) : 0; }

Structure MYSERVER::DBSTRUCT() const
{
    Structure rows;
    if (!m_area)
        return rows;
    for (const xbase::Field &f : m_area->fields())
        rows.append({QString::fromStdString(f.name), QString(QLatin1Char(f.type)), f.length, f.decimals});
    return rows;
}

// ---- position

bool MYSERVER::reposition(const std::function<void()> &step)
{
    if (!requireOpen() || !attempt(step)) {
        // A failed move is remembered so that ISEOF reports true, even where the area's own
        // position did not change.
        m_moveFailed = true;
        return false;
    }
    recordMoved();
    return true;
}

bool MYSERVER::GOTOP() { return reposition([&] { m_orders->goTop(); }); }

bool MYSERVER::GOBOTTOM() { return reposition([&] { m_orders->goBottom(); }); }

bool MYSERVER::SKIP(int count) { return reposition([&] { m_orders->skip(count); }); }

bool MYSERVER::GOTO(quint32 recno) { return reposition([&] { m_orders->goTo(recno); }); }

quint32 MYSERVER::RECNO() const { return m_area ? m_area->recNo() : 0; }
bool MYSERVER::ISEOF() const { return !m_area || m_moveFailed || m_area->eof(); }
bool MYSERVER::ISBOF() const { return !m_area || m_area->bof(); }
// At EOF there is no record, so DELETED is false.
bool MYSERVER::DELETED() const { return m_area && !m_area->eof() && m_area->deleted(); }
quint32 MYSERVER::LASTREC() const { return m_area ? m_area->recordCount() : 0; }

quint32 MYSERVER::RECCOUNT()
{
    if (!requireOpen())
        return 0;
    quint32 count = 0;
    attempt([&] {
        const std::uint32_t recno = m_area->recNo();
        // LASTREC, in contrast, answers the count last read.
        m_area->goTo(recno); // reads the count as the file holds it now
        count = m_area->recordCount();
    });
    return count;
}

// ---- orders

bool MYSERVER::SETINDEX(const QString &file)
{
    if (!requireOpen())
        return false;
    return attempt([&] {
        // A bare index name lies beside the table, a name with a folder is resolved like a table
        // name (indexFile).
        m_orders->openIndex(indexFile(file));
    });
}

bool MYSERVER::SETORDER(const QString &tag)
{
    if (!requireOpen())
        return false;
    bool known = false;
    // An unknown tag comes back from the layer as false, not as an exception, and becomes NotFound
    // below.
    if (!attempt([&] { known = m_orders->setOrder(tag.trimmed().toStdString()); }))
        return false;
    if (!known)
        return fail(ServerError::NotFound, QStringLiteral("no order %1 for %2").arg(tag, FILESPEC()));
    notify(Notification::FileChanged);
    return true;
}

bool MYSERVER::SETORDER(int number)
{
    if (!requireOpen())
        return false;
    bool known = false;
    // Negative numbers are refused before the cast to size_t, which would turn -1 into a huge
    // order number.
    if (!attempt([&] { known = number >= 0 && m_orders->setOrder(std::size_t(number)); }))
        return false;
    if (!known)
        return fail(ServerError::NotFound, QStringLiteral("no order %1 for %2").arg(number).arg(FILESPEC()));
    notify(Notification::FileChanged);
    return true;
}

QString MYSERVER::ORDER() const { return m_orders ? QString::fromStdString(m_orders->order()) : QString(); }

QStringList MYSERVER::ORDERNAMES() const
{
    QStringList names;
    if (m_orders)
        for (const std::string &name : m_orders->tagNames())
            names.append(QString::fromStdString(name));
    return names;
}

QString MYSERVER::ORDKEY(const QString &tag) const
{
    return m_orders ? QString::fromStdString(m_orders->tagKeyExpression(tag.toStdString())) : QString();
}

bool MYSERVER::SEEK(const QString &key, bool exact, bool softSeek)
{
    m_found = false;
    return reposition([&] {
        // With exact false, "RO" finds "ROADS"; with exact true the whole key must match. A failed
        // move gives false just as a miss does.
        m_found = m_orders->seek(key.toStdString(), exact ? xbase::SeekMatch::Exact : xbase::SeekMatch::Prefix, softSeek);
    }) && m_found;
}

bool MYSERVER::CREATEORDER(const QString &tag, const QString &file, const QString &keyExpression,
                           const QString &forCondition)
{
    if (!requireOpen())
        return false;
    if (!attempt([&] {
            xbase::TagDefinition definition;
            definition.name = tag.trimmed().toStdString();
            definition.keyExpression = keyExpression.toStdString();
            definition.forCondition = forCondition.toStdString();
            // An empty file name passes an empty path and leaves the choice of index file to the
            // layer.
            m_orders->createTag(definition, file.trimmed().isEmpty() ? std::filesystem::path() : indexFile(file));
            // The new order becomes controlling, is flushed to disk, and the area goes to its
            // first key.
            m_orders->setOrder(definition.name);
            m_orders->flush();
            m_orders->goTop();
        }))
        return false;
    notify(Notification::FileChanged);
    return true;
}

// ---- changes

bool MYSERVER::APPEND(bool releaseLocks)
{
    if (!requireOpen() || !attempt([&] {
            m_area->appendBlank(!releaseLocks);
            // Related children follow to the new record.
            m_orders->followRelations();
        }))
        return false;
    m_moveFailed = false;
    notify(Notification::Appended);
    return true;
}

bool MYSERVER::SAVERECORD()
{
    // Writes the record but, unlike COMMIT, does not flush the orders.
    return requireOpen() && attempt([&] { m_area->commit(); });
}

bool MYSERVER::CHANGED() const
{
    return m_area && m_area->dirty();
}

bool MYSERVER::COMMIT()
{
    return requireOpen() && attempt([&] {
        m_area->commit();
        // In turbo mode the orders are flushed only while the table is shared without a file lock;
        // with a file lock or exclusive use they wait for TURBOAUS or UNLOCK.
        if (!m_turbo || !(m_area->fileLocked() || !m_area->isShared()))
            m_orders->flush();
    });
}

CheckedCommit MYSERVER::COMMITCHECKED()
{
    if (!requireOpen())
        return CheckedCommit::Failed;
    const quint32 recno = RECNO();
    // Only a lock taken here is released on the failure paths, so a caller's own lock survives
    // them.
    const bool hadLock = m_area->isLocked(recno);
    if (!RLOCK())
        return STATUSKIND() == ServerError::Locked ? CheckedCommit::Locked : CheckedCommit::Failed;
    // Lets go of the lock without writing, so the pending changes stay as they are.
    const auto release = [&] {
        if (!hadLock)
            m_area->unlockRecord(recno);
    };
    xbase::WorkArea::DiskState state = xbase::WorkArea::DiskState::Unchanged;
    bool tookIn = false;
    // tookIn reports that another program's changes to fields this one left alone were taken into
    // the record.
    if (!attempt([&] { state = m_area->mergeWithDisk(&tookIn); })) {
        release();
        return CheckedCommit::Failed;
    }
    if (state != xbase::WorkArea::DiskState::Unchanged) {
        release();
        const bool deleted = state == xbase::WorkArea::DiskState::Deleted;
        fail(ServerError::Failed, QStringLiteral("record %1 of %2 was %3 by another program")
                                      .arg(recno)
                                      .arg(FILESPEC(), deleted ? QStringLiteral("deleted") : QStringLiteral("changed")));
        // The status names the record, such as "record 5 of /data/ROADS.DBF was changed by another
        // program".
        return deleted ? CheckedCommit::DeletedElsewhere : CheckedCommit::ChangedElsewhere;
    }
    // The write failure's kind and text stay the status after the lock is let go.
    if (!COMMIT()) {
        const QString failure = STATUS();
        const ServerError kind = STATUSKIND();
        release();
        fail(kind, failure);
        return CheckedCommit::Failed;
    }
    if (!UNLOCK())
        return CheckedCommit::Failed;
    // The windows show what another program wrote to the fields they left alone.
    if (tookIn)
        notify(Notification::RecordChanged);
    return CheckedCommit::Saved;
}

bool MYSERVER::underAppendLock(const std::function<bool()> &work)
{
    if (!requireOpen())
        return false;
    bool done = false;
    // True only when the header lock was taken and work itself returned true.
    return attempt([&] { m_area->underHeaderLock([&] { done = work(); }); }) && done;
}

bool MYSERVER::underWriteLocks(const std::function<bool()> &work)
{
    if (!requireOpen())
        return false;
    bool done = false;
    return attempt([&] {
        m_area->underHeaderLock([&] {
            // The orders' write locks are held for the whole work and released even when it
            // throws, before the header lock goes.
            m_orders->holdWriteLocks();
            try {
                done = work();
            } catch (...) {
                m_orders->releaseWriteLocks();
                throw;
            }
            m_orders->releaseWriteLocks();
        });
    }) && done;
}

bool MYSERVER::RLOCK(quint32 recno)
{
    if (!requireOpen())
        return false;
    bool locked = false;
    // recno 0 means the current record.
    if (!attempt([&] { locked = m_area->lockRecord(recno ? recno : m_area->recNo()); }))
        return false;
    if (!locked)
        return m_area->isReadOnly() ? fail(ServerError::ReadOnly, QStringLiteral("record %1 of %2 is locked")
                                                                      .arg(recno ? recno : RECNO())
                                                                      .arg(FILESPEC()))
                                    : fail(ServerError::Locked, lockedTableText(FILESPEC()));
    return true;
}

bool MYSERVER::FLOCK()
{
    if (!requireOpen())
        return false;
    bool locked = false;
    if (!attempt([&] { locked = m_area->lockFile(); }))
        return false;
    if (!locked)
        return m_area->isReadOnly() ? fail(ServerError::ReadOnly, QStringLiteral("%1 is locked").arg(FILESPEC()))
                                    : fail(ServerError::Locked, lockedTableText(FILESPEC()));
    return true;
}

bool MYSERVER::UNLOCK()
{
    if (!requireOpen())
        return false;
    return attempt([&] {
        // Any pending record change is written first, so UNLOCK also saves.
        m_area->commit();
        m_orders->flush(); // while the locks still keep the others out
        m_area->unlockAll();
    });
}

bool MYSERVER::ISLOCKED(quint32 recno) const
{
    return m_area && m_area->isLocked(recno ? recno : m_area->recNo());
}

bool MYSERVER::DELETERECORD()
{
    if (!requireOpen())
        return false;
    const quint32 recno = RECNO();
    const bool hadLock = m_area->isLocked(recno);
    // Deleting needs the record lock; a lock taken here is released afterwards, also when the
    // delete failed.
    if (!hadLock && !RLOCK())
        return false;
    const bool done = attempt([&] { m_area->deleteRecord(); });
    if (!hadLock)
        m_area->unlockRecord(recno);
    if (done)
        notify(Notification::Deleted);
    return done;
}

bool MYSERVER::RECALL()
{
    if (!requireOpen() || !attempt([&] { m_area->recall(); }))
        return false;
    // Recalling also sends Deleted, the notification for a change of the deletion flag.
    notify(Notification::Deleted);
    return true;
}

bool MYSERVER::REFRESH()
{
    // The buffered change is dropped and the record reread; windows are told through
    // RecordChanged.
    if (!requireOpen() || !attempt([&] { m_area->refresh(); }))
        return false;
    recordMoved();
    return true;
}

void MYSERVER::TURBOEIN()
{
    // Calls do not nest: a second TURBOEIN is ignored and one TURBOAUS ends turbo mode.
    if (m_turbo)
        return;
    m_turbo = true;
    // Turbo mode also suspends notifications, so a bulk load sends one FileChanged at its end.
    SUSPENDNOTIFICATION();
    if (m_orders)
        m_orders->setDeferredWrites(true);
}

void MYSERVER::TURBOAUS()
{
    if (!m_turbo)
        return;
    m_turbo = false;
    if (m_orders) {
        // Deferred writes are committed and flushed before deferral is switched off; a failure
        // stays in the status.
        attempt([&] {
            m_area->commit();
            m_orders->flush();
        });
        m_orders->setDeferredWrites(false);
    }
    RESETNOTIFICATION();
}

void MYSERVER::SUSPENDNOTIFICATION() { ++m_suspended; }

void MYSERVER::RESETNOTIFICATION()
{
    // Only the call that ends the last suspension sends FileChanged; a call with no suspension
    // does nothing.
    if (m_suspended > 0 && --m_suspended == 0)
        notify(Notification::FileChanged);
}

// ---- whole tables

bool MYSERVER::COPYTO(const QString &target, bool currentOnly)
{
    // The target is resolved like a table name: no extension gets .DBF.
    const std::filesystem::path copy = withTableExtension(target);
    if (!requireOpen())
        return false;
    int refused = 0;
    bool valueRefused = false;
    if (attempt([&] {
            try {
                m_area->copyTo(copy, currentOnly ? xbase::CopyScope::CurrentRecord : xbase::CopyScope::AllRecords);
            } catch (const xbase::OperationalError &e) {
                // The layer's error is read and rethrown, so attempt still sets the status.
                refused = e.systemError();
                valueRefused = e.kind() == xbase::OperationalError::Kind::ValueDoesNotFit;
                throw;
            }
        }))
        return true;
    // Apart from damage in this table, what failed is writing the copy; what the system
    // refused is named as it answered (a missing folder is no missing table).
    if (m_statusKind == ServerError::Corrupt)
        return false;
    m_statusFile = QString::fromStdString(copy.string());
    // A system error other than a lock becomes Failed with the system's cause, such as a full disk
    // while writing the copy.
    if (refused != 0 && m_statusKind != ServerError::Locked) {
        m_statusKind = ServerError::Failed;
        m_statusCause = platform::writeFailureCause(refused);
    } else if (valueRefused) {
        m_statusCause = m_status;   // the value the copy cannot hold (a character), as the layer names it
    }
    return false;
}

bool MYSERVER::APPENDFROM(const QString &source, bool includeDeleted)
{
    if (!requireOpen())
        return false;
    if (!attempt([&] {
            // The source is opened shared and read-only with this table's driver, and closed
            // inside attempt so a close error is reported.
            xbase::WorkArea from(withTableExtension(source), {xbase::Sharing::Shared, xbase::Access::ReadOnly,
                                                               m_area->driver()});
            m_area->appendFrom(from, includeDeleted);
            m_orders->followRelations();
            from.close();
        }))
        return false;
    notify(Notification::FileChanged);
    return true;
}

bool MYSERVER::APPENDFROM(MYSERVER &source, bool includeDeleted)
{
    if (!requireOpen())
        return false;
    // A closed source has no area to read from, so it is refused here.
    if (!source.m_area)
        return fail(ServerError::NotOpen, QStringLiteral("the source table is not open"));
    if (!attempt([&] {
            m_area->appendFrom(*source.m_area, includeDeleted);
            m_orders->followRelations();
        }))
        return false;
    notify(Notification::FileChanged);
    return true;
}

bool MYSERVER::SETRELATION(MYSERVER &child, const QString &keyExpression)
{
    if (!requireOpen())
        return false;
    if (!child.m_orders)
        return fail(ServerError::NotOpen, QStringLiteral("the related table is not open"));
    return attempt([&] { m_orders->setRelation(*child.m_orders, keyExpression.toStdString()); });
}

void MYSERVER::CLEARRELATION()
{
    if (m_orders)
        m_orders->clearRelations();
}

QString MYSERVER::FILESPEC() const
{
    // The absolute, normalised path of the open file, or empty when closed; fail then falls back
    // to m_file.
    return m_area ? QString::fromStdString(std::filesystem::absolute(m_area->path()).lexically_normal().string())
                  : QString();
}

QString MYSERVER::NAME() const
{
    // The file name without folder or extension: /data/ROADS.DBF gives ROADS.
    return m_area ? QString::fromStdString(m_area->path().stem().string()) : QString();
}

bool MYSERVER::CLOSE()
{
    // Closing a closed server succeeds and sends nothing.
    if (!m_area)
        return true;
    notify(Notification::Closing);
    // A change whose commit failed is dropped first, not tried again by the orders' end or
    // the area's close: the program was told it failed.
    const bool ok = attempt([&] {
        const std::optional<xbase::OperationalError> dropped = m_area->dropFailedChange();
        try {
            m_area->commit();
            m_orders->flush();
        } catch (const std::exception &) {
            if (!dropped) // else the lost change is what the status must tell
                throw;
        }
        if (dropped)
            throw *dropped;
    });
    // The orders are released before the area they were built on.
    m_orders.reset();
    bool closed = false;
    if (ok) {
        closed = attempt([&] { m_area->close(); });
    } else {
        // After a failure the area is still closed; its own error is swallowed.
        try {
            m_area->close();
        } catch (const std::exception &) { // the status keeps the first failure
        }
    }
    m_area.reset();
    return ok && closed;
}

void MYSERVER::setTableLog(std::function<void(const QString &line)> log)
{
    // An empty function removes the sink.
    if (!log) {
        xbase::setLogSink({});
        return;
    }
    xbase::setLogSink([log = std::move(log)](const std::string &line) { log(QString::fromStdString(line)); });
}

QString MYSERVER::createIfMissing(const QString &file, const Structure &structure)
{
    const std::filesystem::path path = withTableExtension(file);
    std::error_code ec;
    // An error from exists counts as missing; making the table then fails quietly, and the open
    // reports it.
    if (!std::filesystem::exists(path, ec)) {
        try {
            makeTable(path, structure, {});
        } catch (const std::exception &) { // a failure shows when the server opens it
        }
    }
    return file;
}

void MYSERVER::makeTable(const std::filesystem::path &path, const Structure &structure, const QList<MadeOrder> &orders)
{
    const std::filesystem::path temporary =
        path.parent_path() / (path.stem().string() + "." + std::to_string(::getpid()) + ".TMP");
    struct Companion
    {
        std::filesystem::path made;
        std::filesystem::path target;
    };
    const auto companion = [&](const char *extension) {
        std::filesystem::path made = temporary;
        made.replace_extension(extension);
        return Companion{made, xbase::companionPath(path, extension)};
    };
    const Companion companions[] = {companion(".FPT"), companion(".CDX")};
    // The temporary names go on every exit, success included; the placed hard links keep the
    // files.
    const auto removeMade = qScopeGuard([&] {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        for (const Companion &c : companions)
            std::filesystem::remove(c.made, ignored);
    });

    xbase::WorkArea::create(temporary, fieldsOf(structure), xbase::Driver::Dbfcdx);
    // The orders are built while the table still has its temporary name, so nobody sees it without
    // them.
    if (!orders.isEmpty()) {
        xbase::WorkArea area(temporary, {xbase::Sharing::Exclusive, xbase::Access::ReadWrite, xbase::Driver::Dbfcdx});
        xbase::WorkAreaOrders tags(area);
        for (const MadeOrder &order : orders) {
            xbase::TagDefinition definition;
            definition.name = order.tag.toStdString();
            definition.keyExpression = order.keyExpression.toStdString();
            tags.createTag(definition, {});
        }
        area.close();
    }

    std::error_code linkError;
    std::vector<const Companion *> placed;
    // Companions are linked first and the table last, so once the .DBF exists its memo and index
    // are there too.
    for (const Companion &c : companions) {
        std::error_code ignored;
        if (!std::filesystem::exists(c.made, ignored))
            continue;
        std::filesystem::create_hard_link(c.made, c.target, linkError);
        if (linkError)
            break;
        placed.push_back(&c);
    }
    if (!linkError)
        std::filesystem::create_hard_link(temporary, path, linkError);
    if (!linkError)
        return;
    // Not beside another program's table: only the files that are still this one's go.
    for (const Companion *c : placed) {
        std::error_code ignored;
        if (std::filesystem::equivalent(c->made, c->target, ignored))
            std::filesystem::remove(c->target, ignored);
    }
    // file_exists means another program put its table there first; that ends without error once
    // the links made here are removed.
    if (linkError != std::errc::file_exists)
        throw std::filesystem::filesystem_error("cannot put the table in place", path, linkError);
}

bool MYSERVER::ensureOrder(const QString &tag, const QString &keyExpression)
{
    const auto hasOrder = [&] { return ORDERNAMES().contains(tag, Qt::CaseInsensitive); };
    const QString indexName = NAME() + QStringLiteral(".CDX");
    const auto openIndexOfOthers = [&] {
        // An index file named after the table, lying beside it, is opened while the order is still
        // unknown, so an order already on disk is found rather than made again.
        if (!hasOrder() && platform::pathExists(QFileInfo(FILESPEC()).dir().filePath(indexName)))
            SETINDEX(indexName);
    };
    if (!requireOpen())
        return false;
    openIndexOfOthers();
    // A read-only table cannot get the order; SETORDER below then fails with NotFound.
    if (!hasOrder() && !m_area->isReadOnly()) {
        // A lock held past the wait leaves its own status: nothing is missing, waiting may help.
        if (!waitForLock([this] { return FLOCK(); }))
            return false;
        // Looked for again under the file lock, since another program may have built the index
        // during the wait.
        openIndexOfOthers();
        if (!hasOrder())
            CREATEORDER(tag, NAME(), keyExpression);
        UNLOCK();
    }
    return SETORDER(tag) && GOTOP();
}

bool MYSERVER::waitForLock(const std::function<bool()> &lock, int waitMs)
{
    // A thread that bounds its lock waits bounds this one too.
    if (const auto bound = xbase::threadLockWait())
        waitMs = std::min(waitMs, int(bound->count()));
    QElapsedTimer timer;
    timer.start();
    // Retries every 0.5 ms while the failure is Locked and waitMs has not passed; any other
    // failure ends the wait at once.
    while (!lock()) {
        if (m_statusKind != ServerError::Locked || timer.elapsed() > waitMs)
            return false;
        QThread::usleep(500);
    }
    return true;
}

bool MYSERVER::CREATE(const QString &file, const Structure &structure, const QString &driver, QString *error)
{
    try {
        // Unlike makeTable, the file is created directly under its own name, with no orders.
        xbase::WorkArea::create(withTableExtension(file), fieldsOf(structure), xbase::driverFromName(driver.toStdString()));
        return true;
    } catch (const std::exception &e) {
        if (error) {
            // The German message names the full path and, when the system refused, its cause.
            const auto *refused = dynamic_cast<const xbase::OperationalError *>(&e);
            *error = QStringLiteral("Die Tabelle %1 lässt sich nicht anlegen.")
                         .arg(QString::fromStdString(withTableExtension(file).string()));
            if (refused && refused->systemError() != 0)
                *error += u' ' + platform::writeFailureCause(refused->systemError());
        }
        return false;
    }
}

} // namespace maker
