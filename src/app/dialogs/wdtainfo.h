#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;

namespace app::dialogs {

// The about box: version, the date of the AutoCAD-side module, the maker's contact lines
// and the logo in the place of the film.
class WDTAINFO : public QDialog
{
    Q_OBJECT

public:
    // `version`: the version text; `programFolder`: where MORVELLIAN.VLX lies.
    WDTAINFO(QWidget *owner, const QString &workDirectory, const QString &programFolder, const QString &version);

    QString versionLine() const;
    QString detailLine() const;

    // "DB: 15.18.05 CAD: " and the module's date (dd.MM.yyyy), or the empty date's text.
    static QString detailText(const QString &programFolder);
};

// SHOWABOUTBOX: shows the about box modally.
void SHOWABOUTBOX(QWidget *owner, const QString &workDirectory, const QString &programFolder, const QString &version);

// The terms of use: LIZENZ.TXT of the work directory, shown read-only as stored.
class WDLGLIZENZ : public QDialog
{
    Q_OBJECT

public:
    WDLGLIZENZ(QWidget *owner, const QString &licenceFile);
    QString text() const;

private:
    QPlainTextEdit *m_text;
};

// SHOWLIZENZ: the viewer when LIZENZ.TXT exists in the work directory, else the warning.
void SHOWLIZENZ(QWidget *owner, const QString &workDirectory);

} // namespace app::dialogs
