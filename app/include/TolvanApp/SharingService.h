#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>

#include <vector>

namespace Tolvan {

// A way to hand content to another program (the item menu's Share entries).
// Main thread only.
class SharingService {
public:
    virtual ~SharingService() = default;
    virtual QString title() const = 0;
    virtual QIcon icon() const = 0;
    // `items` are QString, QUrl or QImage values, as Snippet::sharingItems gives them.
    virtual void perform(const std::vector<QVariant>& items) = 0;
};

} // namespace Tolvan
