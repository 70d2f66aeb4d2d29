#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace Tolvan {

// One row of a settings box: the title (and a subtitle under it in the
// callout font, secondary colour) on the leading side, the control on the
// trailing side, at least 8 apart. The control sits centred on a 16-high band
// whose top lines up with the title's top; a taller control (a recorder, a
// pop-up) stays centred on the band and overhangs it evenly, the row growing
// by the overhang above and below so nothing is clipped. The control takes
// the title as its accessible name unless it has one.
//
// Main thread only. A Qt child of its parent; owns its labels and takes the
// control as its child.
class SettingsRowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 16;
    static constexpr int kMinimumGap = 8;
    static constexpr int kTextSpacing = 2;

    SettingsRowView(const QString& title, std::optional<QString> subtitle, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // Where the band lies inside the row.
    QRect band() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int overhang() const;
    QSize contentSize() const;
    int textHeight(int textWidth) const;
    void place();

    QLabel* m_title;
    QLabel* m_subtitle { nullptr };
    QWidget* m_content;
};

// A faintly tinted box with a thin border and rounded corners (8), with an
// optional label above it; its content is a column with spacing 10, inset 10
// on the vertical and 12 on the horizontal edges, and the label is inset the
// same so its text lines up with the text inside.
//
// Main thread only. A Qt child of its parent; takes the label and the
// content widgets as its children.
class GroupBoxView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVerticalPadding = 10;
    static constexpr int kHorizontalPadding = 12;
    static constexpr int kSpacing = 10;
    static constexpr qreal kCornerRadius = 8;

    explicit GroupBoxView(QWidget* label = nullptr, QWidget* parent = nullptr);

    // The two-line label: the title in semibold body text, the subtitle in
    // the subheadline font and secondary colour, 2 apart.
    static QWidget* header(const QString& title, const QString& subtitle);
    // The label's text alone, semibold body.
    static QWidget* title(const QString& title);

    // Appends a widget to the box's column.
    void addWidget(QWidget* widget);
    // Appends rows with a 0.5-high separator between each two.
    void addRows(std::initializer_list<QWidget*> rows);
    QVBoxLayout* contentLayout() const { return m_content; }
    // The tinted box, below the label.
    QWidget* box() const { return m_box; }
    QWidget* label() const { return m_label; }

private:
    QWidget* m_label;
    QWidget* m_box;
    QVBoxLayout* m_content;
};

} // namespace Tolvan
