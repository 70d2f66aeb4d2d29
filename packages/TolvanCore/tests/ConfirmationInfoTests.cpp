#include <TolvanCore/ConfirmationInfo.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>

#include <thread>

#include <functional>

namespace TolvanCore {
namespace {

using testing::ElementsAre;

// What the alert showed when the test answered it.
struct SeenAlert {
    bool shown = false;
    QString windowTitle;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool applicationModal = false;
    std::vector<QString> buttons;
    QString defaultButton;
};

QMessageBox* openAlert()
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        return box;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Answers the alert that `present` is about to run, from inside its modal
// loop: `answer` gets the box and clicks or closes it.
void answerNextAlert(SeenAlert& seen, std::function<void(QMessageBox&)> answer)
{
    QTimer::singleShot(0, [&seen, answer = std::move(answer)] {
        QMessageBox* box = openAlert();
        if (!box) {
            ADD_FAILURE() << "no alert is open";
            return;
        }
        seen.shown = true;
        seen.windowTitle = box->windowTitle();
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.icon = box->icon();
        seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
        for (QAbstractButton* button : box->buttons())
            seen.buttons.push_back(button->text());
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        answer(*box);
    });
}

std::function<void(QMessageBox&)> clickButton(const QString& title)
{
    return [title](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
        box.close();
    };
}

class ConfirmationInfoTest : public testing::Test {
protected:
    ConfirmationInfo deleteQuestion()
    {
        return ConfirmationInfo {
            QStringLiteral("Are you sure you want to delete \"Work\"?"),
            QStringLiteral("The Pinboard and all its content will be deleted."),
            { QStringLiteral("Delete"), [this] { ++confirmed; } },
            { QStringLiteral("Cancel"), [this] { ++cancelled; } },
            QStringLiteral("Delete Pinboard"),
        };
    }

    int confirmed = 0;
    int cancelled = 0;
    SeenAlert seen;
};

TEST_F(ConfirmationInfoTest, ShowsAModalWarningWithConfirmFirstAndDefaultAndRunsItsAction)
{
    answerNextAlert(seen, clickButton(QStringLiteral("Delete")));

    deleteQuestion().present();

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.windowTitle, QStringLiteral("Delete Pinboard"));
    EXPECT_EQ(seen.text, QStringLiteral("Are you sure you want to delete \"Work\"?"));
    EXPECT_EQ(seen.informativeText, QStringLiteral("The Pinboard and all its content will be deleted."));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(seen.applicationModal);
    EXPECT_THAT(seen.buttons, ElementsAre(QStringLiteral("Delete"), QStringLiteral("Cancel")));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("Delete"));
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 0);
}

struct CancelCase {
    const char* name;
    std::function<void(QMessageBox&)> answer;
};

class ConfirmationInfoCancelTest : public ConfirmationInfoTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(ConfirmationInfoCancelTest, AnyAnswerButConfirmRunsTheCancelAction)
{
    answerNextAlert(seen, GetParam().answer);

    deleteQuestion().present();

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(cancelled, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmationInfoCancelTest,
    testing::Values(CancelCase { "cancel_button", clickButton(QStringLiteral("Cancel")) },
        CancelCase { "window_closed", [](QMessageBox& box) { box.close(); } },
        CancelCase { "rejected", [](QMessageBox& box) { box.reject(); } }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConfirmationInfoTest, WithoutTextShowsTheQuestionAlone)
{
    ConfirmationInfo question = deleteQuestion();
    question.text = std::nullopt;
    answerNextAlert(seen, clickButton(QStringLiteral("Delete")));

    question.present();

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, question.title);
    EXPECT_TRUE(seen.informativeText.isEmpty());
    EXPECT_EQ(confirmed, 1);
}

TEST_F(ConfirmationInfoTest, AButtonWithoutActionJustCloses)
{
    const ConfirmationInfo question { QStringLiteral("Erase?"), std::nullopt, { QStringLiteral("Erase"), {} },
        { QStringLiteral("Cancel"), {} }, QStringLiteral("Erase") };
    answerNextAlert(seen, clickButton(QStringLiteral("Erase")));

    question.present();

    EXPECT_TRUE(seen.shown);
}

// An alert is a window: presenting one from another thread stops the process
// in every build, naming the function.
TEST_F(ConfirmationInfoTest, PresentingOffTheMainThreadStopsTheProcess)
{
    const ConfirmationInfo question = deleteQuestion();
    EXPECT_DEATH(std::thread([&] { question.present(); }).join(), "present.* must be called on the main thread");
}

} // namespace
} // namespace TolvanCore
