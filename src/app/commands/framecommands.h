#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace maker {
class IniFileSpec;
}

namespace app::commands {

// Where the web page and the support address are kept: HKEY_CURRENT_USER, the program's
// key, values "Homepage" and "SupportEmail"; missing or empty values take these defaults.
inline constexpr char16_t kProgramKey[] = u"SOFTWARE\\Talvoro\\Brelvane\\Morvellian5";
inline constexpr char16_t kDefaultHomepage[] = u"https://www.talvoro.de/brelvane/";
inline constexpr char16_t kDefaultSupportAddress[] = u"support@talvoro.de";

// Hands `url` to the desktop's program for it; when there is none (or it does not start),
// an information box captioned `caption` (owned by `owner`) says what could not be opened and
// why.
bool openOnDesktop(const QUrl &url, const QString &caption, QObject *owner = nullptr);

QString homepageAddress();
QString supportAddress();

// GOWWW: opens the product's web page (or says that no web browser is set up).
void GOWWW();

// The hint shown before the support e-mail: what to describe and which files to attach
// (the error log of the work directory, FEHLER.TXT of the USR folder).
QString supportHintText(const QString &workDirectory);

// mailto:<address>?subject=Support-Anfrage&body=Ich habe eine Frage zu Brelvane
// Morvellian 5 Version: <version>, subject and body percent-encoded, so that a version
// text cannot add fields of its own.
QUrl supportMailLink(const QString &address, const QString &version);

// MAILTOSUPPORT: the hint box (owned by `owner`), then the prepared e-mail.
void MAILTOSUPPORT(const QString &workDirectory, const QString &version, QObject *owner = nullptr);

// ANWENDUNGEN_SICAD: the INI value "SICAD" of "Verzeichnisse" is a command line: its first
// word the program, the rest its arguments (quotes group words); started directly, never
// through a shell. An empty or wrong value starts nothing and says nothing.
void ANWENDUNGEN_SICAD(const maker::IniFileSpec &ini);

// ANWENDUNGEN_EDBS: says that the EDBS program is not installed.
void ANWENDUNGEN_EDBS();

// EXPLORER: opens the work directory in the desktop's file manager.
void EXPLORER(const QString &workDirectory);

// BRNTDDEHLP: opens DDE.HLP of the HLP folder with the desktop's program, or says where it
// was looked for.
void BRNTDDEHLP(const QString &workDirectory);

// PUNKTIMPORT: gets the running point-import program ("QAPOINTS.APPLICATION") or starts it;
// when neither works, the warning "Punkte importieren" owned by `owner`.
void PUNKTIMPORT(QObject *owner = nullptr);

// CHKSYSTEMPATHS: runs `openSettings` when BRELVANE.INI of the work directory names no
// AutoCAD folder (key "AutoCAD" of "Verzeichnisse").
void CHKSYSTEMPATHS(const QString &workDirectory, const std::function<void()> &openSettings);

} // namespace app::commands
