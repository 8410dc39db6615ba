#pragma once

#include "Invocation.h"

/// `upgrade LOCAL`: brings a database made by an earlier version up to date, step by step; a
/// step already done is left alone, so running it twice changes nothing.
int upgradeDatabase(const Invocation& inv);
