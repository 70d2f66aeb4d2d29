#pragma once

#include <Platform/HotKeyCenter.h>

#include <map>
#include <set>

namespace Platform {

// Hot keys in memory, for tests of code that registers them. It keeps the
// identity and replacement rules of the real center; the test presses keys,
// plays another client that holds some, and says what keys type.
//
// Main thread only, like the real center.
class FakeHotKeyCenter final : public HotKeyCenter {
public:
    FakeHotKeyCenter() = default;
    FakeHotKeyCenter(const FakeHotKeyCenter&) = delete;
    FakeHotKeyCenter& operator=(const FakeHotKeyCenter&) = delete;

    // Posts the action registered for the hot key's identity to the main
    // queue, as a real press does; answers whether there was one.
    bool press(HotKey hotKey);

    // Another client holds the hot key from now on: registering it is
    // refused with HotKeyErrorCode::Taken.
    void holdElsewhere(HotKey hotKey);
    // That client lets go of it again.
    void releaseElsewhere(HotKey hotKey);

    void setKeyCharacters(std::int64_t keyCode, QString characters);
    void setKeyCode(std::uint32_t nativeKeyCode, std::int64_t keyCode);

    bool isRegistered(HotKey hotKey) const;
    std::size_t registrationCount() const { return m_registrations.size(); }

    // HotKeyCenter
    Status registerHotKey(HotKey hotKey, std::function<void()> action) override;
    void unregisterHotKey(HotKey hotKey) override;
    bool isTakenByAnotherClient(HotKey hotKey) override;
    QString keyCharacters(std::int64_t keyCode) const override;
    std::optional<std::int64_t> keyCode(std::uint32_t nativeKeyCode) const override;

private:
    std::map<HotKey, std::function<void()>> m_registrations;
    std::set<HotKey> m_heldElsewhere;
    std::map<std::int64_t, QString> m_keyCharacters;
    std::map<std::uint32_t, std::int64_t> m_keyCodes;
};

} // namespace Platform
