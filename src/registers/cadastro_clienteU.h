#pragma once

#include "app/Form.h"

/// The clients window: the register of the clinic's clients (patients).
class TCADASTRO_CLIENTES : public Form {
    Q_OBJECT
public:
    TCADASTRO_CLIENTES();
};

/// The program-wide window, set while the window set exists.
extern TCADASTRO_CLIENTES* CADASTRO_CLIENTES;
