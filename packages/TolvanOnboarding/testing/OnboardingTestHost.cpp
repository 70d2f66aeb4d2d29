#include "OnboardingTestHost.h"

#include <TolvanOnboarding/CustomScreenFactory.h>
#include <TolvanOnboarding/IntroductionViewModel.h>
#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/NavigationView.h>
#include <TolvanOnboarding/StepView.h>

#include <TolvanLocalization/Localized.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/SymbolView.h>
#include <TolvanUI/TolvanButton.h>
#include <TolvanUI/Window.h>
#include <TolvanUI/WindowController.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QUuid>
#include <QVBoxLayout>

namespace TolvanOnboarding::Testing {

namespace {

namespace Texts = Localized::Onboarding;

// A picture with a gradient and a few rounded keys, so that cropping and
// scaling show.
QImage drawnPicture(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    const int key = size.width() / 12;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 8; ++column) {
            painter.drawRoundedRect(QRectF(key * 2 + column * key + 4, size.height() / 3 + row * key + 4, key - 8,
                                        key - 8),
                6, 6);
        }
    }
    return image;
}

class RecordingIntroductionAnalytics final : public IntroductionAnalytics {
public:
    void logPresented() override { }
    void logNextTap() override { }
};

// The host's last screen: a title and one button that ends the flow.
class LastScreen final : public CustomScreenFactory {
public:
    ScreenID screenID() const override { return ScreenID::homeScreenWidget; }
    QWidget* buildView(std::shared_ptr<PresentationContext> presentationContext) override
    {
        auto* view = new QWidget;
        auto* column = new QVBoxLayout(view);
        column->addStretch();
        auto* title = new QLabel(Texts::HomeScreenWidget::title());
        title->setFont(TolvanUI::Fonts::boldTitle());
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(TolvanUI::withContentType(title, TolvanUI::ContentType::Main));
        column->addStretch();
        auto* button = new TolvanUI::TolvanButton(Texts::HomeScreenWidget::BottomSheet::buttonTitle(),
            TolvanUI::TolvanButtonStyle::Filled, TolvanUI::TolvanButtonSize::Large, TolvanUI::ButtonWidth::Stretched);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(button, &QAbstractButton::clicked, view, [presentationContext] { presentationContext->finish(); });
        column->addWidget(TolvanUI::withContentType(button, TolvanUI::ContentType::BottomButton));
        return view;
    }
};

} // namespace

const char* hostSheetName(HostSheet sheet)
{
    switch (sheet) {
    case HostSheet::allowFullAccess:
        return "allow_full_access";
    case HostSheet::howToAddKeyboard:
        return "how_to_add_keyboard";
    case HostSheet::keyboardInstalled:
        return "keyboard_installed";
    case HostSheet::syncToggle:
        return "sync_toggle";
    case HostSheet::saveExtension:
        return "save_extension";
    case HostSheet::homeScreenWidget:
        return "home_screen_widget";
    case HostSheet::pasteboardAccess:
        return "pasteboard_access";
    }
    return "unknown";
}

std::shared_ptr<BottomSheetViewModel> makeHostSheet(HostSheet sheet, std::function<void(bool)> onToggle)
{
    using Subtitle = BottomSheetSubtitle;
    switch (sheet) {
    case HostSheet::allowFullAccess: {
        namespace T = Texts::KeyboardExtension::AllowFullAccessBottomSheet;
        return std::make_shared<BottomSheetViewModel>(T::title(), Subtitle::text(T::subtitle()), T::buttonTitle(),
            Texts::KeyboardExtension::secondaryButtonTitle());
    }
    case HostSheet::howToAddKeyboard: {
        namespace T = Texts::KeyboardExtension::HowToBottomSheet;
        return std::make_shared<BottomSheetViewModel>(T::title(),
            Subtitle::steps({ T::step1(), T::step2(), T::step3(), T::step4() }), T::buttonTitle());
    }
    case HostSheet::keyboardInstalled:
        return std::make_shared<BottomSheetViewModel>(Texts::KeyboardExtension::KeyboardInstalledBottomSheet::title(),
            Subtitle::text(Texts::HomeScreenWidget::BottomSheet::subtitle()),
            Texts::HomeScreenWidget::BottomSheet::buttonTitle(), std::nullopt, BottomSheetSuccess {});
    case HostSheet::syncToggle: {
        namespace T = Texts::ICloudSync::BottomSheet;
        auto icon = [] {
            return new TolvanUI::SymbolView(QStringLiteral("checkmark.icloud.fill"), 56,
                Platform::Color::system(Platform::SystemColor::Blue));
        };
        return std::make_shared<BottomSheetViewModel>(T::title(), Subtitle::text(T::subtitle()),
            Texts::HomeScreenWidget::BottomSheet::buttonTitle(), std::nullopt,
            BottomSheetToggle { icon, T::toggleTitle(), false, std::move(onToggle) });
    }
    case HostSheet::saveExtension: {
        namespace T = Texts::SaveExtension::BottomSheet;
        const QSize size(430, 240);
        return std::make_shared<BottomSheetViewModel>(T::title(), Subtitle::text(Texts::HomeScreenWidget::BottomSheet::subtitle()),
            T::buttonTitle(), Texts::SaveExtension::secondaryButtonTitle(),
            BottomSheetGallery { { drawnPicture(size, QColor(0x3a, 0x7b, 0xd5), QColor(0x00, 0xd2, 0xff)),
                                     drawnPicture(size, QColor(0xf7, 0x97, 0x1e), QColor(0xff, 0xd2, 0x00)),
                                     drawnPicture(size, QColor(0x11, 0x99, 0x8e), QColor(0x38, 0xef, 0x7d)) },
                QUuid::createUuid() });
    }
    case HostSheet::homeScreenWidget: {
        namespace T = Texts::HomeScreenWidget::BottomSheet;
        return std::make_shared<BottomSheetViewModel>(T::title(), Subtitle::steps({ T::step1(), T::step2(), T::step3() }),
            T::buttonTitle(), Texts::HomeScreenWidget::secondaryButtonTitle());
    }
    case HostSheet::pasteboardAccess: {
        namespace T = Texts::PasteboardAccess::BottomSheet;
        return std::make_shared<BottomSheetViewModel>(T::title(), Subtitle::steps({ T::step1() }), T::buttonTitle());
    }
    }
    return nullptr;
}

HostStepViewModel::HostStepViewModel(std::shared_ptr<RecordingStepAnalytics> recorder)
    : StepViewModel(ScreenID::keyboardExtension, drawnPicture(QSize(816, 544), QColor(0x5b, 0x4b, 0xdb), QColor(0xc0, 0x6c, 0x84)),
        Texts::KeyboardExtension::title(), Texts::KeyboardExtension::subtitle(),
        Texts::KeyboardExtension::primaryButtonTitle(), Texts::KeyboardExtension::secondaryButtonTitle(),
        std::move(recorder), true)
{
}

void HostStepViewModel::primaryButtonTapped(StepPresentationContext& context)
{
    if (analytics)
        analytics->trackPrimaryButtonTap();
    presentBottomSheet(context);
}

void HostStepViewModel::presentBottomSheet(StepPresentationContext& context)
{
    context.showBottomSheet(makeHostSheet(sheet, [this](bool on) { toggleChanges.push_back(on); }));
}

OnboardingTestHost::OnboardingTestHost(Platform::Scheduler& scheduler)
    : m_stepAnalytics(std::make_shared<RecordingStepAnalytics>())
    , m_stepViewModel(std::make_shared<HostStepViewModel>(m_stepAnalytics))
    , m_controller(std::make_unique<TolvanUI::WindowController>(
          new TolvanUI::Window(TolvanUI::StyleMaskBit::Titled | TolvanUI::StyleMaskBit::Closable)))
{
    auto introduction = std::make_shared<IntroductionViewModel>(ScreenID::introduction, QIcon(),
        Texts::Introduction::title(), Texts::Introduction::subtitle(), Texts::Introduction::primaryButtonTitle(),
        std::make_shared<RecordingIntroductionAnalytics>());
    auto last = std::make_shared<ScreenFactory>(std::make_shared<LastScreen>(), [this] {
        ++m_completions;
        m_controller->close(0);
    });
    m_builder = std::make_unique<ScreenBuilder>(std::nullopt,
        [this](const OnboardingState& state) { m_states.push_back(state); },
        std::vector<Screen> { Screen::introduction(introduction), Screen::step(m_stepViewModel), Screen::custom(last) },
        scheduler);
    m_navigationView = new NavigationView([builder = *m_builder] { return builder.firstScreen(); });
    m_controller->window()->setWindowTitle(QStringLiteral("Tolvan"));
    m_controller->setContentViewController(m_navigationView);
    m_builder->presentationContext()->setViewController(m_navigationView);
}

OnboardingTestHost::~OnboardingTestHost() = default;

void OnboardingTestHost::show()
{
    TolvanUI::Window& shown = window();
    shown.setFixedSize(shown.sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        shown.move(screen->availableGeometry().center() - shown.rect().center());
    m_controller->showWindow();
}

TolvanUI::Window& OnboardingTestHost::window() const { return *m_controller->window(); }

StepView* OnboardingTestHost::stepView() const { return m_navigationView->findChild<StepView*>(); }

} // namespace TolvanOnboarding::Testing
