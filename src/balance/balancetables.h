#pragma once

#include "maker/myserver.h"

#include <QString>

#include <functional>

namespace balance {

// A drawing's balance tables lie in the project's attribute-data folder, one per kind:
// "FL" areas, "LI" lengths, "ME" quantities, named <folder><KIND>_<drawing>.DBF with their
// index <folder><KIND>_<drawing>.CDX. Fields, in this order:
//   CODE_NR C 20, BEZEICHN C 220, FLAECHE N 10+d,d, WERT1 N 3, WERT2 N 3, WERT3 N 3,
//   OBJ_ID C 10, LFD_NUM N 4, LFD_NUM2 N 4, TYPUS C 30, ANZAHL N 10,2
// Orders: CODE_NR on "UPPER(CODE_NR)" (controlling), OBJ_ID on "UPPER(OBJ_ID)".
namespace fields {
constexpr const char *CODE_NR = "CODE_NR";
constexpr const char *BEZEICHN = "BEZEICHN";
constexpr const char *FLAECHE = "FLAECHE";
constexpr const char *WERT1 = "WERT1";
constexpr const char *WERT2 = "WERT2";
constexpr const char *WERT3 = "WERT3";
constexpr const char *OBJ_ID = "OBJ_ID";
constexpr const char *LFD_NUM = "LFD_NUM";
constexpr const char *LFD_NUM2 = "LFD_NUM2";
constexpr const char *TYPUS = "TYPUS";
constexpr const char *ANZAHL = "ANZAHL";
} // namespace fields

// Whether the kind (blanks around it and case ignored) is one of "FL", "LI" and "ME".
bool isBalanceKind(const QString &kind);

// The table's path without ".DBF": folder + kind (trimmed, upper case) + "_" + drawing
// (trimmed). The folder is used as it stands, so it ends with its separator.
QString balanceTableBase(const QString &folder, const QString &kind, const QString &drawing);

// Creates the empty balance table of a drawing: shows "Ich erzeuge die Datenbank " + the
// table's path (without ".DBF") through `statusText`, erases an existing .DBF of that name and
// creates the table with the driver "DBFCDX"; FLAECHE gets the whole number of decimals that
// the text `decimals` holds ("2.7": 2; no number: 0). Its index is built when FLSERVER first
// opens it. A failure shows the warning box "Fehler beim Erzeugen der Sachdatenbank!" and
// answers false: also more decimals than a numeric field can hold, and an old table that
// another server (a window, the CAD side's table, another program) holds open, which is left
// as it is.
bool CREATEOBJEKTDB(const QString &drawing, const QString &decimals, const QString &kind, const QString &folder,
                    const std::function<void(const QString &)> &statusText = {});

// The server of one balance table, opened shared from its path without ".DBF". Every open
// builds both orders anew in the table's index file (so a table written without its index is
// in order again) and leaves CODE_NR controlling, on the first record.
class FLSERVER : public maker::MYSERVER
{
    Q_OBJECT

public:
    explicit FLSERVER(const QString &tableBase, QObject *parent = nullptr);
};

} // namespace balance
