/*
 * Builds and presents the What's New window and handles its buttons. showWhatsNew makes a
 * transition, a router around it and a view with its model, then has the application's router
 * route to that window router. Clicks go from the view to the model, which opens the review link
 * or dismisses through the same window router. A static pointer, set on presentation and cleared
 * on dismissal, keeps a second call from building another window.
 */
#include <TolvanApp/Shell/WhatsNewViewModel.h>

#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/Shell/ShellText.h>
#include <TolvanApp/Shell/ShellWindows.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanRouting/Router.h>
#include <TolvanRouting/WindowTransition.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Tolvan {

QUrl writeReviewLink()
{
    return {};
}

WhatsNewViewModel::WhatsNewViewModel(std::shared_ptr<TolvanRouting::Router> router, QUrl reviewLink)
    : m_router(std::move(router))
    , m_reviewLink(std::move(reviewLink))
{
    (*m_analytics)->log({ "whats_new_presented", {} });
}

void WhatsNewViewModel::rate()
{
    // The view asks the same question before it adds the Rate button; the check here covers a
    // direct call.
    if (!canRate())
        return;
    // The model has to survive dismiss(), because its analytics member is still used afterwards.
    m_router->open(m_reviewLink);
    m_router->dismiss();
    (*m_analytics)->log({ "whats_new_review_requested", {} });
}

void WhatsNewViewModel::continueAction()
{
    m_router->dismiss();
}

namespace {

QPushButton* makeButton(const QString& title, bool isPrimary, QWidget* parent)
{
    auto* button = new QPushButton(title + QStringLiteral("  ›"), parent);
    button->setFlat(!isPrimary);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setWeight(QFont::Medium);
    button->setFont(font);
    // Only the primary button has a fill; the plain one follows the palette
    // as it changes (a style sheet would fix its colours when first shown).
    if (isPrimary) {
        // The radius of 20 is half the minimum height of 40, so at that height the ends are half
        // circles.
        button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 20px; padding: 8px 12px 8px 8px;"
                                             " background: palette(midlight); color: palette(button-text); border: none; }"));
    }
    return button;
}

// The program's mark where no icon is installed: a rounded tile with a T.
QPixmap drawnIcon()
{
    // The same 80 by 80 that the view asks of an installed icon, so the header keeps its size
    // either way.
    QPixmap pixmap(80, 80);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 80, 80);
    gradient.setColorAt(0, QColor(0x5b, 0x8d, 0xef));
    gradient.setColorAt(1, QColor(0x9b, 0x6b, 0xe8));
    painter.setBrush(gradient);
    // Without this the default pen would outline the tile. The letter needs a pen again, as
    // drawText paints with it.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 76, 76), 18, 18);
    QFont font;
    font.setPixelSize(46);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 80, 80), Qt::AlignCenter, QStringLiteral("T"));
    return pixmap;
}

// The picture: a calm panel of our own, clipped to rounded corners.
class WhatsNewPicture final : public QWidget {
public:
    using QWidget::QWidget;
    // The 64 is the view's left and right margins of 32 each, so the picture fills the width
    // between them.
    QSize sizeHint() const override { return { WhatsNewView::kWidth - 64, 300 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 20, 20);
        // Set before anything is painted, so both the gradient and cards running past the edge are
        // cut to the rounded shape.
        painter.setClipPath(clip);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0x5b, 0x8d, 0xef));
        gradient.setColorAt(1, QColor(0x9b, 0x6b, 0xe8));
        painter.fillRect(rect(), gradient);
        painter.setPen(QColor(255, 255, 255, 230));
        const int cardWidth = 150;
        for (int index = 0; index < 4; ++index) {
            // Cards are 174 apart and start at 40, 214, 388 and 562. Their top is 150 above the
            // lower edge and they are 120 high, which leaves 30 below. The fill's alpha climbs
            // from 60 to 150 in steps of 30.
            const QRectF card(40 + index * (cardWidth + 24), height() - 150, cardWidth, 120);
            painter.setBrush(QColor(255, 255, 255, 60 + index * 30));
            painter.drawRoundedRect(card, 12, 12);
        }
    }
};

} // namespace

WhatsNewView::WhatsNewView(std::unique_ptr<WhatsNewViewModel> viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 20, 32, 20);
    layout->setSpacing(32);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().isNull() ? drawnIcon() : QApplication::windowIcon().pixmap(80, 80));
    icon->setContentsMargins(8, 8, 8, 8);
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("What's New"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto* description
        = new QLabel(QStringLiteral("Discover the new Settings window and item titles in Compact Mode."), this);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    header->addWidget(icon);
    header->addWidget(title);
    header->addWidget(description);
    layout->addLayout(header);

    layout->addWidget(new WhatsNewPicture(this));

    // Rate in the middle, Continue at the trailing edge, on one row.
    auto* buttons = new QGridLayout;
    auto* continueButton = makeButton(shellText("general.action.continue", "Continue"), false, this);
    connect(continueButton, &QPushButton::clicked, this, [this] { m_viewModel->continueAction(); });
    if (m_viewModel->canRate()) {
        auto* rateButton = makeButton(shellText("whats-new.rate-app-store", "Rate Tolvan"), true, this);
        connect(rateButton, &QPushButton::clicked, this, [this] { m_viewModel->rate(); });
        buttons->addWidget(rateButton, 0, 0, Qt::AlignCenter);
    }
    // Both buttons share cell 0,0 and are parted by alignment alone. Rate is thus centred on the
    // whole row, not on the space Continue leaves, and Continue stays in place when Rate is
    // absent.
    buttons->addWidget(continueButton, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(buttons);
}

WhatsNewView::~WhatsNewView() = default;

void showWhatsNew()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The one open window, kept only while it shows.
    static QPointer<QWidget> openWindow;
    // QPointer also turns null when the window is destroyed, so a stale window is not brought
    // forward.
    if (openWindow) {
        Platform::showAndActivate(*openWindow);
        return;
    }
    auto transition = std::make_shared<TolvanRouting::WindowTransition>();
    transition->window().setWindowTitle(QStringLiteral("What's New"));
    transition->setOnPresented([](QWidget& window) {
        Platform::centerOnScreen(window);
        openWindow = &window;
    });
    // Cleared at dismissal rather than at destruction: a call in between builds a new window
    // instead of activating the one on its way out.
    transition->setOnDismissed([] { openWindow = nullptr; });
    auto windowRouter = std::make_shared<TolvanRouting::Router>(transition);
    // The model keeps a share of the window router, which therefore lives on after this function
    // returns.
    auto* view = new WhatsNewView(std::make_unique<WhatsNewViewModel>(windowRouter));
    // The view has to be in place before the application's router is asked to present the window
    // router.
    windowRouter->setRootViewController(view);
    TolvanDI::DI::resolve(router)->route(*windowRouter);
}

} // namespace Tolvan
