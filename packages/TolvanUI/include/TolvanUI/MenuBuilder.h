#pragma once

#include <QIcon>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace TolvanUI {

enum class MenuItemState : int {
    Mixed = -1,
    Off = 0,
    On = 1,
};

using MenuAction = std::function<void()>;

// The closure a menu item runs, as it is kept in the item's data.
struct MenuActionBox {
    MenuAction action;
};

// What a menu item shows besides its title.
struct MenuItemOptions {
    QIcon image {};
    int tag { 0 };
    // One character in the stored form, with the stored modifier bits; see
    // keySequence().
    QString keyEquivalent {};
    std::uint64_t modifierMask { 0 };
    MenuItemState state { MenuItemState::Off };
};

// A menu item that runs `action` when chosen, once per choice. The closure
// lives in the item's data and goes with the item; replacing the data with
// anything else makes the item do nothing. An item without a closure does
// nothing either. Main thread only; the item belongs to `parent`.
QAction* makeMenuItem(const QString& title, MenuAction action, const MenuItemOptions& options = {}, QObject* parent = nullptr);
// A menu item that invokes `member` (a slot or invokable method without
// arguments, by name) on `target` when chosen; nothing without a target.
QAction* makeMenuItem(const QString& title, QObject* target, const char* member, const MenuItemOptions& options = {},
    QObject* parent = nullptr);

// The action of an item that may open a modal window. A modal window runs
// an event loop of its own, and run from inside the menu's handling of the
// choice, that loop deletes a menu that goes once it hides (a context menu)
// while the menu still has to return through its own code, which then
// writes to freed memory. The returned action posts `action` to the event
// loop, so it runs once the menu has finished with the choice; each choice
// posts it once. Nothing for an empty action.
MenuAction afterMenuCloses(MenuAction action);

// The title without the key equivalent that menus show beside it.
QString menuItemTitle(const QAction& item);
int menuItemTag(const QAction& item);
MenuItemState menuItemState(const QAction& item);
// On is a check mark; Mixed is drawn as a dash in place of the image, since
// Qt menus have no mixed check.
void setMenuItemState(QAction& item, MenuItemState state);

// Fills a menu in one chained expression. A builder is a small value over
// the menu it fills; every call appends and returns a builder over the same
// menu. Main thread only. The menu of builder() belongs to whoever takes
// menu(); items, views and submenus added belong to the menu.
class MenuBuilder {
public:
    explicit MenuBuilder(QMenu& menu)
        : m_menu(&menu)
    {
    }

    static MenuBuilder builder();

    QMenu* menu() const { return m_menu; }

    MenuBuilder addingItem(QAction* item) const;
    MenuBuilder addingItem(const QString& title, MenuAction action, const MenuItemOptions& options = {}) const;
    MenuBuilder addingItem(const QString& title, QObject* target, const char* member, const MenuItemOptions& options = {}) const;
    MenuBuilder addingSeparator() const;
    // The view is laid out at once, so the menu knows its size.
    MenuBuilder addingView(QWidget* view) const;
    // The parent item has the title, no key equivalent and no action.
    MenuBuilder addingSubmenu(const QString& title, const std::function<void(MenuBuilder)>& fill) const;
    MenuBuilder addingSubmenu(const QString& title, QMenu* submenu) const;

private:
    QMenu* m_menu;
};

} // namespace TolvanUI

Q_DECLARE_METATYPE(TolvanUI::MenuActionBox)
