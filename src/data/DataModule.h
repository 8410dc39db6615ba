#pragma once

#include "ConnectionSettings.h"
#include "IBDatabase.h"
#include "IBTransaction.h"

#include "IBDataSet.h"
#include "Value.h"

#include <QStringList>
#include <vector>

/// Owns the program's only connection and its shared transaction.
class TDataModule1 {
public:
    /// Attaches and starts the shared transaction; throws when either fails.
    explicit TDataModule1(const ConnectionSettings& settings);
    /// Ends the shared transaction (commit, else rollback) and detaches; never throws.
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    /// Whether a call failed since the attach because the link to the server was lost, or a
    /// reconnect is still to succeed.
    bool linkLost() const noexcept { return m_reconnecting || IBDatabase1.linkMayBeLost(); }
    /// After a lost link: attaches again, starts a new shared transaction and opens again the
    /// record sets that were open, each at the row it was on when that row is still there, a
    /// pending record again pending with what was typed. Returns the windows whose posted but
    /// uncommitted work went with the old transaction. Throws when the server still does not
    /// answer (and can be called again).
    QStringList reconnect();
    /// The notice the desk gives once a lost connection came back.
    static QString reconnectedNotice(const QStringList& lost);

    IBDatabase IBDatabase1;
    IBTransaction IBTransaction1{&IBDatabase1};

private:
    /// Over a server: gives the call watchdog the probe that asks the server, over a connection
    /// of its own, whether it still answers while a call waits long.
    void watchServer();

    /// What a record set held before the connection went: enough to open it again where it
    /// was.
    struct Held {
        IBDataSet* dataSet;
        IBDataSet::State state;
        bool onRow;
        bool modified;
        std::vector<Value> values; ///< the current row's data fields (as typed, when pending)
    };

    /// Kept to attach again after a lost link: the password stays in memory for that.
    ConnectionSettings m_settings;
    bool m_reconnecting = false; ///< the old connection was let go, the new one not yet made
    std::vector<Held> m_held;
    QStringList m_lost;
};

/// The program-wide data module, set while it exists.
extern TDataModule1* DataModule1;
