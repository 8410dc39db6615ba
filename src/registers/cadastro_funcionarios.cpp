#include "cadastro_funcionarios.h"

TCAD_FUNCIONARIOS* CAD_FUNCIONARIOS = nullptr;

TCAD_FUNCIONARIOS::TCAD_FUNCIONARIOS() : Form(QStringLiteral("CAD_FUNCIONARIOS"), QStringLiteral("CADASTRO FUNCIONARIOS")) {
    setOuterSize(707, 346);
}
