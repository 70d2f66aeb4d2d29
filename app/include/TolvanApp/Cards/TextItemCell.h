#pragma once

#include <TolvanApp/Cards/CardTextLabel.h>
#include <TolvanApp/Cards/ItemCell.h>

#include <Platform/AttributedString.h>

#include <memory>
#include <optional>

class QTextDocument;

namespace TolvanUI {
class GradientEffectView;
class StackView;
}

namespace Tolvan {

// The beginning of a stored text as the card draws it: the text layer's
// document of the item's preview (its own fonts, colours and paragraphs,
// nothing loaded from outside), wrapped at the view's width, clipped at its
// bottom. Characters without a colour of their own take `textColor`, resolved
// in the appearance the view draws in.
//
// Main thread only; an ordinary child widget. Owns its document.
class TextPreviewView final : public QWidget {
    Q_OBJECT
public:
    explicit TextPreviewView(QWidget* parent = nullptr);
    ~TextPreviewView() override;

    // Takes the document to draw; null draws nothing.
    void setDocument(std::unique_ptr<QTextDocument> document);
    QTextDocument* document() const { return m_document.get(); }
    void setTextColor(const Platform::Color& color);

    // Asks for no room: the card gives the text what is left above the footer.
    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::unique_ptr<QTextDocument> m_document;
    Platform::Color m_textColor;
};

// The bottom of a text card: a 24-point gradient that fades the last lines
// of the text into the card colour, above the character count. Main thread
// only; owned by its card.
class TextItemCellFooterView final : public QWidget {
    Q_OBJECT
public:
    explicit TextItemCellFooterView(QWidget* parent = nullptr);

    TolvanUI::GradientEffectView& gradientView() const { return *m_gradientView; }
    CardTextLabel& textLabel() const { return *m_textLabel; }

private:
    TolvanUI::GradientEffectView* m_gradientView;
    CardTextLabel* m_textLabel;
};

// The card of a text item: its preview with its own formatting on the
// text's background colour, fading out into a footer with the number of
// characters. The footer is hidden in the compact size class.
//
// The document is made again only when the card is handed another preview:
// configuring the card again for the same text keeps it.
//
// Main thread only; made and reused by the item list like every card. An item
// of another kind leaves the card as it was.
class TextItemCell final : public ItemCell {
    Q_OBJECT
public:
    static constexpr double kFooterFadeDuration = 0.25;

    explicit TextItemCell(CardEnvironment environment = CardEnvironment::standard(), QWidget* parent = nullptr);
    ~TextItemCell() override;

    void configure(TolvanCore::Snippet& item, SizeClass sizeClass, const TolvanCore::ItemCollectionContext& context,
        std::optional<int> quickZorirIndex) override;
    void transition(SizeClass from, SizeClass to, double progress) override;

    TextPreviewView& previewLabel() const { return *m_previewLabel; }
    TextItemCellFooterView& footerView() const { return *m_footerView; }

private:
    TextPreviewView* m_previewLabel;
    TextItemCellFooterView* m_footerView;
    TolvanUI::StackView* m_stackView;
    std::optional<Platform::AttributedString> m_documentSource;
    // The footer's state last asked for: a fade still running has not
    // reached it yet, and asking again would start the fade over.
    bool m_isFooterShown { true };
};

} // namespace Tolvan
