/*
 * Exposes a project window to automation clients as an object whose methods and properties forward
 * to the window's ProjectDocument and its ProjectRequests. The constructor declares them all once,
 * and each handler goes through document(), which fails with core::closedWindowError once the
 * document is gone. optionalNumber and optionalText turn arguments into numbers and text. Requests
 * with nothing to answer return the object itself through self().
 */
#include "projects/projectface.h"

#include "projects/projectdocument.h"

#include "projects/topobase.h"
#include "maker/globalstore.h"
#include "platform/automation/error.h"
#include "platform/shorttext.h"

#include <optional>

namespace projects {
namespace {

using platform::automation::Arguments;
using platform::automation::AutomationError;
using platform::automation::Object;
using platform::automation::Value;
using platform::automation::ValueType;

std::optional<double> optionalNumber(const Arguments &args, int index)
{
    // A missing or empty argument counts as no number at all. WRITEDB turns that into 0 for the
    // value and the count, but leaves the weights unset.
    if (index >= args.size() || args.at(index).isEmpty())
        return std::nullopt;
    const Value &value = args.at(index);
    if (value.type() != ValueType::Text)
        return value.number();
    bool ok = false;
    const double number = value.text().trimmed().toDouble(&ok);
    if (!ok)
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("Das %1. Argument ist keine Zahl: %2")
                                  .arg(index + 1)
                                  .arg(platform::shortenedQuote(value.text())));
    return number;
}

QString optionalText(const Arguments &args, int index)
{
    // A left-out argument and an empty one therefore give the same empty text.
    if (index >= args.size() || args.at(index).isEmpty())
        return {};
    return args.at(index).text();
}

} // namespace

ProjectFace::ProjectFace(QObject *window, ProjectDocument *document, std::function<QString()> askTopobasePassword)
    : WindowFace(window), m_document(document), m_askTopobasePassword(std::move(askTopobasePassword))
{
    declareRequests();
    declareProperties();
}

ProjectDocument &ProjectFace::document() const
{
    // target() is called before the document is checked, so every request and property fails on a
    // closed window before doing anything.
    target();
    if (m_document.isNull())
        throw core::closedWindowError();
    return *m_document;
}

// shared_from_this needs the face to be owned by a std::shared_ptr. Returning the object lets a
// client chain calls.
Value ProjectFace::self() { return Value(std::shared_ptr<Object>(shared_from_this())); }

void ProjectFace::declareRequests()
{
    addMethod("CREATEDB", 3, 3, [this](const Arguments &a) {
        return Value(document().requests().CREATEDB(a.at(0).text(), a.at(1).text(), a.at(2).text()));
    });
    addMethod("OPENDB", 2, 2,
              [this](const Arguments &a) { return Value(document().requests().OPENDB(a.at(0).text(), a.at(1).text())); });
    addMethod("CLOSEDB", 0, 0, [this](const Arguments &) { return Value(document().requests().CLOSEDB()); });
    addMethod("GOTOPDB", 0, 0, [this](const Arguments &) { return Value(document().requests().GOTOPDB()); });
    addMethod("SKIPDB", 0, 0, [this](const Arguments &) {
        document().requests().SKIPDB();
        return self();
    });
    addMethod("NEXTCODEDB", 0, 0, [this](const Arguments &) { return Value(document().requests().NEXTCODEDB()); });
    addMethod("FIELDGETDB", 1, 1, [this](const Arguments &a) {
        const std::optional<QString> value = document().requests().FIELDGETDB(a.at(0).text());
        // A field the requests cannot give becomes an empty Value rather than empty text, so
        // clients can tell the two cases apart.
        return value ? Value(*value) : Value();
    });
    addMethod("NUMDB", 0, 0, [this](const Arguments &) { return Value(document().requests().NUMDB()); });
    addMethod("GETHANDLE", 0, 0, [this](const Arguments &) { return Value(document().requests().GETHANDLE()); });
    addMethod("GETLFDNUM", 0, 0, [this](const Arguments &) { return Value(document().requests().GETLFDNUM()); });
    // Arguments after the fourth may be left out or empty. WRITEDB("A1", "Wand", "2.5", "1F")
    // writes value 2.5, count 0, an empty type and no weights. A value or count given as text must
    // parse as a number.
    addMethod("WRITEDB", 4, 9, [this](const Arguments &a) {
        BalanceRecord record;
        record.code = a.at(0).text();
        record.designation = a.at(1).text();
        record.value = optionalNumber(a, 2).value_or(0);
        record.handle = a.at(3).text();
        record.type = optionalText(a, 4);
        record.count = optionalNumber(a, 5).value_or(0);
        record.weight1 = optionalNumber(a, 6);
        record.weight2 = optionalNumber(a, 7);
        record.weight3 = optionalNumber(a, 8);
        return Value(document().requests().WRITEDB(record));
    });
    addMethod("SHOWOBJLIST", 0, 1, [this](const Arguments &a) {
        document().requests().SHOWOBJLIST(optionalText(a, 0));
        return self();
    });
    addMethod("SHOWFLBIL", 0, 1,
              [this](const Arguments &a) { return Value(document().requests().SHOWFLBIL(optionalText(a, 0))); });
    addMethod("HIDEFLBIL", 0, 0, [this](const Arguments &) {
        document().requests().HIDEFLBIL();
        return self();
    });
    addMethod("REFRESHFLBIL", 0, 0, [this](const Arguments &) {
        document().requests().REFRESHFLBIL();
        return self();
    });

    // The Topobase bridge is not part of the program: the requests say so (see topobase.h).
    addMethod("WRITE2TB", 0, 0, [this](const Arguments &) {
        // Called only for its checks, so a closed window raises its error before the bridge is
        // reached.
        document();
        // Without a password callback, the question answers with empty text.
        const auto ask = [this] { return m_askTopobasePassword ? m_askTopobasePassword() : QString(); };
        projects::WRITE2TB(nullptr, &target(), maker::GetGlobal(QStringLiteral("CDBKPATH")).toString(), ask);
        return self();
    });
    addMethod("TBDWT", 0, 0, [this](const Arguments &) {
        document();
        projects::TBDWT(nullptr, maker::GetGlobal(QStringLiteral("CGFKPATH")).toString());
        return self();
    });
    addMethod("CREATETBPROTOTYP", 0, 0, [this](const Arguments &) {
        document();
        return Value(projects::CREATETBPROTOTYP(maker::GetGlobal(QStringLiteral("CGFKPATH")).toString()));
    });
}

void ProjectFace::declareProperties()
{
    // Each folder property has a getter only. The field name is captured as a pointer to a string
    // literal, which lives for the whole program.
    for (const char *field : {"Z_PFAD", "R_PFAD", "S_PFAD", "T_PFAD", "K_PFAD", "M_PFAD"})
        addProperty(QString::fromLatin1(field), [this, field] { return Value(document().folder(field)); });
    addProperty("TESTSTRING", [this] {
        document();
        // Answers the window's windowTitle property after the fixed German lead.
        return Value(QStringLiteral("Ich bin das Projekt ") + target().property("windowTitle").toString());
    });
    addProperty(
        "CZEICHNUNG", [this] { return Value(document().CZEICHNUNG); },
        [this](const Value &v) { document().CZEICHNUNG = v.text(); });
    addProperty(
        "LPROTOTYP", [this] { return Value(document().LPROTOTYP); },
        [this](const Value &v) { document().LPROTOTYP = v.logical(); });
    // Write-only: no getter is given, so clients can set the flag but not read it.
    addProperty("LDWGSTART", {}, [this](const Value &v) { document().drawingStart = v.logical(); });
}

} // namespace projects
