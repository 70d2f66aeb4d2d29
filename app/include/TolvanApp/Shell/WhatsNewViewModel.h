#pragma once

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>

#include <QUrl>
#include <QWidget>

#include <memory>

namespace TolvanRouting {
class Router;
}

namespace Tolvan {

// The write-review link of this build; empty (no store to rate in), which
// hides the rate button.
QUrl writeReviewLink();

// The what's-new window's model: making it logs "whats_new_presented"; the
// rate action opens the write-review link, closes the window and logs
// "whats_new_review_requested"; continue only closes the window.
//
// Main thread only. Holds the window's router (its way to close the window
// and to open links) for as long as the window's view lives.
class WhatsNewViewModel {
public:
    WhatsNewViewModel(std::shared_ptr<TolvanRouting::Router> router, QUrl reviewLink = writeReviewLink());

    bool canRate() const { return !m_reviewLink.isEmpty(); }
    void rate();
    void continueAction();

private:
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    std::shared_ptr<TolvanRouting::Router> m_router;
    QUrl m_reviewLink;
};

// The window's content: the icon, "What's New", the description, the
// picture, and the buttons (rate in the middle when the build has a link,
// Continue at the trailing edge).
class WhatsNewView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 844;

    explicit WhatsNewView(std::unique_ptr<WhatsNewViewModel> viewModel, QWidget* parent = nullptr);
    ~WhatsNewView() override;

    WhatsNewViewModel& viewModel() const { return *m_viewModel; }

private:
    std::unique_ptr<WhatsNewViewModel> m_viewModel;
};

} // namespace Tolvan
