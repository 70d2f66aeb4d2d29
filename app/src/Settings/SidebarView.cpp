#include <TolvanApp/Settings/SidebarView.h>

#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/LabelTextColor.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/SymbolView.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Tolvan {

namespace {

constexpr int kRowHeight = 32;
constexpr char kBadgeName[] = "badge";

// Symbol, title, and the badge at the trailing end when asked for.
QWidget* makeRow(const SidebarItem& item, const Platform::Color& iconColour)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(new TolvanUI::SymbolView(item.iconSymbolName, 14, iconColour, row));
    layout->addWidget(new QLabel(item.title, row), 1);
    if (item.hasBadge) {
        auto* badge = new TolvanUI::SymbolView(
            QStringLiteral("exclamationmark.circle.fill"), 16, Platform::Color(QColor(255, 59, 48)), row);
        badge->setObjectName(kBadgeName);
        layout->addWidget(badge);
    }
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

} // namespace

SidebarView::SidebarView(SidebarViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_list(new QListWidget(this))
    , m_help(new QPushButton(this))
    , m_helpOpacity(new QGraphicsOpacityEffect(m_help))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFixedWidth(kWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSpacing(1);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { tintRows(); });

    auto* help = static_cast<QPushButton*>(m_help);
    help->setFlat(true);
    help->setCursor(Qt::PointingHandCursor);
    help->setAccessibleName(SidebarItem::help().title);
    auto* helpLayout = new QHBoxLayout(help);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    helpLayout->addWidget(makeRow(SidebarItem::help(), TolvanUI::Palette::accent()));
    help->setMinimumHeight(kRowHeight);
    help->setGraphicsEffect(m_helpOpacity);
    connect(help, &QAbstractButton::clicked, this, [this] { m_viewModel.openHelpCenter(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 52, 10, 16);
    layout->setSpacing(8);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_help);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const std::vector<SidebarItem>& items = m_viewModel.items().value();
        if (row >= 0 && row < static_cast<int>(items.size()))
            m_viewModel.setSelectedItem(items[static_cast<std::size_t>(row)]);
    });
    m_subscriptions.push_back(
        m_viewModel.items().publisher().sink([this](const std::vector<SidebarItem>& items) { showItems(items); }));
    m_subscriptions.push_back(m_viewModel.selectedItem().publisher().sink(
        [this](const std::optional<SidebarItem>& selected) { showSelection(selected); }));
    refreshHelpOpacity();
}

SidebarView::~SidebarView() { m_subscriptions.clear(); }

void SidebarView::showItems(const std::vector<SidebarItem>& items)
{
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const SidebarItem& item : items) {
        auto* row = new QListWidgetItem(m_list);
        row->setSizeHint(QSize(0, kRowHeight));
        row->setData(Qt::AccessibleTextRole, item.title);
        m_list->setItemWidget(row, makeRow(item, TolvanUI::Palette::label()));
    }
    showSelection(m_viewModel.selectedItem().value());
}

void SidebarView::showSelection(const std::optional<SidebarItem>& selected)
{
    const QSignalBlocker blocker(m_list);
    const std::vector<SidebarItem>& items = m_viewModel.items().value();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (selected && items[i].id == selected->id) {
            m_list->setCurrentRow(static_cast<int>(i));
            tintRows();
            return;
        }
    }
    m_list->clearSelection();
    tintRows();
}

void SidebarView::tintRows()
{
    // While the list has the keyboard in the active window, its selected
    // row lies on the selection's colour, which a desktop may make light
    // (Breeze Dark's blue) while its text stays white: the row's title and
    // symbol take whichever of dark or light reads there. Otherwise the row
    // is drawn on a faint tint of the window, where the label's colour
    // reads.
    const bool onHighlight = isActiveWindow() && m_list->hasFocus();
    const Platform::Color onSelection(
        TolvanUI::legibleTextColor(m_list->palette().color(QPalette::Active, QPalette::Highlight)));
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem* item = m_list->item(index);
        QWidget* row = m_list->itemWidget(item);
        if (!row)
            continue;
        const Platform::Color& colour = item->isSelected() && onHighlight ? onSelection : TolvanUI::Palette::label();
        for (QLabel* title : row->findChildren<QLabel*>())
            TolvanUI::setLabelTextColor(*title, colour);
        for (TolvanUI::SymbolView* symbol : row->findChildren<TolvanUI::SymbolView*>()) {
            if (symbol->objectName() != QLatin1String(kBadgeName))
                symbol->setTintColor(colour);
        }
    }
}

bool SidebarView::rowHasBadge(int row) const
{
    QListWidgetItem* item = m_list->item(row);
    QWidget* widget = item != nullptr ? m_list->itemWidget(item) : nullptr;
    return widget != nullptr && widget->findChild<QWidget*>(kBadgeName) != nullptr;
}

qreal SidebarView::helpOpacity() const { return m_helpOpacity->opacity(); }

void SidebarView::refreshHelpOpacity()
{
    m_helpOpacity->setOpacity(window()->isActiveWindow() ? 1.0 : 0.4);
}

void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    refreshHelpOpacity();
}

bool SidebarView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (Platform::isAppearanceChange(*event))
        tintRows();
    return handled;
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)) {
        refreshHelpOpacity();
        tintRows();
    }
    if (watched == m_list && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        tintRows();
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolvan
