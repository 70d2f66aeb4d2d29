#include <TolvanApp/Shell/EditSnippetWindowController.h>
#include <TolvanApp/Shell/SnippetEditorRoute.h>

#include "../ItemActionTestSupport.h"

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardItem.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

class SnippetEditorTest : public ItemActionTesting::ItemActionTest {
protected:
    TolvanCore::TextSnippet* richText()
    {
        TolvanCore::PasteboardItem item;
        item.setData("{\\rtf1\\ansi Hello {\\b bold} world}", "public.rtf");
        item.setData("Hello bold world", "public.utf8-plain-text");
        auto* made = TolvanCore::TextSnippet::make(std::vector { item }, view());
        EXPECT_NE(made, nullptr);
        EXPECT_FALSE(made && made->isPlainText()) << "the fixture must be rich text";
        return made;
    }
    static QString content(const TolvanCore::TextSnippet& item)
    {
        const auto items = item.pasteboardItems();
        return items.empty() ? QString() : items.front().string().value_or(QString());
    }
    // Counts the view context's saves while it lives.
    struct SaveCounter {
        explicit SaveCounter(Platform::ManagedObjectContext& context)
            : subscription(context.observeDidSave([this](const Platform::DidSaveNotice&) { ++saves; }))
        {
        }
        int saves { 0 };
        Platform::AnyCancellable subscription;
    };
    // The conversion box comes on the next turn.
    static QMessageBox* conversionAlert(EditSnippetWindowController& editor)
    {
        QCoreApplication::processEvents();
        return editor.conversionAlert();
    }
    static void answer(QMessageBox& alert, const char* button)
    {
        for (QAbstractButton* candidate : alert.buttons()) {
            if (candidate->text() == QLatin1String(button)) {
                candidate->click();
                return;
            }
        }
        FAIL() << "no button " << button;
    }
};

TEST_F(SnippetEditorTest, OneWindowPerTextItemAndNoneForOtherKinds)
{
    withStore([&] {
        SnippetEditorRoute route;
        TolvanCore::TextSnippet* first = text("one");
        TolvanCore::TextSnippet* second = text("two");
        route.editItem(*first);
        EditSnippetWindowController* editor = route.editor(*first);
        ASSERT_NE(editor, nullptr);
        route.editItem(*first);
        EXPECT_EQ(route.editor(*first), editor) << "asked again: the same window";
        route.editItem(*second);
        EXPECT_EQ(route.openEditorCount(), 2U);
        route.editItem(*link("https://example.org"));
        route.editItem(*file("/tmp/report.pdf"));
        EXPECT_EQ(route.openEditorCount(), 2U) << "links and files have no editor";

        editor->close();
        EXPECT_EQ(route.editor(*first), nullptr) << "the entry goes with the window";
        route.closeAll();
        EXPECT_EQ(route.openEditorCount(), 0U);
    });
}

TEST_F(SnippetEditorTest, SavesAChangedTitleAndTextAndNothingUnchanged)
{
    withStore([&] {
        SnippetEditorRoute route;
        TolvanCore::TextSnippet* item = text("original words");
        ASSERT_TRUE(TolvanCore::saveIfNeeded(view()));
        {
            SaveCounter counter(view());
            route.editItem(*item);
            EXPECT_TRUE(route.editor(*item)->isEditing());
            EXPECT_EQ(route.editor(*item)->textView().toPlainText(), "original words");
            route.editor(*item)->close();
            EXPECT_EQ(counter.saves, 0) << "opening and closing writes nothing";
        }
        route.editItem(*item);
        EditSnippetWindowController& editor = *route.editor(*item);
        editor.titleTextField().setText("My title");
        editor.textView().setPlainText("new words");
        editor.close();
        EXPECT_EQ(item->title(), "My title");
        EXPECT_EQ(content(*item), "new words");

        route.editItem(*item);
        route.editor(*item)->titleTextField().clear();
        route.closeAll();
        EXPECT_FALSE(item->title().has_value()) << "an empty title removes the title";
        EXPECT_EQ(item->displayTitle(), item->defaultTitle());
    });
}

TEST_F(SnippetEditorTest, RichTextAsksBeforeConverting)
{
    withStore([&] {
        SnippetEditorRoute route;
        TolvanCore::TextSnippet* item = richText();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(TolvanCore::saveIfNeeded(view()));

        route.editItem(*item);
        EXPECT_EQ(route.editor(*item)->conversionAlert(), nullptr) << "not within the opening itself";
        QMessageBox* alert = conversionAlert(*route.editor(*item));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Convert to Plain Text?");
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        answer(*alert, "Cancel");
        EXPECT_EQ(route.editor(*item), nullptr) << "Cancel closes the editor";
        EXPECT_FALSE(item->isPlainText()) << "and leaves the item as it was";

        route.editItem(*item);
        alert = conversionAlert(*route.editor(*item));
        ASSERT_NE(alert, nullptr);
        answer(*alert, "Continue");
        EXPECT_EQ(route.editor(*item)->textView().toPlainText(), "Hello bold world");
        route.editor(*item)->close();
        EXPECT_TRUE(item->isPlainText()) << "closing stores the plain text, unchanged words and all";
        EXPECT_EQ(content(*item), "Hello bold world");
    });
}

TEST_F(SnippetEditorTest, DeletingTheItemClosesWithoutSaving)
{
    withStore([&] {
        SnippetEditorRoute route;
        TolvanCore::TextSnippet* item = text("doomed");
        TolvanCore::ItemRepository().addItemsToHistory({ item }, history());
        ASSERT_TRUE(TolvanCore::saveIfNeeded(view()));
        route.editItem(*item);
        route.editor(*item)->textView().setPlainText("edited");
        SaveCounter counter(view());
        TolvanCore::ItemRepository().deleteItems({ item });
        EXPECT_EQ(route.openEditorCount(), 0U);
        EXPECT_EQ(counter.saves, 1) << "the deletion's own save, and no edit after it";
    });
}

TEST(LinesTextViewTest, RulesOneLinePerStep)
{
    EXPECT_EQ(LinesTextView::ruledLineOffsets(100), (std::vector<qreal> { 29.75, 48.5, 67.25, 86.0, 104.75 }));
    EXPECT_TRUE(LinesTextView::ruledLineOffsets(18).empty());
    EXPECT_EQ(LinesTextView::ruledLineOffsets(18.75).size(), 1U);
    EXPECT_TRUE(LinesTextView::ruledLineOffsets(-5).empty());
}

} // namespace
} // namespace Tolvan
