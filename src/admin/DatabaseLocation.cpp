/*
 * Turns a typed location into a server and path pair, and builds from it the strings for attaching
 * and for the services manager. An empty server selects the embedded form throughout.
 */
#include "DatabaseLocation.h"

#include "data/text/Errors.h"

#include <QFileInfo>

DatabaseLocation DatabaseLocation::parse(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw AppError(QStringLiteral("o local do banco de dados está vazio"));
    DatabaseLocation l;
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    // A path of this machine starts with '/' or has no colon; anything else is server:path, as
    // the client library itself reads it.
    if (t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1Char('.')) || colon < 0) {
        l.path = QFileInfo(t).absoluteFilePath();
        return l;
    }
    // The first colon splits the text: srv/3050:/dados/a.fdb gives server srv/3050 and path
    // /dados/a.fdb. Any later colon stays in the path.
    l.server = t.left(colon);
    l.path = t.mid(colon + 1);
    if (l.server.isEmpty() || l.path.isEmpty())
        throw AppError(
            QStringLiteral("local inválido: %1 (use ARQUIVO ou servidor:ARQUIVO)").arg(t));
    return l;
}

QString DatabaseLocation::connectionString() const {
    return embedded() ? path : server + QLatin1Char(':') + path;
}

QString DatabaseLocation::serviceManager() const {
    return embedded() ? QStringLiteral("service_mgr") : server + QStringLiteral(":service_mgr");
}

DatabaseLocation DatabaseLocation::withPath(const QString& otherPath) const {
    DatabaseLocation l = *this;
    // Only an embedded path is made absolute, since a server's path means nothing in this
    // machine's directories.
    l.path = embedded() ? QFileInfo(otherPath).absoluteFilePath() : otherPath;
    return l;
}
