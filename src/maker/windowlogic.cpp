/*
 * Pure helpers without widgets: the origin that centres a window, and running a method looked up
 * by its name through Qt's meta-object system.
 */
#include "maker/windowlogic.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

namespace maker {

QPoint centeredOrigin(const QRect &desktop, const QSize &size)
{
    const int right = desktop.x() + desktop.width();
    const int bottom = desktop.y() + desktop.height();
    // A 0,0 1024x768 desktop and a 300x200 window give (362, 284).
    return {(right - size.width()) >> 1, (bottom - size.height()) >> 1};
}

bool invokeByName(QObject &target, const QString &method)
{
    // Only an argumentless "name()" signature is looked up.
    const QByteArray signature = method.toLatin1() + "()";
    const QMetaObject *meta = target.metaObject();
    const int index = meta->indexOfMethod(signature.constData());
    if (index < 0)
        return false;
    const QMetaMethod found = meta->method(index);
    // Slots and signals match indexOfMethod too, so they are turned away here.
    if (found.methodType() != QMetaMethod::Method)
        return false;
    return found.invoke(&target, Qt::DirectConnection);
}

} // namespace maker
