#include "DataModule.h"

#include "CallWatchdog.h"
#include "Errors.h"
#include "FbClient.h"
#include "Field.h"
#include "IBDataSet.h"

#include <memory>
#include <utility>
#include <vector>

TDataModule1* DataModule1 = nullptr;

TDataModule1::TDataModule1(const ConnectionSettings& settings) : m_settings(settings) {
    // A copy of its own: the caller wipes its copies once attached.
    m_settings.password = QString(settings.password.constData(), settings.password.size());
    IBDatabase1.attach(m_settings.DatabaseName, m_settings.user_name, m_settings.password,
                       m_settings.sql_role_name);
    watchServer();
    IBTransaction1.StartTransaction();
    // The windows build their record sets after this by the database's own choices.
    IBDatabase1.setOptions(DatabaseOptions::read(IBDatabase1, IBTransaction1));
    DataModule1 = this;
}

TDataModule1::~TDataModule1() {
    if (DataModule1 == this)
        DataModule1 = nullptr;
    IBTransaction1.end();
    IBDatabase1.detach();
    m_settings.wipePassword();
}

void TDataModule1::watchServer() {
    if (!FbClient::reachesServer(m_settings.DatabaseName))
        return;
    // Made on the watchdog's thread while the connection is there; the probe's thread has a
    // copy of the settings of its own, its password overwritten once the probe has attached.
    CallWatchdog::setProbe(*IBDatabase1.handle(), [this]() -> CallWatchdog::Probe {
        auto settings = std::make_shared<ConnectionSettings>(m_settings);
        settings->password = QString(m_settings.password.constData(), m_settings.password.size());
        return [settings] {
            bool answered = true;
            try {
                IBDatabase probe;
                probe.attach(settings->DatabaseName, settings->user_name, settings->password,
                             settings->sql_role_name);
                settings->wipePassword();
                probe.detach();
            } catch (const DatabaseError& e) {
                // A refusal is an answer too.
                answered = !e.linkLost();
            } catch (...) {
                answered = false;
            }
            settings->wipePassword();
            return answered;
        };
    });
}

QStringList TDataModule1::reconnect() {
    // Once per loss: what the record sets held, then the old connection let go. A reconnect
    // that fails (the server still away) leaves this for the next try.
    if (!m_reconnecting) {
        m_held.clear();
        for (IBDataSet* ds : IBDatabase1.dataSets()) {
            if (!ds->Active())
                continue;
            // What the controls show and was not yet written into the fields is kept too.
            try {
                if (ds->state() != IBDataSet::State::Browse)
                    ds->collectControlText();
            } catch (...) {
            }
            Held h{ds, ds->state(), ds->currentRow() >= 0, ds->Modified(), {}};
            for (Field* f : ds->fields())
                h.values.push_back(f->isLookup() ? Value{} : f->value());
            m_held.push_back(std::move(h));
        }
        m_lost = IBTransaction1.changesSinceCommit();
        for (const Held& h : m_held)
            h.dataSet->forgetStatements();
        IBTransaction1.abandon();
        IBDatabase1.detach();
        m_reconnecting = true;
    }
    IBDatabase1.attach(m_settings.DatabaseName, m_settings.user_name, m_settings.password,
                       m_settings.sql_role_name);
    watchServer();
    IBTransaction1.StartTransaction();
    m_reconnecting = false;

    const std::vector<Held> held = std::move(m_held);
    m_held.clear();
    for (const Held& h : held) {
        IBDataSet& ds = *h.dataSet;
        if (ds.Active())
            continue; // opened meanwhile as the lookup list of another
        ds.Open();
        // Back to the row it was on, found by its first field (the key), when it is there.
        const std::vector<Field*> fields = ds.fields();
        const bool stored = h.state != IBDataSet::State::Insert && h.onRow;
        if (stored && !fields.empty() && !isNull(h.values[0])) {
            for (int row = 0;; ++row) {
                if (row >= ds.rowCount() &&
                    (!ds.canFetchMore() || ds.fetchMore(IBDataSet::BufferChunks) == 0))
                    break;
                if (ds.rowValue(row, 0) == h.values[0]) {
                    ds.MoveTo(row);
                    break;
                }
            }
        }
        if (h.state == IBDataSet::State::Browse)
            continue;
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

QString TDataModule1::reconnectedNotice(const QStringList& lost) {
    QString text = QStringLiteral("A conexão com o servidor foi restabelecida.");
    if (!lost.isEmpty())
        text += QStringLiteral(" Alterações não gravadas antes da queda foram perdidas: %1.")
                    .arg(lost.join(QStringLiteral(", ")));
    return text;
}
