// automate: calls an automation object from the command line, as the CAD-side add-on does.

#include "platform/automation/client.h"
#include "platform/automation/error.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>

using namespace platform::automation;

namespace {

// Printed to stdout on --help and to stderr after every malformed command line; the step and
// argument forms described here are what parseSteps and parseArgument accept.
const char usage[] =
    "Usage: automate PROGID STEP [STEP...]\n"
    "\n"
    "Gets the running automation object of PROGID (starting its server through the\n"
    "session bus when none runs) and performs the steps on it in turn. Each step but\n"
    "the last must give an object, on which the next step is performed; the last\n"
    "step's value is printed.\n"
    "\n"
    "Steps:\n"
    "  MEMBER [ARG...]     call the method MEMBER with the arguments that follow it\n"
    "  .PROPERTY           read the property\n"
    "  .PROPERTY= ARG      write the property (the step gives the empty value)\n"
    "Member names are matched without regard to case.\n"
    "\n"
    "Arguments (a word of one of these forms is an argument, any other word a step):\n"
    "  s:TEXT   text          i:42           integer       f:1.5   float\n"
    "  b:true   b:false       logical        d:2026-12-14  date    d:  the empty date\n"
    "  empty    the empty value\n"
    "\n"
    "Output: the value in the same form (s:, i:, f:, b:, d:, empty), or \"object\" for an\n"
    "object, followed by one line feed. A text is printed as it is, line breaks included.\n"
    "\n"
    "Example: automate AutoCAD.Application .Preferences .Files .SupportPath\n"
    "         automate Morvellian2000.Application ShowMessage s:INFO \"s:Hallo|Welt\"\n"
    "\n"
    "Exit status: 0 done; 1 the call failed (the error kind and message go to stderr as\n"
    "\"automate: KIND: MESSAGE\"); 2 the command line is malformed.\n";

// Thrown for a malformed command line; main turns it into exit status 2 and prints the usage after
// the message.
struct UsageError
{
    QString message;
};

// One member access on the current object; args holds the argument words that followed the member
// word, and a Set holds exactly one, the value to write.
struct Step
{
    enum class Kind { Invoke, Get, Set };
    Kind kind = Kind::Invoke;
    QString member;
    Arguments args;
};

// A word is an argument when it is the bare word empty or starts with one of five type letters and
// a colon, so "i:" alone counts as an argument while "x:1" or ".Name" is a step.
bool isArgument(const QString &word)
{
    static const QRegularExpression form(QStringLiteral("^[sifbd]:"));
    return word == QLatin1String("empty") || form.match(word).hasMatch();
}

// The type letter picks the conversion of the text after the colon: "i:42" gives integer 42,
// "i:4x" fails toLongLong and throws, "b:yes" throws because only true and false are accepted, and
// "d:" gives an invalid QDate that is allowed as the empty date.
Value parseArgument(const QString &word)
{
    if (word == QLatin1String("empty"))
        return {};
    const QString body = word.mid(2);
    bool ok = true;
    Value value;
    // No default is needed, since parseSteps calls this only for words isArgument accepted.
    switch (word.front().unicode()) {
    case 's': value = body; break;
    case 'i': value = body.toLongLong(&ok); break;
    case 'f': value = body.toDouble(&ok); break;
    case 'b':
        ok = body == QLatin1String("true") || body == QLatin1String("false");
        value = body == QLatin1String("true");
        break;
    case 'd':
        value = QDate::fromString(body, QStringLiteral("yyyy-MM-dd"));
        ok = body.isEmpty() || value.date().isValid();
        break;
    }
    if (!ok)
        throw UsageError{QStringLiteral("malformed argument \"%1\"").arg(word)};
    return value;
}

// Walks the words left to right: each non-argument word opens a new step and each argument word is
// appended to the step before it. For example ".Files= s:X Open s:a i:2" gives a Set of Files with
// one argument and an Invoke of Open with two.
QList<Step> parseSteps(const QStringList &words)
{
    QList<Step> steps;
    for (const QString &word : words) {
        if (isArgument(word)) {
            if (steps.isEmpty())
                throw UsageError{QStringLiteral("argument \"%1\" before any member").arg(word)};
            if (steps.back().kind == Step::Kind::Get)
                throw UsageError{QStringLiteral("a property read takes no argument: \"%1\"").arg(word)};
            steps.back().args.append(parseArgument(word));
            continue;
        }
        Step step;
        step.member = word;
        // A leading dot marks a property and a trailing = turns the read into a write; "." or ".="
        // leave an empty member, which is rejected below.
        if (word.startsWith(u'.')) {
            step.member = word.mid(1);
            step.kind = Step::Kind::Get;
            if (step.member.endsWith(u'=')) {
                step.member.chop(1);
                step.kind = Step::Kind::Set;
            }
        }
        if (step.member.isEmpty())
            throw UsageError{QStringLiteral("a step without a member name: \"%1\"").arg(word)};
        steps.append(step);
    }
    // Write arguments are counted only after all words are read, because they arrive as later
    // words.
    for (const Step &step : steps)
        if (step.kind == Step::Kind::Set && step.args.size() != 1)
            throw UsageError{QStringLiteral("writing %1 takes exactly one argument").arg(step.member)};
    if (steps.isEmpty())
        throw UsageError{QStringLiteral("no member given")};
    return steps;
}

// Prints a value in the same prefixed form the arguments use; text is not escaped, so it may span
// several lines.
QString textForm(const Value &value)
{
    switch (value.type()) {
    case ValueType::Empty: return QStringLiteral("empty");
    case ValueType::Text: return QStringLiteral("s:") + value.text();
    case ValueType::Integer: return QStringLiteral("i:") + QString::number(value.integer());
    case ValueType::Float:
        return QStringLiteral("f:") + QString::number(value.number(), 'g', QLocale::FloatingPointShortest);
    case ValueType::Logical: return value.logical() ? QStringLiteral("b:true") : QStringLiteral("b:false");
    case ValueType::Date: return QStringLiteral("d:") + value.date().toString(QStringLiteral("yyyy-MM-dd"));
    case ValueType::Object: return QStringLiteral("object");
    }
    return {};
}

// Set gives the empty value; parseSteps guarantees its single argument exists for front().
Value perform(Object &object, const Step &step)
{
    switch (step.kind) {
    case Step::Kind::Invoke: return object.invoke(step.member, step.args);
    case Step::Kind::Get: return object.get(step.member);
    case Step::Kind::Set: object.set(step.member, step.args.front()); return {};
    }
    return {};
}

// Runs the steps; the values are released before the function returns.
QString run(const QString &progId, const QList<Step> &steps)
{
    // The first step is performed on the object obtained for the ProgID, and each later one on
    // whatever the previous step returned.
    Value current = getOrStartObject(progId);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // A step can only be performed on an object; when the current value is none, the run ends
        // with a BadArgument error.
        if (current.type() != ValueType::Object)
            throw AutomationError(AutomationError::Kind::BadArgument,
                                  QStringLiteral("%1 gave no object to call %2 on")
                                      .arg(steps.at(i - 1).member, steps.at(i).member));
        current = perform(*current.object(), steps.at(i));
    }
    return textForm(current);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList words = app.arguments().mid(1);
    // Help is checked before anything else, so -h anywhere on the line wins over a malformed rest.
    if (words.contains(QLatin1String("--help")) || words.contains(QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    try {
        if (words.size() < 2)
            throw UsageError{QStringLiteral("a ProgID and at least one step are needed")};
        const QString output = run(words.front(), parseSteps(words.mid(1)));
        // The line feed is appended before encoding and everything goes out through fwrite, so
        // text with embedded line breaks is printed byte for byte as UTF-8.
        const QByteArray bytes = (output + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return 0;
    } catch (const UsageError &error) {
        std::fprintf(stderr, "automate: %s\n\n%s", qPrintable(error.message), usage);
        return 2;
    } catch (const AutomationError &error) {
        std::fprintf(stderr, "automate: %s: %s\n", qPrintable(AutomationError::kindName(error.kind())),
                     qPrintable(error.message()));
        return 1;
    }
}
