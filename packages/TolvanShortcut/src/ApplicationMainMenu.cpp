#include <TolvanShortcut/ApplicationMainMenu.h>

#include <Platform/MainThreadCheck.h>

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
    TOLVAN_REQUIRE_MAIN_THREAD();
    installedSource() = std::move(source);
}

std::vector<MainMenuItem> applicationMainMenu()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto& source = installedSource();
    return source ? source() : std::vector<MainMenuItem> {};
}

} // namespace TolvanShortcut
