#pragma once

#include <TolvanRouting/URLOpener.h>

#include <QUrl>

#include <vector>

namespace TolvanRouting {

// Keeps every address it is asked to open instead of starting a program.
// Answers true unless told otherwise. Main thread only.
class RecordingURLOpener final : public URLOpener {
public:
    const std::vector<QUrl>& openedURLs() const { return m_openedURLs; }
    void setAnswer(bool answer) { m_answer = answer; }

    // URLOpener
    bool openURL(const QUrl& url) override;

private:
    std::vector<QUrl> m_openedURLs;
    bool m_answer { true };
};

} // namespace TolvanRouting
