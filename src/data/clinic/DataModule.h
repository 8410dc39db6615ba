#pragma once

#include "data/sql/ConnectionContext.h"
#include "data/clinic/ConnectionSettings.h"
#include "data/sql/IBDatabase.h"
#include "data/sql/IBTransaction.h"
#include "data/client/Secret.h"

#include "data/rows/IBDataSet.h"
#include "data/text/Value.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

/// Owns the program's only connection and its shared transaction.
class TDataModule1 {
public:
    /// Attaches, starts the shared transaction and reads what the record sets need of the
    /// database (its choices, the tables' metadata) in one call; throws when any fails.
    /// `drawAhead`: the generators the window set draws from as it starts (the record windows'
    /// first new rows), whose next values the same call draws and the connection holds for them.
    explicit TDataModule1(const ConnectionSettings& settings, const QStringList& drawAhead = {});
    /// Ends the shared transaction (commit, else rollback) and detaches; never throws.
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    /// Whether a call failed since the attach because the link to the server was lost, or a
    /// reconnect is still to succeed.
    bool linkLost() const noexcept { return m_reconnecting || IBDatabase1.linkMayBeLost(); }
    /// Whether the desk must be brought back before the next action: the link was lost, or the
    /// engine said the shared transaction can never commit.
    bool needsRecovery() const noexcept { return linkLost() || IBTransaction1.cannotCommit(); }
    /// What the database chose for itself (its settings table), read at attach.
    const DatabaseOptions& options() { return ConnectionContext::of(IBDatabase1).options(); }
    /// After a lost link: attaches again, starts a new shared transaction and opens again the
    /// record sets that were open, each at the row it was on when that row is still there, a
    /// pending record again pending with what was typed. When only the shared transaction can no
    /// longer commit (the link is fine), it is rolled back and a new one started on the same
    /// connection, the record sets opened again the same way. Returns the windows whose posted
    /// but uncommitted work went with the old transaction. Throws when the server still does not
    /// answer, or the new transaction does not start (and can be called again). Refused, before
    /// anything is let go, while a call of the window thread is out.
    QStringList reconnect();
    /// A window's GRAVAR: `save` posts the record set's pending record (and whatever else the
    /// window does before its commit) and commits the shared transaction. When the commit fails
    /// after the post went through (the engine answered, the record is in the transaction), the
    /// next GRAVAR of the record set only commits. When the engine says the transaction can
    /// never commit, it is renewed at once as by reconnect(), with this record pending again as
    /// it was typed; `renewed` is told the windows whose other work was lost, and the record is
    /// saved once more.
    void saveRecord(IBDataSet& dataSet, const std::function<void()>& save,
                    const std::function<void(const QStringList& lost)>& renewed);
    /// The notice the desk gives once a lost connection came back, or the shared transaction
    /// was renewed.
    static QString reconnectedNotice(const QStringList& lost);

    IBDatabase IBDatabase1;
    IBTransaction IBTransaction1{&IBDatabase1};

private:
    /// Attaches with the settings and the password opened for it.
    void attachDatabase();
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
    /// A record a GRAVAR posted and did not get committed, as it was before its post.
    struct Unsaved {
        Held held;
        bool otherChanges;        ///< its window had sent other changes in the transaction
        unsigned long workNumber; ///< the transaction's work the post went into
    };

    /// What the record set holds, with what its controls show and was not yet written into
    /// the fields (a refused text is left out).
    static Held heldOf(IBDataSet& dataSet);
    /// What the record set holds, as its fields hold it.
    static Held snapshotOf(IBDataSet& dataSet);
    /// The record a GRAVAR of this record set posted in the transaction's current work and did
    /// not get committed, or null.
    const Unsaved* unsavedOf(const IBDataSet& dataSet) const;

    /// Kept to attach again after a lost link, without the password, which is kept only sealed
    /// (opened for each attach and overwritten after it).
    ConnectionSettings m_settings;
    SealedSecret m_password;
    bool m_reconnecting = false; ///< the old connection was let go, the new one not yet made
    std::vector<Held> m_held;
    QStringList m_lost;
    std::optional<Unsaved> m_unsaved;
};

/// The program-wide data module, set while it exists.
extern TDataModule1* DataModule1;
