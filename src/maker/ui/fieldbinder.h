#pragma once

#include "maker/myserver.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QWidget;

namespace maker {

// Ties the controls of a form to the fields of a table server by name: a control whose
// object name is a field name (any case) shows that field of the current record, and a
// value the user changes goes into the current record at once (FIELDPUT; the record is
// written when the window saves it or the server moves on). Text that is no value of the
// field's type (see fieldValue) is not written; the control shows the record's value
// again when the user leaves it. Text the field cannot store as it is (valueMisfit: a
// character the table's code page lacks) is not written either, and none of the control's
// earlier edits stays in the record: the field holds again what the control last showed, so
// no move or save writes the text cut at that character. The control keeps the typed text
// and the binder the reason (unstorableText), until the text is changed into one the field
// stores or the control shows a record again. Whenever the server reports another record,
// a new one, or many changed ones, the controls show the current record.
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

    // A bound control holding text its field cannot store, with the reason in German.
    struct UnstorableText
    {
        QPointer<QWidget> control;
        QString reason;
    };
    // The first such control in the form's order, or nothing when every control's text is in
    // the record. A window's save asks this first and refuses while there is one.
    std::optional<UnstorableText> unstorableText() const;

private:
    struct Binding
    {
        QPointer<QWidget> control;
        StructureRow field;
        int position = 0;
        // What the control holds that the field cannot store (valueMisfit), when it does; and
        // the value it showed last, which the field holds meanwhile.
        std::shared_ptr<QString> unstorable = std::make_shared<QString>();
        std::shared_ptr<QVariant> shown = std::make_shared<QVariant>();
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
