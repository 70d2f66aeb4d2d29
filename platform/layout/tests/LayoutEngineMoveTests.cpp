#include <Platform/AnchorLayout.h>
#include <Platform/LayoutConstraint.h>
#include <Platform/LayoutEngine.h>
#include <Platform/LayoutGuide.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;

namespace {

QWidget* drivenWidget(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    setFrameTranslation(*widget, FrameTranslation::Off);
    return widget;
}

// A small card: a label with its text's size, a box below it, a guide and a
// badge (with a dot inside) after the box.
struct Card {
    QWidget* card { nullptr };
    QLabel* label { nullptr };
    QWidget* box { nullptr };
    QWidget* badge { nullptr };
    QWidget* dot { nullptr };
    LayoutGuide* guide { nullptr };
    LayoutConstraintRef inset;
    LayoutConstraintRef boxWidth;
    LayoutConstraintRef dotOffset;

    // In `window` directly, every constraint activated there; or, as views
    // are built, each part first a window of its own with its constraints,
    // then adopted into a window that already has constraints of its own:
    // the badge by the card, the card by `window`.
    Card(QWidget& window, bool builtApart)
    {
        card = drivenWidget(builtApart ? nullptr : &window);
        AnchorLayout::ensure(*card);
        label = new QLabel(QStringLiteral("Meeting notes"), card);
        setFrameTranslation(*label, FrameTranslation::Off);
        box = drivenWidget(card);
        guide = new LayoutGuide(*card);
        badge = drivenWidget(builtApart ? nullptr : card);
        dot = drivenWidget(badge);
        LayoutItem c(card);
        LayoutItem l(label);
        LayoutItem b(box);
        LayoutItem g(guide);
        LayoutItem e(badge);
        LayoutItem d(dot);
        dotOffset = d.centerXAnchor().equalTo(e.centerXAnchor(), 1);
        LayoutConstraint::activate({ dotOffset, d.centerYAnchor().equalTo(e.centerYAnchor()),
            d.widthAnchor().equalToConstant(4), d.heightAnchor().equalToConstant(4) });
        inset = l.leadingAnchor().equalTo(c.leadingAnchor(), 8);
        boxWidth = withPriority(b.widthAnchor().equalTo(c.widthAnchor(), 0.5), 500);
        LayoutConstraint::activate({ inset, l.topAnchor().equalTo(c.topAnchor(), 6),
            l.trailingAnchor().lessThanOrEqualTo(c.trailingAnchor(), -8), b.leadingAnchor().equalTo(l.leadingAnchor()),
            b.topAnchor().equalTo(l.bottomAnchor(), 4), boxWidth, b.widthAnchor().greaterThanOrEqualToConstant(30),
            b.heightAnchor().equalToConstant(12), g.leadingAnchor().equalTo(b.trailingAnchor()),
            g.widthAnchor().equalToConstant(10), g.topAnchor().equalTo(b.topAnchor()), g.heightAnchor().equalTo(b.heightAnchor()) });
        if (builtApart)
            badge->setParent(card);
        LayoutConstraint::activate({ e.leadingAnchor().equalTo(g.trailingAnchor()), e.centerYAnchor().equalTo(g.centerYAnchor()),
            e.widthAnchor().equalToConstant(16), e.heightAnchor().equalToConstant(16) });
        if (builtApart)
            card->setParent(&window);
        LayoutItem root(&window);
        LayoutConstraint::activate({ c.leftAnchor().equalTo(root.leftAnchor(), 10), c.topAnchor().equalTo(root.topAnchor(), 20),
            c.widthAnchor().equalToConstant(200), c.heightAnchor().equalToConstant(120) });
    }

    std::vector<QRect> frames() const
    {
        return { card->geometry(), label->geometry(), box->geometry(), badge->geometry(), dot ? dot->geometry() : QRect(),
            guide->frame().toRect() };
    }
};

} // namespace

// Views built apart and then adopted end where the same views built in place
// end, and their constraints go on answering to edits, deactivation and the
// destruction of a widget in the window that took them.
TEST(LayoutEngineMoveTest, AdoptedViewsLayOutAsIfBuiltInPlace)
{
    QWidget inPlaceWindow;
    QWidget apartWindow;
    AnchorLayout::ensure(inPlaceWindow);
    AnchorLayout::ensure(apartWindow);
    // A bar the windows place before any card comes.
    for (QWidget* window : { &inPlaceWindow, &apartWindow }) {
        LayoutItem bar(drivenWidget(window));
        LayoutItem root(window);
        LayoutConstraint::activate({ bar.leftAnchor().equalTo(root.leftAnchor()), bar.topAnchor().equalTo(root.topAnchor()),
            bar.widthAnchor().equalTo(root.widthAnchor()), bar.heightAnchor().equalToConstant(16) });
    }
    Card inPlace(inPlaceWindow, false);
    Card apart(apartWindow, true);
    ASSERT_EQ(&LayoutEngine::layoutRoot(*apart.dot), &apartWindow);
    EXPECT_EQ(LayoutEngine::forWidget(apartWindow).activeConstraintCount(),
        LayoutEngine::forWidget(inPlaceWindow).activeConstraintCount());

    const auto layOut = [](QWidget& window) {
        window.resize(300, 200);
        static_cast<AnchorLayout*>(window.layout())->layoutNow();
    };
    layOut(inPlaceWindow);
    layOut(apartWindow);
    ASSERT_EQ(inPlace.box->geometry(), QRect(8, 6 + inPlace.label->sizeHint().height() + 4, 100, 12));
    EXPECT_EQ(apart.frames(), inPlace.frames());

    for (Card* card : { &inPlace, &apart }) {
        card->inset->setConstant(14);
        card->dotOffset->setConstant(-3);
        card->boxWidth->setActive(false);
    }
    layOut(inPlaceWindow);
    layOut(apartWindow);
    ASSERT_EQ(inPlace.box->geometry().topLeft().x(), 14);
    ASSERT_EQ(inPlace.box->width(), 30);
    EXPECT_EQ(apart.frames(), inPlace.frames());

    for (Card* card : { &inPlace, &apart }) {
        delete card->dot;
        card->dot = nullptr;
    }
    layOut(inPlaceWindow);
    layOut(apartWindow);
    EXPECT_EQ(apart.frames(), inPlace.frames());
    // The bar's, the card's own without the box's width, and the card's frame.
    EXPECT_EQ(LayoutEngine::forWidget(apartWindow).activeConstraintCount(), 4u + 15u + 4u);
    EXPECT_EQ(LayoutEngine::forWidget(apartWindow).activeConstraintCount(),
        LayoutEngine::forWidget(inPlaceWindow).activeConstraintCount());
}
