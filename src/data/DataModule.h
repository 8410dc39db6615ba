#pragma once

#include "IBDatabase.h"
#include "IBTransaction.h"

struct ConnectionSettings;

/// Owns the program's only connection and its shared transaction.
class TDataModule1 {
public:
    /// Attaches and starts the shared transaction; throws when either fails.
    explicit TDataModule1(const ConnectionSettings& settings);
    /// Ends the shared transaction (commit, else rollback) and detaches; never throws.
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    IBDatabase IBDatabase1;
    IBTransaction IBTransaction1{&IBDatabase1};
};

/// The program-wide data module, set while it exists.
extern TDataModule1* DataModule1;
