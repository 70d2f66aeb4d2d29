#include <TolvanShortcut/ApplicationMainMenu.h>

#include <Platform/MainThread.h>

namespace TolvanShortcut {

namespace {

MainMenuSource& installedSource()
{
    static MainMenuSource source;
    return source;
}

} // namespace

void setApplicationMainMenu(MainMenuSource source)
{
    Q_ASSERT(Platform::isMainThread());
    installedSource() = std::move(source);
}

std::vector<MainMenuItem> applicationMainMenu()
{
    Q_ASSERT(Platform::isMainThread());
    const auto& source = installedSource();
    return source ? source() : std::vector<MainMenuItem> {};
}

} // namespace TolvanShortcut
