#include "AdminProcess.h"
#include "common/TestDatabase.h"
#include "data/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

/// The database command's failures as a clinic's administrator meets them: each leaves every
/// file it was given byte for byte as it was and says so with a non-zero exit code.
class AdminSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The test server, running as another user or not, reaches the files here too.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    }

    CommandRun admin(const QStringList& arguments, const QString& password = {}) {
        QProcessEnvironment env = adminEnvironment(dir);
        if (!password.isEmpty())
            env.insert(QStringLiteral("ISC_PASSWORD"), password);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return runAdmin(env, arguments, {}, 120000);
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    /// A database with rows in all four tables: 200 clients, 20 of everything else.
    static void fill(const ConnectionSettings& s) {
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
        std::map<std::string, std::string> all;
        const QDir root(folder);
        const auto walk = [&](const auto& self, const QString& path) -> void {
            for (const QFileInfo& i : QDir(path).entryInfoList(
                     QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
                const std::string name = root.relativeFilePath(i.filePath()).toStdString();
                struct stat st {};
                ::lstat(QFile::encodeName(i.filePath()).constData(), &st);
                if (S_ISDIR(st.st_mode)) {
                    all[name] = "folder";
                    self(self, i.filePath());
                } else if (S_ISREG(st.st_mode)) {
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
            ADD_FAILURE() << e.message().toStdString();
            return -1;
        }
    }

    static QByteArray halfOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(f.size() / 2) : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/agenda-admin-safety-XXXXXX")};
};

struct FaultCase {
    const char* what;
    QStringList arguments; ///< {name} stands for the file of that name in the test's folder
    int code;
    const char* says;
    bool heldOpen = false; ///< another program has the database open meanwhile
};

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
    fill(embedded(model(QStringLiteral("agenda.fdb"))));
    ASSERT_EQ(admin({QStringLiteral("create"), model(QStringLiteral("outro.fdb"))}).code, 0);
    const CommandRun b = admin({QStringLiteral("backup"), model(QStringLiteral("agenda.fdb")),
                                model(QStringLiteral("agenda.fbk"))});
    ASSERT_EQ(b.code, 0) << b;
    write(model(QStringLiteral("metade.fbk")), halfOf(model(QStringLiteral("agenda.fbk"))));
    write(model(QStringLiteral("notas.txt")), "lista de compras\n");

    const FaultCase cases[] = {
        // 1. The database open in the desk program.
        {"restore --replace over a database another program has open",
         {"restore", "{agenda.fbk}", "{agenda.fdb}", "--replace"},
         1,
         "o banco está aberto em outro programa; feche o Agenda e tente de novo",
         true},
        {"backup of a database another program has open",
         {"backup", "{agenda.fdb}", "{nova.fbk}"},
         1,
         "o banco está aberto em outro programa; feche o Agenda e tente de novo",
         true},
        {"check of a database another program has open",
         {"check", "{agenda.fdb}"},
         1,
         "o banco está aberto em outro programa; feche o Agenda e tente de novo",
         true},
        {"schedule of a database another program has open",
         {"schedule", "{agenda.fdb}", "--date", "2024-05-01", "--csv", "{dia.csv}"},
         1,
         "o banco está aberto em outro programa; feche o Agenda e tente de novo",
         true},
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
        const QString folder = file(QStringLiteral("caso-%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/pasta")));
        for (const QString& name : QDir(model({})).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(model(name), folder + u'/' + name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600),
                  0);
        const QString db = folder + QStringLiteral("/agenda.fdb");
        std::unique_ptr<Probe> holder;
        if (c.heldOpen)
            holder = std::make_unique<Probe>(embedded(db));
        const auto start = files(folder);
        const CommandRun r =
            admin(expand(c.arguments, [&](const QString& name) { return folder + u'/' + name; }));
        EXPECT_EQ(r.code, c.code) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r;
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("Press return"))) << r;
        EXPECT_EQ(files(folder), start) << r;
        holder.reset();
        // What a desk would find there next.
        EXPECT_EQ(clients(db), 200) << r;
    }
}

} // namespace
