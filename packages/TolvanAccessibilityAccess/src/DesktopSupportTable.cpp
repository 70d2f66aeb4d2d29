#include "DesktopSupportTable.h"

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace TolvanAccessibilityAccess {

namespace {

namespace SupportTexts = Localized::AccessibilityAccess::EnableAccessibilityAccess::DesktopSupport;

using Text = const QString& (*)();

struct DesktopRow {
    Text name;
    Text capture;
    Text sourceApplication;
    Text shortcut;
    Text paste;
};

// Under XWayland an X11 program sees the focused window and gets its posted
// keys only while an X11 window is in front. GNOME hands every copy to X11;
// KDE Plasma and the wlroots desktops offer data-control, and KWin (through
// our script) and the wlroots desktops name the active window. The shortcut
// and the typed paste keys go through the desktop's portals where it has
// them (KDE Plasma, GNOME 48 and later); sway has neither portal: a key
// binding of its own starts Tolvan, and its virtual keyboard types the paste.
const DesktopRow kDesktopRows[] = {
    { &SupportTexts::gnome, &SupportTexts::yes, &SupportTexts::x11Applications, &SupportTexts::gnome48,
        &SupportTexts::yes },
    { &SupportTexts::kdePlasma, &SupportTexts::yes, &SupportTexts::yes, &SupportTexts::yes, &SupportTexts::yes },
    { &SupportTexts::wlroots, &SupportTexts::yes, &SupportTexts::yes, &SupportTexts::keyBinding, &SupportTexts::yes },
    { &SupportTexts::x11, &SupportTexts::yes, &SupportTexts::yes, &SupportTexts::yes, &SupportTexts::yes },
};

constexpr qreal kPanelRadius = 10;
constexpr int kPanelPadding = 14;

QLabel* supportCell(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

DesktopSupportTable::DesktopSupportTable(QWidget* parent)
    : QWidget(parent)
{
    QFont header = TolvanUI::Fonts::subheadline();
    header.setBold(true);
    const QFont body = TolvanUI::Fonts::subheadline();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    const QString* columns[] = { &SupportTexts::capture(), &SupportTexts::sourceApplication(), &SupportTexts::shortcut(), &SupportTexts::paste() };
    for (int column = 0; column < 4; ++column)
        grid->addWidget(supportCell(*columns[column], header, Qt::AlignHCenter, this), 0, column + 1);
    int row = 1;
    for (const DesktopRow& desktop : kDesktopRows) {
        grid->addWidget(supportCell(desktop.name(), header, Qt::AlignLeft, this), row, 0);
        const Text values[] = { desktop.capture, desktop.sourceApplication, desktop.shortcut, desktop.paste };
        for (int column = 0; column < 4; ++column)
            grid->addWidget(supportCell(values[column](), body, Qt::AlignHCenter, this), row, column + 1);
        ++row;
    }
    grid->setColumnStretch(0, 1);
}

void DesktopSupportTable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The field colour of the palette: the words keep their contrast in
    // light and dark alike.
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
}

} // namespace TolvanAccessibilityAccess
