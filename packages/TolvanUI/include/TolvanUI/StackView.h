#pragma once

#include <TolvanUI/DirectionalEdgeInsets.h>
#include <TolvanUI/LayoutBuilder.h>

#include <Platform/LayoutPriority.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <variant>
#include <vector>

namespace Platform {
class LayoutGuide;
}

namespace TolvanUI {

// A row or column of arranged views, laid out by constraints on the window's
// layout engine: spacing between neighbours (negative overlaps them), custom
// spacing after a given view, insets at the edges, a distribution along the
// axis and an alignment across it. Hidden arranged views leave the layout
// until shown again. The stack hugs its content along both axes at its
// hugging priority (250 by default).
//
// Main thread only. Arranged views are Qt children of the stack; removing one
// from the arrangement leaves it a child. Constraints are rebuilt as one batch
// after each change.
class StackView : public QWidget {
    Q_OBJECT
public:
    enum class Distribution { Fill, FillEqually, FillProportionally, EqualSpacing, EqualCentering };
    // Across the axis: Top, Bottom, CenterY and Height (fill) for a row;
    // Leading, Trailing, CenterX and Width (fill) for a column. Any other
    // value centres.
    enum class Alignment { Leading, Trailing, CenterX, Width, Top, Bottom, CenterY, Height };

    struct Orientation {
        Qt::Orientation value;
    };
    struct CustomSpacing {
        double spacing;
        QWidget* after;
    };
    using Attribute = std::variant<Orientation, Distribution, Alignment, double, CustomSpacing>;
    static const Attribute& vertical();
    static const Attribute& horizontal();

    explicit StackView(QWidget* parent = nullptr);
    // Adds the views first, so a custom spacing attribute can name one.
    StackView(const std::vector<Attribute>& attributes, const QList<QWidget*>& views, QWidget* parent = nullptr);
    ~StackView() override;

    void apply(const Attribute& attribute);
    void apply(const std::vector<Attribute>& attributes);

    const QList<QWidget*>& arrangedSubviews() const { return m_arranged; }
    void addArrangedSubview(QWidget* view);
    void addArrangedSubviews(const QList<QWidget*>& views);
    // Puts the view at `index` of the arrangement (clamped to its ends),
    // taking it out of its old place when it was arranged already.
    void insertArrangedSubview(QWidget* view, int index);
    void removeArrangedSubview(QWidget* view);
    void removeAllArrangedSubviews();

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);
    Distribution distribution() const { return m_distribution; }
    void setDistribution(Distribution distribution);
    // Centred across the axis until set.
    Alignment alignment() const;
    void setAlignment(Alignment alignment);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    // The spacing after `view`; the stack's spacing unless set.
    double customSpacing(QWidget* view) const;
    void setCustomSpacing(double spacing, QWidget* after);
    DirectionalEdgeInsets edgeInsets() const { return m_insets; }
    void setEdgeInsets(DirectionalEdgeInsets insets);
    Platform::LayoutPriority huggingPriority(Qt::Orientation orientation) const;
    void setHuggingPriority(Platform::LayoutPriority priority, Qt::Orientation orientation);

    // The constraints the stack keeps active now.
    const LayoutConstraints& stackConstraints() const { return m_constraints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    LayoutConstraints alongAxis(const QList<QWidget*>& views);
    LayoutConstraints acrossAxis(QWidget* view);
    LayoutConstraintRef acrossAxisHugging();

    QList<QWidget*> m_arranged;
    Qt::Orientation m_orientation { Qt::Horizontal };
    Distribution m_distribution { Distribution::Fill };
    std::optional<Alignment> m_alignment;
    double m_spacing { 8.0 };
    QHash<QWidget*, double> m_customSpacing;
    DirectionalEdgeInsets m_insets;
    Platform::LayoutPriority m_horizontalHugging { Platform::kLayoutPriorityDefaultLow };
    Platform::LayoutPriority m_verticalHugging { Platform::kLayoutPriorityDefaultLow };
    LayoutConstraints m_constraints;
    std::vector<QPointer<Platform::LayoutGuide>> m_spacers;
};

} // namespace TolvanUI
