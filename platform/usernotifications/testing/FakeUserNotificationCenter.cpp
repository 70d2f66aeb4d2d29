/*
 * Keeps notifications in plain vectors and plays the centre for code under test. Adding, removing
 * and setting take effect before the call returns, while each completion goes through one private
 * method that posts it to the queue or holds it. Values handed to completions are read when the
 * posted action runs, so a script changed in between shows in the answer. The posted actions use
 * this object, so it must outlive them.
 */
#include "FakeUserNotificationCenter.h"

#include <algorithm>

namespace Platform {

FakeUserNotificationCenter::FakeUserNotificationCenter(DispatchQueue& queue)
    : m_queue(queue)
{
}

void FakeUserNotificationCenter::releaseAnswers()
{
    // Holding ends first, so a call made after this posts its answer straight to the queue, behind
    // the held ones, which go out in the order they were asked.
    m_holding = false;
    while (!m_held.empty()) {
        m_queue.async(std::move(m_held.front()));
        m_held.pop_front();
    }
}

void FakeUserNotificationCenter::answer(std::function<void()> action)
{
    if (m_holding)
        m_held.push_back(std::move(action));
    else
        m_queue.async(std::move(action));
}

void FakeUserNotificationCenter::notificationSettings(std::function<void(NotificationSettings)> completion)
{
    ++settingsCalls;
    // The status is read when the answer is made, as a centre would report it then.
    answer([this, completion = std::move(completion)] { completion(NotificationSettings { authorizationStatus }); });
}

void FakeUserNotificationCenter::requestAuthorization(std::uint64_t options,
    std::function<void(Result<bool>)> completion)
{
    authorizationRequests.push_back(options);
    answer([this, completion = std::move(completion)] {
        // The status changes only when the answer is delivered, and before the completion, which
        // may then ask for the settings and get the new one. A refusal or an error leaves the
        // status as it was.
        if (grantingAuthorizes && authorizationAnswer.hasValue() && authorizationAnswer.value())
            authorizationStatus = static_cast<int>(NotificationAuthorizationStatus::authorized);
        completion(authorizationAnswer);
    });
}

void FakeUserNotificationCenter::add(NotificationRequest request, std::function<void(Status)> completion)
{
    // Recorded even when the scripted answer is an error; the pending list is touched only on
    // success.
    addCalls.push_back(request);
    if (addAnswer.hasValue()) {
        // A request with a known identifier replaces the old one and goes to the end of the list.
        std::erase_if(pending, [&](const auto& held) { return held.identifier == request.identifier; });
        pending.push_back(std::move(request));
    }
    answer([this, completion = std::move(completion)] { completion(addAnswer); });
}

void FakeUserNotificationCenter::pendingRequests(std::function<void(std::vector<NotificationRequest>)> completion)
{
    answer([this, completion = std::move(completion)] { completion(pending); });
}

void FakeUserNotificationCenter::deliveredNotifications(
    std::function<void(std::vector<DeliveredNotification>)> completion)
{
    answer([this, completion = std::move(completion)] { completion(delivered); });
}

void FakeUserNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers)
{
    removedPending.push_back(identifiers);
    std::erase_if(pending, [&](const auto& request) {
        return std::find(identifiers.begin(), identifiers.end(), request.identifier) != identifiers.end();
    });
}

void FakeUserNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers)
{
    removedDelivered.push_back(identifiers);
    std::erase_if(delivered, [&](const auto& notification) {
        return std::find(identifiers.begin(), identifiers.end(), notification.request.identifier) != identifiers.end();
    });
}

void FakeUserNotificationCenter::setNotificationCategories(std::vector<NotificationCategory> newCategories)
{
    ++categoryCalls;
    categories = std::move(newCategories);
}

void FakeUserNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

std::shared_ptr<UserNotificationCenterDelegate> FakeUserNotificationCenter::delegate() const
{
    return m_delegate.lock();
}

bool FakeUserNotificationCenter::present(const DeliveredNotification& notification,
    std::function<void(std::uint64_t)> answerCallback)
{
    // The strong reference keeps the delegate alive for the whole call; false tells the test that
    // the callback was not made.
    auto current = delegate();
    if (!current || !current->respondsTo(UserNotificationCenterDelegate::Operation::willPresent))
        return false;
    current->willPresent(*this, notification, std::move(answerCallback));
    return true;
}

bool FakeUserNotificationCenter::respond(const NotificationResponse& response, std::function<void()> answerCallback)
{
    auto current = delegate();
    if (!current || !current->respondsTo(UserNotificationCenterDelegate::Operation::didReceive))
        return false;
    current->didReceive(*this, response, std::move(answerCallback));
    return true;
}

} // namespace Platform
