/*
 * Records each address, repeats included, before returning the preset answer.
 */
#include "RecordingURLOpener.h"

namespace TolvanRouting {

bool RecordingURLOpener::openURL(const QUrl& url)
{
    m_openedURLs.push_back(url);
    return m_answer;
}

} // namespace TolvanRouting
