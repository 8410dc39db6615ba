#include "AdminProcess.h"
#include "common/TestDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>
#include <sys/stat.h>

namespace {

/// Per table, its rows and a checksum of every value of every row.
using TableSums = std::map<std::string, std::pair<long, long>>;

TableSums tableSums(const ConnectionSettings& s) {
    Probe p(s);
    TableSums sums;
    const struct {
        const char* table;
        const char* columns;
    } tables[] = {
        {"CLIENTE", "ID_CPF || '|' || NOME_CLIENTE || '|' || CONVENIO || '|' || coalesce(RG, '-') "
                    "|| '|' || coalesce(DATA_NASCIMENTO, '-') || '|' || RUA || '|' || "
                    "NUMERO_CASA || '|' || BAIRRO || '|' || CIDADE || '|' || CEP || '|' || "
                    "TELEFONE"},
        {"EXAMES", "ID || '|' || NOME_EXAME || '|' || VALOR_UNITARIO"},
        {"FUNCIONARIOS", "ID || '|' || NOME_FUNCIONARIO || '|' || TIPO_FUNCIONARIO"},
        {"HORARIOS",
         "ID || '|' || DATA || '|' || HORA || '|' || coalesce('' || ID_ATENDENTE, '-') || "
         "'|' || coalesce('' || ID_CLIENTE, '-') || '|' || coalesce('' || ID_MEDICO, '-') || '|' "
         "|| coalesce('' || ID_EXAME, '-')"},
    };
    for (const auto& t : tables) {
        const auto rows =
            p.rows(QStringLiteral("select count(*), coalesce(sum(mod(hash(%1), 1000000007)), 0) "
                                  "from %2")
                       .arg(QLatin1String(t.columns), QLatin1String(t.table)));
        const auto number = [](const Value& v) {
            std::int64_t n = -1;
            wholeNumber(v, &n);
            return static_cast<long>(n);
        };
        sums[t.table] = {number(rows.at(0).at(0)), number(rows.at(0).at(1))};
    }
    return sums;
}

/// Where the command finds the database: a file of this computer, or the private server.
enum class Place { Embedded, Server };

/// The database command over a clinic's rows (50,000 clients, 200,000 appointments): gbak
/// reports every 10,000 rows of a table as it goes, and none of those lines is a table's count.
class ClinicBackup : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override {
        if (GetParam() == Place::Server && !TestServer::available())
            GTEST_SKIP() << "no test server";
        ASSERT_TRUE(dir.isValid());
        openToServer(dir);
        const TestDatabase clinic(TestDatabase::Rows::Clinic);
        if (!server()) {
            ASSERT_TRUE(QFile::copy(clinic.path(), db));
            return;
        }
        // On the server the database is the test user's, as a clinic's is its administrator's:
        // the clinic's rows go there through Firebird's own gbak.
        const QString rows = file(QStringLiteral("clinica.fbk"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("gbak"),
                                    {QStringLiteral("-b"), QStringLiteral("-user"),
                                     QStringLiteral("SYSDBA"), clinic.path(), rows}),
                  0);
        ::chmod(QFile::encodeName(rows).constData(), 0644);
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("gbak"),
                              {QStringLiteral("-c"), QStringLiteral("-se"),
                               TestServer::address() + QStringLiteral(":service_mgr"),
                               QStringLiteral("-user"), qEnvironmentVariable("AGENDA_TEST_USER"),
                               QStringLiteral("-password"),
                               qEnvironmentVariable("AGENDA_TEST_PASSWORD"), rows, db}),
            0);
        QFile::remove(rows);
    }

    bool server() const { return GetParam() == Place::Server; }
    QString file(const QString& name) const { return dir.filePath(name); }
    /// LOCAL as the command is given it.
    QString local(const QString& path) const {
        return server() ? TestServer::address() + u':' + path : path;
    }
    ConnectionSettings settings(const QString& path) const {
        if (server())
            return TestServer::settingsFor(path);
        ConnectionSettings s;
        s.DatabaseName = path;
        return s;
    }

    CommandRun admin(QStringList arguments) {
        QProcessEnvironment env = adminEnvironment(dir);
        if (server()) {
            env.insert(QStringLiteral("ISC_PASSWORD"),
                       qEnvironmentVariable("AGENDA_TEST_PASSWORD"));
            arguments << QStringLiteral("--user") << qEnvironmentVariable("AGENDA_TEST_USER");
        }
        return runAdmin(env, arguments, {}, 280000);
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/agenda-clinic-backup-XXXXXX")};
    const QString db = dir.filePath(QStringLiteral("agenda.fdb"));
};

TEST_P(ClinicBackup, EveryBackupAndRestoreCommandTakesAClinicsRowsWhole) {
    const TableSums original = tableSums(settings(db));
    ASSERT_EQ(original.at("CLIENTE").first, TestDatabase::clinicClients);
    ASSERT_EQ(original.at("HORARIOS").first, TestDatabase::clinicAppointments);

    // The README's nightly line: a verified backup over the same weekday's file of the week
    // before (on a server), or a new file each day (on this computer).
    const QString backup = file(QStringLiteral("agenda-3.fbk"));
    QStringList nightly{QStringLiteral("backup"), local(db), backup, QStringLiteral("--verify")};
    if (server()) {
        const CommandRun lastWeek = admin({QStringLiteral("backup"), local(db), backup});
        ASSERT_EQ(lastWeek.code, 0) << lastWeek;
        nightly << QStringLiteral("--replace");
    }
    // Meanwhile the scratch database the backup is verified with, which holds every patient, is
    // looked at as another user of the computer would find it.
    struct Sighting {
        unsigned file;   ///< its permission bits
        unsigned folder; ///< those of the folder it lies in
    };
    std::vector<Sighting> seen;
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done) {
            QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.contains(QStringLiteral("verificacao")) ||
                    !path.endsWith(QStringLiteral(".fdb")))
                    continue;
                struct stat f {
                }, d{};
                if (::lstat(QFile::encodeName(path).constData(), &f) == 0 &&
                    ::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &d) == 0)
                    seen.push_back({f.st_mode & 0777U, d.st_mode & 0777U});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const CommandRun b = admin(nightly);
    done = true;
    watch.join();
    if (!server()) {
        // A folder others may enter: the backup's own, opened to the test server.
        ASSERT_FALSE(seen.empty());
        int exposed = 0;
        bool ownerOnly = false;
        for (const Sighting& s : seen) {
            if ((s.folder & 077U) != 0 && (s.file & 077U) != 0)
                ++exposed;
            ownerOnly = ownerOnly || s.file == 0600U;
        }
        EXPECT_EQ(exposed, 0) << std::oct << "e.g. file " << seen.front().file << " in a folder "
                              << seen.front().folder;
        EXPECT_TRUE(ownerOnly);
        EXPECT_EQ(seen.back().file, 0600U);
    }
    ASSERT_EQ(b.code, 0) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("Cópia verificada"))) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("CLIENTE 50000"))) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("HORARIOS 200000"))) << b;
    if (server())
        ::chmod(QFile::encodeName(backup).constData(), 0644);

    const QString copy = file(QStringLiteral("restaurado.fdb"));
    const CommandRun r = admin({QStringLiteral("restore"), backup, local(copy)});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(tableSums(settings(copy)), original);

    Probe(settings(db)).exec(QStringLiteral("delete from HORARIOS where ID > 150000"));
    const CommandRun replaced =
        admin({QStringLiteral("restore"), backup, local(db), QStringLiteral("--replace")});
    ASSERT_EQ(replaced.code, 0) << replaced;
    EXPECT_EQ(tableSums(settings(db)), original);

    // The upgrade's own verified backup, and its rows checked after the change.
    const CommandRun u =
        admin({QStringLiteral("upgrade"), local(db), QStringLiteral("--formatos-atuais")});
    ASSERT_EQ(u.code, 0) << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("50000 clientes e 200000 agendamentos conferidos")))
        << u;
    EXPECT_EQ(tableSums(settings(db)), original);

    // Nothing of the work is left beside the files but the upgrade's backup.
    QStringList left = QDir(dir.path()).entryList({QStringLiteral("*.fdb*")}, QDir::Files);
    left.removeIf(
        [](const QString& f) { return f.startsWith(QStringLiteral("agenda.fdb.antes-formatos")); });
    EXPECT_EQ(left, (QStringList{QStringLiteral("agenda.fdb"), QStringLiteral("restaurado.fdb")}));
}

INSTANTIATE_TEST_SUITE_P(Places, ClinicBackup, ::testing::Values(Place::Embedded, Place::Server),
                         [](const ::testing::TestParamInfo<Place>& p) {
                             return p.param == Place::Embedded ? "Embedded" : "Server";
                         });

} // namespace
