/*
 * The open table of a MYSERVER is shown as a Qt table model that keeps a snapshot of the field
 * structure, record numbers and cell values, which reload fills by walking the server. The
 * server's notified signal keeps that snapshot current. A record or field change refreshes one
 * cached row in place, while appends, deletes, file changes and closing cause a full reload. Edits
 * travel the other way: setData moves the server to the row's record and writes through FIELDPUT.
 */
#include "maker/servertablemodel.h"

#include "maker/fieldtext.h"

#include <QSignalBlocker>

namespace maker {

// The signal is connected before the first reload. m_server is a QPointer, so a server destroyed
// elsewhere later reads as null, and setData then refuses.
ServerTableModel::ServerTableModel(MYSERVER *server, QObject *parent) : QAbstractTableModel(parent), m_server(server)
{
    if (m_server)
        connect(m_server, &MYSERVER::notified, this, &ServerTableModel::serverNotified);
    reload();
}

int ServerTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int ServerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

// Cells come from the cached m_values and not from the server, so painting never moves the
// server's record. Numeric fields are aligned right and all others left.
QVariant ServerTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const StructureRow &field = m_fields.at(index.column());
    const QVariant &value = m_values.at(index.row()).at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return fieldText(field, value);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((isNumericField(field) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ServerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_fields.size() ? QVariant(m_fields.at(section).name) : QVariant();
    return section >= 0 && section < m_records.size() ? QVariant(m_records.at(section)) : QVariant();
}

Qt::ItemFlags ServerTableModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool ServerTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_server || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // The text is converted to the field's type first, so text that is refused leaves the server
    // where it stood.
    const std::optional<QVariant> fieldValueOfText = fieldValue(m_fields.at(index.column()), value.toString());
    if (!fieldValueOfText)
        return false;
    const quint32 recno = recordOfRow(index.row());
    // The server moves only when it stands on another record, and then only if the leave check
    // (when one is set) agrees and GOTO succeeds. Columns count from 0 and FIELDPUT positions from
    // 1, so column 2 writes field 3.
    if (m_server->RECNO() != recno && ((m_mayLeaveRecord && !m_mayLeaveRecord()) || !m_server->GOTO(recno)))
        return false;
    return m_server->FIELDPUT(index.column() + 1, *fieldValueOfText);
}

quint32 ServerTableModel::recordOfRow(int row) const
{
    return row >= 0 && row < m_records.size() ? m_records.at(row) : 0;
}

// The lookup uses the hash built in reload rather than a scan. A record missing from the last walk
// gives -1.
int ServerTableModel::rowOfRecord(quint32 recno) const
{
    return m_rowOf.value(recno, -1);
}

// Field positions 1 to fieldCount are read from whatever record the server stands on, so m_server
// must be set when this is called.
QVariantList ServerTableModel::currentValues(int fieldCount)
{
    QVariantList values;
    values.reserve(fieldCount);
    for (int position = 1; position <= fieldCount; ++position)
        values.append(m_server->FIELDGET(position));
    return values;
}

// The new rows are built in locals and swapped in between beginResetModel and endResetModel, so
// views never see a half-filled model. With no server, or no table open, the model becomes empty.
void ServerTableModel::reload()
{
    Structure fields;
    QList<quint32> records;
    QList<QVariantList> values;
    if (m_server && m_server->USED()) {
        // Blocking the server's signals also keeps the moves of the walk from reaching
        // serverNotified and re-entering this model.
        const QSignalBlocker quiet(m_server.data());
        const quint32 standing = m_server->RECNO();
        // The first move writes the current record's pending changes; when that fails
        // (its lock is held elsewhere) the rows stay as they were.
        if (!m_server->GOTOP())
            return;
        fields = m_server->DBSTRUCT();
        while (!m_server->ISEOF()) {
            records.append(m_server->RECNO());
            values.append(currentValues(static_cast<int>(fields.size())));
            // A failed SKIP ends the walk, keeping the rows gathered so far.
            if (!m_server->SKIP(1))
                break;
        }
        m_server->GOTO(standing);
    }
    beginResetModel();
    m_fields = fields;
    m_records = records;
    m_values = values;
    m_rowOf.clear();
    for (int row = 0; row < m_records.size(); ++row)
        m_rowOf.insert(m_records.at(row), row);
    endResetModel();
}

// Column -1 refreshes every cell of the current record's row, and any other column refreshes just
// that cell. A record that was not in the last walk has no row and is ignored.
void ServerTableModel::updateCurrentRow(int column)
{
    const int row = rowOfRecord(m_server->RECNO());
    if (row < 0)
        return;
    if (column < 0) {
        m_values[row] = currentValues(columnCount());
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    } else {
        m_values[row][column] = m_server->FIELDGET(column + 1);
        emit dataChanged(index(row, column), index(row, column));
    }
}

void ServerTableModel::serverNotified(Notification kind, const QString &detail)
{
    switch (kind) {
    case Notification::RecordChanged:
        updateCurrentRow();
        break;
    case Notification::FieldChanged:
        // FIELDPOS counts from 1 and columns from 0. A position of 0 therefore becomes column -1,
        // which refreshes the whole row.
        updateCurrentRow(m_server->FIELDPOS(detail) - 1);
        break;
    case Notification::Appended:
    case Notification::Deleted:
    case Notification::FileChanged:
        reload();
        break;
    case Notification::Closing:
        // The server is disconnected and dropped before the reload, so the reload sees no server
        // and empties the model.
        disconnect(m_server, nullptr, this, nullptr);
        m_server = nullptr;
        reload();
        break;
    }
}

} // namespace maker
