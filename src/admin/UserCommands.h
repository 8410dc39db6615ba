#pragma once

#include "Invocation.h"

/// `user add|password|remove LOCAL NOME` and `user list LOCAL`: the server's accounts of the
/// desks, each given the desk role in the database LOCAL.
int userCommand(const Invocation& inv);
