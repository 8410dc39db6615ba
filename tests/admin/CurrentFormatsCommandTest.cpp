#include "AdminProcess.h"
#include "common/TestDatabase.h"
#include "data/DataModule.h"
#include "data/IBDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<Value>>;

/// The database command choosing today's formats, run as a clinic runs it.
class CurrentFormatsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther |
                                              QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ExeGroup);
    }
    CommandRun admin(const QStringList& arguments) {
        return runAdmin(adminEnvironment(dir), arguments, {}, 120000);
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    static ConnectionSettings embedded(const QString& path) {
        ConnectionSettings s;
        s.DatabaseName = path;
        s.user_name = QStringLiteral("SYSDBA");
        return s;
    }
    /// The type of each column of the four tables, in order (RDB$FIELD_TYPE, scale).
    static Rows columnTypes(const ConnectionSettings& s) {
        return Probe(s).rows(QStringLiteral(
            "select trim(RF.RDB$RELATION_NAME), trim(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
            "F.RDB$FIELD_SCALE, coalesce(RF.RDB$NULL_FLAG, 0) from RDB$RELATION_FIELDS RF "
            "join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE where "
            "RF.RDB$RELATION_NAME in ('CLIENTE', 'EXAMES', 'FUNCIONARIOS', 'HORARIOS') "
            "order by 1, RF.RDB$FIELD_POSITION"));
    }
    /// Every key and index of the four tables with its columns, and whether it is active.
    static Rows indexes(const ConnectionSettings& s) {
        return Probe(s).rows(QStringLiteral(
            "select trim(I.RDB$RELATION_NAME), trim(I.RDB$INDEX_NAME), "
            "coalesce(I.RDB$UNIQUE_FLAG, 0), coalesce(I.RDB$INDEX_INACTIVE, 0), "
            "trim(S.RDB$FIELD_NAME), trim(C.RDB$CONSTRAINT_TYPE) from RDB$INDICES I "
            "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
            "left join RDB$RELATION_CONSTRAINTS C on C.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
            "where I.RDB$RELATION_NAME in ('CLIENTE', 'EXAMES', 'FUNCIONARIOS', 'HORARIOS') "
            "order by 2, S.RDB$FIELD_POSITION"));
    }
    static bool chosen(const ConnectionSettings& s) {
        TDataModule1 module(s);
        return module.IBDatabase1.options().formatosAtuais;
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/agenda-formatos-test-XXXXXX")};
};

// create --formatos-atuais makes the database with the CPF columns BIGINT, every key and index
// of the script, and the choice recorded, which the program reads at attach; a plain create
// makes the database as always, without the settings table.
TEST_F(CurrentFormatsCommand, CreateWithTheOptionMakesBigintCpfsAndRecordsTheChoice) {
    const QString plain = file(QStringLiteral("plain.fdb"));
    const QString current = file(QStringLiteral("atual.fdb"));
    const CommandRun p = admin({QStringLiteral("create"), plain});
    ASSERT_EQ(p.code, 0) << p;
    const CommandRun c =
        admin({QStringLiteral("create"), current, QStringLiteral("--formatos-atuais")});
    ASSERT_EQ(c.code, 0) << c;
    EXPECT_TRUE(c.out.contains(QStringLiteral("formatos atuais"))) << c;

    EXPECT_FALSE(chosen(embedded(plain)));
    EXPECT_TRUE(chosen(embedded(current)));
    EXPECT_EQ(Probe(embedded(plain))
                  .scalar(QStringLiteral("select count(*) from RDB$RELATIONS where "
                                         "RDB$RELATION_NAME = 'AGENDA_OPCOES'")),
              Value(std::int32_t{0}));
    // The same columns, keys and indexes; only the two CPF columns are 64-bit (type 16).
    Rows types = columnTypes(embedded(plain));
    for (auto& row : types)
        if ((row[0] == Value(QStringLiteral("CLIENTE")) &&
             row[1] == Value(QStringLiteral("ID_CPF"))) ||
            (row[0] == Value(QStringLiteral("HORARIOS")) &&
             row[1] == Value(QStringLiteral("ID_CLIENTE"))))
            row[2] = Value(std::int32_t{16});
    EXPECT_EQ(columnTypes(embedded(current)), types);
    EXPECT_EQ(indexes(embedded(current)), indexes(embedded(plain)));

    Probe probe(embedded(current));
    probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (52998224725, "
                              "'A', 'SUS', 'R', '1', 'B', 'C', '50000-000', '(81)98765-4321')"));
    EXPECT_ANY_THROW(probe.exec(QStringLiteral(
        "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, CIDADE, "
        "CEP, TELEFONE) values (52998224725, 'B', 'SUS', 'R', '1', 'B', 'C', '5', '6')")));
}

} // namespace
