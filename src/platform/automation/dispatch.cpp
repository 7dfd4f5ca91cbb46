/*
 * Keeps the members an automation object declares in a table keyed by upper-cased name and serves
 * calls from it. invoke, get and set look up the entry, refuse the wrong kind, a bad argument
 * count or a missing accessor with an AutomationError, and only then run the stored callable. The
 * add methods reject malformed or duplicate declarations with std::logic_error.
 */
#include "platform/automation/dispatch.h"

#include "platform/automation/error.h"
#include "platform/shorttext.h"

#include <stdexcept>

namespace platform::automation {

namespace {

QString keyOf(const QString &name)
{
    // Both declaration and lookup go through this, so "ShowMessage", "showmessage" and
    // "SHOWMESSAGE" reach the same entry.
    return name.toUpper();
}

// "1 Argument", "2 Argumente", "0 bis 2 Argumente".
QString argumentRange(int minArgs, int maxArgs)
{
    const QString count = minArgs == maxArgs ? QString::number(minArgs) : QStringLiteral("%1 bis %2").arg(minArgs).arg(maxArgs);
    // The singular is used only when both bounds are 1, so (1, 3) gives "1 bis 3 Argumente".
    return count + (minArgs == 1 && maxArgs == 1 ? QStringLiteral(" Argument") : QStringLiteral(" Argumente"));
}

} // namespace

Value Dispatch::invoke(const QString &member, const Arguments &args)
{
    const Entry &entry = find(member);
    // A property called as a method, and a method called as a property (readable and writable are
    // false for methods), are both reported as UnknownMember.
    if (entry.info.kind != MemberInfo::Kind::Method)
        throw AutomationError(AutomationError::Kind::UnknownMember,
                              QStringLiteral("%1 ist eine Eigenschaft, keine Methode.").arg(member));
    // With range 0 to 2 and three arguments: "SHOWMESSAGE erwartet 0 bis 2 Argumente, erhielt aber
    // 3."
    if (args.size() < entry.info.minArgs || args.size() > entry.info.maxArgs)
        throw AutomationError(AutomationError::Kind::BadArgumentCount,
                              QStringLiteral("%1 erwartet %2, erhielt aber %3.")
                                  .arg(member, argumentRange(entry.info.minArgs, entry.info.maxArgs))
                                  .arg(args.size()));
    return entry.method(args);
}

Value Dispatch::get(const QString &property)
{
    const Entry &entry = find(property);
    // readable is true exactly when a getter was given, so an empty function is never called.
    if (!entry.info.readable)
        throw AutomationError(AutomationError::Kind::UnknownMember,
                              QStringLiteral("%1 ist keine Eigenschaft, die sich lesen lässt.").arg(property));
    return entry.getter();
}

void Dispatch::set(const QString &property, const Value &value)
{
    const Entry &entry = find(property);
    if (!entry.info.writable)
        throw AutomationError(AutomationError::Kind::UnknownMember,
                              QStringLiteral("%1 ist keine Eigenschaft, die sich schreiben lässt.").arg(property));
    entry.setter(value);
}

std::optional<MemberInfo> Dispatch::member(const QString &name) const
{
    // Unlike find, an unknown name gives nullopt here instead of throwing.
    const auto it = m_members.constFind(keyOf(name));
    if (it == m_members.constEnd())
        return std::nullopt;
    return it->info;
}

void Dispatch::addMethod(const QString &name, int minArgs, int maxArgs, Method method)
{
    if (minArgs < 0 || maxArgs < minArgs || !method)
        throw std::logic_error("automation method declared with a bad argument range or no body");
    Entry entry;
    entry.info = {name, MemberInfo::Kind::Method, minArgs, maxArgs, false, false};
    entry.method = std::move(method);
    add(std::move(entry));
}

void Dispatch::addProperty(const QString &name, Getter getter, Setter setter)
{
    if (!getter && !setter)
        throw std::logic_error("automation property declared without getter or setter");
    Entry entry;
    // Readability and writability are taken from which callables were given; a property declared
    // with only a getter is read-only.
    entry.info = {name, MemberInfo::Kind::Property, 0, 0, bool(getter), bool(setter)};
    entry.getter = std::move(getter);
    entry.setter = std::move(setter);
    add(std::move(entry));
}

const Dispatch::Entry &Dispatch::find(const QString &name) const
{
    const auto it = m_members.constFind(keyOf(name));
    if (it == m_members.constEnd())
        throw AutomationError(AutomationError::Kind::UnknownMember,
                              QStringLiteral("Das Objekt kennt kein Element %1.").arg(shortenedQuote(name)));
    return *it;
}

void Dispatch::add(Entry entry)
{
    const QString key = keyOf(entry.info.name);
    // Duplicates are compared after upper-casing, so declaring "Visible" and then "VISIBLE"
    // throws.
    if (key.isEmpty() || m_members.contains(key))
        throw std::logic_error("automation member declared twice or without a name");
    m_members.insert(key, std::move(entry));
}

} // namespace platform::automation
