#pragma once

#include <TolvanApp/ItemCollectionViewModel.h>
#include <TolvanApp/ItemList/ItemCollectionView.h>

#include "../ItemActionTestSupport.h"

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/Pinboard.h>

#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/Shortcut.h>

#include <FakeHotKeyCenter.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan::ItemListTesting {

// A list model that notes every operation the view asks of it, by name,
// with the items' titles and the options' raw value, and does nothing else
// (deleting and moving go on to the store, since tests look at the cards).
class RecordingViewModel final : public ItemCollectionViewModel {
public:
    struct Call {
        std::string action;
        std::vector<TolvanCore::Snippet*> items;
        std::uint64_t options { 0 };
        bool operator==(const Call&) const = default;
    };

    using ItemCollectionViewModel::ItemCollectionViewModel;

    void zorirItems(const std::vector<TolvanCore::Snippet*>& items, TolvanCore::RestoreOptions options) override
    {
        calls.push_back({ "zorir", items, options.rawValue });
    }
    bool copyItems(const std::vector<TolvanCore::Snippet*>& items, TolvanCore::RestoreOptions options) override
    {
        calls.push_back({ "copy", items, options.rawValue });
        return true;
    }
    void openItems(const std::vector<TolvanCore::Snippet*>& items) override { calls.push_back({ "open", items }); }
    void editItems(const std::vector<TolvanCore::Snippet*>& items) override { calls.push_back({ "edit", items }); }
    void deleteItems(const std::vector<TolvanCore::Snippet*>& items) override
    {
        calls.push_back({ "delete", items });
        ItemCollectionViewModel::deleteItems(items);
    }
    void moveItems(const std::vector<TolvanCore::Snippet*>& items, std::size_t destination) override
    {
        calls.push_back({ "move", items, destination });
        ItemCollectionViewModel::moveItems(items, destination);
    }
    void addItemsToList(const std::vector<TolvanCore::Snippet*>& items, TolvanCore::SnippetList& list) override
    {
        calls.push_back({ "add to " + list.name().toStdString(), items });
        ItemCollectionViewModel::addItemsToList(items, list);
    }
    void unpinItems(const std::vector<TolvanCore::Snippet*>& items) override
    {
        calls.push_back({ "unpin", items });
        ItemCollectionViewModel::unpinItems(items);
    }

    std::vector<Call> calls;
};

// A window that notes the keys that reach it past the list.
class HostWindow final : public QWidget {
public:
    std::vector<int> keysReached;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keysReached.push_back(event->key());
        event->accept();
    }
};

// US keyboard positions: X11 key codes and the stored codes they stand for.
struct KeyPosition {
    const char* name;
    std::uint32_t nativeCode;
};
inline constexpr KeyPosition kKeyPositions[] = {
    { "c", 54 }, { "e", 26 }, { "o", 32 }, { "r", 27 }, { "1", 10 }, { "2", 11 }, { "3", 12 }, { "4", 13 },
    { "5", 14 }, { "6", 15 }, { "7", 16 }, { "8", 17 }, { "9", 18 },
};

inline constexpr std::uint32_t kX11ShiftMask = 0x1;
inline constexpr std::uint32_t kX11LockMask = 0x2;

// A store with history items and the list of `ItemActionTest`, a host window
// holding the view, and a key map for the shortcuts.
class ItemListTest : public ItemActionTesting::ItemActionTest {
protected:
    template<typename Body>
    void withList(Body&& body)
    {
        withStore([&] {
            auto center = std::make_shared<Platform::FakeHotKeyCenter>();
            for (const KeyPosition& key : kKeyPositions)
                center->setKeyCode(key.nativeCode, TolvanShortcut::Shortcut::Key(key.name).keyCode);
            TolvanDI::DI::mock(TolvanShortcut::hotKeyCenter,
                [center]() -> std::shared_ptr<Platform::HotKeyCenter> { return center; });
            body();
            host.reset();
            model.reset();
            m_repository.reset();
            m_lists.reset();
        });
    }

    // Resolved once per store and kept: each resolution may make a new one.
    TolvanCore::ItemRepository& repository()
    {
        if (!m_repository)
            m_repository = TolvanDI::DI::resolve(TolvanCore::itemRepository);
        return *m_repository;
    }
    TolvanCore::ListRepository& lists()
    {
        if (!m_lists)
            m_lists = TolvanDI::DI::resolve(TolvanCore::listRepository);
        return *m_lists;
    }

    // History items, the first given ends up first (newest).
    std::vector<TolvanCore::Snippet*> addTexts(const std::vector<QString>& texts)
    {
        std::vector<TolvanCore::Snippet*> made;
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            made.push_back(repository().createTextItem(*it, history()));
        std::reverse(made.begin(), made.end());
        return made;
    }

    // The view over `context` in a shown 900 × 300 host, cards laid out.
    ItemCollectionView& show(TolvanCore::ItemCollectionContext context, ItemPreviewServices services = {})
    {
        model = std::make_shared<RecordingViewModel>(std::move(context), defaults);
        host = std::make_unique<HostWindow>();
        host->resize(900, 300);
        if (!services.screenSize)
            services.screenSize = [] { return QSize(1440, 900); };
        if (!services.sharingServices)
            services.sharingServices = [](const TolvanCore::Snippet&) { return std::vector<std::shared_ptr<SharingService>> {}; };
        view = new ItemCollectionView(model, host.get(), std::move(services));
        view->setGeometry(0, 0, 900, 300);
        host->show();
        Platform::drainMainQueue();
        return *view;
    }
    ItemCollectionView& showHistory(ItemPreviewServices services = {})
    {
        return show(TolvanCore::ItemCollectionContext::history(history()), std::move(services));
    }

    // Sends a key press to the view as X11 would deliver it; true when some
    // widget accepted it.
    bool press(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const char* position = nullptr,
        bool capsLock = false)
    {
        std::uint32_t native = 0;
        for (const KeyPosition& key : kKeyPositions) {
            if (position && std::string(key.name) == position)
                native = key.nativeCode;
        }
        std::uint32_t nativeModifiers = capsLock ? kX11LockMask : 0;
        if (modifiers & Qt::ShiftModifier)
            nativeModifiers |= kX11ShiftMask;
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, native, 0, nativeModifiers);
        QCoreApplication::sendEvent(view, &event);
        return event.isAccepted();
    }

    std::shared_ptr<RecordingViewModel> model;
    std::unique_ptr<HostWindow> host;
    ItemCollectionView* view = nullptr;

private:
    std::shared_ptr<TolvanCore::ItemRepository> m_repository;
    std::shared_ptr<TolvanCore::ListRepository> m_lists;
};

// A left click at `point` of `widget`, through the application's filters.
inline void click(QWidget& widget, QPoint point)
{
    const QPointF global = widget.mapToGlobal(QPointF(point));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

} // namespace Tolvan::ItemListTesting
