#pragma once

#include <QWidget>

namespace TolvanRouting {
class Router;
}

namespace Tolvan {

// What the About view shows: the name, the version with its build number
// and the copyright line (absent when the build carries none).
class AboutViewModel {
public:
    explicit AboutViewModel(TolvanRouting::Router& router);

    TolvanRouting::Router& router() const { return m_router; }
    QString name() const;
    QString version() const;
    QString copyright() const;

private:
    TolvanRouting::Router& m_router;
};

// The About window's content: the icon over the name, the version and the
// copyright, centred. Main thread only; owned by the window that shows it.
class AboutView final : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(const AboutViewModel& viewModel, QWidget* parent = nullptr);
};

} // namespace Tolvan
