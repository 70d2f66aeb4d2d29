/*
 * Drives the history capacity slider with synthetic mouse and key events and checks that the knob,
 * the shown text and the history's capacity agree. Each test runs inside withStore, puts any items
 * or capacity it needs into the history first and then builds a Control, which starts from the
 * capacity current at that moment. Moving the knob changes only the published item; the end of a
 * gesture either applies the capacity or, where older items would be lost, opens a message box
 * that must be answered first. Capacities are in days, with 0 standing for no limit.
 */
#include <TolvanCore/HistoryCapacitySlider.h>

#include <TolvanCore/HistoryCapacityItem.h>
#include <TolvanCore/HistoryCapacityViewModel.h>
#include <TolvanCore/PasteboardHistoryCapacity.h>

#include <TolvanLocalization/Localized.h>

#include "RepositoryTestStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gmock/gmock.h>

#include <optional>
#include <vector>

namespace TolvanCore {
namespace {

using testing::ElementsAre;

// Seconds in a day, because inHistory takes ages in seconds while capacities are counted in days.
constexpr qint64 kDay = 86'400;
// The QSlider holds whole numbers, so position 2.34 on the scale is slider value 2340. One unit is
// also the tolerance of the position checks, since stops such as 2 + 1/3 have no exact value in
// thousandths.
constexpr int kUnitsPerPosition = 1000;

// Builds the expected text through PasteboardHistoryCapacity itself, so the checks hold in
// whatever language the texts are localized to.
QString descriptionOf(qint64 days)
{
    PasteboardHistoryCapacity capacity(nullptr);
    capacity.setDuration(days);
    return capacity.localizedDescription();
}

// The control as a screen holds it, driven through real mouse and key events.
class Control {
public:
    // The item is read once, here, so a test that wants another starting capacity must set it
    // before it builds the Control.
    Control()
        : m_item(HistoryCapacityItem::current())
        , m_slider(m_item, m_isSelected)
    {
        m_slider.resize(480, 60);
        m_slider.show();
        m_knob = m_slider.findChild<QSlider*>();
        // dropFirst discards the first value delivered, so the two lists record only what follows
        // it. A test can then compare a whole gesture with an exact sequence such as true, false.
        m_selection = m_isSelected.publisher().dropFirst().sink([this](bool selected) { selections.push_back(selected); });
        m_texts = m_item.publisher().dropFirst().sink(
            [this](const HistoryCapacityItem& shown) { texts.push_back(shown.localizedStringValue); });
    }

    // Presses the knob, moves it through `positions` (1 to 5) and, unless
    // told otherwise, lets go.
    void drag(const std::vector<double>& positions, bool release = true)
    {
        // The press has to land on the handle: only then does QSlider count as held down, and the
        // moves that follow as a drag.
        const QPoint grip = handleCenter();
        send(QEvent::MouseButtonPress, grip);
        // Rounds instead of truncating, because a product that falls just under a whole number
        // would otherwise lose a unit.
        for (double position : positions)
            m_knob->setSliderPosition(static_cast<int>(std::lround(position * kUnitsPerPosition)));
        // The centre is computed again because the handle has moved since the press.
        if (release)
            send(QEvent::MouseButtonRelease, handleCenter());
    }

    // Ends a drag that was started with release set to false, so that a test can look at the state
    // in between.
    void releaseMouse() { send(QEvent::MouseButtonRelease, handleCenter()); }

    // Sends the press straight to the knob, so the test needs no keyboard focus. No key release
    // follows, which means the press alone has to complete the gesture.
    void pressKey(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_knob, &press);
    }

    double knobPosition() const { return static_cast<double>(m_knob->value()) / kUnitsPerPosition; }
    QString text() const { return m_item.value().localizedStringValue; }
    bool isSelected() const { return m_isSelected.value(); }
    HistoryCapacitySlider& view() { return m_slider; }

    // Declared before the subscriptions that append to them, so these lists are destroyed after
    // them.
    std::vector<bool> selections;
    std::vector<QString> texts;

private:
    // Asks the style where it draws the handle. QSlider's own initStyleOption is protected, so the
    // option is filled in by hand from the public getters; sliderPosition, with the range, is what
    // places the handle along the groove.
    QPoint handleCenter() const
    {
        QStyleOptionSlider option;
        option.initFrom(m_knob);
        option.orientation = m_knob->orientation();
        // Set without looking at the orientation, so this helper holds for a horizontal slider
        // only.
        option.state |= QStyle::State_Horizontal;
        option.minimum = m_knob->minimum();
        option.maximum = m_knob->maximum();
        option.sliderPosition = m_knob->sliderPosition();
        option.sliderValue = m_knob->value();
        option.singleStep = m_knob->singleStep();
        option.pageStep = m_knob->pageStep();
        option.tickPosition = m_knob->tickPosition();
        option.tickInterval = m_knob->tickInterval();
        return m_knob->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_knob).center();
    }

    void send(QEvent::Type type, QPoint at)
    {
        // Qt reports the buttons still down after the event, so a release of the left button
        // carries none while a press carries the left one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, m_knob->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(m_knob, &event);
    }

    // The slider is constructed from both published values, so they must stay declared above it:
    // members are initialized in declaration order and destroyed in reverse.
    Platform::Published<HistoryCapacityItem> m_item;
    Platform::Published<bool> m_isSelected { false };
    HistoryCapacitySlider m_slider;
    QSlider* m_knob = nullptr;
    Platform::AnyCancellable m_selection;
    Platform::AnyCancellable m_texts;
};

// Looks at the whole application, not at one control. The result is null when no modal widget is
// active and also when the active one is not a message box.
QMessageBox* openAlert() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Matches the complete button text and gives null when no button has it, so callers must check the
// result.
QAbstractButton* buttonOf(QMessageBox& alert, const QString& title)
{
    for (QAbstractButton* button : alert.buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

class HistoryCapacityControlTest : public RepositoryTesting::RepositoryTest {
protected:
    // Saves at once, so the item is no pending change when the control acts.
    // HistoryCapacityStoreTest relies on this when it expects hasChanges to be false afterwards.
    TextSnippet* inHistory(const char* content, qint64 seconds)
    {
        TextSnippet* item = text(QString::fromLatin1(content));
        item->addToList(history());
        item->setTimestamp(secondsAgo(seconds));
        EXPECT_TRUE(saveIfNeeded(view()));
        return item;
    }
};

// One drag and the stop it should end on: dragTo and knobAt are positions from 1 to 5, days is the
// capacity that results.
struct SnapCase {
    const char* name;
    double dragTo;
    qint64 days;
    double knobAt;
};

class HistoryCapacitySnapTest : public HistoryCapacityControlTest, public testing::WithParamInterface<SnapCase> {};

TEST_P(HistoryCapacitySnapTest, SnapsTheKnobToTheDurationItSetsAndAppliesIt)
{
    withStore([&] {
        Control control;

        control.drag({ GetParam().dragTo });

        EXPECT_NEAR(control.knobPosition(), GetParam().knobAt, 1.0 / kUnitsPerPosition);
        EXPECT_EQ(control.text(), descriptionOf(GetParam().days));
        EXPECT_EQ(history().capacity(), GetParam().days) << "an empty history applies without asking";
        EXPECT_EQ(openAlert(), nullptr);
    });
}

// The rows fit a scale with days from 1 to 2, weeks from 2 to 3 and months from 3 to 4, then a
// year at 4 and no limit at 5. For example, 1.5 is 3 of the 6 steps from one day to seven, so 4
// days; 3.46 lies 0.46 × 11 = 5.06 steps past one month, which rounds to 5 and gives 6 months, or
// 180 days.
const SnapCase kSnapCases[] = {
    { "one_day", 1.0, 1, 1.0 },
    { "four_days", 1.5, 4, 1.5 },
    { "almost_a_week_is_seven_days", 1.95, 7, 2.0 },
    { "two_weeks", 2.34, 14, 2.0 + 1.0 / 3 },
    { "four_weeks_become_a_month", 2.9, 30, 3.0 },
    { "six_months", 3.46, 180, 3.0 + 5.0 / 11 },
    { "eleven_months", 3.95, 330, 3.0 + 10.0 / 11 },
    { "twelve_months_become_a_year", 3.98, 365, 4.0 },
    { "past_a_year_rounds_back", 4.4, 365, 4.0 },
    { "past_half_way_is_for_ever", 4.6, 0, 5.0 },
    { "for_ever", 5.0, 0, 5.0 },
};

// The name field becomes part of the test name, so it must be unique within the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryCapacitySnapTest, testing::ValuesIn(kSnapCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HistoryCapacityControlTest, StartsAtTheHistorysCapacity)
{
    withStore([&] {
        // Must come before the Control. 180 days are six months, five of the eleven steps between
        // 3 and 4, so the knob should stand near 3.4545.
        setPasteboardHistoryCapacity(history(), 180);
        Control control;
        EXPECT_NEAR(control.knobPosition(), 3.0 + 5.0 / 11, 1.0 / kUnitsPerPosition);
        EXPECT_EQ(control.text(), descriptionOf(180));
        EXPECT_FALSE(control.isSelected());
    });
}

TEST_F(HistoryCapacityControlTest, AScreenMayLeaveTheDurationBesideTheSliderOut)
{
    withStore([&] {
        Platform::Published<HistoryCapacityItem> item(HistoryCapacityItem::current());
        Platform::Published<bool> isSelected(false);
        for (const auto option : { HistoryCapacitySlider::DurationLabel::Shown, HistoryCapacitySlider::DurationLabel::Hidden }) {
            HistoryCapacitySlider slider(item, isSelected, nullptr, option);
            slider.resize(480, 60);
            // A child widget reports itself visible only when its parents are shown too, so
            // without this call the check for the shown label would fail.
            slider.show();
            QLabel* duration = slider.findChild<QLabel*>();
            ASSERT_NE(duration, nullptr);
            EXPECT_EQ(duration->isVisible(), option == HistoryCapacitySlider::DurationLabel::Shown);
            // Checked for both options: hiding the label must not stop its text from being set.
            EXPECT_EQ(duration->text(), item.value().localizedStringValue);
        }
    });
}

TEST_F(HistoryCapacityControlTest, TheTextFollowsTheKnobButOnlyTheReleaseApplies)
{
    withStore([&] {
        Control control;

        control.drag({ 1.0, 2.0, 4.0 }, /*release=*/false);

        // The match is exact, so each of the three moves must publish its text once, with nothing
        // in between.
        EXPECT_THAT(control.texts, ElementsAre(descriptionOf(1), descriptionOf(7), descriptionOf(365)));
        EXPECT_TRUE(control.isSelected());
        EXPECT_EQ(history().capacity(), PasteboardHistory::kDefaultCapacity) << "nothing applies while dragging";

        control.releaseMouse();

        EXPECT_EQ(history().capacity(), 365);
        // True comes from the press and false from the release; the three moves between them add
        // no entry.
        EXPECT_THAT(control.selections, ElementsAre(true, false));
    });
}

TEST_F(HistoryCapacityControlTest, GrowingAppliesAtOnceWithoutAnAlert)
{
    withStore([&] {
        TextSnippet* older = inHistory("twenty days old", 20 * kDay);
        Control control;

        control.drag({ 4.0 });
        EXPECT_EQ(openAlert(), nullptr);
        EXPECT_EQ(history().capacity(), 365);

        // Going from 365 to 0 is growth although the number gets smaller. A plain comparison of
        // the two would take it for a reduction.
        control.drag({ 5.0 });
        EXPECT_EQ(openAlert(), nullptr);
        EXPECT_EQ(history().capacity(), 0);
        EXPECT_TRUE(HistoryCapacityItem::current().isUnlimited);
        EXPECT_THAT(history().snippets(), ElementsAre(older));
    });
}

TEST_F(HistoryCapacityControlTest, ShrinkingPastNoOlderItemAppliesWithoutAnAlert)
{
    withStore([&] {
        TextSnippet* recent = inHistory("an hour old", 3600);
        Control control;

        // The only item is 3600 seconds old, well within the 86400 of one day, so the shorter
        // limit removes nothing and there is nothing to ask.
        control.drag({ 1.0 });

        EXPECT_EQ(openAlert(), nullptr);
        EXPECT_EQ(history().capacity(), 1);
        EXPECT_THAT(history().snippets(), ElementsAre(recent));
    });
}

TEST_F(HistoryCapacityControlTest, AKeyboardStepIsAWholeGesture)
{
    withStore([&] {
        Control control;

        // One key press moves a whole position, not one slider unit, and has to select, apply and
        // deselect without a mouse release.
        control.pressKey(Qt::Key_Right);

        EXPECT_NEAR(control.knobPosition(), 4.0, 1.0 / kUnitsPerPosition);
        EXPECT_EQ(history().capacity(), 365);
        EXPECT_THAT(control.selections, ElementsAre(true, false));
    });
}

// When key holds a value, dragTo is not read.
struct StoreCase {
    const char* name;
    // A key pressed on the slider, or else a drag to the position.
    std::optional<Qt::Key> key;
    double dragTo;
    qint64 days;
};

class HistoryCapacityStoreTest : public HistoryCapacityControlTest, public testing::WithParamInterface<StoreCase> {};

// The store file holds the chosen capacity as soon as the control applies
// it, also when nothing was taken out of the history: nothing else may save
// before the program quits.
TEST_P(HistoryCapacityStoreTest, TheAppliedCapacityIsInTheStoreFileAtOnce)
{
    withStore([&] {
        inHistory("an hour old", 3600);
        Control control;

        // Tests whether the optional holds a key, not what the key's value is.
        if (GetParam().key)
            control.pressKey(*GetParam().key);
        else
            control.drag({ GetParam().dragTo });

        // An open alert would mean the capacity is still waiting for an answer, so the checks
        // below would say nothing about saving.
        ASSERT_EQ(openAlert(), nullptr);
        EXPECT_EQ(history().capacity(), GetParam().days);
        // No pending changes shows that the control saved by itself; storedCapacity then confirms
        // the value that was written.
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCapacity(), GetParam().days);
    });
}

// Both key rows start from the default capacity: right goes up to a year at 4, left goes down to a
// week at 2.
const StoreCase kStoreCases[] = {
    { "a_year_by_drag", std::nullopt, 4.0, 365 },
    { "for_ever_by_drag", std::nullopt, 5.0, 0 },
    { "a_day_by_drag", std::nullopt, 1.0, 1 },
    { "a_year_by_the_right_key", Qt::Key_Right, 0, 365 },
    { "a_week_by_the_left_key", Qt::Key_Left, 0, 7 },
};

INSTANTIATE_TEST_SUITE_P(Cases, HistoryCapacityStoreTest, testing::ValuesIn(kStoreCases),
    [](const auto& row) { return std::string(row.param.name); });

struct AlertCase {
    const char* name;
    enum class Answer { Delete, Cancel, Escape } answer;
};

class HistoryCapacityAlertTest : public HistoryCapacityControlTest, public testing::WithParamInterface<AlertCase> {
protected:
    // Escape goes to the box as a key event, because it has to work without a click on any button.
    // The other answers find their button by its localized title. A failed ASSERT leaves only this
    // function, and the caller goes on to its own checks.
    static void answer(QMessageBox& alert, AlertCase::Answer answer)
    {
        if (answer == AlertCase::Answer::Escape) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&alert, &escape);
            return;
        }
        const QString title = answer == AlertCase::Answer::Delete ? Localized::General::Action::delete_()
                                                                   : Localized::General::Action::cancel();
        QAbstractButton* button = buttonOf(alert, title);
        ASSERT_NE(button, nullptr);
        button->click();
    }
};

TEST_P(HistoryCapacityAlertTest, ShrinkingPastOlderItemsAsksFirst)
{
    withStore([&] {
        // A year is long enough to keep the items that are three days old, so the later drag to
        // one day is what puts them past the limit.
        setPasteboardHistoryCapacity(history(), 365);
        Pinboard* board = pinboard("board");
        TextSnippet* oldPinned = inHistory("old pinned", 3 * kDay);
        // This item is now in the history and on a pinboard, which lets the test tell removal from
        // the history apart from deletion.
        oldPinned->addToList(*board);
        TextSnippet* old = inHistory("old", 3 * kDay);
        TextSnippet* recent = inHistory("recent", 60);
        ASSERT_TRUE(saveIfNeeded(view()));
        Control control;

        // Returns while the alert is still open, so the test can inspect the state before the
        // answer.
        control.drag({ 1.0 });

        QMessageBox* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        EXPECT_EQ(alert->text(), Localized::Alert::ReduceHistoryLimit::title());
        EXPECT_EQ(alert->informativeText(), Localized::Alert::ReduceHistoryLimit::text());
        EXPECT_TRUE(control.view().viewModel().showReduceCapacityAlert().value());
        EXPECT_EQ(history().capacity(), 365) << "nothing changes before the answer";
        EXPECT_EQ(history().snippets().size(), 3u);
        // The text already shows the pending choice of one day while the history still has its
        // 365.
        EXPECT_EQ(control.text(), descriptionOf(1));

        answer(*alert, GetParam().answer);
        // Lets work queued by the answer run before the results are checked. The alert pointer is
        // not used again after the answer; openAlert looks it up afresh.
        Platform::drainMainQueue();

        EXPECT_EQ(openAlert(), nullptr);
        EXPECT_FALSE(control.view().viewModel().showReduceCapacityAlert().value());
        if (GetParam().answer == AlertCase::Answer::Delete) {
            EXPECT_EQ(history().capacity(), 1);
            EXPECT_THAT(history().snippets(), ElementsAre(recent));
            EXPECT_THAT(board->snippets(), ElementsAre(oldPinned)) << "pinned items stay on their pinboard";
            // Of the three stored items only the one that was in no other list is gone: the recent
            // one stays in the history and the pinned one on its board.
            EXPECT_EQ(storedCount("TextSnippet"), 2u);
            EXPECT_EQ(control.text(), descriptionOf(1));
            EXPECT_NEAR(control.knobPosition(), 1.0, 1.0 / kUnitsPerPosition);
        } else {
            EXPECT_EQ(history().capacity(), 365);
            EXPECT_EQ(history().snippets().size(), 3u);
            EXPECT_FALSE(old->isDeleted());
            EXPECT_EQ(storedCount("TextSnippet"), 3u);
            // Refusing also has to take back the text and the knob, which had moved to one day, so
            // that the control shows the capacity in force.
            EXPECT_EQ(control.text(), descriptionOf(365));
            EXPECT_NEAR(control.knobPosition(), 4.0, 1.0 / kUnitsPerPosition);
        }
    });
}

// Cancel and Escape share the same expectations, since both refuse the reduction.
const AlertCase kAlertCases[] = {
    { "delete_applies_and_trims", AlertCase::Answer::Delete },
    { "cancel_reverts", AlertCase::Answer::Cancel },
    { "escape_reverts", AlertCase::Answer::Escape },
};

INSTANTIATE_TEST_SUITE_P(Answers, HistoryCapacityAlertTest, testing::ValuesIn(kAlertCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HistoryCapacityControlTest, AnAlertLeftOpenDiesWithTheControl)
{
    withStore([&] {
        inHistory("old", 3 * kDay);
        {
            Control control;
            control.drag({ 1.0 });
            ASSERT_NE(openAlert(), nullptr);
        }
        // Runs whatever is still queued after the control is gone, so a late reaction would show
        // up in the checks below as an open alert, a changed capacity or a lost item.
        Platform::drainMainQueue();
        EXPECT_EQ(openAlert(), nullptr);
        EXPECT_EQ(history().capacity(), PasteboardHistory::kDefaultCapacity);
        EXPECT_EQ(history().snippets().size(), 1u);
    });
}

} // namespace
} // namespace TolvanCore
