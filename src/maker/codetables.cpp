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

} // namespace

CodeTable::CodeTable(const QString &file, const QString &foreignField, QObject *parent)
    : MYSERVER(createIfMissing(file, layoutWith(foreignField)), true, false, QStringLiteral("DBFCDX"), parent)
{
    if (USED())
        ensureOrder(foreignField, QStringLiteral("UPPER(%1)").arg(foreignField));
}

dbNutzZuOrd::dbNutzZuOrd(QObject *parent) : CodeTable(QStringLiteral("NUTZZORD.DBF"), QStringLiteral("ARCINFO"), parent) {}

dbStadtbau::dbStadtbau(QObject *parent) : CodeTable(QStringLiteral("STADTBAU.DBF"), QStringLiteral("STADTBAU"), parent) {}

dbWSLC::dbWSLC(QObject *parent) : CodeTable(QStringLiteral("WSLC.DBF"), QStringLiteral("WSLC"), parent) {}

} // namespace maker
