#pragma once

#include <Platform/Appearance.h>

#include <QObject>

namespace Platform {

// Follows the desktop's appearance: on every ApplicationPaletteChange and
// ThemeChange the application object receives, it reads the palette again and
// emits changed() when light or dark flipped. It also refreshes the palettes
// of widgets with an appearance override, whose light or dark system colours
// come from the new application palette.
//
// Main thread only. Owned by its creator; it watches the application object
// through an event filter that its destructor removes.
class SystemAppearanceMonitor final : public QObject {
    Q_OBJECT
public:
    explicit SystemAppearanceMonitor(QObject* parent = nullptr);
    ~SystemAppearanceMonitor() override;

    Appearance appearance() const { return m_appearance; }

signals:
    void changed(Platform::Appearance appearance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Appearance m_appearance;
};

} // namespace Platform
