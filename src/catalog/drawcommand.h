#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace maker {
class MYSERVER;
}

namespace catalog {

// BEFEHL as the program accepts it: one LISP symbol, without blanks, quotes, parentheses,
// ";" or line breaks, so that the draw line can only call that command.
bool isLispSymbol(const QString &name);

// The fields of a record that its draw line is built from.
struct DrawSource
{
    QString objbef;
    QString befehl;
    QString code;
    double flaeche = 0;
};
DrawSource drawSource(maker::MYSERVER &table);

// The draw line of an object, or why there is none.
struct DrawLine
{
    QString line;  // the command line to send; empty when there is nothing to send
    QString error; // why the record cannot be drawn; empty when it can (or is a group row)
};

// An object drawn by its own command (OBJBEF "1") gives the LISP call of that command with
// the code as its string argument; other objects give the add-on's command of their kind
// ("br-fläche ", "br-markierung ", "br-punkt ") followed by the code and a blank. A group row
// (no kind, no command) gives nothing. The code must be digits and the command one symbol.
DrawLine buildDrawLine(const DrawSource &record);

// The names of the line-type definitions in the text of a line-type file: a line that begins
// with "*" and holds a "," defines the name between them (not trimmed).
QStringList lineTypeNames(const QString &fileText);

// The line-type names the catalogue offers: "continuous", then the names of every *.LIN
// file of the folders in order (the metric standard file ACADISO.LIN only when
// `measurement` is 1, the imperial ACAD.LIN only when it is not). Files that cannot be read
// are skipped; empty folder entries are skipped.
QStringList READLINETYPES(const QStringList &folders, int measurement);

// Draws the object in AutoCAD: makes AutoCAD visible, sends the draw line and brings
// AutoCAD's window to the front. Answers why nothing was sent (empty when the line went, or
// when the record is a group row that has nothing to draw).
QString drawObject(const DrawSource &record);

// How long the catalogue waits for AutoCAD's support path and MEASUREMENT: a window opening
// must not be held up for the access functions' full retry limit by an AutoCAD that does
// not answer.
inline constexpr std::chrono::milliseconds kAcadReadWait{2000};

// AutoCAD's support folders (its support path split at ";"), and the line types found there
// for AutoCAD's MEASUREMENT; both empty-handed when AutoCAD cannot be asked within
// kAcadReadWait.
QStringList acadSupportFolders();
QStringList acadLineTypes(const QStringList &supportFolders);

} // namespace catalog
