#pragma once

#include "journal.h"
#include "lispreader.h"

#include "platform/automation/dispatch.h"
#include "platform/automation/server.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <memory>

namespace cadstandin {

using platform::automation::Arguments;
using platform::automation::Value;

enum class Personality { Acad2000, R14 };

struct Options
{
    Personality personality = Personality::Acad2000;
    QString journalFile;
    int busySeconds = 0;        // calls rejected as busy for this long after the start
    int slowStartSeconds = 0;   // ACADVER reads empty for this long after the start
    QHash<QString, int> failures;   // upper-cased member name -> failures left (-1: always)
    bool supportPathPersists = true;
    int sdi = 0;
    QString mapVersion = QStringLiteral("5.0");
    QStringList menuGroups{QStringLiteral("ACAD")};
};

// What the stand-in's installation looks like in the settings store; see installation.cpp.
struct Product
{
    QString release;      // "R15.0"
    QString key;          // the product's subkey of the release
    QString name;         // ProductName
    QString acadver;      // ACADVER
    QString profilesKey;  // HKEY_CURRENT_USER key of the profiles
};

class Document;

template <class T>
Value objectValue(const std::shared_ptr<T> &object)
{
    return Value(std::shared_ptr<platform::automation::Object>(object));
}

// The state of the running stand-in that all its objects share: the journal, the injected
// faults, the system variables, the documents, the loaded modules and the preferences, which
// live in the profiles of the settings store as an installation keeps them.
class Session
{
public:
    explicit Session(Options options);

    const Options &options() const { return m_options; }
    Personality personality() const { return m_options.personality; }
    const Product &product() const { return m_product; }
    Journal &journal() { return m_journal; }

    void setServer(platform::automation::Server *server) { m_server = server; }
    void beBusyFor(int seconds);
    void quitSoon();
    void failMember(const QString &member, int times);
    // Throws when a failure of the member was injected (and counts it).
    bool consumeFailure(const QString &member);
    int rejectedCalls() const { return m_rejected; }
    void countRejected() { ++m_rejected; }

    QString caption() const;
    bool visible = false;

    Value variable(const QString &name) const;
    void runCommandLine(const QList<CommandInput> &inputs);   // carries out setvar lines

    QList<std::shared_ptr<Document>> documents;
    std::shared_ptr<Document> activeDocument;
    std::shared_ptr<Document> newDocument();   // added and made active
    QString nextDrawingName();

    QStringList loadedArx;

    QString activeProfile() const;
    void setActiveProfile(const QString &name);
    void copyProfile(const QString &from, const QString &to);
    QString supportPath() const { return m_supportPath; }
    void setSupportPath(const QString &path);
    QString printerStyleSheetPath() const { return m_printerStyleSheetPath; }
    void setPrinterStyleSheetPath(const QString &path);

private:
    void loadProfile();
    Value evaluate(const LispForm &form) const;

    Options m_options;
    Product m_product;
    Journal m_journal;
    QElapsedTimer m_sinceStart;
    platform::automation::Server *m_server = nullptr;
    int m_rejected = 0;
    QHash<QString, Value> m_variables;   // by upper-cased name
    int m_drawingCount = 0;
    QString m_supportPath;
    QString m_printerStyleSheetPath;
};

// A served object of the stand-in: every member call is journaled and can be made to fail.
class StandinObject : public platform::automation::Dispatch
{
protected:
    StandinObject(Session &session, QString objectName);

    void method(const QString &name, int minArgs, int maxArgs, Method body);
    void property(const QString &name, Getter getter, Setter setter = {});

    Session &m_session;
    QString m_objectName;
};

class Document : public StandinObject, public std::enable_shared_from_this<Document>
{
public:
    Document(Session &session, QString name);

    QString name() const { return m_name; }
    void openFile(const QString &path);   // throws when there is no such file

private:
    void write(const QString &path);

    QString m_name;
    QString m_fullName;
};

class Application : public StandinObject
{
public:
    explicit Application(Session &session);
};

// What the R14 personality serves as its DDE service "autocad.r14.dde".
class DdeServer : public StandinObject
{
public:
    explicit DdeServer(Session &session);
};

// The file name part of a path written with "/" or "\".
QString fileNamePart(const QString &path);

} // namespace cadstandin
