/*
 * Holds the fixed catalogue of first-run items, each a link or a text, and tells whether a given
 * URL or title belongs to it. The single items go into a pinboard list and a history list, all()
 * joins the two, and the recognisers search strings drawn from that joined list. Each list and
 * each set of strings is built on first use and then kept, so later lookups only search.
 */
#include <TolvanCore/InitialContent.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanPlatform/URL.h>

#include <utility>

namespace TolvanCore {

InitialContent::InitialContent(Text text)
    : m_value(std::move(text))
{
}

InitialContent::InitialContent(Link link)
    : m_value(std::move(link))
{
}

// Function-local statics: each content is made once, thread-safely, on first
// read, so its title is fixed in the language of that moment.

const InitialContent& InitialContent::twitter()
{
    static const InitialContent content(Link {
        TolvanPlatform::URL::twitterProfile(),
        QStringLiteral("Follow Tolvan on Twitter"),
        Localized::General::stayTuned(),
        QStringLiteral("onboarding.twitter"),
    });
    return content;
}

const InitialContent& InitialContent::blog()
{
    // This link names no picture, so its item is created without an image.
    static const InitialContent content(Link {
        TolvanPlatform::URL::blog(),
        QStringLiteral("Read Tolvan's blog"),
        Localized::General::discover(),
        std::nullopt,
    });
    return content;
}

const InitialContent& InitialContent::gettingStarted()
{
    static const InitialContent content(Link {
        TolvanPlatform::URL::gettingStarted(),
        QStringLiteral("Start working with Tolvan on Linux"),
        Localized::General::getStarted(),
        QStringLiteral("onboarding.get-started"),
    });
    return content;
}

const InitialContent& InitialContent::usefulLinks()
{
    static const InitialContent content(Text {
        QStringLiteral("We've collected some useful links for you here, check them out!"),
        Localized::General::hiThere(),
    });
    return content;
}

const InitialContent& InitialContent::welcome()
{
    static const InitialContent content(Text {
        QStringLiteral("Hey, I'm your first snippet!\n\nNow Tolvan will keep everything you copy to allow you "
                       "use your clipboard history whenever you need it across all your devices!"),
        Localized::General::welcome(),
    });
    return content;
}

const std::vector<InitialContent>& InitialContent::historyContent()
{
    static const std::vector<InitialContent> contents { welcome() };
    return contents;
}

const std::vector<InitialContent>& InitialContent::pinboardContent()
{
    // The builder puts each new item at the front of the pinboard, so this order shows reversed:
    // usefulLinks() ends on top and twitter() at the bottom.
    static const std::vector<InitialContent> contents { twitter(), blog(), gettingStarted(), usefulLinks() };
    return contents;
}

const std::vector<InitialContent>& InitialContent::all()
{
    static const std::vector<InitialContent> contents = [] {
        // Works on a copy, since the shared pinboard list is const; the result has the four
        // pinboard items first, then the welcome text.
        std::vector<InitialContent> list = pinboardContent();
        list.insert(list.end(), historyContent().begin(), historyContent().end());
        return list;
    }();
    return contents;
}

QStringList InitialContent::linkURLs(const std::vector<InitialContent>& contents)
{
    QStringList addresses;
    for (const InitialContent& content : contents) {
        // Texts have no link and are skipped, so the result can be shorter than the input.
        if (const Link* link = content.link())
            addresses.append(link->url.toString(QUrl::FullyEncoded));
    }
    return addresses;
}

QStringList InitialContent::textTitles(const std::vector<InitialContent>& contents)
{
    QStringList titles;
    for (const InitialContent& content : contents) {
        if (const Text* text = content.text())
            titles.append(text->title);
    }
    return titles;
}

bool InitialContent::isFirstRunLink(const QUrl& url)
{
    static const QStringList links = linkURLs(all());
    // Both sides use the fully encoded form and must match as whole strings; an added query or
    // fragment makes a different link.
    return links.contains(url.toString(QUrl::FullyEncoded));
}

bool InitialContent::isFirstRunTextTitle(const QString& title)
{
    static const QStringList titles = textTitles(all());
    // Only the title counts, compared whole and by case, so an item whose body was edited is still
    // recognised.
    return titles.contains(title);
}

} // namespace TolvanCore
