#pragma once

#include "platform/automation/object.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace acad {

using platform::automation::Value;

// Typed wrappers of AutoCAD's automation interfaces (R14 forms), over the automation client.
// Every member throws platform::automation::AutomationError when the call fails.
class IACADDOCUMENT
{
public:
    explicit IACADDOCUMENT(std::shared_ptr<platform::automation::Object> document);

    Value New(const QString &templateFile);
    Value SaveAs(const QString &path);
    Value Open(const QString &path);
    Value GetVariable(const QString &name);

private:
    std::shared_ptr<platform::automation::Object> m_document;
};

class IACADPREFERENCES
{
public:
    explicit IACADPREFERENCES(std::shared_ptr<platform::automation::Object> preferences);

    QString SupportPath();
    void SetSupportPath(const QString &path);
    QString ActiveProfile();
    void SetActiveProfile(const QString &name);

private:
    std::shared_ptr<platform::automation::Object> m_preferences;
};

class IACADAPPLICATION
{
public:
    // The running object of the ProgID, else one the bus starts.
    explicit IACADAPPLICATION(const QString &progId);
    virtual ~IACADAPPLICATION() = default;

    IACADDOCUMENT ActiveDocument();
    bool Visible();
    void SetVisible(bool visible);
    IACADPREFERENCES Preferences();
    QStringList ListARX();
    QString Version();
    QString Caption();
    virtual void Quit();

protected:
    void attach(const QString &progId);
    std::shared_ptr<platform::automation::Object> m_application;
};

// An AutoCAD application prepared for the product: it makes the wanted profile active
// (restarting AutoCAD once when that was needed) and types the edition's start-up lines.
class MAPAPPLICATION : public IACADAPPLICATION
{
public:
    // INIT. Errors of getting AutoCAD reach the caller; the profile check is repeated at once
    // after an error, for at most the retry limit of the access functions.
    explicit MAPAPPLICATION(const QString &progId = QStringLiteral("autocad.application"),
                            const QString &profile = {}, const QString &edition = {});

    void Quit() override;   // QUIT: forgets both profiles, then quits AutoCAD
    QString MAPVERSION();   // AutoCAD Map's version
    void SHOW();            // AutoCAD's window maximised and in front
    void EXECUTE(const QString &text);   // one command line through R14's DDE service
    bool ISMENU(const QString &menuGroup);
    QString PROFIL() const { return m_profil; }
    void SetPROFIL(const QString &profile) { m_profil = profile; }
    bool ISARX(const QString &module);
    void LOADARX(const QString &module);

private:
    std::optional<bool> preparedProfile(const QString &edition);
    QString exchangeThroughUsers1(const QString &setvarLine);

    QString m_profil;
    QString m_profileAtStart;
    std::shared_ptr<platform::automation::Object> m_running;
};

// AutoCAD Map's version through the user variable USERS1, with the access functions; "?"
// when AutoCAD does not answer within their limit.
QString GETMAPVERSION();

// Adds the program's tree control to AutoCAD's dockable containers, captioned "Brelvane";
// ends quietly when the containers cannot be had.
void ACADLOADTREE();

// Hands the server object to every dockable container captioned "Brelvane".
void ACADSETBRSERVER(const Value &server);

} // namespace acad
