/*
 * Routes every message box through one replaceable service. showMessage first checks through
 * requireWindowResources that a window can be drawn, naming the box by its caption and flattened
 * text, and only then calls the virtual present. Until installMessageService sets another service,
 * a file-local one writes the box to the warning output and answers its default button. Button
 * positions map to results through the fixed lists of buttonResults.
 */
#include "platform/messageservice.h"

#include "platform/descriptors.h"
#include "platform/shorttext.h"

#include <utility>

namespace platform {

QList<MessageResult> buttonResults(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return {MessageResult::Ok};
    case MessageButtons::OkCancel:
        return {MessageResult::Ok, MessageResult::Cancel};
    case MessageButtons::YesNo:
        return {MessageResult::Yes, MessageResult::No};
    case MessageButtons::YesNoCancel:
        return {MessageResult::Yes, MessageResult::No, MessageResult::Cancel};
    case MessageButtons::RetryCancel:
        return {MessageResult::Retry, MessageResult::Cancel};
    case MessageButtons::AbortRetryIgnore:
        return {MessageResult::Abort, MessageResult::Retry, MessageResult::Ignore};
    case MessageButtons::RetryCloseUnsavedCancel:
        return {MessageResult::Retry, MessageResult::CloseUnsaved, MessageResult::Cancel};
    }
    // Reached only for a value outside the enumerators, such as one cast from a number; it is
    // treated as the Ok set.
    return {MessageResult::Ok};
}

namespace {

class WarningOutputService : public MessageService
{
protected:
    MessageResult present(const MessageBoxRequest &request) override
    {
        qWarning("message box \"%s\": %s", qPrintable(request.caption), qPrintable(request.text));
        return buttonResult(request.buttons, request.defaultButton);
    }
};

// Lives for the whole program, so messageService can always hand out a reference; g_installed
// being nullptr selects it.
WarningOutputService g_warningOutput;
MessageService *g_installed = nullptr;

} // namespace

MessageResult buttonResult(MessageButtons buttons, int position)
{
    const QList<MessageResult> results = buttonResults(buttons);
    // Every set has at least one button, so front() always has an element. Example: YesNoCancel
    // with position 3 gives Cancel, and position 0 or 4 gives Yes.
    return position >= 1 && position <= results.size() ? results[position - 1] : results.front();
}

MessageResult MessageService::showMessage(const MessageBoxRequest &request)
{
    // Named on one line, as the log writes it.
    const QString text = QString(request.text).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    // The CR LF pair is replaced before single CR and LF, so each break becomes one blank:
    // "a\r\nb" becomes "a b".
    requireWindowResources(QStringLiteral("Die Meldung „%1“").arg(shortenedQuote(request.caption + QStringLiteral(": ") + text)));
    return present(request);
}

MessageService &messageService()
{
    return g_installed ? *g_installed : g_warningOutput;
}

MessageService *installMessageService(MessageService *service)
{
    // Hands back the previous pointer so a caller, such as a test double, can put it back later.
    return std::exchange(g_installed, service);
}

void showMessageBox(const QString &caption, const QString &text, MessageIcon icon, QObject *owner)
{
    MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = icon;
    box.owner = owner;
    messageService().showMessage(box);
}

} // namespace platform
