#include "data/clinic/DataModule.h"

#include "data/client/CallWatchdog.h"
#include "data/sql/ConnectionContext.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"
#include "data/sql/FbStatement.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

TDataModule1* DataModule1 = nullptr;

TDataModule1::TDataModule1(const ConnectionSettings& settings, const QStringList& drawAhead)
    : m_settings(settings),
      m_password(Secret(QString(settings.password.constData(), settings.password.size()))) {
    // The caller's text, shared: let go, not overwritten (the caller wipes its copies once
    // attached).
    m_settings.password = QString();
    attachDatabase();
    IBTransaction1.StartTransaction();
    // The windows build their record sets after this by the database's own choices. Over a slow
    // link each call costs a round trip: the choices come with the record sets' metadata and
    // the generator values the windows' first new rows take.
    ConnectionContext& context = ConnectionContext::of(IBDatabase1);
    DatabaseOptions options;
    context.columns().loadFirst(IBDatabase1, IBTransaction1, drawAhead, options);
    context.setOptions(options);
    DataModule1 = this;
}

TDataModule1::~TDataModule1() {
    if (DataModule1 == this)
        DataModule1 = nullptr;
    IBTransaction1.end();
    IBDatabase1.detach();
    m_password.forget();
}

void TDataModule1::attachDatabase() {
    const Secret password = m_password.open();
    IBDatabase1.attach(m_settings.DatabaseName, m_settings.user_name, password.text(),
                       m_settings.sql_role_name);
    watchServer();
}

TDataModule1::Held TDataModule1::heldOf(IBDataSet& ds) {
    // What the controls show and was not yet written into the fields is kept too.
    try {
        if (ds.state() != IBDataSet::State::Browse)
            ds.collectControlText();
    } catch (...) {
    }
    return snapshotOf(ds);
}

TDataModule1::Held TDataModule1::snapshotOf(IBDataSet& ds) {
    Held h{&ds, ds.state(), ds.currentRow() >= 0, ds.Modified(), {}};
    for (Field* f : ds.fields())
        h.values.push_back(f->isLookup() ? Value{} : f->value());
    return h;
}

const TDataModule1::Unsaved* TDataModule1::unsavedOf(const IBDataSet& ds) const {
    if (!m_unsaved || m_unsaved->held.dataSet != &ds ||
        m_unsaved->workNumber != IBTransaction1.workNumber())
        return nullptr;
    const std::vector<IBDataSet*>& live = IBDatabase1.dataSets();
    return std::find(live.begin(), live.end(), &ds) != live.end() ? &*m_unsaved : nullptr;
}

namespace {

/// What the server is doing for the connection it numbers `attachment`, asked over `probe`:
/// busy while it executes one of the connection's statements (a statement waiting for another
/// desk's lock executes too); idle when it executes none (a statement that has finished, or a
/// cursor waiting for its next fetch), or no longer knows the connection.
CallWatchdog::ServerState serverStateOf(IBDatabase& probe, long attachment) {
    IBTransaction transaction(&probe);
    transaction.StartTransaction();
    FbStatement st(probe, transaction);
    st.prepare(QStringLiteral("select (select count(*) from MON$STATEMENTS s where "
                              "s.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID and s.MON$STATE = 1) "
                              "from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = ?"));
    st.setParam(0, std::int64_t{attachment});
    st.execute();
    const bool known = st.fetch();
    std::int64_t executing = 0;
    if (known && !wholeNumber(st.column(0), &executing))
        executing = 0;
    st.closeCursor();
    transaction.end();
    return known && executing > 0 ? CallWatchdog::ServerState::Busy
                                  : CallWatchdog::ServerState::Idle;
}

} // namespace

void TDataModule1::watchServer() {
    if (!FbClient::reachesServer(m_settings.DatabaseName))
        return;
    // Made on the watchdog's thread while the connection is there; the probe's thread has a
    // copy of the settings of its own, its password sealed too, opened for the probe's attach
    // and overwritten once it has attached.
    CallWatchdog::setProbe(*IBDatabase1.handle(), [this]() -> CallWatchdog::Probe {
        auto settings = std::make_shared<ConnectionSettings>(m_settings);
        auto sealed = std::make_shared<SealedSecret>(m_password.open());
        const long attachment = IBDatabase1.attachmentId();
        return [settings, sealed, attachment] {
            // A server that answers but cannot say what it does (a refusal, no number for the
            // connection) is taken as busy: the call is waited for, as long as the user wants.
            auto state = CallWatchdog::ServerState::Busy;
            try {
                IBDatabase probe;
                Secret password = sealed->open();
                probe.attach(settings->DatabaseName, settings->user_name, password.text(),
                             settings->sql_role_name);
                password.wipe();
                if (attachment != 0)
                    state = serverStateOf(probe, attachment);
                probe.detach();
            } catch (const DatabaseError& e) {
                if (e.linkLost())
                    state = CallWatchdog::ServerState::Silent;
            } catch (const std::exception&) {
            } catch (...) {
                state = CallWatchdog::ServerState::Silent;
            }
            return state;
        };
    });
}

QStringList TDataModule1::reconnect() {
    // A call of the window thread that is out (an action handled in the waiting box's loop)
    // holds the connection's statements and its transaction: nothing is let go under it.
    if (CallWatchdog::windowCallOut())
        throw DataError(QStringLiteral("O programa ainda aguarda o servidor: tente de novo "
                                       "quando a espera terminar."));
    // Once per loss: what the record sets held, then the old connection (or only the old
    // transaction) let go. A reconnect that fails (the server still away) leaves this for the
    // next try.
    if (!m_reconnecting) {
        const bool linkGone = IBDatabase1.linkMayBeLost() || !IBTransaction1.cannotCommit();
        m_held.clear();
        m_lost = IBTransaction1.changesSinceCommit();
        for (IBDataSet* ds : IBDatabase1.dataSets()) {
            if (!ds->Active())
                continue;
            Held h = heldOf(*ds);
            // A record a GRAVAR posted and could not commit is pending again, unless the window
            // has gone on to another record.
            if (const Unsaved* u = unsavedOf(*ds);
                u && (h.state == IBDataSet::State::Browse || !h.modified)) {
                h = u->held;
                if (!u->otherChanges)
                    m_lost.removeAll(ds->ownerCaption());
            }
            m_held.push_back(std::move(h));
        }
        m_unsaved.reset();
        for (const Held& h : m_held)
            h.dataSet->forgetStatements();
        IBTransaction1.abandon();
        if (linkGone)
            IBDatabase1.detach();
        m_reconnecting = true;
    }
    if (!IBDatabase1.Connected())
        attachDatabase();
    IBTransaction1.StartTransaction();
    m_reconnecting = false;

    const std::vector<Held> held = std::move(m_held);
    m_held.clear();
    // First every record set open again at its row, then the pending records put back: a
    // record set opening computes its lookups, which end the pending record of the list they
    // look in (posting it when changed), so no record is pending before all are open.
    std::vector<const Held*> pending;
    for (const Held& h : held) {
        IBDataSet& ds = *h.dataSet;
        if (!ds.Active()) // else opened meanwhile as the lookup list of another
            ds.Open();
        // Back to the row it was on, found by its first field (the key), when it is there.
        const std::vector<Field*> fields = ds.fields();
        const bool stored = h.state != IBDataSet::State::Insert && h.onRow;
        bool found = false;
        if (stored && !fields.empty() && !isNull(h.values[0])) {
            for (int row = 0;; ++row) {
                if (row >= ds.rowCount() &&
                    (!ds.canFetchMore() || ds.fetchMore(IBDataSet::BufferChunks) == 0))
                    break;
                if (ds.rowValue(row, 0) == h.values[0]) {
                    ds.MoveTo(row);
                    found = true;
                    break;
                }
            }
        }
        if (h.state == IBDataSet::State::Browse)
            continue;
        // An edit of a row that is no longer there (deleted meanwhile, or posted only in the
        // old transaction) is not put on another row: it is lost, and said so.
        if (h.state == IBDataSet::State::Edit && !found) {
            if (h.modified && !m_lost.contains(ds.ownerCaption()))
                m_lost << ds.ownerCaption();
            continue;
        }
        pending.push_back(&h);
    }
    // Then the pending records, the lists' last: a window's record set is made after the
    // lists it looks its names up in, and its pending record's lookups end theirs.
    std::reverse(pending.begin(), pending.end());
    for (const Held* held : pending) {
        const Held& h = *held;
        IBDataSet& ds = *h.dataSet;
        const std::vector<Field*> fields = ds.fields();
        // The pending record again, with what was typed; a new row keeps the number it draws
        // now (the old one went with the connection).
        const bool inserting = h.state == IBDataSet::State::Insert;
        if (inserting)
            ds.Insert();
        else
            ds.Edit();
        if (!h.modified)
            continue;
        for (size_t i = 0; i < fields.size(); ++i) {
            Field* f = fields[i];
            if (f->isLookup() || (inserting && i == 0 && !f->isNull()) || f->value() == h.values[i])
                continue;
            f->setValue(h.values[i]);
        }
    }
    return std::exchange(m_lost, {});
}

void TDataModule1::saveRecord(IBDataSet& ds, const std::function<void()>& save,
                              const std::function<void(const QStringList& lost)>& renewed) {
    // The GRAVAR before posted this record and its commit failed: now only the commit.
    const Unsaved* unsaved = unsavedOf(ds);
    bool commitOnly = unsaved && (ds.state() == IBDataSet::State::Browse || !ds.Modified());
    // What the controls show goes into the fields first, as the post does: its error is the
    // GRAVAR's.
    if (!commitOnly &&
        (ds.state() == IBDataSet::State::Edit || ds.state() == IBDataSet::State::Insert))
        ds.collectControlText();
    Unsaved attempt = commitOnly
                          ? *unsaved
                          : Unsaved{snapshotOf(ds),
                                    IBTransaction1.changesSinceCommit().contains(ds.ownerCaption()),
                                    IBTransaction1.workNumber()};
    for (bool again = false;; again = true) {
        const unsigned long changes = IBTransaction1.changesNoted();
        try {
            if (commitOnly)
                IBTransaction1.CommitRetaining();
            else
                save();
            return;
        } catch (const DatabaseError& e) {
            // The engine answered that it did not commit what was posted: kept for the next
            // try. Of a lost link nothing is known (the commit may have gone through).
            const bool posted = commitOnly || IBTransaction1.changesNoted() != changes;
            if (posted && !e.linkLost() && IBTransaction1.workNumber() == attempt.workNumber)
                m_unsaved = attempt;
            if (again || !IBTransaction1.cannotCommit() || linkLost())
                throw;
        }
        // A transaction that can never commit: a new one, and the record saved once more in it.
        renewed(reconnect());
        if (ds.state() != IBDataSet::State::Edit && ds.state() != IBDataSet::State::Insert)
            return; // the record was not there to be pending again (said in `renewed`)
        commitOnly = false;
        attempt = Unsaved{snapshotOf(ds), false, IBTransaction1.workNumber()};
    }
}

QString TDataModule1::reconnectedNotice(const QStringList& lost) {
    QString text = QStringLiteral("A conexão com o servidor foi restabelecida.");
    if (!lost.isEmpty())
        text += QStringLiteral(" Alterações não gravadas antes da queda foram perdidas: %1.")
                    .arg(lost.join(QStringLiteral(", ")));
    return text;
}
