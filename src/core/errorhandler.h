#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace core {

// A file the program needed could not be opened.
class FileOpenError : public std::runtime_error
{
public:
    explicit FileOpenError(const QString &file);
    const QString &file() const { return m_file; }

private:
    QString m_file;
};

// The program-wide error handler, in force from the end of start-up: every recovery point
// (a menu command, a toolbar button, a button of a window, and every other event the program
// handles: app::GuardedApplication) runs its operation through runGuarded, which hands an
// escaping exception here and abandons the operation.
//   - a failed automation call to another program: nothing is shown;
//   - an error that the called program reported (its member failed): a warning box
//     "Systemmeldung" with its description;
//     both are logged: "ActiveX-Aufruf fehlgeschlagen (Kind): message";
//   - a drawing preview that cannot be read: a warning box "Systemmeldung";
//   - a file that could not be opened: an error box "Fehler" naming the file;
//   - a box or window that could not be drawn (platform::WindowRefused: no file descriptor
//     left): logged, nothing shown;
//   - anything else: an error beep, then the default handler (an error box with the
//     exception's text).
// A box of the handler's own that cannot be drawn is logged in its place.
// Automation requests that clients send to this program have their own recovery point: the
// client gets the error as its answer.
void OLEERROR(std::exception_ptr error);

// The default handler that OLEERROR hands unknown errors to: it writes a report to the error
// log (the support mail asks the user to attach it) and shows the error in a box.
void defaultErrorHandler(std::exception_ptr error);

// The error log: KFERROR.LOG in the work directory, one line per report, "dd.MM.yyyy
// hh:mm:ss computer name, tab, text" in Windows-1252 with CR LF, appended to. No folder set:
// nothing is written.
void setErrorLogFolder(const QString &folder);

template <class Operation>
bool runGuarded(Operation &&operation)
{
    try {
        operation();
        return true;
    } catch (...) {
        OLEERROR(std::current_exception());
        return false;
    }
}

} // namespace core
