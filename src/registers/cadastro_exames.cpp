#include "cadastro_exames.h"

TCAD_EXAMES* CAD_EXAMES = nullptr;

TCAD_EXAMES::TCAD_EXAMES() : Form(QStringLiteral("CAD_EXAMES"), QStringLiteral("CADASTRO DE EXAMES")) {
    setOuterSize(540, 324);
}
