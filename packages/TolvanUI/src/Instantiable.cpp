/*
 * Keeps a main-thread registry of factories that create objects by storyboard name and optional
 * identifier. Scenes must be registered before they are instantiated; an unknown one gives null,
 * and failInstantiation ends with a fatal error naming what was asked for.
 */
#include <TolvanUI/Instantiable.h>

#include <Platform/Fatal.h>
#include <Platform/MainThreadCheck.h>

namespace TolvanUI {

StoryboardRegistry& StoryboardRegistry::shared()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    static StoryboardRegistry registry;
    return registry;
}

void StoryboardRegistry::registerScene(const QString& storyboard, const std::optional<QString>& identifier, Factory factory)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Registering the same pair again replaces its factory. A missing identifier is a key of its
    // own, distinct from an empty string.
    m_scenes[{ storyboard, identifier }] = std::move(factory);
}

void StoryboardRegistry::unregisterScene(const QString& storyboard, const std::optional<QString>& identifier)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_scenes.erase({ storyboard, identifier });
}

QObject* StoryboardRegistry::instantiate(const QString& storyboard, const std::optional<QString>& identifier) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto found = m_scenes.find({ storyboard, identifier });
    // An empty factory is treated like a scene that was never registered.
    if (found == m_scenes.end() || !found->second)
        return nullptr;
    return found->second();
}

// Gives nil for no identifier and Optional("Main") for Main, so the message tells a missing
// identifier from an empty one.
QString describeIdentifier(const std::optional<QString>& identifier)
{
    if (!identifier)
        return QStringLiteral("nil");
    return QStringLiteral("Optional(\"") + *identifier + QStringLiteral("\")");
}

void failInstantiation(const QString& typeName, const QString& storyboard, const std::optional<QString>& identifier)
{
    const QString message = QStringLiteral("Can't instantiate ") + typeName + QStringLiteral(" from ") + storyboard
        + QStringLiteral(" with identifier ") + describeIdentifier(identifier);
    Platform::fatalError(message.toStdString());
}

} // namespace TolvanUI
