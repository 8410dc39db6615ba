#pragma once

#include "Invocation.h"

/// `check LOCAL`: the engine's full validation of the database, which it changes in nothing;
/// damage found is reported with the tables and pages it lies in, and exit code 1.
int checkDatabase(const Invocation& inv);
