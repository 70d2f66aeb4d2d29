#include <TolvanAccessibilityAccess/EnableAccessibilityAccessView.h>

#include <TolvanAccessibilityAccess/ZorirToOtherAppsView.h>

#include "DesktopSupportTable.h"

#include <Platform/Appearance.h>
#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/TemplateTextView.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace TolvanAccessibilityAccess {

namespace {

namespace Texts = Localized::AccessibilityAccess::EnableAccessibilityAccess;

constexpr int kLargeControlHeight = 32;
constexpr int kLabelPadding = 8;
constexpr int kIconSide = 80;
constexpr qreal kIllustrationRadius = 10;

QPushButton* largeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumHeight(kLargeControlHeight);
    button->setAutoDefault(false);
    // The label's own width and 8 points either side of it.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(text) + 2 * kLabelPadding + 16);
    return button;
}

QPixmap roundedIllustration(bool dark)
{
    const QPixmap source = illustration(QStringLiteral("enable-accessibility-access"), dark);
    if (source.isNull())
        return source;
    QImage rounded(source.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = source.devicePixelRatio();
    QImage pixels = source.toImage();
    pixels.setDevicePixelRatio(1);
    // The picture as the brush of a rounded rectangle: its corners are cut
    // with antialiasing, which a clip path would not do.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(pixels));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(source.size())), kIllustrationRadius * scale,
        kIllustrationRadius * scale);
    painter.end();
    QPixmap result = QPixmap::fromImage(rounded);
    result.setDevicePixelRatio(scale);
    return result;
}

} // namespace

EnableAccessibilityAccessView::EnableAccessibilityAccessView(EnableAccessibilityAccessViewModel& viewModel,
    QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const bool onboarding = viewModel.configuration() == EnableAccessibilityAccessViewModel::Configuration::Onboarding;

    m_grantedMark = new QLabel(this);
    m_grantedMark->setAlignment(Qt::AlignCenter);
    const QColor green = Platform::Color::system(Platform::SystemColor::Green).resolved(this);
    if (auto mark = Platform::symbolImage(QStringLiteral("checkmark.circle"), kGrantedMarkSize, green, 2.0))
        m_grantedMark->setPixmap(QPixmap::fromImage(*mark));

    m_content = new QWidget(this);
    auto* icon = new QLabel(m_content);
    icon->setFixedSize(kIconSide, kIconSide);
    icon->setScaledContents(true);
    icon->setPixmap(QGuiApplication::windowIcon().pixmap(QSize(kIconSide, kIconSide), 2.0));

    auto* title = new TolvanUI::TemplateTextView(onboarding ? Texts::Onboarding::title() : Texts::Regular::title(), m_content);
    title->setFont(TolvanUI::Fonts::boldTitle());
    title->multiline(Qt::AlignHCenter);
    // Wrapped at the most width it may take, so the lines are known before
    // the stack is laid out.
    title->setFixedSize(kTitleMaxWidth, title->heightForWidth(kTitleMaxWidth));

    QString subtitleText = onboarding ? Texts::Onboarding::subtitle() : Texts::Regular::subtitle();
    if (viewModel.isX11SessionRequired())
        subtitleText = Texts::x11Required();
    else if (viewModel.isDesktopConsent())
        subtitleText = Texts::desktopConsent();
    m_subtitle = new TolvanUI::TemplateTextView(subtitleText, m_content);
    m_subtitle->setFont(TolvanUI::Fonts::body());
    m_subtitle->multiline(Qt::AlignHCenter);
    m_subtitle->setFixedSize(kSubtitleMaxWidth, m_subtitle->heightForWidth(kSubtitleMaxWidth));

    QWidget* picture = nullptr;
    if (viewModel.isX11SessionRequired()) {
        // What works where takes the picture's place: the picture shows a
        // grant that no Wayland desktop offers.
        picture = new DesktopSupportTable(m_content);
        picture->setFixedWidth(kSubtitleMaxWidth);
    } else {
        auto* illustration = new QLabel(m_content);
        illustration->setPixmap(roundedIllustration(Platform::Appearance::of(this).isDark()));
        // At its own size: a squeezed label would crop the rounded corners away.
        illustration->setFixedSize(illustration->pixmap().deviceIndependentSize().toSize());
        picture = illustration;
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->setContentsMargins(0, 0, 0, 0);
    if (onboarding) {
        m_skip = largeButton(Texts::skip(), m_content);
        buttons->addWidget(m_skip);
        connect(m_skip, &QAbstractButton::clicked, this, [this] { m_viewModel.skip(); });
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, m_skip, &QAbstractButton::click);
    }
    m_help = largeButton(Texts::help(), m_content);
    buttons->addWidget(m_help);
    connect(m_help, &QAbstractButton::clicked, this, [this] { m_viewModel.reportIssue(); });
    m_main = largeButton(Texts::openSystemSettings(), m_content);
    buttons->addWidget(m_main);
    connect(m_main, &QAbstractButton::clicked, this, [this] { m_viewModel.primaryAction(); });
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_main, &QAbstractButton::click);
    }

    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    stack->addSpacing(8);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addSpacing(4);
    stack->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    stack->addSpacing(28);
    stack->addWidget(picture, 0, Qt::AlignHCenter);
    stack->addSpacing(28);
    stack->addLayout(buttons);
    stack->setAlignment(buttons, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(m_grantedMark, 0, Qt::AlignHCenter);
    outer->addWidget(m_content, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    QPointer<EnableAccessibilityAccessView> guard(this);
    const auto refresh = [guard](const bool&) {
        if (guard)
            guard->refresh();
    };
    m_cancellables.insert(viewModel.isAccessRequested.publisher().sink(refresh));
    m_cancellables.insert(viewModel.isAccessEnabled.publisher().sink(refresh));
    m_cancellables.insert(viewModel.isPotentialIssueDetected.publisher().sink(refresh));
}

EnableAccessibilityAccessView::~EnableAccessibilityAccessView() { m_cancellables.clear(); }

void EnableAccessibilityAccessView::refresh()
{
    const bool granted = m_viewModel.isAccessEnabled.value();
    m_grantedMark->setVisible(granted);
    m_content->setVisible(!granted);
    m_help->setVisible(m_viewModel.isPotentialIssueDetected.value());
    m_main->setText(m_viewModel.isAccessRequested.value() && !m_viewModel.isDesktopConsent() ? Texts::openSystemSettings() : Texts::allowAccess());
}

void EnableAccessibilityAccessView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!std::exchange(m_hasAppeared, true))
        m_viewModel.onAppear();
}

} // namespace TolvanAccessibilityAccess
