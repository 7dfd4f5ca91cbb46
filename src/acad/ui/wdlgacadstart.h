#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace acad {

// The form of the new-drawing dialog: its controls, named by their object names (GRB1,
// FT_NAME, SLE_ZEICHNUNGSNAME, GRB2, FT_PROTOTYP, SLE_PROTOTYP, PB_PROTOTYP, CHKB_PROTOTYP,
// PB_OK, PB_ABBRUCH), with their captions and tooltips. No behaviour.
class WDLGACADSTART_KF : public QDialog
{
    Q_OBJECT

public:
    explicit WDLGACADSTART_KF(QWidget *owner);

protected:
    QGroupBox *m_grb1;
    QLabel *m_ftName;
    QLineEdit *m_sleZeichnungsname;
    QGroupBox *m_grb2;
    QLabel *m_ftPrototyp;
    QLineEdit *m_slePrototyp;
    QPushButton *m_pbPrototyp;
    QCheckBox *m_chkbPrototyp;
    QPushButton *m_pbOk;
    QPushButton *m_pbAbbruch;
};

// The new-drawing dialog: asks for the name of a new drawing and the drawing template to
// start it from. Its caller creates it with the owner (the project window), sets
// ZEICHNUNGSNAME, shows it modally (exec) and then reads ZEICHNUNGSNAME, Result, PROTOTYP and
// the owner's property LPROTOTYP. On closing with a button it writes the owner's properties
// CZEICHNUNG (the name; empty after "Abbrechen") and LPROTOTYP ("OK": whether the template
// is to be used). "OK" with a name of blanks only is refused with a warning and the dialog
// stays open. The rules live in acad/newdrawing.h.
class WDLGACADSTART : public WDLGACADSTART_KF
{
    Q_OBJECT
    Q_PROPERTY(QString ZEICHNUNGSNAME READ ZEICHNUNGSNAME WRITE setZEICHNUNGSNAME)
    Q_PROPERTY(QString PROTOTYP READ PROTOTYP WRITE setPROTOTYP)
    Q_PROPERTY(int Result READ Result)

public:
    // INIT: the template field gets the configured template; the dialog is centred on the screen.
    explicit WDLGACADSTART(QWidget *owner);

    QString ZEICHNUNGSNAME() const;
    void setZEICHNUNGSNAME(const QString &name);
    QString PROTOTYP() const;
    QString setPROTOTYP(const QString &templateFile);   // gives the new text
    int Result() const { return result(); }   // 1 after "OK", 0 otherwise

    // The buttons' operations.
    Q_INVOKABLE void PB_PROTOTYP();   // picks a template file; cancelling empties the field
    Q_INVOKABLE void PB_OK();
    Q_INVOKABLE void PB_ABBRUCH();

private:
    void EDITCHANGE(QLineEdit *control);
    void BUTTONCLICK(QAbstractButton *control);

    QPointer<QWidget> m_owner;
};

// A file-open dialog for a drawing template (*.DWT, any case) in the SYS folder: the chosen
// file's full path, or the empty text when the user cancels.
QString GETACADPROTOTYP(QWidget *owner);

} // namespace acad
