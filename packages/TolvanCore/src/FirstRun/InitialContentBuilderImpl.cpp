#include <TolvanCore/InitialContentBuilderImpl.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/InitialContent.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/BuildInfo.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/RunningApplication.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>

namespace TolvanCore {

namespace {

// This program as a source application: the first-run items come from it.
Platform::RunningApplication thisApplication()
{
    Platform::RunningApplication running;
    running.bundleIdentifier = QString::fromLatin1(Platform::kBundleIdentifier);
    running.localizedName = QGuiApplication::applicationDisplayName();
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) {
        const int side = Platform::RunningApplication::kIconSide;
        running.icon = icon.pixmap(side, side).toImage();
    }
    return running;
}

// The picture at its own pixel size, or none when the resources lack it.
std::optional<QImage> resourceImage(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    QImage image(QStringLiteral(":/TolvanCore.bundle/%1.png").arg(*name));
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

void InitialContentBuilderImpl::buildInitialContent()
{
    Platform::ManagedObjectContext& context = **m_managedObjectContext;
    // Any pinboard, or a store that cannot say, means the content may be
    // there already: a second set would duplicate the user's lists.
    auto pinboards = Fetchable<Pinboard>::countResult(context);
    if (!pinboards || *pinboards > 0)
        return;

    // A store that cannot save the pinboard (the repository logged why) takes
    // no first-run content; the next launch tries again.
    Pinboard* pinboard = (*m_listRepository)->createPinboard(Localized::General::usefulLinks(), Pinboard::palette().front());
    if (!pinboard)
        return;
    pinboard->setIdentifier(QString::fromLatin1(kPinboardIdentifier));

    // Found once: every item names the same application.
    Application* source = Application::findOrCreate(thisApplication(), context).valueOr(nullptr);
    // Each item goes to the front of the pinboard, so the last one made leads.
    for (const InitialContent& content : InitialContent::pinboardContent())
        createItem(content, *pinboard, source);
    for (const InitialContent& content : InitialContent::historyContent())
        createItem(content, **m_pasteboardHistory, source);
    if (const Platform::Status saved = saveIfNeeded(context); !saved)
        m_logger->error("The first-run content's last changes were not saved: " + saved.error().description());
}

void InitialContentBuilderImpl::createItem(const InitialContent& content, SnippetList& list, Application* source)
{
    if (const InitialContent::Text* text = content.text()) {
        TextSnippet* item = (*m_itemRepository)->createTextItem(text->text, list);
        if (!item)
            return;
        item->setTitle(text->title);
        item->setSourceApplication(source);
    } else if (const InitialContent::Link* link = content.link()) {
        LinkSnippet* item = (*m_itemRepository)->createLinkItem(link->url, link->urlName, list);
        if (!item)
            return;
        item->setTitle(link->title);
        item->setImage(resourceImage(link->image));
        item->setSourceApplication(source);
    }
}

} // namespace TolvanCore
