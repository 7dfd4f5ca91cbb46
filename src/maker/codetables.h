#pragma once

#include "maker/myserver.h"

namespace maker {

// The code tables that convert object codes of other systems into the program's own:
// each holds the foreign code, CODE_NR (the program's object code), DESCRIPT and SPECIFY,
// with one order on the upper-cased foreign code, controlling, so a code is found by
// seeking it in upper case. Each is opened shared from its file in the work directory and
// created there, with its index, when missing: whole or not at all. A table that cannot be
// made, opened or given its order leaves the server unusable, STATUS() saying why.
//
// | class        | file          | foreign code | order    |
// | dbNutzZuOrd  | NUTZZORD.DBF  | ARCINFO C 20 | ARCINFO  |
// | dbStadtbau   | STADTBAU.DBF  | STADTBAU C 20| STADTBAU |
// | dbWSLC       | WSLC.DBF      | WSLC C 20    | WSLC     |
// CODE_NR C 20, DESCRIPT C 120, SPECIFY C 120 follow the foreign code in each.
class CodeTable : public MYSERVER
{
    Q_OBJECT

public:
    static constexpr const char *CODE_NR = "CODE_NR";
    static constexpr const char *DESCRIPT = "DESCRIPT";
    static constexpr const char *SPECIFY = "SPECIFY";

    // The table's file name, as the work directory holds it (also when it is not open).
    const QString &fileName() const { return m_fileName; }

protected:
    // `foreignField` is also the name of the order.
    CodeTable(const QString &file, const QString &foreignField, QObject *parent);

private:
    QString m_fileName;
};

class dbNutzZuOrd : public CodeTable
{
    Q_OBJECT
public:
    explicit dbNutzZuOrd(QObject *parent = nullptr);
};

class dbStadtbau : public CodeTable
{
    Q_OBJECT
public:
    explicit dbStadtbau(QObject *parent = nullptr);
};

class dbWSLC : public CodeTable
{
    Q_OBJECT
public:
    explicit dbWSLC(QObject *parent = nullptr);
};

} // namespace maker
