#pragma once

#include <Platform/HotKeyCenter.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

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
    // What the registration of the hot key's identity does with the keys
    // typed after it; nothing when there is none.
    std::optional<TypeAhead> typeAhead(HotKey hotKey) const;
    // How many times releaseTypeAhead() was called.
    int typeAheadReleases() const { return m_typeAheadReleases; }

    // HotKeyCenter
    using HotKeyCenter::registerHotKey;
    Status registerHotKey(HotKey hotKey, std::function<void()> action, TypeAhead typeAhead) override;
    void releaseTypeAhead() override { ++m_typeAheadReleases; }
    void releaseTypeAheadOnFocus(std::uint32_t window) override { typeAheadFocusWindows.push_back(window); }
    // The windows releaseTypeAheadOnFocus() was given, in order.
    std::vector<std::uint32_t> typeAheadFocusWindows;
    void unregisterHotKey(HotKey hotKey) override;
    bool isTakenByAnotherClient(HotKey hotKey) override;
    QString keyCharacters(std::int64_t keyCode) const override;
    std::optional<std::int64_t> keyCode(std::uint32_t nativeKeyCode) const override;

private:
    struct Registration {
        std::function<void()> action;
        TypeAhead typeAhead { TypeAhead::PassOn };
    };
    std::map<HotKey, Registration> m_registrations;
    int m_typeAheadReleases { 0 };
    std::set<HotKey> m_heldElsewhere;
    std::map<std::int64_t, QString> m_keyCharacters;
    std::map<std::uint32_t, std::int64_t> m_keyCodes;
};

} // namespace Platform
