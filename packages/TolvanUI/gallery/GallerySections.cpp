/*
 * Builds the gallery's sections, each as a new widget without a parent that the caller has to
 * place in a layout or otherwise own. Inside a section, layouts and parent pointers tie the pieces
 * to it, so deleting the section deletes them. The swatches and the symbol strip paint themselves
 * and look up their colours at paint time, which lets one window be pictured in both appearances.
 * The other sections arrange the kit's own views and labels in fixed states that a still picture
 * can show.
 */
#include "GallerySections.h"

#include <TolvanUI/AdaptiveScalingImageView.h>
#include <TolvanUI/CircleImage.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/GradientEffectView.h>
#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/TemplateTextView.h>
#include <TolvanUI/TolvanButton.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/Symbols.h>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace TolvanUI::Gallery {

namespace {

// A square of one colour, resolved in the appearance it draws in.
class Swatch final : public QWidget {
public:
    explicit Swatch(Platform::Color color)
        : m_color(std::move(color))
    {
        // A plain QWidget has no size hint, so without a fixed size the grid could shrink the
        // swatch to nothing.
        setFixedSize(28, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Both colours are resolved against this widget on every paint and never stored, so a
        // repaint is enough to follow a change of appearance.
        painter.setPen(Palette::separator().resolved(this));
        painter.setBrush(m_color.resolved(this));
        // The half-pixel inset centres the one-pixel outline on whole pixels: a 28 × 20 widget
        // draws a 27 × 19 rectangle from 0.5, and its left edge covers 0 to 1 instead of being cut
        // in half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    bool event(QEvent* event) override
    {
        // Only schedules the repaint; the event still goes to the base class, which also delivers
        // the paint event that follows.
        if (Platform::isAppearanceChange(*event))
            update();
        return QWidget::event(event);
    }

private:
    Platform::Color m_color;
};

// Symbols tinted in the label colour of the appearance.
class SymbolStrip final : public QWidget {
public:
    static constexpr int kPerRow = 16;
    // Comes to 480 × 90, room for three rows or 48 symbols. A longer symbol list needs a larger
    // height here.
    SymbolStrip() { setMinimumSize(kPerRow * 30, 3 * 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor ink = Palette::primaryContent().resolved(this);
        const QStringList names = Platform::symbolNames();
        // Fills rows from the left in 30-pixel cells. Symbol 17, for example, lands in column 1 of
        // row 1, so its 22-pixel box starts at (32, 32).
        for (qsizetype i = 0; i < names.size(); ++i)
            Platform::paintSymbol(painter, names[i], QRectF(2 + (i % kPerRow) * 30, 2 + (i / kPerRow) * 30, 22, 22), ink);
    }
};

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(Fonts::callout());
    return label;
}

} // namespace

QWidget* paletteSection()
{
    // The table points at colours the palette returns by reference. Each Swatch takes its own
    // copy, so nothing refers to the table once this function returns.
    const std::pair<const char*, const Platform::Color*> entries[] = {
        { "neutralGray", &Palette::neutralGray() }, { "secondaryContent", &Palette::secondaryContent() },
        { "tertiaryContent", &Palette::tertiaryContent() }, { "quaternaryContent", &Palette::quaternaryContent() },
        { "faintContent", &Palette::faintContent() }, { "paletteBlue", &Palette::paletteBlue() },
        { "paletteGreen", &Palette::paletteGreen() }, { "primaryContent", &Palette::primaryContent() },
        { "cardBackground", &Palette::cardBackground() }, { "accent", &Palette::accent() },
        { "label", &Palette::label() }, { "separator", &Palette::separator() },
        { "primaryBackground", &Palette::primaryBackground() }, { "groupedBackground", &Palette::groupedBackground() },
        { "raisedBackground", &Palette::raisedBackground() }, { "controlFill", &Palette::controlFill() },
        { "baseGrouped", &Palette::baseGroupedBackground() }, { "secondaryGrouped", &Palette::secondaryGroupedBackground() },
        { "raisedGrouped", &Palette::raisedGroupedBackground() }, { "secondaryLabel", &Palette::secondaryLabel() },
        { "tertiaryLabel", &Palette::tertiaryLabel() },
    };
    auto* section = new QWidget;
    auto* grid = new QGridLayout(section);
    int index = 0;
    for (const auto& [name, color] : entries) {
        // Three swatch and caption pairs share a row, so the grid has six columns. Entry 4 goes to
        // row 1, with its swatch in column 2 and its caption in column 3.
        const int row = index / 3;
        const int column = (index % 3) * 2;
        grid->addWidget(new Swatch(*color), row, column);
        grid->addWidget(caption(QString::fromLatin1(name)), row, column + 1);
        ++index;
    }
    return section;
}

QWidget* symbolsSection() { return new SymbolStrip; }

QWidget* fontsSection()
{
    const std::pair<const char*, TextStyle> styles[] = {
        { "Large Title", TextStyle::LargeTitle }, { "Title 1", TextStyle::Title1 }, { "Title 2", TextStyle::Title2 },
        { "Title 3", TextStyle::Title3 }, { "Headline", TextStyle::Headline }, { "Subheadline", TextStyle::Subheadline },
        { "Body", TextStyle::Body }, { "Callout", TextStyle::Callout }, { "Footnote", TextStyle::Footnote },
        { "Caption 1", TextStyle::Caption1 }, { "Caption 2", TextStyle::Caption2 },
    };
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setSpacing(2);
    for (const auto& [name, style] : styles) {
        // The same sentence follows each style's name, so the styles can be compared by size and
        // weight.
        auto* label = new QLabel(QString::fromLatin1(name) + QStringLiteral(" — copied 3 minutes ago"));
        label->setFont(preferredFont(style));
        layout->addWidget(label);
    }
    return section;
}

QWidget* buttonsSection()
{
    auto* section = new QWidget;
    auto* grid = new QGridLayout(section);
    // The styles and names arrays are read with the same row index and must stay in the same order
    // and length; the loops below also count on three styles and three sizes.
    const TolvanButtonStyle styles[] = { TolvanButtonStyle::Filled, TolvanButtonStyle::Gray, TolvanButtonStyle::Plain };
    const TolvanButtonSize sizes[] = { TolvanButtonSize::Small, TolvanButtonSize::Medium, TolvanButtonSize::Large };
    const char* names[] = { "Filled", "Gray", "Plain" };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            grid->addWidget(new TolvanButton(QString::fromLatin1(names[row]), styles[row], sizes[column], ButtonWidth::Inline),
                row, column, Qt::AlignCenter);
        }
        auto* pressed = new TolvanButton(QStringLiteral("Pressed"), styles[row], TolvanButtonSize::Medium, ButtonWidth::Inline);
        // Holds the button in its pressed state without a mouse, so the picture can show it.
        pressed->setDown(true);
        grid->addWidget(pressed, row, 3, Qt::AlignCenter);
    }
    // Row 3 follows the three style rows, and the button spans all four columns: the three sizes
    // and the pressed one.
    grid->addWidget(new TolvanButton(QStringLiteral("Get Started"), TolvanButtonStyle::Filled, TolvanButtonSize::Large,
                        ButtonWidth::Stretched),
        3, 0, 1, 4);
    return section;
}

QWidget* templatesSection()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->addWidget(new TemplateTextView(QStringLiteral("{icon:icloud.slash.fill} Enable Sync")));
    layout->addWidget(new TemplateTextView(QStringLiteral("Enable Direct Paste {icon:chevron.right}")));
    auto* wrapped = new TemplateTextView(QStringLiteral(
        "Save links, text, images, and any other content using the {icon:square.and.arrow.up} share menu."));
    wrapped->multiline(Qt::AlignHCenter);
    // The sentence is far wider than 260 pixels, so this limit makes it wrap, with the icon in the
    // middle of the running text.
    wrapped->setMaximumWidth(260);
    layout->addWidget(wrapped, 0, Qt::AlignHCenter);
    // Puts HTML-like tags beside a template icon, so the picture shows how the view treats markup
    // in its text.
    auto* hostile = new TemplateTextView(QStringLiteral("Copied from <b>App</b> <img src=\"/etc/hostname\"> {icon:heart}"));
    hostile->setTextColor(Palette::secondaryContent());
    layout->addWidget(hostile);
    return section;
}

QWidget* imagesSection()
{
    auto* section = new QWidget;
    auto* rows = new QVBoxLayout(section);
    auto* layout = new QHBoxLayout;
    auto* images = new QHBoxLayout;
    rows->addLayout(layout);
    rows->addLayout(images);

    // A text card's fade, forced light and dark like the cards, on a rounded
    // layer-backed card that clips the fade to its corners.
    for (const auto name : { Platform::AppearanceName::Aqua, Platform::AppearanceName::DarkAqua }) {
        auto* card = new LayerBackedView;
        card->setFixedSize(120, 90);
        Platform::setAppearanceOverride(card, name);
        card->setBackgroundColor(Palette::cardBackground());
        card->setBorderColor(Palette::separator());
        card->setBorderWidth(1);
        card->setCornerRadius(10);
        auto* text = new QLabel(QStringLiteral("A long copied text that fades out towards the bottom of its card"), card);
        text->setWordWrap(true);
        text->setGeometry(8, 6, 104, 84);
        // Starts from the card's own colour at alpha 0, so only the opacity changes along the fade
        // and no other tint creeps in. Created after the label, it stacks above it and covers the
        // lower part of the card, from 40 down to 90.
        auto* fade = new GradientEffectView(Palette::cardBackground().withAlpha(0), Palette::cardBackground(), card);
        fade->setGeometry(0, 40, 120, 50);
        layout->addWidget(card);
    }

    auto* dots = new QLabel;
    // Holds 120 × 32 pixels but, at ratio 2, is painted in 60 × 16 units, which gives each dot a
    // 20-unit slot. A new QImage has undefined content, hence the transparent fill before
    // painting.
    QImage row(QSize(3 * 20, 16) * 2, QImage::Format_ARGB32_Premultiplied);
    row.setDevicePixelRatio(2);
    row.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is converted to a pixmap.
        QPainter painter(&row);
        const QColor colours[] = { QColor(255, 59, 48), QColor(52, 199, 89), QColor(0, 122, 255) };
        for (int i = 0; i < 3; ++i)
            painter.drawImage(QPointF(i * 20, 1), circleImage(colours[i], colours[i].darker(110), QSizeF(13, 13), 2, 2));
    }
    dots->setPixmap(QPixmap::fromImage(row));
    layout->addWidget(dots);
    layout->addStretch();

    for (const qreal ratio : { 0.8, 1.0 }) {
        auto* view = new AdaptiveScalingImageView;
        view->setFixedSize(160, 90);
        view->setScaleToFillRatio(ratio);
        // The image is slightly taller in proportion than its 160 × 90 view. Fitted whole it would
        // be 144 wide, or 0.9 of the view's width, which lies between the two ratios tried, 0.8
        // and 1.0.
        QImage image(160, 100, QImage::Format_ARGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 100);
        sky.setColorAt(0, QColor(90, 160, 230));
        sky.setColorAt(1, QColor(240, 200, 120));
        painter.fillRect(image.rect(), sky);
        // The painter would otherwise stay active on the image until the end of the loop body,
        // past the point where the view receives it.
        painter.end();
        view->setImage(image);
        images->addWidget(view);
    }
    images->addStretch();
    return section;
}

} // namespace TolvanUI::Gallery
