#include "IconCache.h"

#include <QHash>
#include <utility>

namespace {

struct Cache {
    const QStyle* style = nullptr; ///< the standard pictures are this style's
    QHash<int, QIcon> standard;
    QHash<QString, QIcon> themed;
};

Cache& cache() {
    static Cache c;
    return c;
}

} // namespace

QIcon IconCache::standard(const QStyle* style, QStyle::StandardPixmap which) {
    Cache& c = cache();
    if (c.style != style) {
        c.style = style;
        c.standard.clear();
    }
    const auto it = c.standard.constFind(which);
    if (it != c.standard.constEnd())
        return *it;
    QIcon icon = style->standardIcon(which);
    c.standard.insert(which, icon);
    return icon;
}

QIcon IconCache::themed(const QString& key, const QString& themeName,
                        const std::function<QIcon()>& fallback) {
    Cache& c = cache();
    const auto it = c.themed.constFind(key);
    if (it != c.themed.constEnd())
        return *it;
    QIcon icon = QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName) : fallback();
    c.themed.insert(key, icon);
    return icon;
}
