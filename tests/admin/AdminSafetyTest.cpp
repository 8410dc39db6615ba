/*
 * Runs the database command as a separate process and judges it by exit code, output text and the
 * files it leaves. The fixture gives a test its own temporary folder; databases are made by the
 * command itself, filled through a direct connection, then handed to further commands. Two
 * measures tell whether anything changed: files() compares bytes, and tableChecksums() compares
 * rows where bytes may rightly differ, as after a restore. Opening a database can itself alter its
 * bytes, so snapshots are taken and compared before a test reads rows again. The tests that need a
 * server skip themselves when none is available.
 */
#include "AdminProcess.h"
#include "common/TcpProxy.h"
#include "common/TestDatabase.h"
#include "data/text/Errors.h"

#include <QCryptographicHash>
#include <chrono>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <QProcess>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The database command's failures as a clinic's administrator meets them: each leaves every
/// file it was given byte for byte as it was and says so with a non-zero exit code.
class AdminSafety : public ::testing::Test {
protected:
    // A failed assertion here makes googletest skip the test body, so no test goes on with a
    // folder that was never made.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        openToServer(dir);
    }

    // Runs the command to its end and returns its code and both output streams. The password
    // travels in ISC_PASSWORD and not among the arguments; with an empty one this function leaves
    // the variable as adminEnvironment() set it.
    CommandRun admin(const QStringList& arguments, const QString& password = {}) {
        QProcessEnvironment env = adminEnvironment(dir);
        if (!password.isEmpty())
            env.insert(QStringLiteral("ISC_PASSWORD"), password);
        // With neither display variable set, the command has to do its work, the schedule's PDF
        // included, without a graphical session, as it would under cron.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return runAdmin(env, arguments, {}, 120000);
    }

    // Gives the path whether or not the file exists; nothing is created.
    QString file(const QString& name) const { return dir.filePath(name); }

    /// A database with rows in all four tables: 200 clients, 20 of everything else.
    static void fill(const ConnectionSettings& s) {
        // One block run by the engine does all the inserts. For i = 20 it adds client 20, an exam
        // priced 20.5, a doctor and an appointment at 08:20 for client 20; from i = 21 on it adds
        // clients alone. The null in the client row gives the checksums a null to carry through a
        // backup. The appointments fall on 2024-05-01, the day the schedule cases ask for.
        Probe p(s);
        p.exec(QStringLiteral(
            "execute block as declare i int = 1; begin while (i <= 200) do begin "
            "insert into CLIENTE values (:i, 'CLIENTE ' || :i, 'PLANO', null, '1980-01-02', "
            "'RUA', '1', 'BAIRRO', 'CIDADE', '01234-567', '(11)5555-0000'); "
            "if (i <= 20) then begin "
            "insert into EXAMES values (gen_id(GEN_EXAMES_ID, 1), 'EXAME ' || :i, :i + 0.5); "
            "insert into FUNCIONARIOS values (gen_id(GEN_FUNCIONARIOS_ID, 1), 'MEDICO ' || :i, "
            "'MEDICO'); "
            "insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), '2024-05-01', "
            "dateadd(:i minute to time '08:00'), 1, :i, 2, 3); end i = i + 1; end end"));
    }

    /// Every file of the folder (and its sub-folders) with the sha256 of its bytes; a file
    /// that is not a regular file with its kind, never opened.
    static std::map<std::string, std::string> files(const QString& folder) {
        // Keyed by the path relative to the folder, so comparing two maps shows a changed file as
        // well as one that appeared or vanished. Permissions and times are not part of the
        // comparison.
        std::map<std::string, std::string> all;
        const QDir root(folder);
        // A lambda cannot name itself, so it receives itself as its first argument in order to go
        // into sub-folders.
        const auto walk = [&](const auto& self, const QString& path) -> void {
            // System brings in pipes and broken links, Hidden the dot files; without them a work
            // file left under such a name would go unnoticed.
            for (const QFileInfo& i : QDir(path).entryInfoList(
                     QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
                const std::string name = root.relativeFilePath(i.filePath()).toStdString();
                // lstat looks at the entry itself: a link is recorded as "special" and never
                // followed out of the folder.
                struct stat st {};
                ::lstat(QFile::encodeName(i.filePath()).constData(), &st);
                if (S_ISDIR(st.st_mode)) {
                    // The folder has an entry of its own, so even an empty one left behind makes
                    // the maps differ.
                    all[name] = "folder";
                    self(self, i.filePath());
                } else if (S_ISREG(st.st_mode)) {
                    // Opening comes after the kind is known, because opening a pipe for reading
                    // would wait for a writer that never comes.
                    QFile f(i.filePath());
                    all[name] =
                        f.open(QIODevice::ReadOnly)
                            ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                  .toHex()
                            : QByteArray("unreadable");
                } else {
                    all[name] = S_ISFIFO(st.st_mode) ? "pipe" : "special";
                }
            }
        };
        walk(walk, folder);
        return all;
    }

    // Only the path is set; everything else keeps the default of ConnectionSettings, so no server,
    // user or password is named.
    static ConnectionSettings embedded(const QString& path) {
        ConnectionSettings s;
        s.DatabaseName = path;
        return s;
    }

    /// The clients a database holds, -1 when it cannot be read.
    static long clients(const QString& path) {
        try {
            return Probe(embedded(path)).count(QStringLiteral("CLIENTE"));
        } catch (const AppError& e) {
            // Adds a failure without ending the test, so the remaining cases still run; the -1
            // cannot equal an expected count.
            ADD_FAILURE() << e.message().toStdString();
            return -1;
        }
    }

    // The first half, rounded down: 1001 bytes give 500. The beginning of a backup is kept, so it
    // still looks like one until the data runs out. A file that cannot be opened gives an empty
    // array.
    static QByteArray halfOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(f.size() / 2) : QByteArray();
    }
    // Replaces whatever the file held. The bytes are on disk on return, since f closes as it goes
    // out of scope. A failed ASSERT leaves this function only; the calling test goes on, marked as
    // failed.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Made with the fixture, before SetUp, and deleted with all it holds when the fixture goes.
    // googletest builds a new fixture for each test, so fixed names such as agenda.fdb do not
    // clash between tests.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/agenda-admin-safety-XXXXXX")};
};

struct FaultCase {
    const char* what;
    QStringList arguments; ///< {name} stands for the file of that name in the test's folder
    // In the table below, 2 goes with a command line refused with its usage text, and 1 with a
    // command that was understood but could not do its work.
    int code;
    // A fragment of the expected message, in UTF-8, looked for in the error stream alone.
    const char* says;
    bool heldOpen = false; ///< another program has the database open meanwhile
};

// Replaces whole arguments only: "{agenda.fdb}" becomes file("agenda.fdb"), while "--replace" or a
// date passes through unchanged. The table can thus be written before the folder of a case exists.
QStringList expand(const QStringList& arguments, const std::function<QString(QString)>& file) {
    QStringList out;
    for (const QString& a : arguments)
        out << (a.startsWith(u'{') && a.endsWith(u'}') ? file(a.mid(1, a.size() - 2)) : a);
    return out;
}

TEST_F(AdminSafety, EveryFailureLeavesEveryFileAsItWasWithANonZeroExitCode) {
    // The files every case starts from, made once and copied into a folder of the case's own.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("modelo")));
    const auto model = [&](const QString& name) { return file(QStringLiteral("modelo/") + name); };
    ASSERT_EQ(admin({QStringLiteral("create"), model(QStringLiteral("agenda.fdb"))}).code, 0);
    // The rows must be in before the backup below is taken: the count of 200 at the end of each
    // case relies on them.
    fill(embedded(model(QStringLiteral("agenda.fdb"))));
    ASSERT_EQ(admin({QStringLiteral("create"), model(QStringLiteral("outro.fdb"))}).code, 0);
    const CommandRun b = admin({QStringLiteral("backup"), model(QStringLiteral("agenda.fdb")),
                                model(QStringLiteral("agenda.fbk"))});
    ASSERT_EQ(b.code, 0) << b;
    write(model(QStringLiteral("metade.fbk")), halfOf(model(QStringLiteral("agenda.fbk"))));
    // Plain text under a name that exists, used both as a false backup and as a file that a backup
    // must not overwrite unasked.
    write(model(QStringLiteral("notas.txt")), "lista de compras\n");

    // {nova.fdb} and {dia.csv} are not among the model files, so one left behind by a failed
    // command shows up as an extra entry in files(). {pipe} and {pasta} are made in the folder of
    // each case.
    const FaultCase cases[] = {
        // 1. The database open in the desk program.
        {"restore --replace over a database another program has open",
         {"restore", "{agenda.fbk}", "{agenda.fdb}", "--replace"},
         1,
         "o banco está aberto em outro programa; feche o Agenda e tente de novo",
         true},
        {"check of a database another program has open",
         {"check", "{agenda.fdb}"},
         1,
         "o banco está aberto em outro programa; feche o Agenda e tente de novo",
         true},
        // A backup and the day's schedule run beside the open program (see the program's tests).
        // 2. Not a backup.
        {"restore --replace from a text file",
         {"restore", "{notas.txt}", "{agenda.fdb}", "--replace"},
         1,
         "ficou como estava"},
        {"restore --replace with the arguments swapped",
         {"restore", "{agenda.fdb}", "{agenda.fbk}", "--replace"},
         1,
         "ficou como estava"},
        // 3. A backup cut short.
        {"restore --replace from a backup cut in half",
         {"restore", "{metade.fbk}", "{agenda.fdb}", "--replace"},
         1,
         "parou antes do fim"},
        {"restore of a backup cut in half into a new database",
         {"restore", "{metade.fbk}", "{nova.fdb}"},
         1,
         "nenhum banco foi criado"},
        // 4. Backup over an existing file.
        {"backup over another database",
         {"backup", "{agenda.fdb}", "{outro.fdb}"},
         1,
         "é um banco"},
        {"backup over another database with --replace",
         {"backup", "{agenda.fdb}", "{outro.fdb}", "--replace"},
         1,
         "é um banco"},
        {"backup over an existing file", {"backup", "{agenda.fdb}", "{notas.txt}"}, 1, "--replace"},
        {"backup over the database itself",
         {"backup", "{agenda.fdb}", "{agenda.fdb}", "--replace"},
         2,
         "uso: agenda-admin backup"},
        // 9. Outputs that are not regular files.
        {"backup into a named pipe",
         {"backup", "{agenda.fdb}", "{pipe}"},
         1,
         "não um arquivo comum"},
        {"backup into a folder", {"backup", "{agenda.fdb}", "{pasta}"}, 1, "não um arquivo comum"},
        {"restore into a named pipe",
         {"restore", "{agenda.fbk}", "{pipe}", "--replace"},
         1,
         "não um arquivo comum"},
        {"schedule CSV into a named pipe",
         {"schedule", "{agenda.fdb}", "--date", "2024-05-01", "--csv", "{pipe}"},
         1,
         "não um arquivo comum"},
        {"schedule PDF into a folder",
         {"schedule", "{agenda.fdb}", "--date", "2024-05-01", "--pdf", "{pasta}"},
         1,
         "não um arquivo comum"},
        // 10. Repeated and clashing options.
        {"--date given twice",
         {"schedule", "{agenda.fdb}", "--date", "2024-05-01", "--date", "2024-05-02", "--csv",
          "{dia.csv}"},
         2,
         "uso: agenda-admin schedule"},
        {"--csv and --pdf on one file",
         {"schedule", "{agenda.fdb}", "--date", "2024-05-01", "--csv", "{dia.csv}", "--pdf",
          "{dia.csv}"},
         2,
         "uso: agenda-admin schedule"},
        {"--user given twice",
         {"restore", "{agenda.fbk}", "{agenda.fdb}", "--replace", "--user", "A", "--user", "B"},
         2,
         "uso: agenda-admin restore"},
    };
    int n = 0;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases get caso-1, caso-2 and so on, so damage done by one cannot reach the next or the
        // model files.
        const QString folder = file(QStringLiteral("caso-%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/pasta")));
        for (const QString& name : QDir(model({})).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(model(name), folder + u'/' + name));
        // Nothing reads from this pipe. A plain open for writing would wait for a reader, so the
        // command has to find out what the output is before it opens it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600),
                  0);
        const QString db = folder + QStringLiteral("/agenda.fdb");
        // Empty except in the cases that want the database open; it has to outlive the command and
        // the comparison of files below.
        std::unique_ptr<Probe> holder;
        if (c.heldOpen)
            holder = std::make_unique<Probe>(embedded(db));
        // Taken after the holder has attached, because attaching may write to the database's
        // header page and would otherwise count as a change made by the command.
        const auto start = files(folder);
        const CommandRun r =
            admin(expand(c.arguments, [&](const QString& name) { return folder + u'/' + name; }));
        EXPECT_EQ(r.code, c.code) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r;
        // A prompt that waits for a key must not reach either stream: nobody is there to answer
        // when the command runs from a script.
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("Press return"))) << r;
        // Compared while the holder is still attached and before clients() opens the database, so
        // that neither its leaving nor a new connection can alter the bytes first.
        EXPECT_EQ(files(folder), start) << r;
        holder.reset();
        // What a desk would find there next.
        EXPECT_EQ(clients(db), 200) << r;
    }
}

/// Per table, its rows and a checksum of every value of every row in key order.
std::map<std::string, std::pair<long, std::string>> tableChecksums(const ConnectionSettings& s) {
    // Unlike files(), this compares content: a restored database has other bytes than its original
    // but must give the same sums.
    Probe p(s);
    std::map<std::string, std::pair<long, std::string>> sums;
    // The hash is new for each table, so a difference points to the table it is in.
    for (const char* table : {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"}) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The hash depends on the order of the rows, and a restore may store them in another one;
        // sorting by the first column makes the two comparable.
        const auto rows = p.rows(QStringLiteral("select * from %1 order by 1").arg(table));
        for (const auto& row : rows)
            for (const Value& v : row)
                hash.addData(std::visit(
                                 [](const auto& x) -> QString {
                                     using T = std::decay_t<decltype(x)>;
                                     // The mark keeps a null apart from an empty string, which
                                     // adds just "|". The closing "|" keeps neighbouring values
                                     // apart: "ab", "c" gives "ab|c|" and "a", "bc" gives "a|bc|".
                                     // Numbers are written with 17 significant digits, enough to
                                     // tell any two doubles apart.
                                     if constexpr (std::is_same_v<T, std::monostate>)
                                         return QStringLiteral("<null>|");
                                     else if constexpr (std::is_same_v<T, QString>)
                                         return x + u'|';
                                     else if constexpr (std::is_same_v<T, QDate> ||
                                                        std::is_same_v<T, QTime>)
                                         return x.toString(Qt::ISODateWithMs) + u'|';
                                     else
                                         return QString::number(x, 'g', 17) + u'|';
                                 },
                                 v)
                                 .toUtf8());
        // The row count is kept beside the hash so that a failed comparison shows missing rows as
        // a number, and tests can check it alone.
        sums[table] = {static_cast<long>(rows.size()), hash.result().toHex().toStdString()};
    }
    return sums;
}

TEST_F(AdminSafety, RoundTripKeepsEveryRowOfEveryTableAndLeavesOwnerOnlyFiles) {
    const QString db = file(QStringLiteral("agenda.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    fill(embedded(db));
    const auto original = tableChecksums(embedded(db));
    // Shows that the later comparisons are made on tables with rows; two empty databases would
    // match as well.
    EXPECT_EQ(original.at("CLIENTE").first, 200);
    EXPECT_EQ(original.at("HORARIOS").first, 20);

    // An old backup of the same name is replaced only when asked.
    const QString backup = file(QStringLiteral("agenda.fbk"));
    // With this file in place the backup needs --replace; the fault table above has the same
    // command refused without it.
    write(backup, "copia antiga\n");
    const CommandRun b = admin({QStringLiteral("backup"), db, backup, QStringLiteral("--verify"),
                                QStringLiteral("--replace")});
    ASSERT_EQ(b.code, 0) << b;
    EXPECT_TRUE(b.out.contains(QStringLiteral("CLIENTE 200"))) << b;
    // Tests the read and write bits of group and others; the result must be empty whatever the
    // owner may do.
    EXPECT_EQ(QFileInfo(backup).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions{});

    // This name does not exist yet, so the restore needs no --replace.
    const QString copy = file(QStringLiteral("restaurado.fdb"));
    const CommandRun r = admin({QStringLiteral("restore"), backup, copy});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(tableChecksums(embedded(copy)), original);
    for (const QString& f : {backup, copy})
        EXPECT_EQ(QFileInfo(f).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::Permissions{})
            << f.toStdString();

    // Over the live database once nothing holds it open.
    Probe(embedded(db)).exec(QStringLiteral("delete from HORARIOS"));
    // The Probe in the line above is a temporary and is gone when its statement ends. Were it
    // still attached, the restore would be refused because the database is open.
    const CommandRun replaced =
        admin({QStringLiteral("restore"), backup, db, QStringLiteral("--replace")});
    ASSERT_EQ(replaced.code, 0) << replaced;
    // The 20 appointments just deleted are back, which shows that the database was really replaced
    // and not merely reported as such.
    EXPECT_EQ(tableChecksums(embedded(db)), original);
    // Nothing of the work is left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("agenda.fbk"), QStringLiteral("agenda.fdb"),
                           QStringLiteral("restaurado.fdb")}));
}

TEST_F(AdminSafety, CheckNamesTheDamagedTableAndPagesInPortuguese) {
    const QString db = file(QStringLiteral("agenda.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    fill(embedded(db));
    // A data page overwritten in the middle, as a failing disk would leave it.
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Finds a client's name in the raw bytes, which puts the damage on a page holding rows of
    // CLIENTE, the table the message must name. indexOf gives -1 when the text is missing, and the
    // next line then stops the test before anything is overwritten.
    const qsizetype at = f.readAll().indexOf("CLIENTE 150");
    ASSERT_GT(at, 0);
    // The integer division rounds down to the start of the 8192-byte page. With the name at 20000,
    // 20000 / 8192 is 2, the page starts at 16384, and the bytes from 16404 to 16443 are
    // overwritten.
    ASSERT_TRUE(f.seek((at / 8192) * 8192 + 20));
    f.write(QByteArray(40, '\xff'));
    // Writes out what QFile still buffers; the command is another process and reads the file from
    // disk.
    f.close();
    const CommandRun bad = admin({QStringLiteral("check"), db});
    EXPECT_EQ(bad.code, 1) << bad;
    EXPECT_TRUE(bad.err.contains(QStringLiteral("encontrou erros: o banco está danificado")))
        << bad;
    // One page was damaged, hence one error. The text stops before the page number, which depends
    // on where the engine put the row.
    EXPECT_TRUE(bad.err.contains(QStringLiteral("tabela CLIENTE: 1 erro na página "))) << bad;
    // Damage that was found is a result of the check; the message must not read as though the
    // check itself had failed.
    EXPECT_FALSE(bad.err.contains(QStringLiteral("falhou"))) << bad;
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Nada foi alterado"))) << bad;
}

// The same failures through a server: the files are where the server sees them.
TEST_F(AdminSafety, OnTheServerAFailedRestoreOrBackupLeavesTheDatabaseAsItWas) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    // The password goes through the environment and the user as arguments, added to the end of
    // each command below.
    const QString password = qEnvironmentVariable("AGENDA_TEST_PASSWORD");
    const QStringList as{QStringLiteral("--user"), qEnvironmentVariable("AGENDA_TEST_USER")};
    // Put before a path, this makes the command reach the database through the server. Backup
    // files are named without it, and the test reads the same paths directly, so both sides must
    // see one file system.
    const QString remote = TestServer::address() + u':';
    const QString db = file(QStringLiteral("servidor.fdb"));
    ASSERT_EQ(admin(QStringList{QStringLiteral("create"), remote + db} + as, password).code, 0);
    fill(TestServer::settingsFor(db));
    const auto original = tableChecksums(TestServer::settingsFor(db));
    const QString backup = file(QStringLiteral("servidor.fbk"));
    const CommandRun b = admin(
        QStringList{QStringLiteral("backup"), remote + db, backup, QStringLiteral("--verify")} + as,
        password);
    ASSERT_EQ(b.code, 0) << b;
    // The mode 0644 set below lets a server running under another account read these inputs; the
    // command leaves its backups closed to group and others.
    write(file(QStringLiteral("metade.fbk")), halfOf(backup));
    write(file(QStringLiteral("notas.txt")), "lista de compras\n");
    ::chmod(QFile::encodeName(file(QStringLiteral("metade.fbk"))).constData(), 0644);
    ::chmod(QFile::encodeName(file(QStringLiteral("notas.txt"))).constData(), 0644);
    ::chmod(QFile::encodeName(backup).constData(), 0644);

    // Needs no exit code, since both cases expect 1, and holds full paths, as there is one folder
    // for all.
    struct Case {
        const char* what;
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {"restore --replace from a text file",
         {QStringLiteral("restore"), file(QStringLiteral("notas.txt")), remote + db,
          QStringLiteral("--replace")},
         "ficou como estava"},
        {"restore --replace from a backup cut in half",
         {QStringLiteral("restore"), file(QStringLiteral("metade.fbk")), remote + db,
          QStringLiteral("--replace")},
         "parou antes do fim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a change is charged to the command that made it.
        const auto start = files(dir.path());
        const CommandRun r = admin(c.arguments + as, password);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r;
        EXPECT_EQ(files(dir.path()), start) << r;
    }
    // Read after the loop and not inside it: the connection could change the header page between a
    // snapshot and its comparison.
    EXPECT_EQ(tableChecksums(TestServer::settingsFor(db)), original);

    // A backup never goes over a database. (Finding out attaches to it, which the server
    // notes in its header page; every row stays.)
    const QString other = file(QStringLiteral("outro.fdb"));
    // Left without rows, so the 0 clients expected below tell it apart from the filled database.
    ASSERT_EQ(admin(QStringList{QStringLiteral("create"), remote + other} + as, password).code, 0);
    // The target is given as a plain local path, without the server's prefix, and must still be
    // recognised as a database even though --replace is present.
    const CommandRun over = admin(
        QStringList{QStringLiteral("backup"), remote + db, other, QStringLiteral("--replace")} + as,
        password);
    EXPECT_EQ(over.code, 1) << over;
    EXPECT_TRUE(over.err.contains(QStringLiteral("é um banco de dados"))) << over;
    // Opening it also shows that it is still a database; a backup written over it could not be
    // attached to.
    EXPECT_EQ(tableChecksums(TestServer::settingsFor(other)).at("CLIENTE").first, 0);

    const QString copy = file(QStringLiteral("servidor-restaurado.fdb"));
    const CommandRun r =
        admin(QStringList{QStringLiteral("restore"), backup, remote + copy} + as, password);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(tableChecksums(TestServer::settingsFor(copy)), original);
    const CommandRun replaced = admin(
        QStringList{QStringLiteral("restore"), backup, remote + db, QStringLiteral("--replace")} +
            as,
        password);
    ASSERT_EQ(replaced.code, 0) << replaced;
    EXPECT_EQ(tableChecksums(TestServer::settingsFor(db)), original);
    // The filter leaves out the backups and the text file. The list comes sorted by name, where
    // "-" precedes ".", so servidor-restaurado.fdb stands before servidor.fdb.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.fdb")}, QDir::Files),
              (QStringList{QStringLiteral("outro.fdb"), QStringLiteral("servidor-restaurado.fdb"),
                           QStringLiteral("servidor.fdb")}));
}

// Without a session's runtime folder (cron, su) the engine's lock folder has a name anyone can
// guess in the shared temporary folder. One another user made first, or made open to others,
// is refused before the engine uses it. As root the command runs as nobody, since root uses the
// system's own lock folder.
TEST_F(AdminSafety, ALockFolderOthersCouldReachIsRefusedBeforeTheEngineUsesIt) {
    const bool root = ::geteuid() == 0;
    const uid_t uid = root ? 65534 : ::geteuid();
    // Must match the name the command builds from the user it runs as: for user 1000,
    // /tmp/agenda-firebird-1000. It lies outside the test's folder, so the test has to remove it
    // itself.
    const QString lock = QStringLiteral("/tmp/agenda-firebird-%1").arg(uid);
    const QByteArray lockPath = QFile::encodeName(lock);
    struct stat existing {};
    // The test deletes this path again and again, which would pull the folder from under a program
    // of the same user that is using it.
    if (!root && ::lstat(lockPath.constData(), &existing) == 0)
        GTEST_SKIP() << "this user's own lock folder is in use: " << lock.toStdString();
    // The unlink comes first and removes a file or a link; on a folder it fails and changes
    // nothing. Once a link is gone, the recursive removal cannot follow it and empty the folder it
    // points to.
    const auto clear = [&] {
        ::unlink(lockPath.constData());
        QDir(lock).removeRecursively();
    };
    clear();
    // Owned by the user who runs the command and closed to others, so when a link leads here the
    // link itself is the sole reason to refuse. It must stay empty throughout.
    const QString mine = file(QStringLiteral("minha-pasta"));
    ASSERT_TRUE(QDir().mkdir(mine));
    ::chmod(QFile::encodeName(mine).constData(), 0700);
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), uid, uid), 0);
    }

    // The other user runs a copy of the command and its script from a folder it may read: the
    // checkout may sit in a folder only its owner enters.
    QTemporaryDir commandCopy(QDir::tempPath() + QStringLiteral("/agenda-command-XXXXXX"));
    ASSERT_TRUE(commandCopy.isValid());
    const QString command = commandCopy.filePath(QStringLiteral("agenda-admin"));
    if (root) {
        const QString script = commandCopy.filePath(QStringLiteral("share/agenda/agenda.sql"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(script).absolutePath()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(AGENDA_ADMIN_BINARY), command));
        // The script keeps its place relative to the command, share/agenda beside the binary.
        ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(AGENDA_ADMIN_BINARY)).absolutePath() +
                                    QStringLiteral("/share/agenda/agenda.sql"),
                                script));
        // QTemporaryDir makes its folder for the owner alone, so each folder on the way to the
        // script has to be opened before the other user can reach it.
        for (const QString& folder :
             {commandCopy.path(), commandCopy.filePath(QStringLiteral("share")),
              QFileInfo(script).absolutePath()})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(script).constData(), 0644);
        ::chmod(QFile::encodeName(command).constData(), 0755);
    }

    // Starts the process itself instead of using admin(), because it has to take more variables
    // away and, as root, change the user first.
    const auto run = [&](const QString& database) {
        QProcessEnvironment env = adminEnvironment(dir);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // Qt's runtime folder then goes under the temporary folder: the test's own, for the
        // user running the tests (the lock folder's place does not follow it).
        if (!root)
            env.insert(QStringLiteral("TMPDIR"), dir.path());
        // Left set, this would let the tests' environment choose the lock folder in place of the
        // command.
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        // The engine's own configuration, which nobody may read where the tests keep theirs.
        env.remove(QStringLiteral("FIREBIRD"));
        QProcess p;
        p.setProcessEnvironment(env);
        QStringList arguments{QStringLiteral("create"), database};
        if (root) {
            // setpriv changes user and group, drops the supplementary groups and then becomes the
            // command, so the exit code read below is the command's own.
            p.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                QStringLiteral("--regid=%1").arg(uid),
                                QStringLiteral("--clear-groups"), command} +
                        arguments);
        } else {
            p.start(QStringLiteral(AGENDA_ADMIN_BINARY), arguments);
        }
        p.waitForFinished(60000);
        // A crash is turned into -1, which matches neither the 1 nor the 0 expected below.
        return CommandRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                          QString::fromUtf8(p.readAllStandardOutput()),
                          QString::fromUtf8(p.readAllStandardError())};
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        // Only root can leave a folder there that belongs to someone other than the user running
        // the command; otherwise the case is passed over.
        bool rootOnly = false;
    };
    // Where a mode matters it is set with chmod after mkdir, since the umask trims what mkdir is
    // given: 0777 under umask 022 would become 0755.
    const Case cases[] = {
        {"open to everyone",
         [&] {
             ::mkdir(lockPath.constData(), 0700);
             ::chmod(lockPath.constData(), 0777);
             // As root the folder is handed to the user who runs the command, so that its mode,
             // and not its owner, is what gets it refused.
             if (root)
                 (void)::chown(lockPath.constData(), uid, uid);
         }},
        {"readable by others",
         [&] {
             ::mkdir(lockPath.constData(), 0700);
             ::chmod(lockPath.constData(), 0755);
             if (root)
                 (void)::chown(lockPath.constData(), uid, uid);
         }},
        {"another user's, owner-only", [&] { ::mkdir(lockPath.constData(), 0700); }, true},
        {"a link to a folder of the user's",
         [&] { (void)::symlink(QFile::encodeName(mine).constData(), lockPath.constData()); }},
        {"a file", [&] { write(lock, "x"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.rootOnly && !root)
            continue;
        SCOPED_TRACE(c.what);
        // Has to come before make(): mkdir and symlink fail when the path still holds what the
        // previous case left.
        clear();
        c.make();
        // A new name for each case, so a database found afterwards can only come from this run.
        const QString database = file(QStringLiteral("caso-%1.fdb").arg(++n));
        const CommandRun r = run(database);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("A pasta de travas do Firebird %1").arg(lock)))
            << r;
        // The refusal must come before the work begins: no database has been created.
        EXPECT_FALSE(QFileInfo::exists(database)) << r;
        // Had the link been followed, the engine's lock files would be lying here.
        EXPECT_TRUE(QDir(mine).isEmpty());
    }
    // Absent, it is made owner-only and used.
    clear();
    const CommandRun made = run(file(QStringLiteral("agenda.fdb")));
    EXPECT_EQ(made.code, 0) << made;
    struct stat st {};
    // lstat again, so a link to a suitable folder would not pass for a folder.
    ASSERT_EQ(::lstat(lockPath.constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    // Takes the folder out of /tmp, where the fixture's clean-up does not reach; a later run
    // without root would otherwise skip this test.
    clear();
}

// A link that went silent (the relay stops forwarding and keeps its sockets open) holds the
// command no longer than one call's bound (30 s): it ends with exit code 1 and says so.
TEST_F(AdminSafety, ASilentServerEndsTheCommandWithinTheCallBound) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const QString password = qEnvironmentVariable("AGENDA_TEST_PASSWORD");
    const QStringList as{QStringLiteral("--user"), qEnvironmentVariable("AGENDA_TEST_USER")};
    const QString db = file(QStringLiteral("servidor.fdb"));
    // Created through the server directly, before the relay exists, so that the backup is the one
    // command to meet the silence.
    ASSERT_EQ(admin(QStringList{QStringLiteral("create"), TestServer::address() + u':' + db} + as,
                    password)
                  .code,
              0);
    // The address has the form host/port, and section() takes what follows the slash:
    // "localhost/3051" gives 3051.
    TcpProxy relay(static_cast<std::uint16_t>(TestServer::address().section(u'/', 1).toUInt()));
    // Frozen before the command starts, so not even its first request gets an answer.
    relay.freeze();
    // A steady clock, since a change to the system's time during the wait would spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    const CommandRun r =
        admin(QStringList{QStringLiteral("backup"),
                          QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(db),
                          file(QStringLiteral("servidor.fbk"))} +
                  as,
              password);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("o servidor não respondeu em 30 s"))) << r;
    // Twice the 30 s bound: room for starting the process on a slow machine, yet too short for two
    // calls that each wait out the full bound one after the other.
    EXPECT_LT(waited, std::chrono::seconds{60});
    relay.thaw();
    // The failed backup must not leave an empty or partial file that could be taken for a good
    // one.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("servidor.fbk"))));
}

} // namespace
