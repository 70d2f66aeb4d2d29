#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>
#include <vector>

namespace TolvanCore {

// One piece of what the first launch puts in place: a text item or a link
// item, with the title it is shown under. The same list later tells the
// first-run items apart from the user's own (by link address and by text
// title), so the list is fixed: the welcome text of the history, then the
// three links and the short text of the "Useful Links" pinboard.
//
// The contents are made once per process on first use and kept, titles in
// the interface language of that moment; safe to read from any thread.
// Value type.
class InitialContent {
public:
    struct Text {
        QString text;
        QString title;

        bool operator==(const Text&) const = default;
    };

    struct Link {
        QUrl url;
        QString urlName;
        QString title;
        // The name of an image resource of the core bundle, or none.
        std::optional<QString> image;

        bool operator==(const Link&) const = default;
    };

    InitialContent(Text text);
    InitialContent(Link link);

    const std::variant<Text, Link>& value() const { return m_value; }
    // Null when the content is of the other case.
    const Text* text() const { return std::get_if<Text>(&m_value); }
    const Link* link() const { return std::get_if<Link>(&m_value); }

    bool operator==(const InitialContent&) const = default;

    // The product's profile on Twitter.
    static const InitialContent& twitter();
    // The blog of the product website.
    static const InitialContent& blog();
    // The getting-started article of the product website.
    static const InitialContent& gettingStarted();
    // The short text of the pinboard.
    static const InitialContent& usefulLinks();
    // The welcome text of the history.
    static const InitialContent& welcome();

    // The welcome text alone.
    static const std::vector<InitialContent>& historyContent();
    // twitter, blog, gettingStarted, usefulLinks, in this order.
    static const std::vector<InitialContent>& pinboardContent();
    // The pinboard contents followed by the history contents.
    static const std::vector<InitialContent>& all();

    // The address of each link content, in list order, as fully encoded
    // absolute text.
    static QStringList linkURLs(const std::vector<InitialContent>& contents);
    // The title of each text content, in list order.
    static QStringList textTitles(const std::vector<InitialContent>& contents);

    // Whether the address is that of a link of all(), compared as fully
    // encoded text.
    static bool isFirstRunLink(const QUrl& url);
    // Whether the title is that of a text of all().
    static bool isFirstRunTextTitle(const QString& title);

private:
    std::variant<Text, Link> m_value;
};

} // namespace TolvanCore
