#pragma once

#include <TolvanApp/Tabs/TabBar.h>
#include <TolvanApp/Tabs/TabBarCell.h>
#include <TolvanApp/Tabs/TabBarScrollView.h>
#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <TolvanCore/Pinboard.h>

#include <TolvanShortcut/DIRegistrations.h>

#include "../ItemActionTestSupport.h"

#include <FakeHotKeyCenter.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

namespace Tolvan::TabTesting {

// The view model with every reorder it is asked for noted.
class RecordingTabBarViewModel final : public TabBarViewModel {
public:
    using TabBarViewModel::TabBarViewModel;
    void moveList(TolvanCore::SnippetList& list, std::size_t destination) override
    {
        moves.push_back(destination);
        TabBarViewModel::moveList(list, destination);
        if (afterMove)
            afterMove();
    }
    std::vector<std::size_t> moves;
    // Stands in for the store's own answer to a move.
    std::function<void()> afterMove;
};

// A real store with the history and the pinboards a test makes, a strip over
// them in a shown window, and key codes the fake hot-key center knows:
// native 34 is "[" (stored code 33), native 35 is "]" (stored code 30).
class TabStripTest : public ItemActionTesting::ItemActionTest {
protected:
    static constexpr std::uint32_t kNativeLeftBracket = 34;
    static constexpr std::uint32_t kNativeRightBracket = 35;

    template<typename Body>
    void withStrip(int pinboards, Body&& body)
    {
        withStore([&] {
            auto hotKeys = std::make_shared<Platform::FakeHotKeyCenter>();
            hotKeys->setKeyCode(kNativeLeftBracket, 33);
            hotKeys->setKeyCode(kNativeRightBracket, 30);
            // A layout that names the bracket keys, as a US one does.
            hotKeys->setKeyCharacters(33, "[");
            hotKeys->setKeyCharacters(30, "]");
            TolvanDI::DI::mock(TolvanShortcut::hotKeyCenter,
                [hotKeys]() -> std::shared_ptr<Platform::HotKeyCenter> { return hotKeys; });
            model = std::make_shared<RecordingTabBarViewModel>(&scheduler);
            lists = { &history() };
            for (int index = 1; index <= pinboards; ++index)
                lists.push_back(model->createPinboard(QString::number(index), Qt::red));
            Platform::drainMainQueue();
            {
                QWidget window;
                window.resize(900, 60);
                strip = new TabBar(model, defaults, &window);
                strip->setGeometry(0, 0, 900, 60);
                window.show();
                Platform::drainMainQueue();
                body();
                strip = nullptr;
            }
            model.reset();
            Platform::drainMainQueue();
        });
    }

    // The tab names in strip order.
    std::vector<QString> tabNames() const
    {
        std::vector<QString> names;
        for (int index = 0; index < strip->tabCount(); ++index)
            names.push_back(strip->tabAt(index)->title());
        return names;
    }

    // The stored names in list order.
    std::vector<QString> listNames() const
    {
        std::vector<QString> names;
        for (TolvanCore::SnippetList* list : *model->lists())
            names.push_back(list->name());
        return names;
    }

    int selectedTab() const
    {
        for (int index = 0; index < strip->tabCount(); ++index) {
            if (strip->tabAt(index)->isSelected())
                return index;
        }
        return -1;
    }

    static QKeyEvent keyPress(std::uint32_t nativeKey, Qt::KeyboardModifiers modifiers)
    {
        return QKeyEvent(QEvent::KeyPress, nativeKey == kNativeLeftBracket ? Qt::Key_BracketLeft : Qt::Key_BracketRight,
            modifiers, nativeKey, 0, 0);
    }

    std::shared_ptr<RecordingTabBarViewModel> model;
    std::vector<TolvanCore::SnippetList*> lists;
    TabBar* strip = nullptr;
};

} // namespace Tolvan::TabTesting
