#pragma once

#include "app/Form.h"

/// The employees window: the register of attendants and doctors.
class TCAD_FUNCIONARIOS : public Form {
    Q_OBJECT
public:
    TCAD_FUNCIONARIOS();
};

/// The program-wide window, set while the window set exists.
extern TCAD_FUNCIONARIOS* CAD_FUNCIONARIOS;
