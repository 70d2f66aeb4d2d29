/*
 * Builds a notification from its fields and gives its user info back as a dictionary. make()
 * serialises that dictionary to a binary property list, and userInfo() parses the bytes again on
 * each call.
 */
#include <TolvanNotifications/LocalNotification.h>

#include <QUuid>

namespace TolvanNotifications {

LocalNotification LocalNotification::make(Fields fields)
{
    LocalNotification notification;
    // A caller's id is kept as it is, even when empty; only a missing one is replaced by a random
    // upper-case UUID.
    notification.id = fields.id ? std::move(*fields.id)
                                : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    notification.title = std::move(fields.title);
    notification.subtitle = std::move(fields.subtitle);
    notification.body = std::move(fields.body);
    notification.badge = fields.badge;
    notification.sound = fields.sound;
    notification.trigger = std::move(fields.trigger);
    notification.categoryId = std::move(fields.categoryId);
    notification.userInfoData = Platform::writeBinaryPropertyList(Platform::PropertyList(std::move(fields.userInfo)));
    return notification;
}

// Absent bytes, unreadable bytes and a root that is not a dictionary all give an empty dictionary,
// so callers cannot tell these cases apart.
Platform::PropertyListDictionary LocalNotification::userInfo() const
{
    if (!userInfoData)
        return {};
    auto root = Platform::readBinaryPropertyList(*userInfoData);
    if (!root)
        return {};
    if (const auto* dictionary = root->get<Platform::PropertyListDictionary>())
        return *dictionary;
    return {};
}

} // namespace TolvanNotifications
