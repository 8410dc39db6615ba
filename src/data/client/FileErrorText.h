#pragma once

#include <QString>

class QFileDevice;

/// Why a file could not be read or written, said in Portuguese first, the system's own words
/// after it in parentheses: "sem permissão de acesso (Permission denied)".
QString fileErrorText(const QFileDevice& file);

/// The same for a system call's error number (errno).
QString fileErrorText(int errorNumber);
