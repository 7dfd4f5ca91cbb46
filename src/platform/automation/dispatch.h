#pragma once

#include "platform/automation/object.h"

#include <QHash>

#include <functional>
#include <optional>

namespace platform::automation {

// What a member is: a method with a range of argument counts, or a property that can be
// read and/or written.
struct MemberInfo
{
    enum class Kind { Method, Property };

    QString name;          // as declared
    Kind kind = Kind::Method;
    int minArgs = 0;       // methods only
    int maxArgs = 0;
    bool readable = false; // properties only
    bool writable = false;
};

// A served automation object: it declares the members it exposes, and only those are
// reachable; names are matched without regard to case. The calls check the member's kind and
// the argument count before the member runs, so a member sees only what it declared.
//
// Subclasses declare their members in their constructor, e.g.
//     addMethod("SHOWMESSAGE", 0, 2, [this](const Arguments &a) { ... });
//     addProperty("VISIBLE", [this] { return Value(m_visible); },
//                 [this](const Value &v) { ... });
// A member reports failure by throwing; AutomationError keeps its kind, any other exception
// reaches the client as MemberFailed with its what() text.
//
// A member that returns an object must return one that stays valid while any client holds it:
// owned by the shared pointer, or a small face that holds a QPointer to a window and throws
// when the window is gone. An object returns itself through a shared pointer to itself (e.g.
// std::enable_shared_from_this), so that clients see one object, not a copy.
class Dispatch : public Object
{
public:
    using Method = std::function<Value(const Arguments &)>;
    using Getter = std::function<Value()>;
    using Setter = std::function<void(const Value &)>;

    Value invoke(const QString &member, const Arguments &args) override;
    Value get(const QString &property) override;
    void set(const QString &property, const Value &value) override;

    std::optional<MemberInfo> member(const QString &name) const;

protected:
    void addMethod(const QString &name, int minArgs, int maxArgs, Method method);
    void addProperty(const QString &name, Getter getter, Setter setter = {});

private:
    struct Entry
    {
        MemberInfo info;
        Method method;
        Getter getter;
        Setter setter;
    };

    const Entry &find(const QString &name) const;
    void add(Entry entry);

    QHash<QString, Entry> m_members;   // by upper-cased name
};

} // namespace platform::automation
