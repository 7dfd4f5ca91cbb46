#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cadstandin {

// A read LISP form: an atom (symbol, string, number) or a list of forms.
struct LispForm
{
    enum class Kind { Symbol, String, Number, List };
    Kind kind = Kind::Symbol;
    QString text;            // the symbol or number as written, the string's decoded content
    QList<LispForm> items;   // lists only

    bool isCall(const QString &function) const;   // a list whose first item is that symbol
};

// One input the command line takes from a text: a command word, ended by a blank or a line
// break, or a LISP expression, from its "(" to the matching ")".
struct CommandInput
{
    QString text;          // as it stood in the sent text
    bool isLisp = false;
    bool complete = true;  // false: the text ended inside the expression
    LispForm form;         // LISP inputs only
    QStringList strings;   // decoded string literals of the expression, in reading order
};

// Splits a sent text the way the command line reads it: blanks and line breaks between
// inputs end them; inside an expression they belong to it, and inside a string literal only
// the escapes \\ \" \n \r \t \e and \ddd (octal) are special.
QList<CommandInput> readCommandLine(const QString &text);

} // namespace cadstandin
