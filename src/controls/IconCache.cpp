#include "IconCache.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPointer>
#include <memory>
#include <utility>

namespace {

/// A picture made the first time it is drawn or asked about: a standard picture or a resource
/// image reads and decodes its image files when it is made, and most buttons of the window set
/// stand on windows that are not shown at start-up. Every copy shares the one picture made.
class DeferredIconEngine final : public QIconEngine {
public:
    struct Picture {
        std::function<QIcon()> make;
        QIcon icon;
        const QIcon& get() {
            if (make) {
                icon = make();
                make = nullptr;
            }
            return icon;
        }
    };
    explicit DeferredIconEngine(std::shared_ptr<Picture> picture) : m_picture(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        m_picture->get().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_picture->get().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_picture->get().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return m_picture->get().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_picture->get().availableSizes(mode, state);
    }
    QString iconName() override { return m_picture->get().name(); }
    bool isNull() override { return m_picture->get().isNull(); }
    QString key() const override { return QStringLiteral("AgendaDeferredIcon"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(m_picture); }

private:
    std::shared_ptr<DeferredIconEngine::Picture> m_picture;
};

QIcon deferred(std::function<QIcon()> make) {
    auto picture = std::make_shared<DeferredIconEngine::Picture>();
    picture->make = std::move(make);
    return QIcon(new DeferredIconEngine(std::move(picture)));
}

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
    // The style is asked when the picture is made; one gone by then gives way to the
    // program's own.
    QIcon icon = deferred([style = QPointer<QStyle>(const_cast<QStyle*>(style)), which] {
        const QStyle* s = style ? style.data() : QApplication::style();
        return s->standardIcon(which);
    });
    c.standard.insert(which, icon);
    return icon;
}

QIcon IconCache::themed(const QString& key, const QString& themeName,
                        std::function<QIcon()> fallback) {
    Cache& c = cache();
    const auto it = c.themed.constFind(key);
    if (it != c.themed.constEnd())
        return *it;
    QIcon icon = deferred([themeName, fallback = std::move(fallback)] {
        return QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName) : fallback();
    });
    c.themed.insert(key, icon);
    return icon;
}
