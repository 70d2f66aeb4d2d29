#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>

#include <TolvanAccessibilityAccess/AlertContentHostingView.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanAccessibilityAccess/EnableAccessibilityAccessView.h>
#include <TolvanAccessibilityAccess/ZorirToOtherAppsView.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ModalRun.h>
#include <Platform/WindowPresentation.h>

#include <TolvanUI/Window.h>
#include <TolvanUI/WindowController.h>

#include <QPointer>

namespace TolvanAccessibilityAccess {

ZorirToOtherAppsResult AccessibilityAccessPresenterImpl::presentZorirToOtherApps()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto result = std::make_shared<ZorirToOtherAppsResult>(ZorirToOtherAppsResult::enableAccessibilityAccess());
    auto controller = std::make_unique<TolvanUI::WindowController>();
    QPointer<TolvanUI::WindowController> weakController(controller.get());
    ZorirToOtherAppsViewModel viewModel([result, weakController](const ZorirToOtherAppsResult& chosen) {
        *result = chosen;
        if (TolvanUI::WindowController* presenting = weakController.data())
            presenting->close(Platform::ModalResponse::kCancel);
    });
    const auto frontApplications = TolvanDI::DI::resolve(TolvanAccessibilityAccess::frontApplications);

    auto* window = TolvanUI::makeFullSizeContentWindow();
    QPointer<QWidget> content = new AlertContentHostingView(new ZorirToOtherAppsView(viewModel, *frontApplications));
    window->setContentView(content);
    window->adjustSize();
    controller->setWindow(window);
    // The window has no close button, so the window manager's close (Alt+F4)
    // is the user turning the question down, as Escape is. Installed after
    // the controller's own redirection, so it is asked first.
    Platform::redirectCloseRequests(*window, [&viewModel] { viewModel.selectCopyToClipboard(); });
    controller->runModal();
    // The screen goes before its view model does.
    delete content.data();
    return *result;
}

EnableAccessibilityAccessResult AccessibilityAccessPresenterImpl::presentEnableAccessibilityAccess()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto result = std::make_shared<EnableAccessibilityAccessResult>(EnableAccessibilityAccessResult::Cancel);
    auto controller = std::make_unique<TolvanUI::WindowController>();
    QPointer<TolvanUI::WindowController> weakController(controller.get());
    EnableAccessibilityAccessViewModel viewModel(EnableAccessibilityAccessViewModel::Configuration::Regular,
        [result, weakController](EnableAccessibilityAccessResult chosen) {
            *result = chosen;
            if (TolvanUI::WindowController* presenting = weakController.data())
                presenting->close(Platform::ModalResponse::kCancel);
        });

    auto* window = TolvanUI::makeWindow(TolvanUI::StyleMaskBit::Titled | TolvanUI::StyleMaskBit::Closable
            | TolvanUI::StyleMaskBit::FullSizeContentView,
        TolvanUI::VisualEffectMaterial::UnderWindowBackground, TolvanUI::WindowAnimationBehavior::DocumentWindow);
    QPointer<QWidget> content = new EnableAccessibilityAccessView(viewModel);
    content->setFixedSize(kEnableContentSize);
    window->setContentView(content);
    window->adjustSize();
    // The close button ends the modal run through the controller; the result
    // stays cancel.
    controller->setWindow(window);
    controller->runModal();
    delete content.data();
    return *result;
}

} // namespace TolvanAccessibilityAccess
