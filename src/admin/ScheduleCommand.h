#pragma once

#include "Invocation.h"

/// `schedule [LOCAL] --date AAAA-MM-DD`: the day's schedule of the clinic, as the day's window
/// writes it, for a daily job: of the desk's database (its settings), or of LOCAL.
int writeSchedule(const Invocation& inv);
