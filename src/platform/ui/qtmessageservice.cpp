#include "platform/ui/qtmessageservice.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

int wrapWidth(const QRect &screen)
{
    return std::min(screen.width() / 2, 500);
}

struct ButtonText
{
    QString text;
    QMessageBox::ButtonRole role;
};

// German captions, as on the Windows boxes the users know.
ButtonText buttonFor(MessageResult result)
{
    switch (result) {
    case MessageResult::Ok: return {QStringLiteral("OK"), QMessageBox::AcceptRole};
    case MessageResult::Cancel: return {QStringLiteral("Abbrechen"), QMessageBox::RejectRole};
    case MessageResult::Yes: return {QStringLiteral("&Ja"), QMessageBox::YesRole};
    case MessageResult::No: return {QStringLiteral("&Nein"), QMessageBox::NoRole};
    case MessageResult::Retry: return {QStringLiteral("&Wiederholen"), QMessageBox::AcceptRole};
    case MessageResult::Abort: return {QStringLiteral("&Abbrechen"), QMessageBox::RejectRole};
    case MessageResult::Ignore: return {QStringLiteral("&Ignorieren"), QMessageBox::AcceptRole};
    case MessageResult::CloseUnsaved: return {QStringLiteral("Ohne Speichern &schließen"), QMessageBox::DestructiveRole};
    }
    return {QStringLiteral("OK"), QMessageBox::AcceptRole};
}

// The answer of a box that went with its owner before the user chose: what Escape gives
// (Cancel, else No), else Abort, else the default button, so that no caller goes on as if
// confirmed.
MessageResult unansweredResult(MessageButtons set, int defaultButton)
{
    const QList<MessageResult> results = buttonResults(set);
    for (const MessageResult escape : {MessageResult::Cancel, MessageResult::No, MessageResult::Abort})
        if (results.contains(escape))
            return escape;
    return buttonResult(set, defaultButton);
}

// Whether `text`, laid out as the box lays out a long text (wrapped at about half the
// screen's width), leaves room on the screen for the rest of the box.
bool fitsScreen(const QString &text, const QFont &font, const QRect &screen)
{
    const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, wrapWidth(screen), screen.height() * 100),
                                                         Qt::TextWordWrap, text);
    return needed.height() <= screen.height() / 2;
}

// Puts a text too long for the screen into a scrolling field in the place of the box's
// label, sized to leave the buttons on the screen. False when the box is not laid out as
// expected; it then shows the text as it is.
bool showInScrollingField(QMessageBox &box, const QString &text, const QRect &screen)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const int index = label && grid ? grid->indexOf(label) : -1;
    if (index < 0)
        return false;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    label->hide();
    auto *field = new QPlainTextEdit(&box);
    field->setObjectName(QStringLiteral("messageText"));
    field->setReadOnly(true);
    field->setPlainText(text);
    field->setMinimumSize(wrapWidth(screen), screen.height() / 2);
    grid->addWidget(field, row, column, rows, columns);
    return true;
}

// Raises the box again after any other window is shown or raised while it waits. Deferred, so
// that it comes after the raise a window does right after showing itself.
class KeepAbove : public QObject
{
public:
    explicit KeepAbove(QWidget *box) : m_box(box) { QCoreApplication::instance()->installEventFilter(this); }
    ~KeepAbove() override { QCoreApplication::instance()->removeEventFilter(this); }
    KeepAbove(const KeepAbove &) = delete;
    KeepAbove &operator=(const KeepAbove &) = delete;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::ZOrderChange)
            return false;
        const auto *window = qobject_cast<QWidget *>(watched);
        if (m_box && window && window->isWindow() && window != m_box && !m_box->isAncestorOf(window))
            QTimer::singleShot(0, m_box.data(), [box = m_box] {
                if (box) {
                    box->raise();
                    box->activateWindow();
                }
            });
        return false;
    }

private:
    QPointer<QWidget> m_box;
};

} // namespace

QString messageBoxText(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

MessageResult QtMessageService::present(const MessageBoxRequest &request)
{
    // On the heap and watched: a box is a child of its owner and goes with it when the owner
    // is destroyed while the box is open (a window the CAD side replaces).
    QPointer<QMessageBox> box = new QMessageBox(qobject_cast<QWidget *>(request.owner.data()));
    box->setWindowTitle(request.caption);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(qtIcon(request.icon));
    const QString text = messageBoxText(request.text);
    const QScreen *screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isEmpty() || fitsScreen(text, box->font(), available) || !showInScrollingField(*box, text, available))
        box->setText(text);

    const QList<MessageResult> results = buttonResults(request.buttons);
    QList<QAbstractButton *> buttons;
    for (const MessageResult result : results) {
        const ButtonText button = buttonFor(result);
        buttons.append(box->addButton(button.text, button.role));
    }
    const qsizetype defaultIndex =
        request.defaultButton >= 1 && request.defaultButton <= buttons.size() ? request.defaultButton - 1 : 0;
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons[defaultIndex]));

    std::optional<KeepAbove> keepAbove;
    if (request.keepAbove) {
        // A window manager keeps it above by this hint; without one, KeepAbove does.
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        keepAbove.emplace(box.data());
    }
    box->exec();
    keepAbove.reset();
    if (!box)
        return unansweredResult(request.buttons, request.defaultButton);
    const qsizetype clicked = buttons.indexOf(box->clickedButton());
    delete box;
    // The planner closes a box only through a button (Escape and the close box press the
    // Cancel or No button; a set without one cannot be closed that way): a box closed without
    // one was closed with the window it stood over.
    return clicked >= 0 ? results[clicked] : unansweredResult(request.buttons, request.defaultButton);
}

} // namespace platform
