#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform::reports {

// The rows a report section prints, read front to back; a report may read a source more
// than once (once per section that names it), so rewind() starts over.
// Values: QString (trailing blanks are dropped when printed), numbers (int, qlonglong,
// double), QDate, bool; a null QVariant prints as nothing and sums as 0.
// A table-backed source implements this over its table server.
class RowSource
{
public:
    virtual ~RowSource() = default;

    virtual QStringList fieldNames() const = 0;
    // Back to before the first row.
    virtual void rewind() = 0;
    // To the next row; false when there is none.
    virtual bool next() = 0;
    // A field of the current row, by its position in fieldNames().
    virtual QVariant value(int field) const = 0;
    // The decimals a number field holds (a table's numeric field has its own), by position;
    // -1 when the source does not say.
    virtual int decimals(int /*field*/) const { return -1; }
};

// Rows held in memory: each row a list of values in the order of the field names
// (missing trailing values read as null), and the decimals of the fields that have them, in
// the same order (missing ones: -1).
class MemoryRowSource : public RowSource
{
public:
    MemoryRowSource(QStringList fieldNames, QList<QVariantList> rows, QList<int> decimals = {});

    QStringList fieldNames() const override { return m_fieldNames; }
    void rewind() override { m_current = -1; }
    bool next() override;
    QVariant value(int field) const override;
    int decimals(int field) const override { return m_decimals.value(field, -1); }

private:
    QStringList m_fieldNames;
    QList<int> m_decimals;
    QList<QVariantList> m_rows;
    qsizetype m_current = -1;
};

} // namespace platform::reports
