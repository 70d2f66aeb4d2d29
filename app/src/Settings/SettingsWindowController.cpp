/*
 * Builds the settings window, a sidebar beside a scrolling pane area, and keeps a single instance
 * of it open. A selection passes from the sidebar through the view model, whose published pane
 * makes the container swap its document. The container also follows its scroll bar: the offset
 * fades the title band's edge in or out, and the range sets the trailing margin. The window's
 * height is measured from the panes before its content is installed. The slot at the end creates a
 * controller on demand and forgets it when its window closes.
 */
#include <TolvanApp/Settings/SettingsWindowController.h>

#include <TolvanApp/Settings/SidebarView.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/BasicAnimation.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/MediaTimingFunction.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/Window.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Tolvan {

namespace {

constexpr int kShadowDepth = 2;
// Room the window manager's title bar takes above the content, kept free
// when the window's height is bounded by the screen's.
constexpr int kTitleBarAllowance = 48;
const QString kBandAnimationKey = QStringLiteral("titleBand");

} // namespace

SettingsTitleBand::SettingsTitleBand(QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
{
    m_title->setFont(TolvanUI::medium(TolvanUI::Fonts::title3()));
    auto* layout = new QHBoxLayout(this);
    // The bottom margin leaves out the strip where the shadow is drawn, so the title is centred in
    // the band alone.
    layout->setContentsMargins(30, 0, 10, kShadowDepth);
    layout->addWidget(m_title, 1, Qt::AlignVCenter);
}

void SettingsTitleBand::setVisibility(double visibility)
{
    m_visibility = visibility;
    update();
}

void SettingsTitleBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect band(0, 0, width(), kHeight);
    // Filled even at zero visibility, because the document scrolls underneath and would otherwise
    // show behind the title.
    painter.fillRect(band, palette().color(QPalette::Window));
    if (m_visibility <= 0)
        return;
    QColor hairline = TolvanUI::Palette::separator().resolved(this);
    hairline.setAlphaF(hairline.alphaF() * m_visibility);
    painter.fillRect(QRectF(0, kHeight - 0.5, width(), 0.5), hairline);
    // Blur 1 at 25 % black: a short fade under the hairline.
    QLinearGradient shadow(0, kHeight, 0, kHeight + kShadowDepth);
    // The alpha is cut to a whole number: 63 at full visibility, 31 at half.
    shadow.setColorAt(0, QColor(0, 0, 0, static_cast<int>(255 * 0.25 * m_visibility)));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, kHeight, width(), kShadowDepth), shadow);
}

PaneContainer::PaneContainer(QWidget* parent)
    : QWidget(parent)
    , m_scrollArea(new QScrollArea(this))
    , m_titleBand(new SettingsTitleBand(this))
{
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The document takes the viewport's width and grows with its content
    // (the Rules list as applications are added).
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    // The scroll area fills the whole container, so the band lies over its top and has to be
    // stacked above it.
    m_titleBand->raise();
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &PaneContainer::offsetChanged);
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &PaneContainer::keepTrailingMargin);
}

void PaneContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollArea->setGeometry(rect());
    m_titleBand->setGeometry(0, 0, width(), SettingsTitleBand::kHeight + kShadowDepth);
}

QWidget* PaneContainer::makeDocument(QWidget* view)
{
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(document);
    // The top margin is the band's height, so that at offset 0 the view starts just below the
    // band.
    layout->setContentsMargins(kPaneMargin, SettingsTitleBand::kHeight, kPaneMargin, kPaneMargin);
    layout->addWidget(view);
    // Takes up any spare height, which keeps a short pane at the top.
    layout->addStretch();
    return document;
}

int PaneContainer::fittingHeight(SettingsPane& pane)
{
    // Measures a throwaway copy that is deleted on return together with its view. The pane's
    // makeView() must therefore hand out a new widget on each call.
    const std::unique_ptr<QWidget> document(makeDocument(pane.makeView()));
    // The fonts and sizes the style gives, as when shown.
    document->ensurePolished();
    // As the scroll area sizes it: the height for the width, and no less
    // than its minimum.
    const int forWidth = document->hasHeightForWidth() ? document->heightForWidth(kWidth) : document->sizeHint().height();
    return std::max(forWidth, document->minimumSizeHint().height());
}

void PaneContainer::showPane(SettingsPane& pane)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QWidget* view = pane.makeView();
    QWidget* document = makeDocument(view);
    // The previous document goes with its view.
    m_scrollArea->setWidget(document);
    m_paneView = view;
    // Called directly because the new document starts with the full margin, and no range signal
    // comes if the range happens to stay the same.
    keepTrailingMargin();
    m_scrollArea->verticalScrollBar()->setValue(0);
    m_titleBand->titleLabel()->setText(pane.sidebarItem().title);
    // Resetting the offset above can start a fade through offsetChanged(). Removing it and setting
    // the visibility outright makes the band match the new pane at once.
    m_animator.removeAnimation(kBandAnimationKey);
    m_titleBand->setVisibility(m_scrollArea->verticalScrollBar()->value() > 0 ? 1.0 : 0.0);
}

void PaneContainer::keepTrailingMargin()
{
    QWidget* document = m_scrollArea->widget();
    if (document == nullptr || document->layout() == nullptr)
        return;
    // The scroll bar, while shown, takes its width from the margin rather
    // than from the pane, so every pane keeps its trailing edge where the
    // others have theirs.
    const QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // A range above zero means the bar is shown. A bar 14 wide then leaves kPaneMargin - 14, and
    // one wider than the margin leaves 0.
    const int trailing = bar->maximum() > bar->minimum() ? std::max(0, kPaneMargin - bar->sizeHint().width()) : kPaneMargin;
    QMargins margins = document->layout()->contentsMargins();
    // New margins cause another layout, which can change the range and lead back here; stopping
    // when nothing differs ends that round.
    if (margins.right() == trailing)
        return;
    margins.setRight(trailing);
    document->layout()->setContentsMargins(margins);
}

void PaneContainer::offsetChanged(int offset)
{
    const double target = offset > 0 ? 1.0 : 0.0;
    const TolvanUI::BasicAnimationEntry<double>* running = nullptr;
    if (const TolvanUI::Animation* animation = m_animator.animation(kBandAnimationKey))
        running = dynamic_cast<const TolvanUI::BasicAnimationEntry<double>*>(animation);
    // While a fade runs, its target counts, not the visibility reached so far. Scrolling from 0 to
    // 10 starts a fade to 1, and going on to 20 does not restart it.
    if (running ? running->animation().to == target : m_titleBand->visibility() == target)
        return;
    // Starts at the present visibility, so turning back at 0.4 fades from 0.4 to 0 without a jump.
    TolvanUI::BasicAnimation<double> animation(m_titleBand->visibility(), target, kBandAnimationDuration,
        [band = m_titleBand](const double& value) { band->setVisibility(value); });
    animation.easing = [](double t) { return TolvanUI::MediaTimingFunction::easeOut().valueAt(t); };
    m_animator.add(std::move(animation), kBandAnimationKey);
    m_animator.start();
}

SettingsWindowController::SettingsWindowController(SettingsEnvironment environment)
    : SettingsWindowController(std::make_unique<SettingsViewModel>(std::move(environment)))
{
}

SettingsWindowController::SettingsWindowController(std::unique_ptr<SettingsViewModel> viewModel)
    : m_viewModel(std::move(viewModel))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* window = TolvanUI::makeWindow(TolvanUI::StyleMaskBit::Titled | TolvanUI::StyleMaskBit::Closable
            | TolvanUI::StyleMaskBit::Miniaturizable | TolvanUI::StyleMaskBit::FullSizeContentView,
        std::nullopt, TolvanUI::WindowAnimationBehavior::DocumentWindow);
    window->setWindowTitle(Localized::General::settings());
    window->setObjectName(QStringLiteral("SettingsWindow"));
    setWindow(window);

    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_sidebar = new SidebarView(m_viewModel->sidebarViewModel(), content);
    m_container = new PaneContainer(content);
    // The same width at which fittingHeight() measures, so the heights found there hold for the
    // panes as shown.
    m_container->setFixedWidth(PaneContainer::kWidth);
    layout->addWidget(m_sidebar);
    layout->addWidget(m_container);
    // The window takes its content's size, which is fixed.
    content->setFixedHeight(contentHeight(*window));
    window->setContentView(content);

    // The current pane arrives at once, so the first pane is in place
    // before the window shows.
    m_selection = m_viewModel->selectedPane().publisher().sink([container = m_container](SettingsPane* const& pane) {
        if (pane != nullptr)
            container->showPane(*pane);
    });
}

// Cancelled before the members go, so no late selection reaches the container.
SettingsWindowController::~SettingsWindowController() { m_selection.cancel(); }

int SettingsWindowController::contentHeight(const QWidget& window) const
{
    // Tall enough for every pane whole, so none scrolls where the screen
    // has the room; switching panes never resizes the window.
    int height = kMinimumHeight;
    for (const std::unique_ptr<SettingsPane>& pane : m_viewModel->panes())
        height = std::max(height, PaneContainer::fittingHeight(*pane));
    // The screen's limit is applied last and wins even over kMinimumHeight: 800 available leaves
    // 752, and taller panes scroll. Without any screen the height is not limited.
    if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() - kTitleBarAllowance);
    return height;
}

SingleWindowSlot::SingleWindowSlot(Factory factory, Activate activate)
    : m_factory(std::move(factory))
    , m_activate(std::move(activate))
{
}

// Destroys a controller that is still open; with none, deleting null does nothing.
SingleWindowSlot::~SingleWindowSlot() { delete m_controller.data(); }

void SingleWindowSlot::show()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (TolvanUI::WindowController* live = m_controller.data()) {
        QWidget* window = live->window();
        // The supplied function replaces the platform's activation entirely; it is not called in
        // addition to it.
        if (m_activate) {
            m_activate(*window);
        } else {
            Platform::showAndActivate(*window);
        }
        return;
    }
    // The factory must return a controller, as the result is used without a null check.
    TolvanUI::WindowController* made = m_factory();
    m_controller = made;
    made->showWindow([this, made](int) {
        // Clears the slot only if it still holds this controller, so closing an old window cannot
        // drop a newer one. Deletion waits for the event loop because this callback is run on
        // behalf of the controller itself.
        if (m_controller == made)
            m_controller = nullptr;
        made->deleteLater();
    });
    QWidget* window = made->window();
    if (m_activate)
        m_activate(*window);
    // Only a newly made window is centred; one that is already open stays where the user put it.
    // The frame's size is used, title bar included: 1000 wide on a 1920 area starting at 0 puts
    // the left edge at 460.
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace Tolvan
