#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace maker {

// The modal one-line input dialog: a prompt, a line edit (masked for passwords when asked)
// and the buttons "OK" and "Abbrechen". After SHOW(), EINGABE is the typed text (empty when
// the user cancelled) and RESULT is 1 when confirmed, 2 when cancelled.
class WDLGEINGABE : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString EINGABE READ EINGABE)
    Q_PROPERTY(int RESULT READ RESULT)

public:
    WDLGEINGABE(QWidget *owner, const QString &prompt, bool masked);

    int SHOW();
    QString EINGABE() const { return m_eingabe; }
    int RESULT() const { return m_result; }

private:
    QLineEdit *m_edit;
    QString m_eingabe;
    int m_result = 2;
};

} // namespace maker
