#pragma once

#include <TolvanUI/WindowController.h>

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace Tolvan {

// "Version 4.2.0 (512)": the short version read as a semantic version (its
// text as given when it does not read as one) and the build number.
QString aboutVersionLine(const QString& shortVersion, const QString& buildNumber);

// The copyright as at most two lines of `width` pixels in `font`, the second
// cut with "…" when the text needs more.
QString twoLineCopyright(const QString& text, const QFont& font, int width);

// The About window's model: every link of the view goes through the router
// it was given. Main thread only.
class AboutViewModel final {
public:
    explicit AboutViewModel(std::function<void(const QUrl&)> openURL);

    void open(const QUrl& url) const { m_openURL(url); }

private:
    std::function<void(const QUrl&)> m_openURL;
};

// A network's 12-point mark (a symbol of the set, drawn in the content
// colour) in a 28-point circle, filled with the quaternary content colour,
// the secondary one while pressed; its tool tip and accessible name say
// where it leads. Main thread only.
class SocialButton final : public QAbstractButton {
public:
    static constexpr int kDiameter = 28;

    SocialButton(const QString& mark, const QString& toolTip, QWidget* parent = nullptr);

    QSize sizeHint() const override { return { kDiameter, kDiameter }; }
    const QString& mark() const { return m_mark; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_mark;
};

// The About window's content, 320 × 340: the icon, "Tolvan", the version
// line, the four network buttons, Privacy Policy · Terms of Use, and the
// copyright in at most two lines. Main thread only; owned by its window.
class AboutView final : public QWidget {
public:
    static constexpr QSize kSize { 320, 340 };

    // Keeps its own copy of the model (a link route).
    AboutView(AboutViewModel viewModel, const QString& versionLine, std::optional<QString> copyright,
        QWidget* parent = nullptr);
    // Over the build's version, build number and copyright.
    explicit AboutView(AboutViewModel viewModel, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QLabel* copyrightLabel() const { return m_copyright; }
    // The social buttons, then Privacy Policy and Terms of Use.
    const std::vector<QAbstractButton*>& linkButtons() const { return m_links; }

private:
    AboutViewModel m_viewModel;
    QLabel* m_version;
    QLabel* m_copyright;
    std::vector<QAbstractButton*> m_links;
};

// The About window: titled "About Tolvan", closable, the view at its fixed
// size, over the build's version and copyright. Main thread only; owns its
// window, view and model.
class AboutWindowController final : public TolvanUI::WindowController {
public:
    explicit AboutWindowController(std::function<void(const QUrl&)> openURL);

    AboutView* aboutView() const { return m_view; }

private:
    AboutView* m_view { nullptr };
};

} // namespace Tolvan
