#pragma once

#include <QObject>
#include <QString>

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace TolvanUI {

// Where screens that the design keeps in "storyboards" come from: each scene
// is a factory registered in code under its storyboard's name and an
// identifier (none for the storyboard's initial controller).
//
// Main thread only. One registry lives for the process. What a factory makes
// belongs to the caller of instantiate.
class StoryboardRegistry {
public:
    using Factory = std::function<QObject*()>;

    static StoryboardRegistry& shared();

    // A second registration of the same scene replaces the first.
    void registerScene(const QString& storyboard, const std::optional<QString>& identifier, Factory factory);
    void unregisterScene(const QString& storyboard, const std::optional<QString>& identifier);

    // The scene's new controller, or nullptr when no such scene is registered.
    QObject* instantiate(const QString& storyboard, const std::optional<QString>& identifier) const;

private:
    std::map<std::pair<QString, std::optional<QString>>, Factory> m_scenes;
};

// "nil", or Optional("identifier"): how the fatal message names an identifier.
QString describeIdentifier(const std::optional<QString>& identifier);

// Stops the process with "Can't instantiate <type> from <storyboard> with
// identifier <identifier>".
[[noreturn]] void failInstantiation(const QString& typeName, const QString& storyboard,
    const std::optional<QString>& identifier);

// A controller type whose interface lives in a storyboard.
template<typename T>
concept StoryboardInstantiable = std::derived_from<T, QObject> && requires {
    { T::storyboardName() } -> std::convertible_to<QString>;
    { T::storyboardIdentifier() } -> std::convertible_to<std::optional<QString>>;
};

// The type's name without its namespace, as the fatal message gives it.
template<std::derived_from<QObject> T>
QString unqualifiedTypeName()
{
    const QString name = QString::fromLatin1(T::staticMetaObject.className());
    const auto separator = name.lastIndexOf(QLatin1String("::"));
    return separator < 0 ? name : name.mid(separator + 2);
}

// The controller from its storyboard scene. A missing scene, or a scene that
// makes a controller of another type, is a programming error that stops the
// process.
template<StoryboardInstantiable T>
T* instantiateFromStoryboard()
{
    const QString storyboard = T::storyboardName();
    const std::optional<QString> identifier = T::storyboardIdentifier();
    QObject* made = StoryboardRegistry::shared().instantiate(storyboard, identifier);
    auto* typed = qobject_cast<T*>(made);
    if (!typed) {
        delete made;
        failInstantiation(unqualifiedTypeName<T>(), storyboard, identifier);
    }
    return typed;
}

// One way to make any controller: from its storyboard when it has one,
// otherwise from code. The caller owns the result.
template<std::derived_from<QObject> T>
T* instantiate()
{
    if constexpr (StoryboardInstantiable<T>)
        return instantiateFromStoryboard<T>();
    else
        return new T();
}

} // namespace TolvanUI
