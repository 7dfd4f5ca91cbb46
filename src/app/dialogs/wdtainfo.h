#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;

namespace platform {
class FilmControl;
}

namespace app::dialogs {

// The about box: version, the date of the AutoCAD-side module, the maker's contact lines,
// and the film "morve.mpg" of the work directory with its credit line (text 5026); neither
// when the film or the media player is missing, or when the film cannot be played.
class WDTAINFO : public QDialog
{
    Q_OBJECT

public:
    // `version`: the version text; `programFolder`: where MORVELLIAN.VLX lies.
    WDTAINFO(QWidget *owner, const QString &workDirectory, const QString &programFolder, const QString &version);

    QString versionLine() const;
    QString detailLine() const;
    // The credit line's text; empty while it is hidden.
    QString creditLine() const;

    // "DB: 15.18.05 CAD: " and the module's date (dd.MM.yyyy), or the empty date's text.
    static QString detailText(const QString &programFolder);

    // The film player while the film is on show, else nullptr.
    platform::FilmControl *film() const { return m_film; }

private:
    void hideFilm();

    platform::FilmControl *m_film = nullptr;
    QLabel *m_credit;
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
