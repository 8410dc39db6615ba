#include "BenchDatabase.h"

#include "data/DataModule.h"
#include "data/FbClient.h"
#include "data/FbStatement.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <malloc.h>
#include <stdexcept>

ConnectionSettings benchDatabase(const QString& name, const QStringList& fillStatements) {
    FbClient::api();
    const QString dir = qEnvironmentVariableIsSet("AGENDA_BENCH_DIR")
                            ? qEnvironmentVariable("AGENDA_BENCH_DIR")
                            : QStringLiteral("/tmp/agenda-bench");
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".fdb");
    ConnectionSettings s;
    s.DatabaseName = file;
    if (QFile::exists(file))
        return s;
    const QString partial = file + QStringLiteral(".new");
    QFile::remove(partial);
    const QString script = dir + QStringLiteral("/create.sql");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the database script");
    f.write(QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 8192 "
                           "DEFAULT CHARACTER SET NONE;\nINPUT '%2';\n")
                .arg(partial, QStringLiteral(AGENDA_SCHEMA_SQL))
                .toUtf8());
    f.close();
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script});
    if (!isql.waitForFinished(120000) || isql.exitCode() != 0)
        throw std::runtime_error("cannot create the benchmark database");
    {
        ConnectionSettings fill;
        fill.DatabaseName = partial;
        TDataModule1 dm(fill);
        for (const QString& sql : fillStatements) {
            FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
            st.prepare(sql);
            st.execute();
        }
        dm.IBTransaction1.Commit();
    }
    QFile::rename(partial, file);
    return s;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }
