#pragma once

#include "Invocation.h"

/// `create [LOCAL]`: a new database with the program's tables, the desks' role and the doctors'
/// working hours; a file that exists is never written over, and a database half made is dropped.
int createDatabase(const Invocation& inv);
