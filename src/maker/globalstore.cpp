/*
 * Keeps the values in one function-local static hash, made on first use, with keys upper-cased on
 * insert and lookup.
 */
#include "maker/globalstore.h"

#include <QHash>

namespace maker {

namespace {

QHash<QString, QVariant> &store()
{
    static QHash<QString, QVariant> entries;
    return entries;
}

} // namespace

void SetGlobal(const QString &key, const QVariant &value)
{
    store().insert(key.toUpper(), value);
}

QVariant GetGlobal(const QString &key)
{
    return store().value(key.toUpper());
}

void AxitGlobal()
{
    store().clear();
}

} // namespace maker
