#include "cadastro_clienteU.h"

TCADASTRO_CLIENTES* CADASTRO_CLIENTES = nullptr;

TCADASTRO_CLIENTES::TCADASTRO_CLIENTES() : Form(QStringLiteral("CADASTRO_CLIENTES"), QStringLiteral("CADASTRO CLIENTES")) {
    setOuterSize(813, 458);
}
