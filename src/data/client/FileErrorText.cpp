/*
 * Turns a failed file operation into a short Portuguese reason. Both overloads search the system's
 * text for a known phrase first, because it tells causes apart that Qt's error code lumps
 * together, and use a more general reason when no phrase fits. The system's text then follows in
 * parentheses, so an unmatched cause still reaches the reader.
 */
#include "data/client/FileErrorText.h"

#include <QFileDevice>
#include <cstring>

namespace {

/// The system's words for the common failures, as Qt gives them.
QString reasonFromSystemText(const QString& text) {
    // No phrase contains another, so the order of the rows decides nothing now; a new row that
    // overlaps an older one must stand before it if it is to win.
    const struct {
        const char* system;
        const char* reason;
    } known[] = {
        {"Permission denied", "sem permissão de acesso"},
        {"No such file or directory", "o arquivo ou a pasta não existe"},
        {"Read-only file system", "o disco só permite leitura"},
        {"No space left on device", "não há espaço no disco"},
        {"Disk quota exceeded", "a cota de disco acabou"},
        {"Is a directory", "o nome é de uma pasta"},
        {"refers to a directory", "o nome é de uma pasta"},
        {"Not a directory", "parte do caminho não é uma pasta"},
        {"File name too long", "o nome é longo demais"},
        {"Operation not permitted", "operação não permitida"},
    };
    for (const auto& k : known)
        if (text.contains(QLatin1String(k.system), Qt::CaseInsensitive))
            return QString::fromUtf8(k.reason);
    // An empty result means "not recognised": both callers test for it and choose their own
    // fallback.
    return {};
}

QString reasonFromCode(QFileDevice::FileError error) {
    switch (error) {
    case QFileDevice::ReadError: return QStringLiteral("erro de leitura");
    case QFileDevice::WriteError: return QStringLiteral("erro de gravação");
    case QFileDevice::ResourceError: return QStringLiteral("faltam recursos do sistema");
    case QFileDevice::OpenError: return QStringLiteral("o arquivo não pode ser aberto");
    case QFileDevice::PermissionsError: return QStringLiteral("sem permissão de acesso");
    case QFileDevice::AbortError: return QStringLiteral("operação interrompida");
    case QFileDevice::RenameError:
    case QFileDevice::CopyError: return QStringLiteral("o arquivo não pode ser substituído");
    case QFileDevice::RemoveError: return QStringLiteral("o arquivo não pode ser apagado");
    default: return QStringLiteral("erro de arquivo");
    }
}

} // namespace

QString fileErrorText(const QFileDevice& file) {
    const QString system = file.errorString();
    QString reason = reasonFromSystemText(system);
    if (reason.isEmpty())
        reason = reasonFromCode(file.error());
    // Qt's placeholder text says nothing, so the reason stands alone: a ReadError with "Unknown
    // error" gives just "erro de leitura".
    if (system.isEmpty() || system == QLatin1String("Unknown error"))
        return reason;
    return reason + QStringLiteral(" (") + system + u')';
}

QString fileErrorText(int errorNumber) {
    const QString system = QString::fromLocal8Bit(std::strerror(errorNumber));
    QString reason = reasonFromSystemText(system);
    // An errno has no FileError to fall back on, so an unmatched text gets the general reason.
    if (reason.isEmpty())
        reason = QStringLiteral("erro de arquivo");
    return reason + QStringLiteral(" (") + system + u')';
}
