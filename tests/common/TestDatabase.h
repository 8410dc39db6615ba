#pragma once

#include "data/clinic/ConnectionSettings.h"
#include "data/clinic/DataModule.h"
#include "data/text/Value.h"

#include <QString>
#include <memory>
#include <vector>

/// A fresh database file for one test, copied from a template that is created once per run
/// from the schema script. The file is removed when the object goes.
class TestDatabase {
public:
    /// What the file holds besides the tables and generators: the schema script's keys and
    /// indexes, or none, as in a database made before the script had them.
    enum class Keys { Schema, None };
    /// The formats the database chose: those it always had, or today's (the settings table
    /// with FORMATOS_ATUAIS and the CPF columns BIGINT, as `agenda-admin create
    /// --formatos-atuais` makes them).
    enum class Formats { Classic, Atuais };
    /// The rows the file holds: none, or a clinic's at its real size (clinicClients clients,
    /// clinicAppointments appointments over two years naming clients all over the register,
    /// some of them of clients deleted since, 12 doctors, 6 attendants, 30 exams), written by
    /// tests/tools/clinic-data. That database is made once per machine and day, then copied.
    enum class Rows { None, Clinic };
    static constexpr int clinicClients = 50000;
    static constexpr int clinicAppointments = 200000;
    static constexpr int clinicEmployees = 18;
    static constexpr int clinicExams = 30;

    explicit TestDatabase(Keys keys = Keys::Schema);
    explicit TestDatabase(Formats formats);
    TestDatabase(Rows rows, Formats formats = Formats::Classic);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& path() const noexcept { return m_path; }
    /// Settings that open the file through the embedded engine.
    ConnectionSettings settings() const;
    /// A data module attached to the file, as the program makes it.
    std::unique_ptr<TDataModule1> connect() const;

private:
    QString m_path;
};

/// A second connection for checking what the program stored. Each call runs in a transaction
/// of its own, committed at once, so it sees only what the program committed.
class Probe {
public:
    explicit Probe(const ConnectionSettings& settings);
    std::vector<std::vector<Value>> rows(const QString& sql);
    /// The single value of a one-row, one-column select.
    Value scalar(const QString& sql);
    long count(const QString& table);
    /// A generator's value now, none drawn (its name as SQL writes it); -1 when not a number.
    std::int64_t generator(const QString& name);
    void exec(const QString& sql);
    /// Stores exams with IDs 1..count named "EXAME n", each priced by `price`, an expression
    /// of the ID `:i`; nothing for a count of zero.
    void storeExams(int count, const QString& price = QStringLiteral("1"));

    IBDatabase database;
};

/// The real Firebird server the test command starts on loopback, or nothing when tests run
/// without it (AGENDA_TEST_SERVER="127.0.0.1/3051", AGENDA_TEST_USER, AGENDA_TEST_PASSWORD).
struct TestServer {
    static bool available();
    static QString address();
    /// Settings reaching a database file through the server as the test user.
    static ConnectionSettings settingsFor(const QString& databaseFile);
};

/// Prints Value in assertion messages.
std::ostream& operator<<(std::ostream& os, const Value& v);
