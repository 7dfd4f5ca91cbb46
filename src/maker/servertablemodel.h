#pragma once

#include "maker/myserver.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantList>

#include <functional>

namespace maker {

// The records of a table server as a table: one row per record in the server's
// controlling order, deleted records hidden as the table layer hides them, one column per
// field (headed by its name, cells as fieldText shows them).
//
// The rows are gathered by walking the server itself, with its signals blocked so that
// bound windows do not see the walk, and the server is put back on the record it stood
// on. Walks happen when the model is made and when the server reports an append, a
// delete or a change of many records; a moved record or a changed field only updates the
// current record's row. Each walk is one model reset. A server that closes leaves the
// model empty.
//
// Cells can be edited: the server moves to the row's record and the value goes into that
// record (FIELDPUT), text that is no value of the field's type is refused. A move to another
// record asks the leave check first; when it says no, the edit is refused.
class ServerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ServerTableModel(MYSERVER *server, QObject *parent = nullptr);

    MYSERVER *server() const { return m_server; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Record number of a row, 0 for none; row of a record number, -1 when it has none.
    quint32 recordOfRow(int row) const;
    int rowOfRecord(quint32 recno) const;

    // Gathers the rows afresh (one reset).
    void reload();

    // Asked before an edit moves the server to another record (see MYDATAWINDOW::mayLeaveRecord).
    void setLeaveCheck(std::function<bool()> check) { m_mayLeaveRecord = std::move(check); }

private:
    void serverNotified(Notification kind, const QString &detail);
    QVariantList currentValues(int fieldCount);
    void updateCurrentRow(int column = -1);

    QPointer<MYSERVER> m_server;
    Structure m_fields;
    QList<quint32> m_records;
    QList<QVariantList> m_values;
    QHash<quint32, int> m_rowOf;
    std::function<bool()> m_mayLeaveRecord;
};

} // namespace maker
