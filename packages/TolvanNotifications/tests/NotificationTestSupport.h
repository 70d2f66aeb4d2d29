#pragma once

#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/LocalNotificationService.h>

#include <TolvanDI/DI.h>

#include "FakeUserNotificationCenter.h"
#include "ManualQueue.h"
#include "ManualScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace TolvanNotifications::Testing {

// The package over a fake centre: the main queue is a manual queue the test
// drains, the main scheduler a manual one on a fake clock. Each test body
// runs inside one mocking scope, so singletons (the proxy among them) start
// afresh.
class NotificationServicesTest : public testing::Test {
protected:
    template<typename Body>
    void withServices(Body body)
    {
        TolvanDI::DI::withMocks([&] {
            TolvanDI::DI::mock(notificationCenter,
                [this]() -> std::shared_ptr<Platform::UserNotificationCenter> { return center; });
            TolvanDI::DI::mock(notificationMainQueue, [this] { return static_cast<Platform::DispatchQueue*>(&mainQueue); });
            TolvanDI::DI::mock(notificationMainScheduler, [this] { return static_cast<Platform::Scheduler*>(&scheduler); });
            body();
            settle();
        });
    }

    // Runs the main queue until nothing is left.
    void settle() { mainQueue.drain(); }
    void advance(double seconds)
    {
        settle();
        scheduler.advance(Platform::Duration(seconds));
        settle();
    }

    template<typename T>
    std::optional<Platform::Result<T>> result(const Platform::Future<T>& future)
    {
        settle();
        return future.peek();
    }

    static LocalNotification localNotification(std::string id, double interval = 60)
    {
        return LocalNotification::make(
            { .id = std::move(id), .title = "T", .body = "B", .trigger = LocalNotification::AfterTimeInterval { interval } });
    }
    static Platform::DeliveredNotification delivered(const LocalNotification& notification)
    {
        return { makeNotificationRequest(notification).value(), Platform::Date { 0 } };
    }
    static Platform::DeliveredNotification pushNotification(std::string id)
    {
        Platform::NotificationRequest request { std::move(id), {}, Platform::PushTrigger {} };
        request.content.title = "Pushed";
        return { request, Platform::Date { 0 } };
    }

    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    Platform::ManualQueue mainQueue { "main" };
    std::shared_ptr<Platform::FakeUserNotificationCenter> center
        = std::make_shared<Platform::FakeUserNotificationCenter>(mainQueue);
};

} // namespace TolvanNotifications::Testing
