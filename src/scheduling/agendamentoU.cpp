#include "agendamentoU.h"

Thorario* horario = nullptr;

Thorario::Thorario() : Form(QStringLiteral("horario"), QStringLiteral("AGENDAMENTO")) {
    setOuterSize(746, 453);
}
