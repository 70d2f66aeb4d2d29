#include <TolvanApp/Panel/MainMenu.h>

#include <TolvanApp/Panel/MainWindow.h>
#include <TolvanApp/Tray/AppMenuProvider.h>
#include <TolvanApp/Tray/TrayRegistrations.h>

#include <TolvanDI/DI.h>

#include <TolvanUI/MenuBuilder.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/UndoManager.h>

#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QShortcut>

#include <initializer_list>
#include <vector>

namespace Tolvan {

namespace {

using TolvanShortcut::ModifierFlags;

std::function<std::unique_ptr<QMenu>()>& applicationMenuFactory()
{
    static std::function<std::unique_ptr<QMenu>()> factory;
    return factory;
}

// The first of the named invokable methods (slots included) the widget has.
bool invokeOnFocus(std::initializer_list<const char*> names)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    for (const char* name : names) {
        const QByteArray signature = QByteArray(name) + "()";
        if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return QMetaObject::invokeMethod(focus, name);
    }
    return false;
}

// The window whose shortcut runs a command now; the active window when the
// command is chosen otherwise.
QPointer<QWidget>& shortcutWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QWidget* targetWindow()
{
    return shortcutWindow() ? shortcutWindow().data() : QApplication::activeWindow();
}

Platform::UndoManager* activeUndoManager()
{
    auto* window = qobject_cast<MainWindow*>(targetWindow());
    return window ? window->undoManager() : nullptr;
}

void closeActiveWindow()
{
    QWidget* window = targetWindow();
    if (auto* panel = qobject_cast<MainWindow*>(window))
        panel->performClose();
    else if (window)
        window->close();
}

void minimizeActiveWindow()
{
    QWidget* window = targetWindow();
    // The panel is no window one minimizes: it slides away instead. Nor is
    // a window without a minimize button (About).
    if (window && !qobject_cast<MainWindow*>(window) && window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint))
        window->showMinimized();
}

TolvanUI::MenuItemOptions keys(const char* key, std::uint64_t modifiers)
{
    TolvanUI::MenuItemOptions options;
    options.keyEquivalent = QString::fromLatin1(key);
    options.modifierMask = modifiers;
    return options;
}

constexpr const char* kActsOnFocusProperty = "tolvanActsOnFocus";

// An editing command of the focused widget. Its keys stay the widget's own
// (a text field, the item list): it never becomes a window shortcut, which
// would take the key from the widget first.
QAction* focusItem(const QString& title, std::initializer_list<const char*> methods,
    const TolvanUI::MenuItemOptions& options, QObject& parent)
{
    std::vector<const char*> names(methods);
    QAction* item = TolvanUI::makeMenuItem(title, [names] {
        for (const char* name : names) {
            if (invokeOnFocus({ name }))
                return;
        }
    }, options, &parent);
    item->setProperty(kActsOnFocusProperty, true);
    return item;
}

QMenu* buildMainMenu()
{
    auto* menu = new QMenu;
    // The application menu provider's menu unless another source was set.
    std::unique_ptr<QMenu> application = applicationMenuFactory()
        ? applicationMenuFactory()()
        : std::unique_ptr<QMenu>(TolvanDI::DI::resolve(Tolvan::appMenuProvider)->makeMenu());
    QMenu* applicationMenu = application ? application.release() : new QMenu;
    applicationMenu->setParent(menu, applicationMenu->windowFlags());
    constexpr std::uint64_t command = ModifierFlags::kCommand;
    TolvanUI::MenuBuilder(*menu)
        .addingSubmenu(QStringLiteral("Tolvan"), applicationMenu)
        .addingSubmenu(QStringLiteral("File"), [&](TolvanUI::MenuBuilder file) {
            file.addingItem(QStringLiteral("Close"), closeActiveWindow, keys("w", command));
        })
        .addingSubmenu(QStringLiteral("Edit"), [&](TolvanUI::MenuBuilder edit) {
            edit.addingItem(QStringLiteral("Undo"), [] {
                    if (auto* undo = activeUndoManager(); undo && undo->canUndo())
                        undo->undo();
                }, keys("z", command))
                .addingItem(QStringLiteral("Redo"), [] {
                    if (auto* undo = activeUndoManager(); undo && undo->canRedo())
                        undo->redo();
                }, keys("z", ModifierFlags::kShift | command))
                .addingSeparator()
                .addingItem(focusItem(QStringLiteral("Cut"), { "cut" }, keys("x", command), *menu))
                .addingItem(focusItem(QStringLiteral("Copy"), { "copy" }, keys("c", command), *menu))
                .addingItem(focusItem(QStringLiteral("Paste"), { "zorir", "paste" }, keys("v", command), *menu))
                .addingItem(focusItem(QStringLiteral("Select All"), { "selectAll" }, keys("a", command), *menu));
        })
        .addingSubmenu(QStringLiteral("Window"), [&](TolvanUI::MenuBuilder window) {
            window.addingItem(QStringLiteral("Minimize"), minimizeActiveWindow, keys("m", command));
        });
    return menu;
}

// The stored form of a one-key shortcut: its character, lower case, and the
// stored modifier bits (Ctrl is Command, Alt Option, Super Control).
void storedKeyEquivalent(const QKeySequence& sequence, TolvanShortcut::MainMenuItem& item)
{
    item.keyEquivalent = QString();
    item.keyEquivalentModifierMask = ModifierFlags {};
    if (sequence.isEmpty())
        return;
    const QKeyCombination combination = sequence[0];
    item.keyEquivalent = QKeySequence(combination.key()).toString(QKeySequence::PortableText).toLower();
    std::uint64_t bits = 0;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        bits |= ModifierFlags::kCommand;
    if (modifiers & Qt::ShiftModifier)
        bits |= ModifierFlags::kShift;
    if (modifiers & Qt::AltModifier)
        bits |= ModifierFlags::kOption;
    if (modifiers & Qt::MetaModifier)
        bits |= ModifierFlags::kControl;
    item.keyEquivalentModifierMask = ModifierFlags { bits };
}

void collectActions(const QMenu& menu, QList<QAction*>& actions)
{
    for (QAction* action : menu.actions()) {
        if (action->menu())
            collectActions(*action->menu(), actions);
        else if (!action->shortcut().isEmpty() && !action->property(kActsOnFocusProperty).toBool())
            actions << action;
    }
}

} // namespace

QMenu& mainMenu()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Kept for the life of the process, like the application it belongs to.
    static QMenu* const menu = buildMainMenu();
    return *menu;
}

void setMainMenuApplicationMenuFactory(std::function<std::unique_ptr<QMenu>()> makeApplicationMenu)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    applicationMenuFactory() = std::move(makeApplicationMenu);
}

void addMainMenuShortcuts(QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QList<QAction*> actions;
    collectActions(mainMenu(), actions);
    // A shortcut of the window's own, so a command acts on the window its
    // key was pressed in.
    QPointer<QWidget> guarded(&window);
    for (QAction* action : actions) {
        auto* shortcut = new QShortcut(action->shortcut(), &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, action, [guarded, action] {
            shortcutWindow() = guarded;
            action->trigger();
            shortcutWindow() = nullptr;
        });
    }
}

std::vector<TolvanShortcut::MainMenuItem> mainMenuItems(const QMenu& menu)
{
    std::vector<TolvanShortcut::MainMenuItem> items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        TolvanShortcut::MainMenuItem item;
        item.title = TolvanUI::menuItemTitle(*action);
        if (action->menu()) {
            item.keyEquivalent = QString();
            item.keyEquivalentModifierMask = ModifierFlags {};
            item.submenu = mainMenuItems(*action->menu());
        } else {
            storedKeyEquivalent(action->shortcut(), item);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void installApplicationMainMenu()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    TolvanShortcut::setApplicationMainMenu([] { return mainMenuItems(mainMenu()); });
}

} // namespace Tolvan
