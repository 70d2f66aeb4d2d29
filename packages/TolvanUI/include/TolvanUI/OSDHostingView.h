#pragma once

#include <TolvanUI/OSDView.h>
#include <TolvanUI/StackView.h>

#include <QLabel>
#include <QWidget>

#include <functional>

namespace TolvanUI {

class SymbolView;
class TemplateTextView;

// The display's content, laid out as its OSDView asks: a column centred in
// the view, spacing 16, holding the symbol at 86 points and, under it, a
// column spacing 4 with the title (title font) and the subtitle (body font),
// all in the secondary label colour of the appearance. Without title and
// subtitle the inner column leaves the layout and the symbol stands alone.
//
// A left press on the outer column goes to `onPress` and no further: the
// event is swallowed whatever `onPress` does.
//
// Main thread only; an ordinary child widget, owned by its parent.
class OSDHostingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSymbolPointSize = 86;
    static constexpr double kOuterSpacing = 16;
    static constexpr double kInnerSpacing = 4;

    OSDHostingView(const OSDView& content, std::function<void()> onPress, QWidget* parent = nullptr);

    StackView* column() const { return m_column; }
    StackView* texts() const { return m_texts; }
    SymbolView* symbol() const { return m_symbol; }
    QLabel* title() const { return m_title; }
    TemplateTextView* subtitle() const { return m_subtitle; }

protected:
    bool event(QEvent* event) override;

private:
    void tintTitle();

    StackView* m_column;
    StackView* m_texts;
    SymbolView* m_symbol;
    QLabel* m_title { nullptr };
    TemplateTextView* m_subtitle { nullptr };
};

} // namespace TolvanUI
