#pragma once

#include "forms/Form.h"

class QPlainTextEdit;

/// The information window: what the program is and who made it, in one editable text box.
class TFormINFO : public Form {
    Q_OBJECT
public:
    TFormINFO();

    QPlainTextEdit* Memo1; ///< what the program is and who made it; editable
};

/// The program-wide information window, set while the window set exists.
extern TFormINFO* FormINFO;
