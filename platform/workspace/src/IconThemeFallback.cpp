#include "IconThemeFallback.h"

#include <QFileInfo>
#include <QIcon>

namespace Platform {

namespace {

const QString kLastTheme = QStringLiteral("hicolor");

bool isInstalled(const QString& theme)
{
    if (theme.isEmpty())
        return false;
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (QFileInfo::exists(folder + u'/' + theme + QStringLiteral("/index.theme")))
            return true;
    }
    return false;
}

} // namespace

void ensureIconThemeFallback()
{
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback == kLastTheme || isInstalled(QIcon::themeName()) || isInstalled(fallback))
        return;
    QIcon::setFallbackThemeName(kLastTheme);
}

} // namespace Platform
