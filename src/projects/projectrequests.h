#pragma once

#include "balance/balancetables.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace maker {
class MYSERVER;
}

namespace projects {

// One measured object of a drawing as the CAD side writes it. The weights left out are taken
// from the designation table (its WERT1..WERT3 of the code; -1 for a code it lacks; 0 when no
// designation table is open).
struct BalanceRecord
{
    QString code;
    QString designation;
    double value = 0;
    QString handle;
    QString type;                   // empty when not passed
    double count = 0;               // 0 when not passed
    std::optional<double> weight1;
    std::optional<double> weight2;
    std::optional<double> weight3;
};

// The requests the CAD side sends to an open project to create, fill, read and show the balance
// tables of a drawing, as a plain service: the project window's automation face checks the
// arguments' types and forwards here. It works on the project record the project table server
// stands on, as saved (its S_PFAD is the attribute-data folder, where the balance tables lie),
// and holds at most one open balance table.
//
// Names that become part of a file name (drawing, kind prefix) must be plain names
// (platform::isPlainFileName), and the project must have an attribute-data folder; otherwise
// the request throws AutomationError (BadArgument), after its log line. Every request that
// logs writes its line first.
class ProjectRequests
{
public:
    struct Hooks
    {
        std::function<void(const QString &)> log;          // one line of the program's log
        std::function<void(const QString &)> statusText;   // the shell's status bar text
        // Opens the designation table of the current object profile (a table with CODE_NR and
        // WERT1..WERT3 whose controlling order is the upper-cased code); none: no such table.
        std::function<std::unique_ptr<maker::MYSERVER>()> openDesignationTable;
        // The windows on a drawing's balances, made by the program's window side and not yet
        // shown: the balance window on top of the area table <folder>FL_<drawing>.DBF, and the
        // object explorer of a drawing. None given: the requests show nothing.
        std::function<QObject *(const QString &areaTable)> createBalanceWindow;
        std::function<QObject *(const QString &folder, const QString &drawing)> createObjectExplorer;
        // Why another program's lock kept such a window from reading its tables whole (German,
        // naming the table); empty when it read them. None given: never.
        std::function<QString(QObject *window)> lockedOut;
        // The balance window open on that area table, whoever opened it; none: nullptr.
        std::function<QObject *(const QString &areaTable)> balanceWindowOn;
        // Hides a balance window (false) or shows it on top (true), and shows an object
        // explorer. Showing may wait for the planner in a box, while the CAD side's next
        // requests are answered.
        std::function<void(QObject *window, bool visible)> setBalanceWindowVisible;
        std::function<void(QObject *explorer)> showObjectExplorer;
    };

    ProjectRequests(maker::MYSERVER &project, Hooks hooks);
    ~ProjectRequests();
    ProjectRequests(const ProjectRequests &) = delete;
    ProjectRequests &operator=(const ProjectRequests &) = delete;

    // "1" when the table was created anew and opened, else "0" (the creation's warning box
    // tells the user why); a table that could not be created leaves no table open. The
    // drawing is trimmed and the kind trimmed and upper-cased once, for the file name and for
    // the area test: a new area table first closes the balance window this project window
    // opened, and any other balance window on the drawing's area table. Opens the designation
    // table when none is open. A kind other than FL, LI and ME
    // is refused (BadArgument) before anything changes.
    QString CREATEDB(const QString &drawing, const QString &decimals, const QString &prefix);
    // "1" opened, on its first record; "0" and the warning "Achtung" when the file is missing,
    // and the table open before is closed, as after any open that failed. A table that is there and cannot be opened (damaged, locked, no file descriptor left), or
    // one whose folder cannot be searched for it, is refused with the German reason (see
    // refuse); no table is open then.
    QString OPENDB(const QString &drawing, const QString &prefix);
    // "1" when an open balance table was closed, else "0"; closes the designation table too.
    QString CLOSEDB();
    QString GOTOPDB();
    void SKIPDB();
    // From the current record to the first one of the next object code in code order; that
    // code trimmed, or empty at the end of the table (or without a table).
    QString NEXTCODEDB();
    // The field's value in the current record as trimmed text (numbers with the field's
    // decimals); nothing without a table or for a field it lacks.
    std::optional<QString> FIELDGETDB(const QString &field);
    // Numbers the records 1..n in code order and answers n; an empty table is left as it is
    // and answers 1, and without a table the answer is 0. When a number would not fit LFD_NUM, or a record cannot be written, the request
    // fails (see refuse); no record is numbered when not all of them can be.
    int NUMDB();
    QString GETHANDLE();
    int GETLFDNUM();
    // Writes the object into the record of its handle (whole handle trimmed, any case),
    // appending one when no record has it or the handle is empty. "1" when written; "0" when
    // it failed (the reason goes to the log in German), and without an open table (then with
    // the warning "Write").
    QString WRITEDB(const BalanceRecord &record);
    // An empty drawing name gives a message box; otherwise, when at least one of the
    // drawing's three balance tables exists, the window this project showed before is
    // closed, and so is any other balance window on the drawing (one per drawing), and a new
    // one is made, kept (weakly: a window the user closed is forgotten) and only then shown,
    // so that a request answered while its boxes wait reaches it. A window closed so takes
    // the dialogs it has open with it (core::destroyWindow). A new window that another
    // program's lock kept from reading its tables whole is destroyed unshown and the request
    // refused with the German reason (MemberFailed). SHOWFLBIL answers 0 in every other case.
    void SHOWOBJLIST(const QString &drawing);
    int SHOWFLBIL(const QString &drawing);
    // Hide the kept balance window, or show it again; nothing when there is none.
    void HIDEFLBIL();
    void REFRESHFLBIL();
    // Closes the object explorer (the project window does so when it is destroyed). Its
    // balance window stays open, kept for the project: the project opened again holds it.
    void closeObjectExplorer();

    // The project record's folder field (Z_PFAD, S_PFAD, ...) without trailing blanks, as the
    // record stood when these requests were made or was last saved: a folder chosen on the
    // information page and not saved is not the project's, and the CAD side neither hears of
    // it nor writes its balance tables there.
    QString folder(const char *field) const;
    // The project record was written: its folders are the project's from now on. A balance
    // table open in another attribute-data folder is closed, and the table of its name in the
    // new folder opened when there is one. Without one, the requests on the balance table
    // (GOTOPDB SKIPDB NEXTCODEDB FIELDGETDB NUMDB GETHANDLE GETLFDNUM WRITEDB) are refused at
    // once with the German reason (see refuse) until the CAD side opens, creates or closes a
    // table: it never closed this one.
    void recordSaved();
    // The open balance table, or nullptr.
    balance::FLSERVER *balanceTable() const { return m_balanceTable.get(); }
    bool hasDesignationTable() const { return m_designationTable != nullptr; }
    // Closes the balance table (the project window does so when it is destroyed).
    void closeBalanceTable();

private:
    void log(const QString &line) const;
    QString attributeFolder() const;
    void requirePlainName(const QString &text, const QString &what) const;
    // Opens the balance table; when it cannot be opened none is open, and `failure` (when given)
    // tells why (maker::openFailure).
    bool openBalanceTable(const QString &tableBase, std::optional<QString> *failure = nullptr);
    void followAttributeFolder();
    void refuseIfClosedByFolderChange(const QString &request) const;
    double weight(const QString &code, const char *field) const;
    bool write(const BalanceRecord &record);
    // Logs why the request was not carried out and lets the client hear it (AutomationError,
    // MemberFailed, with the same German reason).
    [[noreturn]] void refuse(const QString &request, const QString &reason) const;
    bool checkDrawing(const QString &drawing, const QString &caption, const QString &text) const;
    void refuseLockedOut(const QString &request, QObject *window) const;
    // Whether one of the drawing's balance tables is there; refuses `request` when that cannot
    // be told (a folder that cannot be searched).
    bool anyBalanceTable(const QString &request, const QString &folder, const QString &drawing) const;
    void closeBalanceWindows(const QString &areaTable);
    QPointer<QObject> &balanceWindow() const;

    maker::MYSERVER &m_project;
    qint64 m_projectNumber = 0;
    QHash<QString, QString> m_savedFolders;   // by field name
    Hooks m_hooks;
    std::unique_ptr<balance::FLSERVER> m_balanceTable;
    QString m_tableClosedByFolderChange;   // the table's name, until the CAD side opens or closes one
    std::unique_ptr<maker::MYSERVER> m_designationTable;
    QPointer<QObject> m_objectExplorer;
};

} // namespace projects
