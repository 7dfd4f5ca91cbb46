#include "maker/codetables.h"

namespace maker {
namespace {

Structure layoutWith(const QString &foreignField)
{
    return {{foreignField, "C", 20, 0},
            {CodeTable::CODE_NR, "C", 20, 0},
            {CodeTable::DESCRIPT, "C", 120, 0},
            {CodeTable::SPECIFY, "C", 120, 0}};
}

QString keyOf(const QString &foreignField)
{
    return QStringLiteral("UPPER(%1)").arg(foreignField);
}

} // namespace

CodeTable::CodeTable(const QString &file, const QString &foreignField, QObject *parent)
    : MYSERVER(file, layoutWith(foreignField), {{foreignField, keyOf(foreignField)}}, parent), m_fileName(file)
{
    // A table that another program made without the order gets it now; without it no code is
    // found, so a table that cannot have it is closed, the reason kept.
    if (USED() && !ensureOrder(foreignField, keyOf(foreignField))) {
        const ServerError kind = STATUSKIND();
        const QString why = STATUS();
        CLOSE();
        fail(kind, why);
    }
}

dbNutzZuOrd::dbNutzZuOrd(QObject *parent) : CodeTable(QStringLiteral("NUTZZORD.DBF"), QStringLiteral("ARCINFO"), parent) {}

dbStadtbau::dbStadtbau(QObject *parent) : CodeTable(QStringLiteral("STADTBAU.DBF"), QStringLiteral("STADTBAU"), parent) {}

dbWSLC::dbWSLC(QObject *parent) : CodeTable(QStringLiteral("WSLC.DBF"), QStringLiteral("WSLC"), parent) {}

} // namespace maker
