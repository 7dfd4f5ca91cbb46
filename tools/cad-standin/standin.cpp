#include "standin.h"

#include "platform/automation/error.h"
#include "platform/dwgpreviewwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

using platform::automation::AutomationError;

namespace cadstandin {

namespace {

// The exception that member bodies throw to make a call fail with the given text.
std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// A list the stand-in hands out as an object, as automation carries arrays.
class NameList : public StandinObject
{
public:
    // The names are captured by value, so a list already handed out does not change when LoadARX
    // or UnloadARX changes the session's list later.
    NameList(Session &session, const QStringList &names) : StandinObject(session, "List")
    {
        property("Count", [names] { return Value(int(names.size())); });
        method("Item", 1, 1, [names](const Arguments &a) {
            // Zero-based: with three names, 0 to 2 are valid and 3 throws.
            const qint64 index = a[0].integer();
            if (index < 0 || index >= names.size())
                throw failure(QStringLiteral("Item: index out of range"));
            return Value(names.at(index));
        });
    }
};

class Documents : public StandinObject
{
public:
    explicit Documents(Session &session) : StandinObject(session, "Documents")
    {
        // Reads the session's documents live, so the count follows later Add and Open calls.
        property("Count", [this] { return Value(int(m_session.documents.size())); });
        method("Item", 1, 1, [this](const Arguments &a) {
            const qint64 index = a[0].integer();
            if (index < 0 || index >= m_session.documents.size())
                throw failure(QStringLiteral("Item: index out of range"));
            return objectValue(m_session.documents.at(index));
        });
        // Adds a new document and makes it active even if the same file is already open; opening
        // one path twice gives two documents.
        method("Open", 1, 2, [this](const Arguments &a) {
            const QString path = a[0].text();
            if (!QFileInfo(path).isFile())
                throw failure(QStringLiteral("Open: no drawing file %1").arg(path));
            auto document = std::make_shared<Document>(m_session, QString());
            document->openFile(path);
            m_session.documents.append(document);
            m_session.activeDocument = document;
            return objectValue(document);
        });
        // The optional template argument is ignored; the name comes from the session's drawing
        // counter.
        method("Add", 0, 1, [this](const Arguments &) {
            return objectValue(m_session.newDocument());
        });
    }
};

class Files : public StandinObject
{
public:
    explicit Files(Session &session) : StandinObject(session, "Files")
    {
        // Reads and writes go to the session, so every Files object handed out sees the same
        // value.
        property("SupportPath", [this] { return Value(m_session.supportPath()); },
                 [this](const Value &v) { m_session.setSupportPath(v.text()); });
        property("PrinterStyleSheetPath", [this] { return Value(m_session.printerStyleSheetPath()); },
                 [this](const Value &v) { m_session.setPrinterStyleSheetPath(v.text()); });
    }
};

class Profiles : public StandinObject
{
public:
    explicit Profiles(Session &session) : StandinObject(session, "Profiles")
    {
        property("ActiveProfile", [this] { return Value(m_session.activeProfile()); },
                 [this](const Value &v) { m_session.setActiveProfile(v.text()); });
        method("CopyProfile", 2, 2, [this](const Arguments &a) {
            m_session.copyProfile(a[0].text(), a[1].text());
            return Value();
        });
    }
};

// The 2000 family keeps files and profiles in sub-objects, R14 has them on the preferences.
class Preferences : public StandinObject
{
public:
    explicit Preferences(Session &session) : StandinObject(session, "Preferences")
    {
        // The early return keeps the 2000 family from also getting the flat R14 properties below.
        if (session.personality() == Personality::Acad2000) {
            property("Files", [this] { return Value(std::make_shared<Files>(m_session)); });
            property("Profiles", [this] { return Value(std::make_shared<Profiles>(m_session)); });
            return;
        }
        property("SupportPath", [this] { return Value(m_session.supportPath()); },
                 [this](const Value &v) { m_session.setSupportPath(v.text()); });
        property("ActiveProfile", [this] { return Value(m_session.activeProfile()); },
                 [this](const Value &v) { m_session.setActiveProfile(v.text()); });
    }
};

// One entry per input, holding its text and decoded strings; "complete" is written only when
// false. For example, (setvar "X" 1) gives text "(setvar \"X\" 1)" and strings ["X"].
QJsonArray journalInputs(const QList<CommandInput> &inputs)
{
    QJsonArray list;
    for (const CommandInput &input : inputs) {
        QJsonObject entry{{"text", input.text}, {"strings", QJsonArray::fromStringList(input.strings)}};
        if (!input.complete)
            entry.insert("complete", false);
        list.append(entry);
    }
    return list;
}

} // namespace

QString fileNamePart(const QString &path)
{
    // Cuts after whichever separator comes last; with none, both searches give -1 and the whole
    // path is returned. "C:\a/b\c.dwg" gives "c.dwg".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// The preview of a saved drawing: a plan sheet with a few parcels, laid out from the
// drawing's name so that different drawings look different.
QImage sketchOf(const QString &name)
{
    QImage sheet(160, 120, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setPen(QPen(QColor(31, 78, 153), 2));
    painter.drawRect(4, 4, 151, 111);
    // qHash with its default seed gives the same value for the same name, so a name always gets
    // the same picture.
    const size_t seed = qHash(name);
    const QColor fills[] = {QColor(229, 115, 115), QColor(129, 199, 132), QColor(255, 183, 77), QColor(144, 202, 249)};
    // Six parcels in two rows of three: parcel 4 starts at x 10+1*48=58, y 12+1*50=62.
    for (int i = 0; i < 6; ++i) {
        const int x = 10 + i % 3 * 48;
        const int y = 12 + i / 3 * 50;
        // Two bits of the seed per parcel pick one of the four fills.
        painter.setBrush(fills[(seed >> (2 * i)) % 4]);
        painter.setPen(QPen(QColor(66, 66, 66), 1));
        // Widths range from 29 to 40 and heights from 29 to 42, so neighbouring parcels never
        // touch.
        painter.drawRect(x, y, 40 - int((seed >> i) % 12), 42 - int((seed >> (i + 3)) % 14));
    }
    painter.setPen(QPen(QColor(198, 40, 40), 3));
    // A red line crosses the sheet from a height between 60 and 79 on the left to one between 40
    // and 79 on the right.
    painter.drawLine(4, 60 + int(seed % 20), 155, 40 + int((seed >> 5) % 40));
    return sheet;
}

// --- Session ----------------------------------------------------------------------------

void Session::beBusyFor(int seconds)
{
    // Without a server there is nothing to make busy; main sets the server before the first call.
    if (!m_server)
        return;
    // A busy AutoCAD rejects calls at once; it does not hold them as a starting program does.
    m_server->setHoldLimit(std::chrono::milliseconds(0));
    m_server->setBusy(true);
    // Each call starts its own timer: beBusyFor(10) followed by beBusyFor(2) five seconds later
    // ends the busy phase after seven seconds.
    QTimer::singleShot(seconds * 1000, qApp, [server = m_server] { server->setBusy(false); });
}

void Session::quitSoon()
{
    // After the answer to the current call has left.
    QTimer::singleShot(50, qApp, &QCoreApplication::quit);
}

void Session::failMember(const QString &member, int times)
{
    // A count of -1 fails every call and 0 clears the failure; a new count replaces the earlier
    // one.
    m_options.failures.insert(member.toUpper(), times);
}

bool Session::consumeFailure(const QString &member)
{
    // With count 2, calls return true, true and then false; -1 is never decremented.
    const auto it = m_options.failures.find(member.toUpper());
    if (it == m_options.failures.end() || it.value() == 0)
        return false;
    if (it.value() > 0)
        --it.value();
    return true;
}

QString Session::caption() const
{
    // With no active document, the caption ends in "[]".
    const QString drawing = activeDocument ? activeDocument->name() : QString();
    return m_product.name + " - [" + drawing + "]";
}

Value Session::variable(const QString &name) const
{
    const QString key = name.toUpper();
    // Only ACADVER is held back during the slow start; 1000LL keeps the product in 64 bits.
    if (key == QLatin1String("ACADVER") && m_sinceStart.elapsed() < m_options.slowStartSeconds * 1000LL)
        return QString();
    // An unknown name gives an empty Value.
    return m_variables.value(key);
}

QString Session::nextDrawingName()
{
    // Shared by Documents.Add and Document.New: the first drawing is Drawing1.dwg, and numbers are
    // never reused.
    return QStringLiteral("Drawing%1.dwg").arg(++m_drawingCount);
}

std::shared_ptr<Document> Session::newDocument()
{
    auto document = std::make_shared<Document>(*this, nextDrawingName());
    documents.append(document);
    activeDocument = document;
    return document;
}

void Session::runCommandLine(const QList<CommandInput> &inputs)
{
    for (const CommandInput &input : inputs) {
        // Only complete inputs of the form (setvar "NAME" expr) count, with exactly three items
        // and the name as a string literal; (setvar 'x 1) and every other form are skipped.
        if (!input.complete || !input.form.isCall("setvar") || input.form.items.size() != 3
            || input.form.items[1].kind != LispForm::Kind::String)
            continue;
        const QString name = input.form.items[1].text.toUpper();
        // setvar of ACADVER is ignored, so a command line never changes it.
        if (name != QLatin1String("ACADVER"))
            m_variables.insert(name, evaluate(input.form.items[2]));
    }
}

// The few expressions that lines sent to the stand-in put into variables.
Value Session::evaluate(const LispForm &form) const
{
    switch (form.kind) {
    case LispForm::Kind::String:
        return form.text;
    case LispForm::Kind::Number: {
        // "12" gives the integer 12; "1.5" and "1e3" fail toLongLong and give the doubles 1.5 and
        // 1000.0.
        bool whole = false;
        const qint64 integer = form.text.toLongLong(&whole);
        return whole ? Value(integer) : Value(form.text.toDouble());
    }
    case LispForm::Kind::List:
        if (form.isCall("map_version"))
            return m_options.mapVersion;
        // (menugroup "express") gives "express", as written in the call, when EXPRESS is among the
        // loaded groups in any case; otherwise it gives an empty Value.
        if (form.isCall("menugroup") && form.items.size() == 2) {
            const QString group = form.items[1].text;
            if (m_options.menuGroups.contains(group, Qt::CaseInsensitive))
                return group;
        }
        return {};
    // Symbols such as T or nil are not looked up and evaluate to an empty Value.
    case LispForm::Kind::Symbol:
        return {};
    }
    return {};
}

// --- served objects ---------------------------------------------------------------------

StandinObject::StandinObject(Session &session, QString objectName)
    : m_session(session), m_objectName(std::move(objectName))
{
}

void StandinObject::method(const QString &name, int minArgs, int maxArgs, Method body)
{
    // The failure is consumed before the journal entry is written, so a failing call is still
    // journaled with its flag, and then its body is not run.
    addMethod(name, minArgs, maxArgs, [this, name, body](const Arguments &args) {
        const bool fail = m_session.consumeFailure(name);
        QJsonArray inputs;
        // For both members the command text is the last argument: the only one for SendCommand,
        // the third for Execute.
        if (name == QLatin1String("SendCommand") || name == QLatin1String("Execute"))
            inputs = journalInputs(readCommandLine(args.back().text()));
        m_session.journal().record(m_objectName, "call", name, args, fail, inputs);
        if (fail)
            throw failure(QStringLiteral("%1: failure injected").arg(name));
        return body(args);
    });
}

void StandinObject::property(const QString &name, Getter getter, Setter setter)
{
    Setter journaledSetter;
    // A property given no setter passes an empty Setter on, so only writable properties get the
    // journaled set path.
    if (setter)
        journaledSetter = [this, name, setter](const Value &value) {
            const bool fail = m_session.consumeFailure(name);
            m_session.journal().record(m_objectName, "set", name, {value}, fail);
            if (fail)
                throw failure(QStringLiteral("%1: failure injected").arg(name));
            setter(value);
        };
    // Failure counts are keyed by member name alone, shared by get, set and calls on every object:
    // failing "Name" once makes the next Name read of any document fail.
    addProperty(name, [this, name, getter] {
        const bool fail = m_session.consumeFailure(name);
        m_session.journal().record(m_objectName, "get", name, {}, fail);
        if (fail)
            throw failure(QStringLiteral("%1: failure injected").arg(name));
        return getter();
    }, journaledSetter);
}

Document::Document(Session &session, QString name)
    : StandinObject(session, "Document"), m_name(std::move(name))
{
    // Name is the file name part of the drawing; FullName stays empty until the drawing is opened
    // or saved.
    property("Name", [this] { return Value(m_name); });
    property("FullName", [this] { return Value(m_fullName); });
    method("SendCommand", 1, 1, [this](const Arguments &a) {
        m_session.runCommandLine(readCommandLine(a[0].text()));
        return Value();
    });
    method("GetVariable", 1, 1, [this](const Arguments &a) { return m_session.variable(a[0].text()); });
    // The template argument is ignored, and the same document object is returned.
    method("New", 1, 1, [this](const Arguments &) {
        // The drawing in this window is replaced by a new one.
        m_name = m_session.nextDrawingName();
        m_fullName.clear();
        // shared_from_this requires the document to be owned by a shared_ptr, as newDocument and
        // Documents.Open do.
        return objectValue(shared_from_this());
    });
    method("Open", 1, 2, [this](const Arguments &a) {
        openFile(a[0].text());
        return objectValue(shared_from_this());
    });
    method("SaveAs", 1, 2, [this](const Arguments &a) {
        // Also renames the document after the new file.
        write(a[0].text());
        return Value();
    });
    method("Save", 0, 0, [this](const Arguments &) {
        // A new drawing has no full name, so Save fails until SaveAs or Open has given it one.
        if (m_fullName.isEmpty())
            throw failure(QStringLiteral("Save: the drawing has no file yet"));
        write(m_fullName);
        return Value();
    });
}

void Document::openFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw failure(QStringLiteral("Open: no drawing file %1").arg(path));
    m_name = fileNamePart(path);
    m_fullName = path;
}

void Document::write(const QString &path)
{
    QFile file(path);
    // The folder must already exist; none is created. An existing file is overwritten.
    if (!QFileInfo(path).dir().exists() || !file.open(QIODevice::WriteOnly))
        throw failure(QStringLiteral("SaveAs: cannot write %1").arg(path));
    // Saved with a preview picture, as the CAD program saves every drawing.
    file.write(platform::dwgFileWithPreview(sketchOf(fileNamePart(path)), "cad-standin drawing\n"));
    m_name = fileNamePart(path);
    m_fullName = path;
}

Application::Application(Session &session) : StandinObject(session, "Application")
{
    // Visible is only a session flag; nothing is shown.
    property("Visible", [this] { return Value(m_session.visible); },
             [this](const Value &v) { m_session.visible = v.logical(); });
    property("Caption", [this] { return Value(m_session.caption()); });
    property("Version", [this] { return Value(m_session.product().acadver); });
    method("Quit", 0, 0, [this](const Arguments &) {
        m_session.quitSoon();
        return Value();
    });
    method("ListARX", 0, 0, [this](const Arguments &) {
        // The list is a copy taken now; see NameList.
        return Value(std::make_shared<NameList>(m_session, m_session.loadedArx));
    });
    method("LoadARX", 1, 1, [this](const Arguments &a) {
        // Paths are reduced to file names and compared case-insensitively, so loading C:\x\Foo.arx
        // after foo.arx adds nothing.
        const QString name = fileNamePart(a[0].text());
        if (!m_session.loadedArx.contains(name, Qt::CaseInsensitive))
            m_session.loadedArx.append(name);
        return Value();
    });
    method("UnloadARX", 1, 1, [this](const Arguments &a) {
        const QString name = fileNamePart(a[0].text());
        // Only the first matching name is removed.
        const auto loaded = std::find_if(m_session.loadedArx.begin(), m_session.loadedArx.end(),
                                         [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
        if (loaded == m_session.loadedArx.end())
            throw failure(QStringLiteral("UnloadARX: %1 is not loaded").arg(name));
        m_session.loadedArx.erase(loaded);
        return Value();
    });
    property("ActiveDocument",
             [this] { return objectValue(m_session.activeDocument); },
             [this](const Value &v) {
                 // Matched by object identity: only a document of this session's list is accepted,
                 // anything else throws.
                 const auto object = v.object();
                 for (const auto &document : m_session.documents)
                     if (document == object) {
                         m_session.activeDocument = document;
                         return;
                     }
                 throw failure(QStringLiteral("ActiveDocument: not a document of this session"));
             });
    // The R14 personality has no Documents property.
    if (session.personality() == Personality::Acad2000)
        property("Documents", [this] { return Value(std::make_shared<Documents>(m_session)); });
    property("Preferences", [this] { return Value(std::make_shared<Preferences>(m_session)); });

    // The stand-in's own controls for tests: faults injected while it runs.
    method("StandinBusy", 1, 1, [this](const Arguments &a) {
        // The argument is in seconds; the busy phase also sets the hold limit to zero.
        m_session.beBusyFor(int(a[0].integer()));
        return Value();
    });
    method("StandinGone", 0, 0, [this](const Arguments &) {
        m_session.quitSoon();
        return Value();
    });
    method("StandinFail", 2, 2, [this](const Arguments &a) {
        // Arguments are the member name and a count, where -1 means always.
        m_session.failMember(a[0].text(), int(a[1].integer()));
        return Value();
    });
    // Added without the journaling wrapper, so the count can be read while failures are injected
    // and its reads are not journaled.
    addProperty("StandinRejectedCalls", [this] { return Value(m_session.rejectedCalls()); });
}

DdeServer::DdeServer(Session &session) : StandinObject(session, "DDE")
{
    method("Execute", 3, 3, [this](const Arguments &a) {
        // Only the SYSTEM topic, in any case, is accepted; the second argument is not used.
        if (a[0].text().compare(QLatin1String("SYSTEM"), Qt::CaseInsensitive) != 0)
            throw failure(QStringLiteral("Execute: no topic %1").arg(a[0].text()));
        m_session.runCommandLine(readCommandLine(a[2].text()));
        return Value();
    });
}

} // namespace cadstandin
