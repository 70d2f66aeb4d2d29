#pragma once

#include <Platform/Cancellable.h>
#include <Platform/DefaultsValue.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// The user's settings and small bookkeeping, keyed by text. A key's effective
// value is its stored value, else the value registered for it in the
// registration domain (registerDefaults), else absent. Only stored values
// reach the file; the registration domain lives for the process.
//
// Every operation is safe from any thread. Observer callbacks run
// synchronously on the thread that made the change, after the change is
// visible to readers and (for a file-backed store) on disk, and never under
// the store's lock: a callback may read, write or observe the same store.
// A change made to the file from outside is told like any other; see
// UserDefaultsImpl for the thread it arrives on.
class UserDefaults {
public:
    using Observer = std::function<void(const std::optional<DefaultsValue>& value)>;

    virtual ~UserDefaults() = default;

    // The effective value of the key.
    virtual std::optional<DefaultsValue> value(const QString& key) const = 0;

    // Stores the value. Persisted right after, without the call waiting for
    // it (synchronize() waits); a failed write is logged and retried with the
    // next change, the value stays in effect.
    virtual void set(const QString& key, DefaultsValue value) = 0;

    // Removes the stored value; the registered value, if any, comes back.
    virtual void remove(const QString& key) = 0;

    // Merges the entries into the registration domain (an entry replaces the
    // registered value of its key). Never written to the file.
    virtual void registerDefaults(const DefaultsValue::Map& defaults) = 0;

    // Calls the observer with the key's effective value before returning,
    // then whenever that effective value changes (a set to a different value,
    // a remove, a registration that shows through). Setting the value it
    // already has notifies nobody. Ends when the cancellable is cancelled or
    // destroyed; cancelling after the store is gone does nothing. Changes made
    // on several threads at once may reach an observer in either order.
    [[nodiscard]] virtual AnyCancellable observe(const QString& key, Observer observer) = 0;

    // The value registered for the key, whatever is stored.
    virtual std::optional<DefaultsValue> registeredValue(const QString& key) const = 0;

    // Persists the changes made so far before it returns (for those that
    // hand the file to someone else). A store that keeps nothing has nothing
    // to do.
    virtual void synchronize() { }

    // Typed reads of the effective value. No conversions between types (an
    // integer is not a double, a text is not a number). A value of another
    // type (a text where a list is expected, a list where a flag is) is a
    // setting spoiled by hand: it reads as the registered value, with a
    // logged error that names the key, so a bad edit falls back to the
    // defaults instead of switching a rule off or a feature on. Absent, or
    // nothing usable registered: nullopt, or the type's zero value for the
    // scalar reads.
    std::optional<QString> string(const QString& key) const;
    std::int64_t integer(const QString& key) const;
    double doubleValue(const QString& key) const;
    bool boolean(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<DefaultsDate> date(const QString& key) const;
    std::optional<DefaultsValue::Array> array(const QString& key) const;
    std::optional<DefaultsValue::Map> map(const QString& key) const;
    // An array whose every element is a text; any other value is of the
    // wrong type.
    std::optional<QStringList> stringArray(const QString& key) const;

    // The process-wide defaults: $XDG_CONFIG_HOME/Tolvan/defaults.json, with
    // ~/.config when XDG_CONFIG_HOME is unset, empty or relative. The
    // environment is read on first use, so a test that sets XDG_CONFIG_HOME
    // before any use gets its own folder; setStandardForTesting is the other
    // way in.
    static std::shared_ptr<UserDefaults> standard();

    // Replaces the instance standard() answers. nullptr makes the next
    // standard() build one again from the environment.
    static void setStandardForTesting(std::shared_ptr<UserDefaults> defaults);

    // The defaults of a named suite, a separate file
    // $XDG_CONFIG_HOME/Tolvan/<name>.json (environment read at each call).
    // The same name answers the same instance while anyone holds it, so two
    // users of one suite see each other's writes. A name that is empty,
    // "." or "..", holds a '/', a NUL or "..", or is longer than 200 bytes
    // is refused with an error: a suite name never leaves that folder.
    [[nodiscard]] static Result<std::shared_ptr<UserDefaults>> makeSuite(const QString& name);

    // Synchronizes the standard defaults and every suite still in use: what a
    // program calls on its way out, since the standard defaults live until
    // the process ends and are never destroyed.
    static void synchronizeAll();
};

} // namespace Platform
