#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>
#include <functional>

/// Pictures made once for the whole program. The window set builds some thirty buttons from a
/// handful of pictures, and a style's standard picture or a resource image made anew reads its
/// image files again each time: a seventh of the start-up's work.
namespace IconCache {

/// The style's standard picture.
QIcon standard(const QStyle* style, QStyle::StandardPixmap which);
/// The desktop theme's picture `themeName`, else the one `fallback` makes; kept under `key`,
/// which names both.
QIcon themed(const QString& key, const QString& themeName, const std::function<QIcon()>& fallback);

} // namespace IconCache
