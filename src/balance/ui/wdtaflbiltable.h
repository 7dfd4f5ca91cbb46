#pragma once

#include "balance/balancelist.h"
#include "ui/mydatawindow.h"

#include <QString>

class QPushButton;
class QTreeView;

namespace maker {
class MYSERVER;
}

namespace balance::ui {

class WDTAFLBIL;

// A balance table page of the balance window: the list of all objects of one balance (areas,
// lengths or quantities) in the order of their codes, "&Zeigen..." (zoom AutoCAD to the
// clicked object), "&Kopieren..." (the balance as tab-separated text on the clipboard) and
// "&Drucken..." (the report of the kind's template in the work directory). The window's
// workbook button takes the page's balance.
class WDTAFLBILTABLE : public ::ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    // `table` stays the caller's; it is read once, the list does not follow later changes.
    WDTAFLBILTABLE(WDTAFLBIL *owner, maker::MYSERVER *table, BalanceKind mode);

    BalanceKind mode() const { return m_balance.kind; }
    const BalanceList &balance() const { return m_balance; }
    // The list: a view over the balance (a list of tens of thousands of objects must show at
    // once, which a list of items built one by one does not).
    QTreeView *list() const { return m_list; }
    QPushButton *showButton() const { return m_showButton; }
    QString selectedHandle() const { return m_selectedHandle; }

    // A mouse button pressed on a row of the list (-1: beside the rows). The row's object is
    // taken only while its code is still in the table; when another program's lock keeps the
    // table from being searched, the planner may try again ("Wiederholen") or leave the
    // selection as it was ("Abbrechen").
    void LISTVIEWMOUSEBUTTONDOWN(int row);
    // "&Zeigen..." is enabled when a row was clicked and AutoZoom is off.
    void CHKPBZEIGEN();
    void PBZEIGEN();
    // False (and a German message) when the clipboard did not take the text.
    bool PBKOPIEREN(bool showMessage = true);
    void PBDRUCKEN();

private:
    void buildForm();
    void sizeColumns();
    // Seeks the code in the table; false when it is not there or the planner gave up on a lock.
    bool seekCode(const QString &code);

    WDTAFLBIL *m_owner;
    maker::MYSERVER *m_table;
    BalanceList m_balance;
    QString m_selectedHandle;
    QTreeView *m_list = nullptr;
    QPushButton *m_showButton = nullptr;
};

} // namespace balance::ui
