#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QTableView;

namespace maker {

class MYSERVER;
class ServerTableModel;

// The modal choice from a list of texts, or from the records of a table, with a title. The
// first entry is preselected; a double click or "OK" confirms. After SHOW(), RESULT is 1
// when confirmed and 2 when cancelled. A choice of texts gives the chosen text in AUSWAHL
// (empty when the list was empty or the choice was cancelled); a choice of records gives
// the chosen record number in RECORD (0 when cancelled or the table was empty) and leaves
// the server on the record it stood on.
class WDLGAUSWAHL : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString AUSWAHL READ AUSWAHL)
    Q_PROPERTY(int RESULT READ RESULT)
    Q_PROPERTY(quint32 RECORD READ RECORD)

public:
    WDLGAUSWAHL(QWidget *owner, const QString &title, const QStringList &texts);
    // The records in the server's controlling order, one column per field, or only the
    // columns of the named fields in that order.
    WDLGAUSWAHL(QWidget *owner, const QString &title, MYSERVER &server, const QStringList &fields = {});

    int SHOW();
    QString AUSWAHL() const { return m_auswahl; }
    int RESULT() const { return m_result; }
    quint32 RECORD() const { return m_record; }

private:
    void addButtons(QWidget *choices);

    QListWidget *m_list = nullptr;
    QTableView *m_table = nullptr;
    ServerTableModel *m_model = nullptr;
    QString m_auswahl;
    quint32 m_record = 0;
    int m_result = 2;
};

} // namespace maker
