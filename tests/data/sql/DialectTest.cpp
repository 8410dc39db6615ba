/*
 * Builds a small database with the isql-fb tool, which must be installed, then takes one EXAMES
 * record through Open, Insert, Post and CommitRetaining on the application's own classes. A Probe
 * with the same settings reads back the generator and the stored row. The pass runs twice, with
 * and without a key drawn when the module opens, and must end the same way.
 */
#include "common/TestDatabase.h"
#include "data/clinic/DataModule.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An older database in SQL dialect 1: the connection lowers its dialect to the database's,
// and the generator is read without quotes, so the exams register works on it unchanged, its
// first key drawn ahead by the data module's first read (as the program's start draws it) or
// not.
TEST(Dialect, AnOlderDialectOneDatabaseIsWorkedOnInItsOwnDialect) {
    for (const bool drawnAhead : {false, true}) {
        SCOPED_TRACE(drawnAhead ? "first key drawn ahead" : "no key drawn ahead");
        // A new folder, and so a new database, for each pass: the generator starts from 0 again.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("old.fdb"));
        const QString script = dir.filePath(QStringLiteral("old.sql"));
        {
            // The enclosing block closes the file, which flushes it, before isql reads it.
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The dialect is set before CREATE DATABASE because the new database takes the dialect
            // in force at that moment.
            f.write(
                QStringLiteral("SET SQL DIALECT 1;\nCREATE DATABASE '%1' USER 'SYSDBA';\n"
                               "CREATE TABLE EXAMES (ID INTEGER NOT NULL, NOME_EXAME VARCHAR(20) "
                               "NOT NULL, VALOR_UNITARIO DOUBLE PRECISION NOT NULL);\n"
                               "CREATE GENERATOR GEN_EXAMES_ID;\nCOMMIT;\n")
                    .arg(file)
                    .toUtf8());
        }
        QProcess isql;
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script});
        // Also false when the tool could not be started, so a missing isql-fb stops the test here.
        ASSERT_TRUE(isql.waitForFinished(60000));
        ASSERT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString();

        ConnectionSettings s;
        s.DatabaseName = file;
        TDataModule1 dm(s,
                        drawnAhead ? QStringList{QStringLiteral("GEN_EXAMES_ID")} : QStringList{});
        EXPECT_EQ(dm.IBDatabase1.SQLDialect(), 1);
        Probe probe(s);
        // Drawing ahead has already moved the generator from 0 to 1 at this point; otherwise it is
        // untouched.
        EXPECT_EQ(probe.generator(QStringLiteral("GEN_EXAMES_ID")), drawnAhead ? 1 : 0);
        IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1);
        RecordSets::setupExames(ds);
        QStringList sent;
        ds.setStatementObserver([&](const QString& sql) { sent << sql; });
        ds.Open();
        ds.Insert();
        // Expected in both passes, although with a key drawn ahead the draw came before the
        // observer was set. The final check still wants the generator at 1, so seeing this text
        // must not mean that a second key was taken.
        EXPECT_TRUE(
            sent.contains(QStringLiteral("SELECT GEN_ID(GEN_EXAMES_ID, 1) FROM RDB$DATABASE")))
            << sent.join(QStringLiteral("\n")).toStdString();
        ds.FieldByName(QStringLiteral("NOME_EXAME"))->setValue(QStringLiteral("GLICEMIA"));
        ds.FieldByName(QStringLiteral("VALOR_UNITARIO"))->setValue(8.5);
        ds.Post();
        dm.IBTransaction1.CommitRetaining();

        const auto rows =
            probe.rows(QStringLiteral("select ID, NOME_EXAME, VALOR_UNITARIO from EXAMES"));
        // ASSERT instead of EXPECT, since the lines below index the first row.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], Value{std::int32_t{1}});
        EXPECT_EQ(rows[0][1], Value{QStringLiteral("GLICEMIA")});
        EXPECT_EQ(rows[0][2], Value{8.5});
        EXPECT_EQ(probe.generator(QStringLiteral("GEN_EXAMES_ID")), 1) << "one key drawn, and used";
    }
}

} // namespace
