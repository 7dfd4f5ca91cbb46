/*
 * Splits a command line into inputs: each blank-separated word, or each parenthesised form read as
 * a tree of lists, strings, numbers and symbols. readCommandLine drives the scan, readForm
 * recurses over nested lists and collects every string literal in reading order, and readString
 * decodes escapes. An input whose list is not closed before the end of the text is marked
 * incomplete and takes the rest of the line.
 */
#include "lispreader.h"

namespace cadstandin {

namespace {

// Only space, CR, LF and tab separate words; other whitespace is part of a word.
bool isBreak(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t';
}

// Reads one string literal starting after its opening quote; stops after the closing quote.
QString readString(const QString &text, qsizetype &pos)
{
    QString value;
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c == u'"')
            return value;
        // A backslash at the very end of the text is kept as a backslash.
        if (c != u'\\' || pos >= text.size()) {
            value += c;
            continue;
        }
        const QChar e = text.at(pos++);
        // Up to three digits after a backslash are read as an octal code, so \101 gives code 65.
        if (e.isDigit()) {
            int code = e.digitValue();
            for (int n = 1; n < 3 && pos < text.size() && text.at(pos).isDigit(); ++n)
                code = code * 8 + text.at(pos++).digitValue();
            value += QChar(code);
        } else if (e == u'n') {
            value += u'\n';
        } else if (e == u'r') {
            value += u'\r';
        } else if (e == u't') {
            value += u'\t';
        } else if (e == u'e') {
            value += QChar(27);
        } else {
            value += e;   // \\ and \" and any other escaped character stand for themselves
        }
    }
    // A string without a closing quote ends at the end of the text with what was read so far.
    return value;
}

// Reads the form at pos (blanks skipped); collects string literals. False at an unclosed list.
bool readForm(const QString &text, qsizetype &pos, LispForm &form, QStringList &strings)
{
    while (pos < text.size() && isBreak(text.at(pos)))
        ++pos;
    if (pos >= text.size())
        return false;
    const QChar c = text.at(pos);
    if (c == u'(') {
        ++pos;
        form.kind = LispForm::Kind::List;
        for (;;) {
            while (pos < text.size() && isBreak(text.at(pos)))
                ++pos;
            if (pos >= text.size())
                return false;
            if (text.at(pos) == u')') {
                ++pos;
                return true;
            }
            LispForm item;
            if (!readForm(text, pos, item, strings))
                return false;
            form.items.append(item);
        }
    }
    if (c == u'"') {
        ++pos;
        form.kind = LispForm::Kind::String;
        form.text = readString(text, pos);
        strings.append(form.text);
        return true;
    }
    const qsizetype start = pos;
    while (pos < text.size() && !isBreak(text.at(pos)) && text.at(pos) != u'(' && text.at(pos) != u')'
           && text.at(pos) != u'"')
        ++pos;
    if (pos == start) {   // a stray ")"
        ++pos;
        form.kind = LispForm::Kind::Symbol;
        form.text = c;
        return true;
    }
    form.text = text.mid(start, pos - start);
    bool number = false;
    // A word that parses as a double, such as 1.5 or -3, is a Number; anything else, such as T or
    // nil, is a Symbol.
    form.text.toDouble(&number);
    form.kind = number ? LispForm::Kind::Number : LispForm::Kind::Symbol;
    return true;
}

} // namespace

// The head symbol is compared without regard to case, so a list headed by COMMAND matches
// isCall("command").
bool LispForm::isCall(const QString &function) const
{
    return kind == Kind::List && !items.isEmpty() && items.front().kind == Kind::Symbol
           && items.front().text.compare(function, Qt::CaseInsensitive) == 0;
}

QList<CommandInput> readCommandLine(const QString &text)
{
    QList<CommandInput> inputs;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (isBreak(text.at(pos))) {
            ++pos;
            continue;
        }
        CommandInput input;
        const qsizetype start = pos;
        if (text.at(pos) == u'(') {
            input.isLisp = true;
            // On an unclosed list pos ends at the end of the text, so this input's text runs to
            // the end of the line.
            input.complete = readForm(text, pos, input.form, input.strings);
        } else {
            while (pos < text.size() && !isBreak(text.at(pos)))
                ++pos;
        }
        input.text = text.mid(start, pos - start);
        inputs.append(input);
    }
    return inputs;
}

} // namespace cadstandin
