// The clinic-size database the tests share: what it holds is what the tests that use it count
// on, on the embedded engine and through the server.
#include "common/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct ClinicCase {
    const char* name;
    TestDatabase::Formats formats;
    bool server;
};

class ClinicDatabase : public ::testing::TestWithParam<ClinicCase> {};

TEST_P(ClinicDatabase, HoldsAClinicsRowsWithAppointmentsOfDeletedClients) {
    const ClinicCase& c = GetParam();
    if (c.server && !TestServer::available())
        GTEST_SKIP() << "no test server";
    TestDatabase db(TestDatabase::Rows::Clinic, c.formats);
    Probe probe(c.server ? TestServer::settingsFor(db.path()) : db.settings());
    EXPECT_EQ(probe.count(QStringLiteral("CLIENTE")), TestDatabase::clinicClients);
    EXPECT_EQ(probe.count(QStringLiteral("HORARIOS")), TestDatabase::clinicAppointments);
    EXPECT_EQ(probe.count(QStringLiteral("FUNCIONARIOS")), TestDatabase::clinicEmployees);
    EXPECT_EQ(probe.count(QStringLiteral("EXAMES")), TestDatabase::clinicExams);
    EXPECT_EQ(probe.generator(QStringLiteral("GEN_HORARIOS_ID")), TestDatabase::clinicAppointments);
    // Appointments of clients deleted since, as a clinic's database has them.
    const long orphans = probe.count(QStringLiteral(
        "HORARIOS h where not exists (select 1 from CLIENTE c where c.ID_CPF = h.ID_CLIENTE)"));
    EXPECT_GT(orphans, 0);
    EXPECT_LT(orphans, TestDatabase::clinicAppointments / 50);
    // The appointments name clients all over the register, not a few at its start.
    EXPECT_GT(probe.count(QStringLiteral("(select distinct ID_CLIENTE from HORARIOS)")),
              TestDatabase::clinicClients * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(
    , ClinicDatabase,
    ::testing::Values(ClinicCase{"Embedded", TestDatabase::Formats::Classic, false},
                      ClinicCase{"EmbeddedAtuais", TestDatabase::Formats::Atuais, false},
                      ClinicCase{"Server", TestDatabase::Formats::Classic, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
