#pragma once

#include "platform/messageservice.h"

#include <QPointer>
#include <QString>

class QObject;

namespace ui {

// A question put as a warning: buttons Yes and No, the exclamation icon, Yes the default.
class MYWARNING
{
public:
    MYWARNING(QObject *owner, const QString &caption, const QString &text);

    // Shows the box and answers the button pressed (Yes or No).
    platform::MessageResult SHOW() const;

private:
    QPointer<QObject> m_owner;
    QString m_caption;
    QString m_text;
};

} // namespace ui
