#include "core/errorhandler.h"

#include "core/logging.h"

#include "maker/logfile.h"
#include "maker/system.h"
#include "platform/automation/error.h"
#include "platform/descriptors.h"
#include "platform/eventsounds.h"
#include "platform/messageservice.h"
#include "platform/ui/dwgpreviewcontrol.h"


namespace core {

FileOpenError::FileOpenError(const QString &file)
    : std::runtime_error("cannot open " + file.toStdString()), m_file(file)
{
}

namespace {

QString &errorLogFolder()
{
    static QString folder;
    return folder;
}

// A report that cannot be written is not a further error: the box still tells the user.
void writeErrorReport(const QString &text)
{
    if (errorLogFolder().isEmpty())
        return;
    maker::MV_LogFile log(QStringLiteral("KFERROR.LOG"), true, errorLogFolder());
    log.WriteDateTime(maker::ComputerName() + u'\t' + text);
    log.Close();
}

// The handler's own box; one that cannot be shown now is logged in its place, as the handler
// must not fail itself.
void showOrLog(const QString &caption, const QString &text, platform::MessageIcon icon)
{
    try {
        platform::showMessageBox(caption, text, icon);
    } catch (const platform::WindowRefused &refused) {
        LOGGING(refused.message());
    }
}

} // namespace

void setErrorLogFolder(const QString &folder)
{
    errorLogFolder() = folder;
}

void defaultErrorHandler(std::exception_ptr error)
{
    QString text = QStringLiteral("Unbekannter Fehler");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    writeErrorReport(text);
    showOrLog(QStringLiteral("Brelvane Morvellian 5"), text, platform::MessageIcon::Error);
}

void OLEERROR(std::exception_ptr error)
{
    using platform::automation::AutomationError;
    try {
        std::rethrow_exception(error);
    } catch (const platform::WindowRefused &e) {
        // The operation wanted a box or window the program could not draw: the log keeps what
        // it would have said.
        LOGGING(e.message());
    } catch (const AutomationError &e) {
        // Shown or not, a failed call to another program leaves its trace for support.
        LOGGING(QStringLiteral("ActiveX-Aufruf fehlgeschlagen (%1): %2")
                    .arg(AutomationError::kindName(e.kind()), e.message()));
        if (e.kind() == AutomationError::Kind::MemberFailed)
            showOrLog(QStringLiteral("Systemmeldung"), e.message(), platform::MessageIcon::Warning);
    } catch (const platform::PreviewError &) {
        showOrLog(QStringLiteral("Systemmeldung"),
                  QStringLiteral("Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!"),
                  platform::MessageIcon::Warning);
    } catch (const FileOpenError &e) {
        showOrLog(QStringLiteral("Fehler"), QStringLiteral("Ich konnte die Datei ") + e.file() + QStringLiteral(" nicht öffnen!"),
                  platform::MessageIcon::Error);
    } catch (...) {
        platform::ERRORBEEP();
        defaultErrorHandler(error);
    }
}

} // namespace core
