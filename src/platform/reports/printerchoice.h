#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace platform::reports {

// The printer chosen in the printer set-up, kept for the program's run; empty for the
// system's default printer. Every print of the reports starts its print dialog on it.
const QString &chosenPrinter();
void setChosenPrinter(const QString &name);

// The printer a print starts on, given the printers the system knows now: the chosen one
// while it is still among them, otherwise empty (the system's default).
QString printerToStartOn(const QStringList &availablePrinters);

// Points printer at the chosen printer when the system still knows it; otherwise leaves it
// on the system's default.
void startOnChosenPrinter(QPrinter &printer);

// The printer set-up: the print dialog without the choices of a single print (page range,
// selection, file), starting on the chosen printer; OK makes the printer selected in it the
// chosen one. False when cancelled.
bool printerSetup(QWidget *owner);

} // namespace platform::reports
