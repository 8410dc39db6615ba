#pragma once

#include "data/text/Value.h"

#include <QDate>
#include <QString>
#include <vector>

class IBDatabase;
class IBTransaction;
struct FieldDef;

/// The question before a second record of the same patient: a new client whose name (ignoring
/// case and accents) and birth date are those of a client already stored, as happens when a CPF
/// is mistyped.
namespace SamePerson {

struct Match {
    Value cpf;
    QString name;
};

/// The clients stored under that name and birth date (ten at most, by CPF), read in the given
/// transaction in one round trip, off the window thread under the waiting box.
std::vector<Match> find(IBDatabase& database, IBTransaction& transaction, const QString& name,
                        const QDate& born);
/// "Já existe o cliente … (CPF …) nascido em …; gravar mesmo assim?", each CPF shown as `cpf`
/// shows it; empty when there is no match.
QString question(const std::vector<Match>& matches, const QDate& born, const FieldDef& cpf);

} // namespace SamePerson
