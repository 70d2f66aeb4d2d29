/*
 * Sets up what a card needs in a test: its environment, a shown host window, source applications,
 * pinboards and list contexts. makeCard() builds a host and makes the card its child, so the host
 * owns the card and deletes it. After a change, layOut() lets pending events run before a test
 * reads sizes, and click() sends mouse events straight to a widget.
 */
#pragma once

#include "../ItemActionTestSupport.h"

#include <TolvanApp/Cards/CardEnvironment.h>
#include <TolvanApp/Cards/ItemCell.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ItemCollectionContext.h>
#include <TolvanCore/Pinboard.h>

#include <Platform/PassthroughSubject.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

namespace Tolvan::CardTesting {

// A store with fixture items (ItemActionTest), a fake clock and a manual
// scheduler for the cards' dates, settings in memory, and a shown host
// window the card lies in, so that its constraints are solved.
class CardTest : public ItemActionTesting::ItemActionTest {
protected:
    // Hands out the addresses of the fixture's clock and scheduler, so a card must not outlive the
    // fixture.
    CardEnvironment environment() { return { &clock, &scheduler, defaults }; }

    // A card of `Cell` in a shown window 300 × 260, laid out.
    template<typename Cell = ItemCell>
    Cell& makeCard()
    {
        // A second call deletes the earlier host together with its card, which ends references
        // from the first call.
        m_host = std::make_unique<QWidget>();
        m_host->resize(320, 280);
        auto* card = new Cell(environment(), m_host.get());
        // Leaves a margin of 10 on all sides: 10 + 300 + 10 is the host's width of 320, and 10 +
        // 260 + 10 its height of 280.
        card->setGeometry(10, 10, 300, 260);
        m_host->show();
        layOut();
        return *card;
    }

    // Valid only after makeCard(); until then m_host is null.
    QWidget& host() { return *m_host; }

    void layOut()
    {
        // The first call handles waiting events; the second delivers events posted meanwhile, such
        // as further layout requests.
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }

    TolvanCore::Application* application(const QString& bundleIdentifier, const QColor& color)
    {
        QImage icon(128, 128, QImage::Format_ARGB32);
        icon.fill(color);
        TolvanCore::Application* made
            = TolvanCore::Application::create(bundleIdentifier, QStringLiteral("Some app"), icon, view());
        // Set explicitly as well as painted into the icon, so that a test knows the exact colour.
        made->setColor(color);
        return made;
    }

    TolvanCore::Pinboard* pinboard(const QColor& color)
    {
        auto* board = view().insertNewObject<TolvanCore::Pinboard>(TolvanCore::Pinboard::kEntityName);
        board->setName(QStringLiteral("Board"));
        board->setColor(color);
        return board;
    }

    // A text item copied from an application, in the history.
    TolvanCore::TextSnippet* textFromApp(const QString& content = QStringLiteral("Some text"))
    {
        TolvanCore::TextSnippet* item = text(content);
        item->setSourceApplication(application(QStringLiteral("org.example.Editor"), QColor(0x18, 0xa0, 0xfb)));
        item->addToList(history());
        // Counted back from the fake clock, so the item is 45 seconds old on each run.
        item->setTimestamp(Platform::toTimestamp(clock.now()) - std::chrono::seconds(45));
        return item;
    }

    TolvanCore::ItemCollectionContext historyContext() { return TolvanCore::ItemCollectionContext::history(history()); }
    TolvanCore::ItemCollectionContext searchContext()
    {
        return TolvanCore::ItemCollectionContext::search(m_terms.publisher());
    }

    static void click(QWidget& widget, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF local(widget.width() / 2.0, widget.height() / 2.0);
        // The last two buttons differ in meaning: the first caused the event, the second is the
        // state after it. Hence `button` is still down in the press and none is in the release.
        QMouseEvent press(QEvent::MouseButtonPress, local, widget.mapToGlobal(local), button, button, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, widget.mapToGlobal(local), button, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }

    // Deletes the window and its card while the fixture's clock and scheduler still exist.
    void TearDown() override { m_host.reset(); }

private:
    std::unique_ptr<QWidget> m_host;
    Platform::PassthroughSubject<QString> m_terms;
};

} // namespace Tolvan::CardTesting
