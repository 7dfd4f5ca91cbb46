/*
 * Holds a caption and a text and shows them as a Yes/No warning through the message service. The
 * owner is held in a QPointer, so it reads null if the owner is destroyed before SHOW.
 */
#include "ui/mywarning.h"

namespace ui {

MYWARNING::MYWARNING(QObject *owner, const QString &caption, const QString &text)
    : m_owner(owner), m_caption(caption), m_text(text)
{
}

platform::MessageResult MYWARNING::SHOW() const
{
    platform::MessageBoxRequest request;
    request.caption = m_caption;
    request.text = m_text;
    request.icon = platform::MessageIcon::Warning;
    request.buttons = platform::MessageButtons::YesNo;
    request.defaultButton = 1;
    request.owner = m_owner;
    return platform::messageService().showMessage(request);
}

} // namespace ui
