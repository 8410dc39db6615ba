#pragma once

#include "app/Form.h"

/// The exams window: the register of exams the clinic offers.
class TCAD_EXAMES : public Form {
    Q_OBJECT
public:
    TCAD_EXAMES();
};

/// The program-wide window, set while the window set exists.
extern TCAD_EXAMES* CAD_EXAMES;
