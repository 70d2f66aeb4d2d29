#include <Platform/AppearancePalette.h>

#include <Platform/Contrast.h>

#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

namespace Platform {

namespace {

// Used when an override asks for the lightness the desktop does not have:
// close to what desktops ship as their light and dark palettes.
QPalette fixedPalette(bool dark)
{
    const QColor window = dark ? QColor(50, 50, 50) : QColor(236, 236, 236);
    const QColor text = dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
    const QColor base = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    const QColor button = dark ? QColor(70, 70, 70) : QColor(255, 255, 255);
    const QColor accent = dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    QPalette palette(text, button, button.lighter(130), button.darker(150), button.darker(120), text, base);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(40, 40, 40) : QColor(244, 245, 245));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 64));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    QColor disabled = text;
    disabled.setAlphaF(0.25f);
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, disabled);
    makeTextRolesLegible(palette);
    return palette;
}

// Mends the application palette each time it changes; its own change arrives
// here again and then finds nothing to mend.
class ApplicationPaletteMender final : public QObject {
public:
    using QObject::QObject;

    static void mend()
    {
        const QPalette current = QGuiApplication::palette();
        QPalette legible = current;
        makeTextRolesLegible(legible);
        if (legible != current)
            QGuiApplication::setPalette(legible);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            mend();
        return false;
    }
};

} // namespace

void keepApplicationPaletteLegible()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(application))
        return;
    // A child of the application: gone with it, made again for the next one.
    static QPointer<QObject> mender;
    if (!mender) {
        mender = new ApplicationPaletteMender(application);
        application->installEventFilter(mender);
    }
    ApplicationPaletteMender::mend();
}

void makeTextRolesLegible(QPalette& palette)
{
    for (const auto group : { QPalette::Active, QPalette::Inactive }) {
        const QColor base = palette.color(group, QPalette::Base);
        if (contrastRatio(palette.color(group, QPalette::PlaceholderText), base) < kLegibleContrastRatio) {
            palette.setColor(group, QPalette::PlaceholderText,
                legibleAtLeastAt(palette.color(group, QPalette::Text), 0.5, { base }));
        }
        const QColor highlight = palette.color(group, QPalette::Highlight);
        if (contrastRatio(palette.color(group, QPalette::HighlightedText), highlight) < kLegibleContrastRatio) {
            const QColor black(Qt::black);
            const QColor white(Qt::white);
            palette.setColor(group, QPalette::HighlightedText,
                contrastRatio(black, highlight) > contrastRatio(white, highlight) ? black : white);
        }
    }
}

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QPalette paletteFor(const Appearance& appearance)
{
    QPalette palette;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && isDarkPalette(QGuiApplication::palette()) == appearance.isDark()) {
        palette = QGuiApplication::palette();
        makeTextRolesLegible(palette);
    } else {
        palette = fixedPalette(appearance.isDark());
    }
    if (appearance.isHighContrast()) {
        const QColor text = appearance.isDark() ? Qt::white : Qt::black;
        for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText }) {
            palette.setColor(QPalette::Active, role, text);
            palette.setColor(QPalette::Inactive, role, text);
        }
    }
    return palette;
}

} // namespace Platform
