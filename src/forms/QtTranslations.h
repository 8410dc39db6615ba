#pragma once

#include <QLocale>

/// Qt's own dialogs (file dialogs and their overwrite question, the print dialog, page set-up,
/// the print preview) in the desktop's language: on a Portuguese desktop they speak Brazilian
/// Portuguese like the rest of the program.
class QtTranslations {
public:
    /// Installs Qt's translations for `locale` when its language is Portuguese (those of the
    /// locale itself when Qt has them, Brazilian Portuguese otherwise), once; any other language
    /// leaves Qt's texts as they are. True when translations are installed.
    static bool install(const QLocale& locale = QLocale::system());
    /// Takes them out again (tests); Qt's texts are English again.
    static void remove();
};
