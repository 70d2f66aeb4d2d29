/*
 * Plays files through a libcanberra context that the first play() creates and opens by way of
 * open(). Later plays reuse that context, or return early once opening has failed. Failures end in
 * the log and never reach the caller.
 */
#include <Platform/SoundPlayer.h>

#include <Platform/SystemLog.h>

#include <canberra.h>

#include <set>
#include <string>

namespace Platform {

namespace {

// Owns one libcanberra context. Opening it may fail (no sound server, no
// device); that is logged once and every play is then silent.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer() = default;
    ~CanberraSoundPlayer() override
    {
        if (m_context != nullptr)
            ca_context_destroy(m_context);
    }
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    // SoundPlayer
    void play(const QString& filePath) override
    {
        if (!open())
            return;
        const QByteArray path = filePath.toLocal8Bit();
        // Event sounds, dropped rather than queued when the server is busy.
        const int played = ca_context_play(m_context, 0, CA_PROP_MEDIA_FILENAME, path.constData(),
            CA_PROP_MEDIA_ROLE, "event", CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
        // insert() reports true only for a code not seen before, so two missing files that fail
        // with the same code give one line, and a different code gives another.
        if (played != CA_SUCCESS && m_failures.insert(played).second)
            logLine("Cannot play a sound: " + std::string(ca_strerror(played)));
    }

private:
    bool open()
    {
        if (m_context != nullptr)
            return true;
        // A failed opening is final for this player: no later play tries again or logs it again.
        if (m_unavailable)
            return false;
        int made = ca_context_create(&m_context);
        if (made == CA_SUCCESS) {
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Tolvan", CA_PROP_APPLICATION_ID,
                "app.tolvan.Tolvan", nullptr);
            made = ca_context_open(m_context);
        }
        if (made != CA_SUCCESS) {
            // A failed open leaves a created context to destroy. The pointer must then be null,
            // since open() takes a non-null one as ready and the destructor would destroy it a
            // second time.
            if (m_context != nullptr)
                ca_context_destroy(m_context);
            m_context = nullptr;
            m_unavailable = true;
            logLine("No sound device; sounds stay silent: " + std::string(ca_strerror(made)));
            return false;
        }
        return true;
    }

    void logLine(const std::string& message) const { m_log.write(LogType::Info, message); }

    SystemLogger m_log { "app.tolvan.Tolvan", "SoundPlayer" };
    ca_context* m_context { nullptr };
    bool m_unavailable { false };
    std::set<int> m_failures;
};

} // namespace

std::unique_ptr<SoundPlayer> makeCanberraSoundPlayer()
{
    return std::make_unique<CanberraSoundPlayer>();
}

} // namespace Platform
