#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace maker {

// The modal choice from a list of texts, with a title. The first text is preselected; a
// double click or "OK" confirms. After SHOW(), RESULT is 1 when confirmed (AUSWAHL the
// chosen text, empty when the list was empty) and 2 when cancelled (AUSWAHL empty).
class WDLGAUSWAHL : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString AUSWAHL READ AUSWAHL)
    Q_PROPERTY(int RESULT READ RESULT)

public:
    WDLGAUSWAHL(QWidget *owner, const QString &title, const QStringList &texts);

    int SHOW();
    QString AUSWAHL() const { return m_auswahl; }
    int RESULT() const { return m_result; }

private:
    QListWidget *m_list;
    QString m_auswahl;
    int m_result = 2;
};

} // namespace maker
