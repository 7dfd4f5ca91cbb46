/*
 * Bounds the AutoCAD part of the program's close. It swaps the clock in globals().retry for one
 * that races ahead after a shared deadline, so retry points soon give up, and it restores the old
 * settings at its end. quitAcadOnExit runs inside one such bound and moves the deadline only by
 * the time the user takes to answer.
 */
#include "app/acadshutdown.h"

#include "core/settingskeys.h"

#include "acad/acadaccess.h"
#include "maker/registry.h"
#include "platform/messageservice.h"

#include <QObject>

namespace app {

namespace {

// After the deadline the clock runs a thousand times faster, so that a retry point started
// before it gives up at its next check and one started after it within a thousandth of the
// limit.
constexpr int fastForward = 1000;

} // namespace

OverallRetryBound::OverallRetryBound()
    : m_saved(acad::globals().retry),
      m_deadline(std::make_shared<std::chrono::steady_clock::time_point>(m_saved.now() + m_saved.limit))
{
    // The lambda holds the original clock and the shared deadline, not the object, so it never
    // calls itself, and uncounted() moves the deadline it sees. Example with a 10 s limit: 20 ms
    // past the deadline reads as 20 s past it, which is beyond the limit of any retry point
    // started before the deadline.
    acad::globals().retry.now = [clock = m_saved.now, deadline = m_deadline] {
        const auto now = clock();
        return now <= *deadline ? now : *deadline + (now - *deadline) * fastForward;
    };
}

OverallRetryBound::~OverallRetryBound()
{
    acad::globals().retry = m_saved;
}

void quitAcadOnExit(QObject *owner)
{
    OverallRetryBound bound;
    try {
        if (!acad::CHKOLEOPEN())
            return;
        bool quit = true;
        const qint32 confirm = maker::RegistryReadInt(maker::HKEY_CURRENT_USER, core::settingsKey(QStringLiteral("Extras")),
                                                      QStringLiteral("Allgemein-ACADEnde_Bestätigen"));
        if (confirm != 0) {
            platform::MessageBoxRequest question;
            question.caption = QStringLiteral("Programmende");
            question.text = QStringLiteral("Soll ich auch ") + acad::GETACADVERSION() + QStringLiteral(" beenden?");
            question.icon = platform::MessageIcon::Question;
            question.buttons = platform::MessageButtons::YesNo;
            question.defaultButton = 2;
            question.owner = owner;
            // Windows the CAD side opens while the planner decides must not cover it.
            question.keepAbove = true;
            // Only the time the user takes to answer is added to the deadline.
            quit = bound.uncounted([&] { return platform::messageService().showMessage(question); })
                   == platform::MessageResult::Yes;
        }
        if (quit) {
            acad::ACADUNLOADARX({QStringLiteral("veltrona"), QStringLiteral("ravedire")});
            acad::ACADSHOW();
            acad::ACADCALL(acad::AcadCall::QUIT);
        } else {
            acad::ACADSETPROP(acad::AcadProperty::VISIBLE, true);
        }
    } catch (const std::exception &error) {
        // Only std::exception is caught here. The bound still holds while the warning is shown,
        // because it lives outside the try.
        platform::MessageBoxRequest warning;
        warning.caption = QStringLiteral("AutoCAD Map");
        warning.text = QStringLiteral("AutoCAD Map reagiert nicht auf Befehle!\r\n(") + QString::fromUtf8(error.what()) +
                       QStringLiteral(")\r\nBitte überprüfen Sie, ob AutoCAD Map\r\nnoch eine Eingabe erwartet\r\n"
                                      "und drücken Sie dann 'OK'");
        warning.icon = platform::MessageIcon::Warning;
        warning.owner = owner;
        platform::messageService().showMessage(warning);
    }
}

} // namespace app
