#pragma once

#include <TolvanApp/Tray/AppMenuProvider.h>
#include <TolvanApp/Tray/StatusItem.h>
#include <TolvanApp/Tray/StatusItemHost.h>

#include <TolvanRouting/DIRegistrations.h>
#include <TolvanUI/MenuBuilder.h>

#include "../ItemActionTestSupport.h"

#include <RecordingURLOpener.h>

#include <QAction>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

namespace Tolvan::TrayTesting {

// A tray that keeps what it is told.
class FakeStatusItemHost final : public StatusItemHost {
public:
    void setImage(const QImage& image) override
    {
        lastImage = image;
        ++imageCount;
    }
    void setVisible(bool visible) override { m_visible = visible; }
    bool isVisible() const override { return m_visible; }
    void setMenu(QMenu* shown) override { menu = shown; }
    std::optional<bool> isBackgroundDark() const override { return backgroundDark; }

    // What the tray behind the icon looks like, as the test says.
    std::optional<bool> backgroundDark;
    QImage lastImage;
    int imageCount = 0;
    QMenu* menu = nullptr;

private:
    bool m_visible = false;
};

// Notes each showing instead of opening a window.
class RecordingAboutRoute final : public AboutRoute {
public:
    void showAbout() override { ++count; }
    int count = 0;
};

class RecordingSettingsRoute final : public SettingsRoute {
public:
    void showSettings() override { ++count; }
    int count = 0;
};

// The titles of a menu's items in order; "-" for a separator; a submenu's
// title followed by " >".
inline std::vector<QString> titles(const QMenu& menu)
{
    std::vector<QString> shown;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator())
            shown.push_back("-");
        else if (item->menu())
            shown.push_back(item->text() + " >");
        else
            shown.push_back(TolvanUI::menuItemTitle(*item));
    }
    return shown;
}

inline QAction* itemTitled(const QMenu& menu, const QString& title)
{
    for (QAction* item : menu.actions()) {
        if (!item->isSeparator() && (TolvanUI::menuItemTitle(*item) == title || item->text() == title))
            return item;
    }
    return nullptr;
}

// The real history manager and store of the item tests, a menu provider over
// recording routes and a recording link opener.
class TrayTest : public ItemActionTesting::ItemActionTest {
protected:
    template<typename Body>
    void withTray(Body&& body)
    {
        withStore([&] {
            TolvanDI::DI::mock(TolvanRouting::urlOpener,
                [this]() -> std::shared_ptr<TolvanRouting::URLOpener> { return links; });
            manager = TolvanDI::DI::resolve(TolvanCore::pasteboardHistoryManager);
            AppMenuProvider::Actions actions;
            actions.deactivateApplication = [this] { log.push_back("deactivate"); };
            actions.quit = [this] { log.push_back("quit"); };
            provider = std::make_shared<AppMenuProvider>(about, settings,
                std::make_shared<TolvanRouting::DummyRouter>(), manager, std::move(actions));
            body();
            provider.reset();
            manager.reset();
        });
    }

    std::shared_ptr<RecordingAboutRoute> about = std::make_shared<RecordingAboutRoute>();
    std::shared_ptr<RecordingSettingsRoute> settings = std::make_shared<RecordingSettingsRoute>();
    std::shared_ptr<TolvanRouting::RecordingURLOpener> links = std::make_shared<TolvanRouting::RecordingURLOpener>();
    std::shared_ptr<TolvanCore::PasteboardHistoryManager> manager;
    std::shared_ptr<AppMenuProvider> provider;
};

} // namespace Tolvan::TrayTesting
