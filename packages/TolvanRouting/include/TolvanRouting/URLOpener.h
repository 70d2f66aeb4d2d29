#pragma once

class QUrl;

namespace TolvanRouting {

// Hands an address to the desktop, which opens it with the user's chosen
// program. Answers whether the desktop took it. Main thread only.
class URLOpener {
public:
    virtual ~URLOpener() = default;

    virtual bool openURL(const QUrl& url) = 0;
};

// Opens through QDesktopServices.
class DesktopURLOpener final : public URLOpener {
public:
    // URLOpener
    bool openURL(const QUrl& url) override;
};

} // namespace TolvanRouting
