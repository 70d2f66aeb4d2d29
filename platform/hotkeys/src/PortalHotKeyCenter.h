#pragma once

#include <Platform/HotKeyCenter.h>

#include "PortalShortcutSignals.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

namespace Platform {

// Hot keys bound by the desktop through its GlobalShortcuts portal: the only
// way to have global keys while a Wayland window has the keyboard, where no
// X11 grab ever fires.
//
// The desktop decides. Our hot keys go out as preferred triggers, under
// stable ids so that the desktop keeps the user's own choice across starts;
// registerHotKey() only says that the request went out, and the desktop's
// verdict comes through the binding observer: the keys it bound (its
// trigger_description), none, or a refusal. Everything registered within one
// turn of the main loop goes out in one request; a later change binds
// everything again in a new session, as a portal takes one binding per
// session. The desktop's own dialog changes them where the portal has
// ConfigureShortcuts (version 2).
//
// The keys typed after a press cannot be held: the desktop delivers them
// wherever the keyboard is. Key names come from `keymap` (the X11 center of
// XWayland), or are unknown without it.
//
// Main thread only; actions run on the main thread from the bus's signals.
class PortalHotKeyCenter final : public HotKeyCenter {
public:
    PortalHotKeyCenter(QDBusConnection bus, unsigned version, std::unique_ptr<HotKeyCenter> keymap);
    ~PortalHotKeyCenter() override;

    // The preferred trigger as the portal spells it
    // ("LOGO+SHIFT+v"), or empty when the key has no name we know.
    QString preferredTrigger(HotKey hotKey) const;

    // HotKeyCenter
    Status registerHotKey(HotKey hotKey, std::function<void()> action, TypeAhead typeAhead) override;
    Status registerHotKey(HotKey hotKey, const HotKeyPurpose& purpose, std::function<void()> action,
        TypeAhead typeAhead) override;
    void releaseTypeAhead() override { }
    void releaseTypeAheadOnFocus(std::uint32_t) override { }
    void unregisterHotKey(HotKey hotKey) override;
    bool isTakenByAnotherClient(HotKey) override { return false; }
    QString keyCharacters(std::int64_t keyCode) const override;
    std::optional<std::int64_t> keyCode(std::uint32_t nativeKeyCode) const override;
    HotKeyBinder binder() const override { return HotKeyBinder::Desktop; }
    std::optional<QString> desktopTrigger(HotKey hotKey) const override;
    void setBindingObserver(BindingObserver observer) override { m_observer = std::move(observer); }
    bool canConfigureInDesktop() const override { return m_version >= 2; }
    void configureInDesktop() override;

private:
    struct Entry {
        QString id;
        QString description;
        std::function<void()> action;
        std::optional<QString> trigger;
        std::optional<Error> refusal;
    };

    void scheduleBind();
    void bind();
    void createSessionThenBind();
    void sendBinding();
    void takeAnswer(const QVariantMap& results);
    void refuseAll(Error error);
    void setVerdict(Entry& entry, HotKey identity, std::optional<QString> trigger, std::optional<Error> refusal);
    void activated(const QString& session, const QString& id);
    void shortcutsChanged(const QDBusMessage& message);

    QDBusConnection m_bus;
    std::unique_ptr<PortalShortcutSignals> m_signals;
    unsigned m_version { 1 };
    std::unique_ptr<HotKeyCenter> m_keymap;
    std::map<HotKey, Entry> m_entries;
    BindingObserver m_observer;
    QString m_session;
    // The session in use has had its one binding.
    bool m_isSessionBound { false };
    bool m_isBindScheduled { false };
    bool m_isBusy { false };
    // Something changed while a request was out: bind again after it.
    bool m_isStale { false };
};

} // namespace Platform
