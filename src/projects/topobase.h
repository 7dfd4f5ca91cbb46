#pragma once

#include <QString>

#include <functional>

class QObject;

namespace projects {

// The maker's Topobase bridge: its export dialog and its drawing-template function. The
// program ships without it; then the requests say that it is not installed.
class TopobaseBridge
{
public:
    virtual ~TopobaseBridge() = default;
    virtual void showExportDialog(QObject *owner, const QString &password, const QString &workDirectory) = 0;
    virtual void createTemplate(const QString &gfkFolder) = 0;
};

// WRITE2TB: asks for the password (`askPassword` answers "" when cancelled); a password of
// blanks ends the request silently; otherwise the bridge's export dialog gets the password
// as entered and the work directory. Without a bridge: the box "Topobase".
void WRITE2TB(TopobaseBridge *bridge, QObject *owner, const QString &workDirectory,
              const std::function<QString()> &askPassword);

// TBDWT: the bridge makes a drawing template in the GFK folder; without a bridge, the box.
void TBDWT(TopobaseBridge *bridge, const QString &gfkFolder);

// The command line that inserts a drawing of the GFK folder as a block at 0,0,0, scale 1,
// rotation 0, the remaining prompts answered empty. The name is the file's bare name.
QString prototypeInsertLine(const QString &fileName);

// CREATETBPROTOTYP: asks, then sends one insert line per drawing of the GFK folder (in
// listing order) to AutoCAD's active document and saves the document. A failure while
// sending ends the request at once: no further lines, no save, no message. Errors of the
// save go to the caller. Answers false, as the AutoCAD side expects.
bool CREATETBPROTOTYP(const QString &gfkFolder);

} // namespace projects
