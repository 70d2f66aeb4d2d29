#include <TolvanCore/Snippet.h>

#include <TolvanCore/InitialContent.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/TextSnippet.h>

namespace TolvanCore {

// Texts are told by title, in the language the catalogue was made in: one
// made under an earlier interface language is no longer recognised.
bool Snippet::isInitialContent() const
{
    if (const auto* link = dynamic_cast<const LinkSnippet*>(this)) {
        std::optional<QUrl> url = link->url();
        return url && InitialContent::isFirstRunLink(*url);
    }
    if (dynamic_cast<const TextSnippet*>(this))
        return InitialContent::isFirstRunTextTitle(title().value_or(QString()));
    return false;
}

} // namespace TolvanCore
