#include <TolvanApp/Cards/TextItemCell.h>

// ItemCell's inline accessors need the ring's full type.
#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include <TolvanApp/PreviewBackgroundColor.h>

#include <TolvanCore/TextSnippet.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/GradientEffectView.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/StackView.h>
#include <TolvanUI/ViewFade.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/TextDocument.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

TextPreviewView::TextPreviewView(QWidget* parent)
    : QWidget(parent)
    , m_textColor(TolvanUI::Palette::primaryContent())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TextPreviewView::~TextPreviewView() = default;

void TextPreviewView::setDocument(std::unique_ptr<QTextDocument> document)
{
    m_document = std::move(document);
    update();
}

void TextPreviewView::setTextColor(const Platform::Color& color)
{
    m_textColor = color;
    update();
}

bool TextPreviewView::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        update();
    return QWidget::event(event);
}

void TextPreviewView::paintEvent(QPaintEvent*)
{
    if (!m_document || width() <= 0)
        return;
    // Laying out again only when the width changed keeps a repaint cheap.
    if (m_document->textWidth() != width())
        m_document->setTextWidth(width());
    QPainter painter(this);
    painter.setClipRect(rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_textColor.resolved(this));
    context.clip = QRectF(rect());
    m_document->documentLayout()->draw(&painter, context);
}

TextItemCellFooterView::TextItemCellFooterView(QWidget* parent)
    : QWidget(parent)
    , m_gradientView(new TolvanUI::GradientEffectView)
    , m_textLabel(new CardTextLabel)
{
    m_textLabel->setTextColor(TolvanUI::Palette::secondaryContent());
    m_textLabel->setCentered(true);
    m_textLabel->setLabelFont(TolvanUI::Fonts::callout());
    Platform::setContentCompressionResistancePriority(*m_textLabel, Qt::Vertical, 1000);
    // The footer keeps its height, as the card asks (it hugs at 750): its
    // count is what has a size, and hugging only as much as the preview
    // would leave it to chance which of the two takes the card's spare height.
    Platform::setContentHuggingPriority(*m_textLabel, Qt::Vertical, 750);
    TolvanUI::addSubviews(*this, { m_gradientView, m_textLabel }, [this] {
        const XXLayoutAnchorProvider footer(this);
        const XXLayoutAnchorProvider gradient(m_gradientView);
        const XXLayoutAnchorProvider label(m_textLabel);
        return TolvanUI::LayoutBuilder::buildBlock(gradient.topAnchor().equalTo(footer.topAnchor()),
            gradient.bottomAnchor().equalTo(label.topAnchor()), gradient.pinHorizontalEdges(footer, 0),
            gradient.heightAnchor().equalToConstant(24), label.pinHorizontalEdges(footer, 0),
            label.bottomAnchor().equalTo(footer.bottomAnchor(), -20));
    });
}

TextItemCell::TextItemCell(CardEnvironment environment, QWidget* parent)
    : ItemCell(std::move(environment), parent)
    , m_previewLabel(new TextPreviewView)
    , m_footerView(new TextItemCellFooterView)
{
    Platform::setContentHuggingPriority(*m_previewLabel, Qt::Vertical, 250);
    Platform::setContentHuggingPriority(*m_footerView, Qt::Vertical, 750);
    m_stackView = new TolvanUI::StackView({ TolvanUI::StackView::vertical(), TolvanUI::StackView::Distribution::Fill,
                                              -24.0 },
        { m_previewLabel, m_footerView });
    TolvanUI::addSubviews(contentView(), { m_stackView }, [this] {
        return contentConstraints([this](const XXLayoutAnchorProvider& content) {
            const XXLayoutAnchorProvider stack(m_stackView);
            // The stack reaches 10 points below the card: the card's rounded
            // surface cuts that part off, so the count sits 10 points above
            // the card's bottom edge.
            return TolvanUI::LayoutBuilder::buildBlock(stack.topAnchor().equalTo(content.topAnchor(), 10),
                stack.pinHorizontalEdges(content, 12),
                stack.bottomAnchor().equalTo(XXLayoutAnchorProvider(&cardView()).bottomAnchor(), 10),
                XXLayoutAnchorProvider(m_previewLabel).widthAnchor().equalTo(stack.widthAnchor()),
                XXLayoutAnchorProvider(m_footerView).widthAnchor().equalTo(stack.widthAnchor()));
        });
    });
}

TextItemCell::~TextItemCell() = default;

void TextItemCell::configure(TolvanCore::Snippet& item, SizeClass sizeClass,
    const TolvanCore::ItemCollectionContext& context, std::optional<int> quickZorirIndex)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* text = dynamic_cast<TolvanCore::TextSnippet*>(&item);
    if (!text)
        return;

    std::optional<Platform::AttributedString> preview = text->preview();
    // Plain text keeps the kit's dynamic card colour, so it follows the
    // desktop turning dark; styled text has the colour of its own styling.
    const bool isPlain = !preview || preview->hasNoAttributes();
    const Platform::Color color
        = isPlain ? TolvanUI::Palette::cardBackground() : Platform::Color(previewBackgroundColor(preview));
    setBackgroundColor(color);

    if (m_documentSource != preview || !m_previewLabel->document()) {
        auto document = Platform::makeTextDocument(preview.value_or(Platform::AttributedString()), TolvanUI::Fonts::body());
        m_previewLabel->setDocument(document ? std::move(document.value()) : nullptr);
        m_documentSource = std::move(preview);
    }

    m_footerView->textLabel().setText(Localized::dCharacters(text->textLength()));
    m_footerView->gradientView().setEndingColor(color);
    m_footerView->gradientView().setStartingColor(color.withAlpha(0));
    m_isFooterShown = sizeClass != SizeClass::Compact;
    TolvanUI::setVisible(*m_footerView, m_isFooterShown, TolvanUI::Animated::no);
    shortcutView().setBackground(ShortcutIndicatorView::Fill { color });
    shortcutView().updateBackground();
    ItemCell::configure(item, sizeClass, context, quickZorirIndex);
}

void TextItemCell::transition(SizeClass from, SizeClass to, double progress)
{
    // The fade starts once, on the first frame that asks for a new state.
    const bool shown = to != SizeClass::Compact;
    if (shown != m_isFooterShown) {
        m_isFooterShown = shown;
        TolvanUI::setVisible(*m_footerView, shown, TolvanUI::Animated::yes);
    }
    ItemCell::transition(from, to, progress);
}

} // namespace Tolvan
