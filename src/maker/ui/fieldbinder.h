#pragma once

#include "maker/myserver.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace maker {

// Ties the controls of a form to the fields of a table server by name: a control whose
// object name is a field name (any case) shows that field of the current record, and a
// value the user changes goes into the current record at once (FIELDPUT; the record is
// written when the window saves it or the server moves on). Text that is no value of the
// field's type (see fieldValue) is not written; the control shows the record's value
// again when the user leaves it. Whenever the server reports another record, a new one,
// or many changed ones, the controls show the current record.
//
// Controls: QLineEdit, QPlainTextEdit (memos), QComboBox (its text), QCheckBox (a logical,
// or yes/no kept as "1"/"0" in a character field or 1/0 in a number field).
class FieldBinder : public QObject
{
    Q_OBJECT

public:
    explicit FieldBinder(QObject *parent = nullptr);

    // Binds the controls below `form` to `server` (nullptr unbinds); earlier bindings go.
    void bind(QWidget *form, MYSERVER *server);
    MYSERVER *server() const { return m_server; }
    // The bound control of a field, nullptr when none.
    QWidget *control(const QString &field) const;

    // Shows the current record in every bound control.
    void showRecord();

private:
    struct Binding
    {
        QPointer<QWidget> control;
        StructureRow field;
        int position = 0;
    };

    void connectControl(const Binding &binding);
    void controlEdited(const Binding &binding, const QVariant &value);
    void textEdited(const Binding &binding, const QString &text);
    void leftControl(const Binding &binding);
    void showField(const Binding &binding);
    void serverNotified(Notification kind, const QString &detail);

    QPointer<MYSERVER> m_server;
    QList<Binding> m_bindings;
    QList<QMetaObject::Connection> m_connections;
    bool m_writing = false;
};

} // namespace maker
