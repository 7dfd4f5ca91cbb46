#pragma once

#include "maker/myserver.h"

#include <QDate>

namespace projects {

// A table of drawings per project (ACADDWG.DBF in the work directory unless another file is
// given): PROJEKT C 8, NAME C 150, D_ERSTELL D, T_ERSTELL C 8, D_BEARB D, T_BEARB C 8,
// ZINFO M. Its order ACADDWG (UPPER(PROJEKT)+UPPER(NAME)) lives in the table's production
// index, made when missing; it becomes controlling only when asked for (order 1).
class DBZEICHNUNG_KF : public maker::MYSERVER
{
    Q_OBJECT

public:
    static constexpr char defaultName[] = "ACADDWG.DBF";
    static constexpr char defaultDriver[] = "DBFNTX";

    // The table is opened as it is (not created); `order` 1 makes ACADDWG controlling.
    explicit DBZEICHNUNG_KF(const QString &file = QString::fromLatin1(defaultName), bool shared = false,
                            bool readOnly = false, const QString &driver = QString::fromLatin1(defaultDriver),
                            int order = 0, QObject *parent = nullptr);

    static maker::Structure FIELDDESC();
    // Creates an empty table of this layout.
    static bool create(const QString &file, const QString &driver = QString::fromLatin1(defaultDriver));

    QString PROJEKT() { return FIELDGETTRIM(QStringLiteral("PROJEKT")); }
    bool setPROJEKT(const QString &value) { return FIELDPUT(QStringLiteral("PROJEKT"), value); }
    QString NAME_() { return FIELDGETTRIM(QStringLiteral("NAME")); }
    bool setNAME_(const QString &value) { return FIELDPUT(QStringLiteral("NAME"), value); }
    QDate D_ERSTELL() { return FIELDGET(QStringLiteral("D_ERSTELL")).toDate(); }
    bool setD_ERSTELL(const QDate &value) { return FIELDPUT(QStringLiteral("D_ERSTELL"), value); }
    QString T_ERSTELL() { return FIELDGETTRIM(QStringLiteral("T_ERSTELL")); }
    bool setT_ERSTELL(const QString &value) { return FIELDPUT(QStringLiteral("T_ERSTELL"), value); }
    QDate D_BEARB() { return FIELDGET(QStringLiteral("D_BEARB")).toDate(); }
    bool setD_BEARB(const QDate &value) { return FIELDPUT(QStringLiteral("D_BEARB"), value); }
    QString T_BEARB() { return FIELDGETTRIM(QStringLiteral("T_BEARB")); }
    bool setT_BEARB(const QString &value) { return FIELDPUT(QStringLiteral("T_BEARB"), value); }
    QString ZINFO() { return FIELDGET(QStringLiteral("ZINFO")).toString(); }
    bool setZINFO(const QString &value) { return FIELDPUT(QStringLiteral("ZINFO"), value); }
};

} // namespace projects
