#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "data/clinic/DataModule.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "forms/BitBtn.h"
#include "scheduling/agenda_diaU.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Who writes the day's schedule to a file: the database command, or the day's window with
/// its CSV and PDF buttons and its print preview printing to a file.
enum class Writer { CommandCsv, CommandPdf, WindowCsv, WindowPdf, WindowPrint };

const struct {
    Writer writer;
    const char* name;
    const char* suffix;
} Writers[] = {
    {Writer::CommandCsv, "schedule --csv", "csv"},
    {Writer::CommandPdf, "schedule --pdf", "pdf"},
    {Writer::WindowCsv, "the window's CSV...", "csv"},
    {Writer::WindowPdf, "the window's PDF...", "pdf"},
    {Writer::WindowPrint, "the window's print to a file", "pdf"},
};

/// What lies in a folder: each name with the sha256 of a file's bytes, or where a link points.
std::map<std::string, std::string> folderState(const QString& folder) {
    std::map<std::string, std::string> all;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                      QDir::System | QDir::Hidden)) {
        const QString path = folder + u'/' + name;
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        if (S_ISLNK(st.st_mode)) {
            all[name.toStdString()] = "link to " + QFile::symLinkTarget(path).toStdString();
        } else {
            QFile f(path);
            all[name.toStdString()] =
                f.open(QIODevice::ReadOnly)
                    ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString()
                    : "unreadable";
        }
    }
    return all;
}

/// The day's schedule window over a database with one appointment on the day.
class ScheduleFile : public WindowTestSupport {
protected:
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
        ASSERT_TRUE(dir.isValid());
        Probe probe(db.settings());
        probe.exec(QStringLiteral("insert into FUNCIONARIOS values (2, 'BRUNO LIMA', 'MEDICO')"));
        probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, TELEFONE, "
                                  "RUA, NUMERO_CASA, BAIRRO, CIDADE, CEP) values (111, 'JOAO "
                                  "PEREIRA', 'UNIMED', '(81)3333-4444', 'RUA A', '1', 'CENTRO', "
                                  "'RECIFE', '50000-000')"));
        probe.exec(QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_CLIENTE, ID_MEDICO) "
                                  "values (1, '2010-03-05', '10:30', 111, 2)"));
        module = db.connect();
        employees = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &module->IBDatabase1,
                                                &module->IBTransaction1);
        RecordSets::setupFuncionarios(*employees);
        employees->Open();
        w = std::make_unique<TAGENDA_DIA>(&module->IBDatabase1, &module->IBTransaction1,
                                          employees.get());
        w->runCreateHandler();
        w->dtdia->setDate(QDate(2010, 3, 5));
    }
    void TearDown() override {
        TAGENDA_DIA::setFileChooser({});
        w.reset();
        employees.reset();
        module.reset();
        WindowTestSupport::TearDown();
    }
    Form* window() const override { return w.get(); }

    /// Writes the day's schedule into `file` as `writer` does; returns what it said of a
    /// failure: the command's error output (after exit code 1), or the window's error boxes.
    QString write(Writer writer, const QString& file) {
        boxes.clear();
        switch (writer) {
        case Writer::CommandCsv:
        case Writer::CommandPdf: {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(
                QStringLiteral(AGENDA_ADMIN_BINARY),
                {QStringLiteral("schedule"), db.path(), QStringLiteral("--date"),
                 QStringLiteral("2010-03-05"),
                 writer == Writer::CommandCsv ? QStringLiteral("--csv") : QStringLiteral("--pdf"),
                 file});
            p.waitForFinished(60000);
            const QString err = QString::fromUtf8(p.readAllStandardError());
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
                return err.isEmpty() ? QStringLiteral("exit %1").arg(p.exitCode()) : err;
            }
            return {};
        }
        case Writer::WindowCsv:
        case Writer::WindowPdf:
            session([&] {
                TAGENDA_DIA::setFileChooser(
                    [file](QWidget*, const QString&, const QString&, const QString&) {
                        TAGENDA_DIA::setFileChooser({});
                        return file;
                    });
                click(writer == Writer::WindowCsv ? w->BitBtn5 : w->BitBtn4);
            });
            break;
        case Writer::WindowPrint:
            session([&] {
                // The preview's Imprimir, then the print dialog's file printer with the name
                // typed, as a user prints to a file; Qt asks before it prints over a file.
                QTimer answer;
                answer.setInterval(50);
                QObject::connect(&answer, &QTimer::timeout, [&] {
                    QWidget* top = QApplication::activeModalWidget();
                    if (auto* box = qobject_cast<QMessageBox*>(top)) {
                        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                            QTimer::singleShot(0, yes, &QAbstractButton::click);
                    } else if (auto* print = qobject_cast<QPrintDialog*>(top)) {
                        if (auto* printers =
                                print->findChild<QComboBox*>(QStringLiteral("printers")))
                            printers->setCurrentIndex(printers->count() - 1);
                        if (auto* name = print->findChild<QLineEdit*>(QStringLiteral("filename")))
                            name->setText(file);
                        if (auto* buttons = print->findChild<QDialogButtonBox*>())
                            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
                                QTimer::singleShot(0, ok, &QPushButton::click);
                    } else if (auto* preview = qobject_cast<QPrintPreviewDialog*>(top)) {
                        for (QAction* a : preview->findChildren<QAction*>())
                            if (a->text() == QStringLiteral("Imprimir") ||
                                a->text() == QStringLiteral("Print")) {
                                // Later: its dialog's loop must not run inside this timer's slot.
                                QTimer::singleShot(0, a, &QAction::trigger);
                                break;
                            }
                    }
                });
                answer.start();
                click(w->BitBtn3);
            });
            break;
        }
        return boxes.join(u'\n');
    }

    TestDatabase db;
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<IBDataSet> employees;
    std::unique_ptr<TAGENDA_DIA> w;
    QTemporaryDir dir;
};

// The day's schedule, written by a daily job or from the window into a shared folder, never
// writes through a link planted under its name (onto the database the link points at), never
// over a database, and replaces an earlier schedule of the same name.
TEST_F(ScheduleFile, NeverWritesThroughALinkOrOverADatabaseAndReplacesAnEarlierSchedule) {
    struct Case {
        const char* what;
        const char* name; ///< the file named; SUFFIX stands for the writer's
        const char* link; ///< what a link of that name points at, when one is planted
        const char* says; ///< the refusal; null: written
        /// Qt's print dialog, before it lets the window print to a file, opens the name to
        /// append (which changes no file there) and removes the file it made there: a link to
        /// no file is gone, an empty file left where it pointed, before the window writes.
        bool throughPrintDialog = true;
    };
    const Case cases[] = {
        {"a link to the clinic's database", "agenda-hoje.SUFFIX", "agenda.fdb",
         "agenda-hoje.SUFFIX é um link simbólico: a agenda do dia nunca é gravada através de um "
         "link; nada foi gravado nem alterado"},
        {"a link to an earlier schedule", "agenda-hoje.SUFFIX", "ontem.SUFFIX",
         "é um link simbólico"},
        {"a link to no file yet", "agenda-hoje.SUFFIX", "nova.SUFFIX", "é um link simbólico",
         false},
        {"the database itself", "agenda.fdb", nullptr,
         "agenda.fdb é um banco de dados: a agenda do dia nunca é gravada sobre um banco; nada "
         "foi alterado"},
        {"an earlier schedule of that name", "ontem.SUFFIX", nullptr, nullptr},
        {"a new file", "agenda-hoje.SUFFIX", nullptr, nullptr},
    };
    int n = 0;
    for (const auto& writer : Writers) {
        for (const Case& c : cases) {
            if (writer.writer == Writer::WindowPrint && !c.throughPrintDialog)
                continue;
            SCOPED_TRACE(std::string(writer.name) + ": " + c.what);
            const QString folder = dir.filePath(QStringLiteral("caso-%1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(folder));
            const auto named = [&](const char* name) {
                return QString::fromUtf8(name).replace(QStringLiteral("SUFFIX"),
                                                       QLatin1String(writer.suffix));
            };
            const QString database = folder + QStringLiteral("/agenda.fdb");
            ASSERT_TRUE(QFile::copy(db.path(), database));
            {
                QFile earlier(folder + u'/' + named("ontem.SUFFIX"));
                ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
                earlier.write("a agenda de ontem\n");
            }
            const QString target = folder + u'/' + named(c.name);
            if (c.link) {
                ASSERT_EQ(::symlink(QFile::encodeName(named(c.link)).constData(),
                                    QFile::encodeName(target).constData()),
                          0);
            }
            const auto before = folderState(folder);

            const QString said = write(writer.writer, target);
            if (c.says) {
                EXPECT_TRUE(said.contains(named(c.says))) << said.toStdString();
                EXPECT_EQ(folderState(folder), before);
            } else {
                EXPECT_TRUE(said.isEmpty()) << said.toStdString();
                auto expected = before;
                expected.erase(named(c.name).toStdString());
                auto after = folderState(folder);
                ASSERT_EQ(after.count(named(c.name).toStdString()), 1U);
                after.erase(named(c.name).toStdString());
                EXPECT_EQ(after, expected);
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                EXPECT_TRUE(bytes.startsWith(writer.suffix == std::string("pdf")
                                                 ? QByteArray("%PDF")
                                                 : QByteArray("\xEF\xBB\xBF"
                                                              "Data;")))
                    << bytes.left(40).toStdString();
                struct stat st {};
                ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_mode & 0777, 0600U);
            }
            // The database the link pointed at still opens with its rows.
            ConnectionSettings s;
            s.DatabaseName = database;
            try {
                EXPECT_EQ(Probe(s).count(QStringLiteral("HORARIOS")), 1);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the database does not open: " << e.what();
            }
        }
    }
}

} // namespace
