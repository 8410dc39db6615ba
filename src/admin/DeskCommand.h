#pragma once

#include "Invocation.h"

/// `desk [LOCAL] [--user NOME]`: this desk's settings and password file, written only once an
/// attach with them (and the desks' role) has worked.
int configureDesk(const Invocation& inv);
