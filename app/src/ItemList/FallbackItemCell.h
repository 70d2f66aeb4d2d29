#pragma once

#include <TolvanApp/SizeClass.h>

#include <TolvanUI/CollectionViewCell.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

// A plain card (title and kind) the list shows until the drawn cards are in:
// selection ring, dimming and an editable title.
//
// Main thread only; the title editor is its child.
class FallbackItemCell final : public TolvanUI::CollectionViewCell {
public:
    explicit FallbackItemCell(QWidget* parent = nullptr);

    std::function<void(const QString&)> onCommitEditing;

    void configure(const TolvanCore::Snippet& item, SizeClass sizeClass, std::optional<int> quickZorirIndex);
    void beginEditing();
    bool isEditing() const;

    // CollectionViewCell
    bool isSelected() const override { return m_isSelected; }
    bool isDimmed() const override { return m_isDimmed; }
    void setSelected(bool selected, TolvanUI::Animated) override;
    void updateDimming(bool dimmed, TolvanUI::Animated) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finishEditing(bool commit);

    QLineEdit* m_title;
    QString m_committedTitle;
    QString m_body;
    std::optional<int> m_quickZorirIndex;
    bool m_isSelected { false };
    bool m_isDimmed { false };
};

} // namespace Tolvan
