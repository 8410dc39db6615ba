/*
 * Checks which servers a desk refuses to attach to and what its traffic shows to someone listening
 * on the link. Each test starts a private server with the configuration it needs. Where the
 * traffic matters, a relay sits between client and server, the settings are pointed at the relay's
 * port, and the bytes it recorded are searched afterwards.
 */
#include "common/PrivateServer.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/clinic/DataModule.h"
#include "data/text/Errors.h"
#include "data/client/FbClient.h"

#include <gtest/gtest.h>

namespace {

/// The settings reaching `file` on `server` through `relay`.
ConnectionSettings through(const PrivateServer& server, const TcpProxy& relay,
                           const QString& file) {
    ConnectionSettings s = server.settingsFor(file);
    // User and password stay the server's own; only the address changes, in the host/port:file
    // form, so the attach goes over TCP through the relay.
    s.DatabaseName = QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(file);
    return s;
}

// Constructing the module attaches, so a refusal arrives as the exception's message. An empty
// result means the attach succeeded, which makes a test expecting a refusal fail at its text
// check.
QString attachError(const ConnectionSettings& s) {
    try {
        TDataModule1 module(s);
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return {};
}

/// An attach as a client left at its defaults makes it, with no settings of the link's own.
void attachWithClientDefaults(const ConnectionSettings& s) {
    // The block is a version byte, then for each item its code, a single length byte and the
    // value, so neither text may exceed 255 bytes.
    QByteArray dpb(1, static_cast<char>(isc_dpb_version1));
    for (const auto& [item, value] : {std::pair{isc_dpb_user_name, s.user_name.toUtf8()},
                                      std::pair{isc_dpb_password, s.password.toUtf8()}}) {
        dpb.append(static_cast<char>(item));
        dpb.append(static_cast<char>(value.size()));
        dpb.append(value);
    }
    const QByteArray name = s.DatabaseName.toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    const FbApi& fb = FbClient::api();
    fb.attach_database(status, static_cast<short>(name.size()), name.constData(), &handle,
                       static_cast<short>(dpb.size()), dpb.constData());
    // The status is not examined, as the caller reads only what the relay recorded; there is
    // something to detach only if the attach succeeded.
    if (handle) {
        ISC_STATUS_ARRAY ignored{};
        fb.detach_database(ignored, &handle);
    }
}

TEST(ServerLink, AServerWithoutWireEncryptionIsRefusedWithAPortugueseMessage) {
    TestDatabase db;
    PrivateServer plain(QStringLiteral("agenda_test"), QStringLiteral("WireCrypt = Disabled"));
    const QString error = attachError(plain.settingsFor(db.path()));
    EXPECT_TRUE(error.startsWith(QStringLiteral("O servidor não aceita conexão criptografada")))
        << error.toStdString();
}

TEST(ServerLink, WhatADeskSendsAndReadsCrossesTheLinkEncrypted) {
    TestDatabase db;
    PrivateServer server; // the server's default: encryption when the client asks for it
    TcpProxy relay(server.port());
    const QString patient = QStringLiteral("JOSEFINA ALBUQUERQUE");
    {
        TDataModule1 desk(through(server, relay, db.path()));
        Probe probe(through(server, relay, db.path()));
        probe.exec(QStringLiteral("insert into CLIENTE values (123, '%1', 'SUS', null, null, 'RUA "
                                  "A', '1', 'CENTRO', 'RECIFE', '50000-000', '(81)3333-4444')")
                       .arg(patient));
        EXPECT_EQ(probe.scalar(QStringLiteral("select NOME_CLIENTE from CLIENTE")), Value(patient));
    }
    // Both connections went out of scope with the block above, so the recording covers their whole
    // life.
    const std::string bytes = relay.relayed();
    // The searches below would also succeed on an empty recording, so real traffic must be shown
    // first.
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.find(patient.toStdString()), std::string::npos);
    EXPECT_EQ(bytes.find("CLIENTE"), std::string::npos);
    EXPECT_EQ(bytes.find(server.password().toStdString()), std::string::npos);
}

TEST(ServerLink, OnlyTheSrpLoginIsOfferedAndALegacyOnlyServerIsRefused) {
    TestDatabase db;
    PrivateServer legacy(QStringLiteral("agenda_test"), QStringLiteral("AuthServer = Legacy_Auth"));
    TcpProxy relay(legacy.port());
    const ConnectionSettings s = through(legacy, relay, db.path());
    const QString error = attachError(s);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Login recusado")) &&
                error.contains(QStringLiteral("Legacy_Auth")))
        << error.toStdString();
    // The desk never offered the legacy login, whose answer would carry the password's hash.
    EXPECT_EQ(relay.relayed().find("Legacy_Auth"), std::string::npos);
    // A client left at its defaults offers it: what the relay saw is worth looking at.
    TcpProxy control(legacy.port());
    // The second relay keeps this client's bytes apart from the desk's.
    attachWithClientDefaults(through(legacy, control, db.path()));
    EXPECT_NE(control.relayed().find("Legacy_Auth"), std::string::npos);
}

} // namespace
