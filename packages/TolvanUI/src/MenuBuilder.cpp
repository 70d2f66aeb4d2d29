/*
 * Builds menus and their items, with closures or named methods as actions. A closure is stored in
 * the item's data and run by a process-wide performer when the item is triggered; tag, state and
 * image are kept as dynamic properties so they can be read back or restored. MenuBuilder's adding
 * methods work on one shared QMenu and return a copy of the builder, so calls can be chained.
 */
#include <TolvanUI/MenuBuilder.h>

#include <TolvanUI/KeyEquivalent.h>

#include <Platform/MainThreadCheck.h>

#include <QAction>
#include <QIconEngine>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

namespace TolvanUI {

namespace {

constexpr const char* kTagProperty = "tolvanTag";
constexpr const char* kStateProperty = "tolvanState";
// Remembers the item's own image, since the icon itself is replaced by the dash in the mixed
// state.
constexpr const char* kImageProperty = "tolvanImage";

// Runs the closure kept in a chosen item's data. One instance for the
// process: items do not keep it alive, and it must outlive them all.
class ActionPerformer final : public QObject {
public:
    static ActionPerformer& shared()
    {
        // Created on first use and never deleted, so it outlasts static destruction as well.
        static auto* performer = new ActionPerformer;
        return *performer;
    }

    void performAction(const QAction& sender) const
    {
        // Items made without an action carry no MenuActionBox, and triggering them does nothing
        // here.
        const QVariant data = sender.data();
        if (data.metaType() != QMetaType::fromType<MenuActionBox>())
            return;
        // A copy: the closure may replace the item's data or delete the item.
        const MenuAction action = data.value<MenuActionBox>().action;
        if (action)
            action();
    }
};

// The mixed-state dash, drawn in the palette's text colour of the moment, so
// it follows a change between light and dark without being set again.
class DashIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QApplication::palette();
        const QColor color = mode == QIcon::Selected ? palette.color(QPalette::HighlightedText)
            : mode == QIcon::Disabled                ? palette.color(QPalette::Disabled, QPalette::WindowText)
                                                     : palette.color(QPalette::WindowText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(color, rect.height() / 8.0, Qt::SolidLine, Qt::RoundCap));
        const qreal y = rect.top() + rect.height() / 2.0;
        // QRect::right() is one less than left plus width, hence the added 1. In a 16 by 16
        // rectangle at the origin the dash runs from x 4 to 12 at y 8, with a pen 2 wide.
        painter->drawLine(QPointF(rect.left() + rect.width() / 4.0, y), QPointF(rect.right() + 1 - rect.width() / 4.0, y));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Starts transparent because paint draws only the dash and leaves the rest of the pixmap
        // untouched.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new DashIconEngine; }
};

QIcon dashIcon() { return QIcon(new DashIconEngine); }

void applyOptions(QAction& item, const QString& title, const MenuItemOptions& options)
{
    const QKeySequence sequence = keySequence(options.keyEquivalent, options.modifierMask);
    // Menus draw what follows a tab as the key; ours names Super as Linux does.
    item.setText(sequence.isEmpty() ? title : title + u'\t' + keySequenceText(sequence));
    item.setShortcut(sequence);
    item.setShortcutVisibleInContextMenu(true);
    item.setIcon(options.image);
    item.setProperty(kImageProperty, QVariant::fromValue(options.image));
    item.setProperty(kTagProperty, options.tag);
    // Has to follow the image property, which setMenuItemState reads to choose the final icon.
    setMenuItemState(item, options.state);
}

} // namespace

QAction* makeMenuItem(const QString& title, MenuAction action, const MenuItemOptions& options, QObject* parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* item = new QAction(parent);
    applyOptions(*item, title, options);
    if (action)
        item->setData(QVariant::fromValue(MenuActionBox { std::move(action) }));
    // The item can be captured as a plain pointer because Qt drops the connection when the item,
    // its sender, is destroyed.
    auto& performer = ActionPerformer::shared();
    QObject::connect(item, &QAction::triggered, &performer, [item, &performer] { performer.performAction(*item); });
    return item;
}

// Here member is a bare method name for QMetaObject::invokeMethod, called without arguments, so it
// must be a slot or invokable method of the target. With a null target or name the item is made
// but does nothing.
QAction* makeMenuItem(const QString& title, QObject* target, const char* member, const MenuItemOptions& options,
    QObject* parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* item = new QAction(parent);
    applyOptions(*item, title, options);
    if (target && member) {
        // The name is copied, so the caller's string need not outlive this call.
        QObject::connect(item, &QAction::triggered, target, [target = QPointer(target), name = QByteArray(member)] {
            if (target)
                QMetaObject::invokeMethod(target, name.constData());
        });
    }
    return item;
}

// Wraps an action so that triggering it only posts the real call to the event loop, which runs it
// after the current event has been dealt with. An empty action stays empty, so makeMenuItem stores
// nothing for it.
MenuAction afterMenuCloses(MenuAction action)
{
    if (!action)
        return {};
    return [action = std::move(action)] {
        TOLVAN_REQUIRE_MAIN_THREAD();
        // The performer outlives every menu, so the posted call is never lost
        // with the menu that posted it.
        QMetaObject::invokeMethod(&ActionPerformer::shared(), action, Qt::QueuedConnection);
    };
}

// Cuts off the key text that applyOptions puts after a tab.
QString menuItemTitle(const QAction& item) { return item.text().section(u'\t', 0, 0); }

int menuItemTag(const QAction& item) { return item.property(kTagProperty).toInt(); }

MenuItemState menuItemState(const QAction& item)
{
    const QVariant state = item.property(kStateProperty);
    return state.isValid() ? static_cast<MenuItemState>(state.toInt()) : MenuItemState::Off;
}

// On uses Qt's check mark, while Mixed uses the dash icon in place of the item's image. The
// property holds the state because a checked flag alone could not tell Mixed from Off.
void setMenuItemState(QAction& item, MenuItemState state)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    item.setProperty(kStateProperty, static_cast<int>(state));
    item.setCheckable(state == MenuItemState::On);
    item.setChecked(state == MenuItemState::On);
    item.setIcon(state == MenuItemState::Mixed ? dashIcon() : item.property(kImageProperty).value<QIcon>());
    item.setIconVisibleInMenu(true);
}

MenuBuilder MenuBuilder::builder()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The menu starts without a parent, so no other object deletes it until it is given one.
    return MenuBuilder(*new QMenu);
}

MenuBuilder MenuBuilder::addingItem(QAction* item) const
{
    // Reparenting makes the menu the item's owner, even for an item created elsewhere.
    item->setParent(m_menu);
    m_menu->addAction(item);
    return *this;
}

MenuBuilder MenuBuilder::addingItem(const QString& title, MenuAction action, const MenuItemOptions& options) const
{
    return addingItem(makeMenuItem(title, std::move(action), options, m_menu));
}

MenuBuilder MenuBuilder::addingItem(const QString& title, QObject* target, const char* member,
    const MenuItemOptions& options) const
{
    return addingItem(makeMenuItem(title, target, member, options, m_menu));
}

MenuBuilder MenuBuilder::addingSeparator() const
{
    m_menu->addSeparator();
    return *this;
}

MenuBuilder MenuBuilder::addingView(QWidget* view) const
{
    // Bringing the layout up to date first lets adjustSize work from a current size hint.
    if (QLayout* layout = view->layout())
        layout->activate();
    view->adjustSize();
    auto* item = new QWidgetAction(m_menu);
    // The action takes ownership of the view, which is then deleted with it.
    item->setDefaultWidget(view);
    m_menu->addAction(item);
    return *this;
}

MenuBuilder MenuBuilder::addingSubmenu(const QString& title, const std::function<void(MenuBuilder)>& fill) const
{
    auto* submenu = new QMenu;
    // The submenu is filled before it is attached; with no fill function it is added empty.
    if (fill)
        fill(MenuBuilder(*submenu));
    return addingSubmenu(title, submenu);
}

// Takes ownership of the submenu. Its window flags are passed along because setParent with a
// parent alone would clear them and turn the popup into an ordinary embedded child.
MenuBuilder MenuBuilder::addingSubmenu(const QString& title, QMenu* submenu) const
{
    QAction* item = makeMenuItem(title, MenuAction {}, {}, m_menu);
    // The menu owns its submenus, as it owns its items.
    submenu->setParent(m_menu, submenu->windowFlags());
    submenu->setTitle(title);
    item->setMenu(submenu);
    m_menu->addAction(item);
    return *this;
}

} // namespace TolvanUI
