/*
 * Keeps at most one Qt translator for the process: install() loads and registers it, remove()
 * unregisters it before destroying it.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {
// Empty until an install succeeds, which is how install() recognises a repeated call.
std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
} // namespace

bool QtTranslations::install(const QLocale& locale) {
    if (installed())
        return true;
    if (locale.language() != QLocale::Portuguese)
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the widgets' and the print support's texts.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        !translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder))
        return false;
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    // Qt holds only a pointer to the translator, so it must outlive its registration; on the
    // failure paths above the local pointer destroys it instead.
    installed() = std::move(translator);
    return true;
}

void QtTranslations::remove() {
    if (installed())
        QCoreApplication::removeTranslator(installed().get());
    installed().reset();
}
