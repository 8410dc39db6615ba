#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>
#include <functional>

/// Pictures made once for the whole program. The window set builds some thirty buttons from a
/// handful of pictures, and a style's standard picture or a resource image made anew reads its
/// image files again each time: a seventh of the start-up's work. Each picture is made the
/// first time it is drawn or asked about, so the buttons of windows not shown yet cost no
/// image reading at start-up.
namespace IconCache {

/// The style's standard picture.
QIcon standard(const QStyle* style, QStyle::StandardPixmap which);
/// The desktop theme's picture `themeName`, else the one `fallback` makes (kept, and called
/// when the picture is first needed: it must capture by value); kept under `key`, which names
/// both.
QIcon themed(const QString& key, const QString& themeName, std::function<QIcon()> fallback);

} // namespace IconCache
