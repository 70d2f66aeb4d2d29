#pragma once

#include <atomic>

namespace TolvanCore {

// The link-preview switch the item builder reads on every build. The shell
// copies the "link-previews" setting into it at start-up and on each change.
class ItemConfiguration {
public:
    virtual ~ItemConfiguration() = default;

    virtual bool isLinkPreviewsEnabled() const = 0;
    virtual void setLinkPreviewsEnabled(bool isEnabled) = 0;
};

// A plain stored flag, on until the shell says otherwise. The container
// keeps one for the process; atomic because the container hands it to any
// thread, though the shell and the builder both use it on the main thread.
class ItemConfigurationImpl final : public ItemConfiguration {
public:
    explicit ItemConfigurationImpl(bool isLinkPreviewsEnabled = true)
        : m_isLinkPreviewsEnabled(isLinkPreviewsEnabled)
    {
    }

    // ItemConfiguration
    bool isLinkPreviewsEnabled() const override { return m_isLinkPreviewsEnabled.load(); }
    void setLinkPreviewsEnabled(bool isEnabled) override { m_isLinkPreviewsEnabled.store(isEnabled); }

private:
    std::atomic<bool> m_isLinkPreviewsEnabled;
};

} // namespace TolvanCore
