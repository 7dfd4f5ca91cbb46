#include "balance/balancetables.h"

#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QFile>

#include <optional>

#include <algorithm>
#include <cmath>


namespace balance {
namespace {

// A numeric field holds at most 20 characters, so FLAECHE (10 + d) at most 10 decimals.
constexpr qint64 kMaxDecimals = 10;

// The decimals text as a whole number: blanks around it are ignored, a fraction is cut off
// ("2.7" gives 2), text that is no number gives 0; a negative number is kept so that the
// creation refuses it.
qint64 decimalsOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return value < 0 ? -1 : qint64(std::min(std::trunc(value), double(kMaxDecimals + 1)));
}

// Erases the table's file unless another server (a window, the CAD side's table, another
// program) holds it open: the table is held exclusively while it is erased. False when it is
// held elsewhere; a damaged table no program can open is erased.
bool eraseUnlessHeld(const QString &tableFile)
{
    const QString existing = QString::fromStdString(maker::resolveTableFile(tableFile).string());
    if (!QFile::exists(existing))
        return true;
    maker::MYSERVER held(existing, false, false);
    if (!held.USED() && held.STATUSKIND() == maker::ServerError::Locked)
        return false;
    // A table on a share reached through a link stays reached through it.
    platform::removeKeepingLink(existing);
    return true;
}

maker::Structure balanceStructure(int decimals)
{
    using namespace fields;
    return {
        {CODE_NR, "C", 20, 0},          {BEZEICHN, "C", 220, 0}, {"Flaeche", "N", 10 + decimals, decimals},
        {WERT1, "N", 3, 0},             {WERT2, "N", 3, 0},      {WERT3, "N", 3, 0},
        {OBJ_ID, "C", 10, 0},           {LFD_NUM, "N", 4, 0},    {LFD_NUM2, "N", 4, 0},
        {TYPUS, "C", 30, 0},            {ANZAHL, "N", 10, 2},
    };
}

// `reason`: what kept the table from being made, when it is known (a link to a share that is
// not there).
void showCreationFailure(const QString &tableBase, const std::optional<QString> &reason)
{
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Fehler beim Erzeugen der Sachdatenbank!");
    box.text = QStringLiteral("Ich kann die Sachdatenbank nicht erzeugen.\r\n"
                              "Bitte überprüfen Sie, ob Sie gerade die Flächenbilanz\r\n"
                              "zur aktuellen Zeichnung geöffnet haben,\r\n"
                              "die Datei ") +
               tableBase +
               QStringLiteral(" mit einem\r\n"
                              "anderen Datenbankprogramm bearbeiten oder\r\n"
                              "keine Schreibrechte auf der Festplatte besitzen\r\n"
                              "und exportieren Sie dann die Daten erneut.\r\n"
                              "Die Daten sind inkonsistent!");
    if (reason)
        box.text += QStringLiteral("\r\n(") + *reason + QLatin1Char(')');
    box.icon = platform::MessageIcon::Warning;
    platform::messageService().showMessage(box);
}

} // namespace

bool isBalanceKind(const QString &kind)
{
    const QString upper = kind.trimmed().toUpper();
    return upper == QLatin1String("FL") || upper == QLatin1String("LI") || upper == QLatin1String("ME");
}

QString balanceTableBase(const QString &folder, const QString &kind, const QString &drawing)
{
    return folder + kind.trimmed().toUpper() + QLatin1Char('_') + drawing.trimmed();
}

bool CREATEOBJEKTDB(const QString &drawing, const QString &decimals, const QString &kind, const QString &folder,
                    const std::function<void(const QString &)> &statusText)
{
    const qint64 d = decimalsOf(decimals);
    const QString tableBase = balanceTableBase(folder, kind, drawing);
    if (statusText)
        statusText(QStringLiteral("Ich erzeuge die Datenbank ") + tableBase);

    const QString tableFile = tableBase + QStringLiteral(".DBF");
    const bool created = d >= 0 && d <= kMaxDecimals && eraseUnlessHeld(tableFile) &&
                         maker::MYSERVER::CREATE(tableFile, balanceStructure(int(d)));
    if (!created)
        showCreationFailure(tableBase, platform::unreachableLinkReason(
                                           QString::fromStdString(maker::resolveTableFile(tableFile).string())));
    return created;
}

FLSERVER::FLSERVER(const QString &tableBase, QObject *parent)
    : MYSERVER(tableBase + QStringLiteral(".DBF"), true, false, QStringLiteral("DBFCDX"), parent)
{
    if (!USED())
        return;
    CREATEORDER(QString::fromLatin1(fields::CODE_NR), {}, QStringLiteral("UPPER(CODE_NR)"));
    CREATEORDER(QString::fromLatin1(fields::OBJ_ID), {}, QStringLiteral("UPPER(OBJ_ID)"));
    SETORDER(QString::fromLatin1(fields::CODE_NR));
    GOTOP();
}

} // namespace balance
