/*
 * Keeps the named controls of a form in step with the fields of a MYSERVER's current record, in
 * both directions. bind() drops every earlier connection, matches each bindable child to a field
 * position by its object name, wires the control's change signal to textEdited or controlEdited,
 * and then shows the record. Edits reach the server only through controlEdited, which raises
 * m_writing around FIELDPUT. While that flag is up, serverNotified ignores FieldChanged, so a
 * write does not redraw the control being typed into. Other notifications redraw one field or
 * every field, and Closing unbinds.
 */
#include "maker/ui/fieldbinder.h"

#include "maker/fieldtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QWidget>

namespace maker {

namespace {

// Only these four kinds of control can show a field's text and report changes to it. Any other
// named widget is skipped, even when its name matches a field.
bool isBindable(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QComboBox *>(widget);
}

} // namespace

FieldBinder::FieldBinder(QObject *parent) : QObject(parent) {}

void FieldBinder::bind(QWidget *form, MYSERVER *server)
{
    // Disconnecting first means a second bind never leaves two slots on the same control or on the
    // server. The old lambdas hold copies of the old Binding values and must not fire once
    // m_bindings is replaced.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_bindings.clear();
    m_server = server;
    // The server is remembered even when nothing gets bound; bind(nullptr, nullptr) leaves the
    // binder empty.
    if (!form || !server || !server->USED())
        return;

    const Structure structure = server->DBSTRUCT();
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        // FIELDPOS answers a one-based position, and anything at or below zero counts as no field.
        // Position 3, for example, reads DBSTRUCT row 2.
        const int position = server->FIELDPOS(widget->objectName());
        if (widget->objectName().isEmpty() || position <= 0 || !isBindable(widget))
            continue;
        Binding binding{widget, structure.value(position - 1), position};
        // For a field whose type starts with C, the line edit refuses typing beyond the field's
        // length. A length of 10 stops input at the tenth character.
        if (auto *edit = qobject_cast<QLineEdit *>(widget); edit && binding.field.type.startsWith(QLatin1Char('C')))
            edit->setMaxLength(binding.field.length);
        m_bindings.append(binding);
        connectControl(binding);
    }
    // This connection is kept with the control connections, so the next bind drops it as well.
    m_connections.append(connect(server, &MYSERVER::notified, this, &FieldBinder::serverNotified));
    showRecord();
}

QWidget *FieldBinder::control(const QString &field) const
{
    for (const Binding &binding : m_bindings) {
        if (binding.field.name.compare(field, Qt::CaseInsensitive) == 0)
            return binding.control;
    }
    return nullptr;
}

void FieldBinder::connectControl(const Binding &binding)
{
    QWidget *widget = binding.control;
    // A line edit writes on every keystroke. Leaving the edit compares its text with the record
    // again.
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        m_connections.append(connect(edit, &QLineEdit::textEdited, this,
                                     [this, binding](const QString &text) { textEdited(binding, text); }));
        m_connections.append(
            connect(edit, &QLineEdit::editingFinished, this, [this, binding] { leftControl(binding); }));
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        // textChanged also fires when the text is set from code. showField blocks it with
        // QSignalBlocker, so only user edits get here.
        m_connections.append(connect(memo, &QPlainTextEdit::textChanged, this, [this, binding, memo] {
            textEdited(binding, memo->toPlainText());
        }));
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        // On a logical field the check box writes a bool. On any other type it writes the text "1"
        // or "0", which fieldValue turns into the field's type.
        m_connections.append(connect(check, &QCheckBox::toggled, this, [this, binding](bool on) {
            if (binding.field.type.startsWith(QLatin1Char('L')))
                controlEdited(binding, on);
            else
                textEdited(binding, on ? QStringLiteral("1") : QStringLiteral("0"));
        }));
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // currentTextChanged fires both for typing into an editable combo and for picking an item.
        m_connections.append(connect(combo, &QComboBox::currentTextChanged, this,
                                     [this, binding](const QString &text) { textEdited(binding, text); }));
    }
}

void FieldBinder::textEdited(const Binding &binding, const QString &text)
{
    // Text that is no value of the field's type writes nothing, and the record keeps its value.
    const std::optional<QVariant> value = fieldValue(binding.field, text);
    if (!value)
        return;
    // unstorable and shown are shared_ptrs, so writing through this const copy changes the state
    // seen by m_bindings and by every lambda holding a copy.
    if (const std::optional<QString> misfit = valueMisfit(binding.field, *value)) {
        // The record goes back to what the control showed: a save or a move never writes the
        // text as far as it could be stored.
        *binding.unstorable = *misfit;
        // shown stays invalid until showField has run for this binding, and then there is nothing
        // to restore.
        if (binding.shown->isValid())
            controlEdited(binding, *binding.shown);
        return;
    }
    binding.unstorable->clear();
    controlEdited(binding, *value);
}

std::optional<FieldBinder::UnstorableText> FieldBinder::unstorableText() const
{
    // Goes in m_bindings order, which is the order findChildren gave at bind time. A control that
    // has since been deleted is null and skipped.
    for (const Binding &binding : m_bindings) {
        if (binding.control && !binding.unstorable->isEmpty())
            return UnstorableText{binding.control, *binding.unstorable};
    }
    return std::nullopt;
}

void FieldBinder::controlEdited(const Binding &binding, const QVariant &value)
{
    // A write requested while another FIELDPUT is still running is dropped.
    if (!m_server || m_writing)
        return;
    m_writing = true;
    m_server->FIELDPUT(binding.position, value);
    m_writing = false;
}

void FieldBinder::leftControl(const Binding &binding)
{
    const auto *edit = qobject_cast<const QLineEdit *>(binding.control.data());
    // Text the field cannot store stays for the planner to change.
    if (!m_server || !edit || !binding.unstorable->isEmpty())
        return;
    // The stored value is formatted as showField would show it. Any difference means the typed
    // text was not taken as it stands, so the edit shows the stored form again.
    const QString shown = fieldText(binding.field, m_server->FIELDGET(binding.position));
    if (edit->text() != shown)
        showField(binding);
}

void FieldBinder::showField(const Binding &binding)
{
    QWidget *widget = binding.control;
    if (!widget || !m_server)
        return;
    const QVariant value = m_server->FIELDGET(binding.position);
    const QString text = fieldText(binding.field, value);
    *binding.shown = value;
    binding.unstorable->clear();
    // Blocks the control's signals, so that setting its text does not return as an edit and write
    // the value again.
    const QSignalBlocker quiet(widget);
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        memo->setPlainText(text);
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        check->setChecked(binding.field.type.startsWith(QLatin1Char('L')) ? value.toBool()
                                                                          : text.trimmed() == QLatin1String("1"));
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // For a non-editable combo without a matching item, findText answers -1, and the combo
        // shows no selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    }
}

void FieldBinder::showRecord()
{
    for (const Binding &binding : std::as_const(m_bindings))
        showField(binding);
}

void FieldBinder::serverNotified(Notification kind, const QString &detail)
{
    switch (kind) {
    // For FieldChanged, detail is the field's name, compared regardless of case.
    case Notification::FieldChanged:
        if (m_writing)
            return;
        for (const Binding &binding : std::as_const(m_bindings)) {
            if (binding.field.name.compare(detail, Qt::CaseInsensitive) == 0)
                showField(binding);
        }
        break;
    // Closing drops every binding and forgets the server, so no later edit reaches it.
    case Notification::Closing:
        bind(nullptr, nullptr);
        break;
    default:
        showRecord();
        break;
    }
}

} // namespace maker
