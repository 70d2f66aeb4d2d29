#include <TolvanAccessibilityAccess/ZorirToOtherAppsView.h>

#include <TolvanAccessibilityAccess/DIRegistrations.h>

#include <Platform/Appearance.h>
#include <Platform/MainThreadCheck.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/TemplateTextView.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace TolvanAccessibilityAccess {

namespace {

constexpr int kLargeControlHeight = 32;

QPushButton* largeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumHeight(kLargeControlHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoDefault(false);
    return button;
}

QVBoxLayout* column(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QPixmap illustration(const QString& name, bool dark)
{
    const QString path = QStringLiteral(":/TolvanAccessibilityAccess.bundle/%1%2.png");
    QPixmap pixmap(path.arg(name, dark ? QStringLiteral("-dark") : QString()));
    if (pixmap.isNull())
        pixmap = QPixmap(path.arg(name, QString()));
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

ZorirToOtherAppsView::ZorirToOtherAppsView(ZorirToOtherAppsViewModel& viewModel,
    const FrontApplications& frontApplications, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFixedWidth(kWidth);

    auto* picture = new QLabel(this);
    picture->setPixmap(illustration(QStringLiteral("zorir-to-other-apps"), Platform::Appearance::of(this).isDark()));
    picture->setAlignment(Qt::AlignCenter);

    const auto owner = frontApplications.menuBarOwningApplication();
    const QString name = owner && !owner->localizedName.isEmpty() ? owner->localizedName
                                                                  : Localized::General::currentApp();
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(Localized::AccessibilityAccess::ZorirToOtherApps::title(name));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(TolvanUI::Fonts::boldTitle2());

    // Where the desktop's own consent lets us type, that is what is needed.
    const bool isDesktopConsent = TolvanDI::DI::resolve(accessibilityService)->isDesktopConsentNeeded();
    auto* description = new TolvanUI::TemplateTextView(isDesktopConsent
            ? Localized::AccessibilityAccess::ZorirToOtherApps::desktopConsent()
            : Localized::AccessibilityAccess::ZorirToOtherApps::description(),
        this);
    description->setFont(TolvanUI::Fonts::body());
    description->multiline(Qt::AlignHCenter);

    m_enable = largeButton(Localized::AccessibilityAccess::ZorirToOtherApps::enableAccessibilityAccess(), this);
    m_copy = largeButton(Localized::AccessibilityAccess::ZorirToOtherApps::copyToClipboard(), this);
    m_doNotAskAgain = new QCheckBox(Localized::General::doNotAskAgain(), this);
    m_doNotAskAgain->setChecked(viewModel.doNotAskAgain.value());
    connect(m_doNotAskAgain, &QCheckBox::toggled, this, [this](bool checked) { m_viewModel.doNotAskAgain = checked; });
    connect(m_enable, &QAbstractButton::clicked, this, [this] { m_viewModel.selectEnableAccessibilityAccess(); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_viewModel.selectCopyToClipboard(); });

    // The default and cancel keys of the two answers.
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_enable, &QAbstractButton::click);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_copy, &QAbstractButton::click);

    auto* texts = column(8);
    texts->addWidget(m_title);
    texts->addWidget(description);
    auto* buttons = column(8);
    buttons->addWidget(m_enable);
    buttons->addWidget(m_copy);
    auto* answers = column(16);
    answers->addLayout(buttons);
    answers->addWidget(m_doNotAskAgain, 0, Qt::AlignHCenter);
    auto* body = column(32);
    body->setContentsMargins(16, 0, 16, 16);
    body->addLayout(texts);
    body->addLayout(answers);

    auto* outer = column(0);
    outer->addWidget(picture);
    outer->addLayout(body);
    setLayout(outer);
}

} // namespace TolvanAccessibilityAccess
