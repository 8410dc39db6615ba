#pragma once

#include "app/Form.h"

/// The appointment window: books appointments and lists them between two dates.
class Thorario : public Form {
    Q_OBJECT
public:
    Thorario();
};

/// The program-wide window, set while the window set exists.
extern Thorario* horario;
