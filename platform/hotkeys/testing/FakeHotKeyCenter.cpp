#include "FakeHotKeyCenter.h"

#include <Platform/DispatchQueue.h>

namespace Platform {

bool FakeHotKeyCenter::press(HotKey hotKey)
{
    const auto found = m_registrations.find(hotKey.identity());
    if (found == m_registrations.end())
        return false;
    DispatchQueue::main().async(found->second.action);
    return true;
}

void FakeHotKeyCenter::holdElsewhere(HotKey hotKey) { m_heldElsewhere.insert(hotKey.identity()); }

void FakeHotKeyCenter::releaseElsewhere(HotKey hotKey) { m_heldElsewhere.erase(hotKey.identity()); }

void FakeHotKeyCenter::setKeyCharacters(std::int64_t keyCode, QString characters)
{
    m_keyCharacters[keyCode] = std::move(characters);
}

void FakeHotKeyCenter::setKeyCode(std::uint32_t nativeKeyCode, std::int64_t keyCode)
{
    m_keyCodes[nativeKeyCode] = keyCode;
}

bool FakeHotKeyCenter::isRegistered(HotKey hotKey) const { return m_registrations.contains(hotKey.identity()); }

std::optional<TypeAhead> FakeHotKeyCenter::typeAhead(HotKey hotKey) const
{
    const auto found = m_registrations.find(hotKey.identity());
    if (found == m_registrations.end())
        return std::nullopt;
    return found->second.typeAhead;
}

Status FakeHotKeyCenter::registerHotKey(HotKey hotKey, std::function<void()> action, TypeAhead typeAhead)
{
    const auto identity = hotKey.identity();
    if (m_heldElsewhere.contains(identity))
        return Error { HotKeyErrorCode::Taken, "Another application already uses this key combination" };
    m_registrations[identity] = Registration { std::move(action), typeAhead };
    return {};
}

void FakeHotKeyCenter::unregisterHotKey(HotKey hotKey) { m_registrations.erase(hotKey.identity()); }

bool FakeHotKeyCenter::isTakenByAnotherClient(HotKey hotKey)
{
    const auto identity = hotKey.identity();
    return !m_registrations.contains(identity) && m_heldElsewhere.contains(identity);
}

QString FakeHotKeyCenter::keyCharacters(std::int64_t keyCode) const
{
    const auto found = m_keyCharacters.find(keyCode);
    return found == m_keyCharacters.end() ? QString() : found->second;
}

std::optional<std::int64_t> FakeHotKeyCenter::keyCode(std::uint32_t nativeKeyCode) const
{
    const auto found = m_keyCodes.find(nativeKeyCode);
    if (found == m_keyCodes.end())
        return std::nullopt;
    return found->second;
}

} // namespace Platform
