#include "AdminProcess.h"
#include "common/TestDatabase.h"
#include "data/clinic/DataModule.h"
#include "data/sql/IBDatabase.h"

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
        openToServer(dir);
    }
    CommandRun admin(const QStringList& arguments, const QString& password = {}) {
        QProcessEnvironment env = adminEnvironment(dir);
        if (!password.isEmpty())
            env.insert(QStringLiteral("ISC_PASSWORD"), password);
        return runAdmin(env, arguments, {}, 120000);
    }
    /// Rows in the four tables, the appointments pointing at clients, exams and employees.
    static void fill(const ConnectionSettings& s) {
        Probe p(s);
        p.exec(QStringLiteral(
            "execute block as declare i integer = 1; begin while (i <= 300) do begin "
            "insert into CLIENTE values (:i * 7919, 'CLIENTE ' || :i, 'PLANO', "
            "iif(mod(:i, 3) = 0, null, 'RG' || :i), dateadd(:i day to date '1950-01-01'), "
            "'RUA', :i, 'BAIRRO', 'CIDADE', '01234-567', '(11)5555-' || (1000 + :i)); "
            "if (i <= 40) then begin "
            "insert into EXAMES values (gen_id(GEN_EXAMES_ID, 1), 'EXAME ' || :i, :i + 0.25); "
            "insert into FUNCIONARIOS values (gen_id(GEN_FUNCIONARIOS_ID, 1), 'FUNC ' || :i, "
            "'MEDICO'); end "
            "insert into HORARIOS values (gen_id(GEN_HORARIOS_ID, 1), "
            "dateadd(mod(:i, 60) day to date '2024-05-01'), time '08:00' + mod(:i, 30) * 900, "
            "1 + mod(:i, 40), :i * 7919, 1 + mod(:i * 3, 40), iif(mod(:i, 2) = 0, null, "
            "1 + mod(:i, 40))); i = i + 1; end end"));
    }
    /// Every row of each table in key order, whole numbers as 64 bits (the widened columns
    /// then compare equal), with a checksum per table of the columns that are not widened.
    static std::vector<Rows> snapshot(const ConnectionSettings& s) {
        Probe p(s);
        std::vector<Rows> all;
        for (const char* sql :
             {"select * from CLIENTE order by ID_CPF", "select * from EXAMES order by ID",
              "select * from FUNCIONARIOS order by ID", "select * from HORARIOS order by ID",
              "select count(*), sum(mod(hash(NOME_CLIENTE || CONVENIO || coalesce(RG, '-') || "
              "coalesce(DATA_NASCIMENTO, '-') || RUA || NUMERO_CASA || BAIRRO || CIDADE || CEP || "
              "TELEFONE), 1000000007)) from CLIENTE",
              "select count(*), sum(mod(hash(ID || NOME_EXAME || VALOR_UNITARIO), 1000000007)) "
              "from EXAMES",
              "select count(*), sum(mod(hash(ID || NOME_FUNCIONARIO || TIPO_FUNCIONARIO), "
              "1000000007)) from "
              "FUNCIONARIOS",
              "select count(*), sum(mod(hash(ID || DATA || HORA || coalesce(ID_ATENDENTE, '-') || "
              "coalesce(ID_MEDICO, '-') || coalesce(ID_EXAME, '-')), 1000000007)) from HORARIOS",
              "select gen_id(GEN_EXAMES_ID, 0), gen_id(GEN_FUNCIONARIOS_ID, 0), "
              "gen_id(GEN_HORARIOS_ID, 0) from rdb$database",
              // Every appointment finds its client through the key.
              "select count(*) from HORARIOS H join CLIENTE C on C.ID_CPF = H.ID_CLIENTE"}) {
            Rows rows = p.rows(QString::fromUtf8(sql));
            for (auto& row : rows)
                for (Value& v : row)
                    if (std::int64_t n = 0;
                        std::holds_alternative<std::int32_t>(v) && wholeNumber(v, &n))
                        v = n;
            all.push_back(std::move(rows));
        }
        return all;
    }
    /// The column types with the two CPF columns as BIGINT.
    static Rows widened(Rows types) {
        for (auto& row : types)
            if ((row[0] == Value(QStringLiteral("CLIENTE")) &&
                 row[1] == Value(QStringLiteral("ID_CPF"))) ||
                (row[0] == Value(QStringLiteral("HORARIOS")) &&
                 row[1] == Value(QStringLiteral("ID_CLIENTE"))))
                row[2] = Value(std::int32_t{16});
        return types;
    }
    QStringList backups() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.fbk")}, QDir::Files);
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
    /// The names of the database's own tables, in order.
    static QStringList userTables(const ConnectionSettings& s) {
        QStringList names;
        for (const auto& row : Probe(s).rows(QStringLiteral(
                 "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 "
                 "order by 1")))
            names << std::get<QString>(row[0]);
        return names;
    }
    static bool chosen(const ConnectionSettings& s) {
        TDataModule1 module(s);
        return module.options().formatosAtuais;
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
    EXPECT_EQ(columnTypes(embedded(current)), widened(columnTypes(embedded(plain))));
    EXPECT_EQ(indexes(embedded(current)), indexes(embedded(plain)));

    Probe probe(embedded(current));
    probe.exec(QStringLiteral("insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, "
                              "NUMERO_CASA, BAIRRO, CIDADE, CEP, TELEFONE) values (52998224725, "
                              "'A', 'SUS', 'R', '1', 'B', 'C', '50000-000', '(81)98765-4321')"));
    EXPECT_ANY_THROW(probe.exec(QStringLiteral(
        "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, CIDADE, "
        "CEP, TELEFONE) values (52998224725, 'B', 'SUS', 'R', '1', 'B', 'C', '5', '6')")));
}

// upgrade --formatos-atuais on a filled database made without the option: a verified backup
// first, then every row, key and index found again with the CPF columns BIGINT and the choice
// recorded; a second run changes nothing and takes no backup.
TEST_F(CurrentFormatsCommand, UpgradeKeepsEveryRowKeyAndIndexAndIsHarmlessTwice) {
    const QString db = file(QStringLiteral("clinica.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    fill(embedded(db));
    const auto rows = snapshot(embedded(db));
    const Rows types = columnTypes(embedded(db));
    const Rows keys = indexes(embedded(db));
    ASSERT_EQ(rows[0].size(), 300u);
    ASSERT_EQ(rows[9], (Rows{{Value(std::int64_t{300})}}));

    const CommandRun u =
        admin({QStringLiteral("upgrade"), db, QStringLiteral("--formatos-atuais")});
    ASSERT_EQ(u.code, 0) << u;
    ASSERT_EQ(backups().size(), 1) << u;
    EXPECT_TRUE(u.out.contains(QDir::toNativeSeparators(file(backups()[0])))) << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("verificada"))) << u;
    EXPECT_TRUE(chosen(embedded(db)));
    EXPECT_EQ(snapshot(embedded(db)), rows);
    EXPECT_EQ(columnTypes(embedded(db)), widened(types));
    EXPECT_EQ(indexes(embedded(db)), keys);
    // The key refuses a second client with the same CPF; an 11-digit one fits.
    {
        Probe probe(embedded(db));
        EXPECT_ANY_THROW(probe.exec(QStringLiteral(
            "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, "
            "CIDADE, "
            "CEP, TELEFONE) values (7919, 'X', 'P', 'R', '1', 'B', 'C', '0', '1')")));
        probe.exec(QStringLiteral(
            "insert into CLIENTE (ID_CPF, NOME_CLIENTE, CONVENIO, RUA, NUMERO_CASA, BAIRRO, "
            "CIDADE, "
            "CEP, TELEFONE) values (52998224725, 'X', 'P', 'R', '1', 'B', 'C', '0', '1')"));
        probe.exec(QStringLiteral("delete from CLIENTE where ID_CPF = 52998224725"));
    }

    const CommandRun again =
        admin({QStringLiteral("upgrade"), db, QStringLiteral("--formatos-atuais")});
    EXPECT_EQ(again.code, 0) << again;
    EXPECT_TRUE(again.out.contains(QStringLiteral("já usa os formatos atuais"))) << again;
    EXPECT_EQ(backups().size(), 1);
    EXPECT_EQ(snapshot(embedded(db)), rows);
    EXPECT_EQ(indexes(embedded(db)), keys);
}

// Old clients whose key is no valid CPF (an 8-digit number, a short one) are named by the upgrade,
// which says they stay as they are; a client with a valid CPF is not named.
TEST_F(CurrentFormatsCommand, UpgradeNamesTheClientsWhoseStoredCpfFailsTheCheck) {
    const QString db = file(QStringLiteral("clinica.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    {
        Probe p(embedded(db));
        for (const char* client :
             {"111, 'ANA CURTA'", "22222222, 'BRUNO OITO'", "1234567890, 'CARLA VALIDA'"})
            p.exec(QStringLiteral("insert into CLIENTE values (%1, 'PLANO', null, null, 'RUA', "
                                  "'1', 'BAIRRO', 'CIDADE', '01234-567', '(11)5555-1000')")
                       .arg(QLatin1String(client)));
    }
    const CommandRun u =
        admin({QStringLiteral("upgrade"), db, QStringLiteral("--formatos-atuais")});
    ASSERT_EQ(u.code, 0) << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("2 clientes com um CPF guardado que não passa")))
        << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("ficam como estão"))) << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("000.000.001-11  ANA CURTA"))) << u;
    EXPECT_TRUE(u.out.contains(QStringLiteral("000.222.222-22  BRUNO OITO"))) << u;
    EXPECT_FALSE(u.out.contains(QStringLiteral("CARLA"))) << u;
    EXPECT_EQ(Probe(embedded(db)).count(QStringLiteral("CLIENTE")), 3);
}

// A database another program holds open is refused before anything is done; one whose change
// the server refuses (a foreign key on the CPF, which the upgrade does not move) is restored
// from the backup, and the command says so.
TEST_F(CurrentFormatsCommand, UpgradeRefusesADatabaseInUseAndRestoresTheBackupOnFailure) {
    const QString db = file(QStringLiteral("clinica.fdb"));
    ASSERT_EQ(admin({QStringLiteral("create"), db}).code, 0);
    fill(embedded(db));
    const auto rows = snapshot(embedded(db));
    {
        TDataModule1 desk(embedded(db));
        const CommandRun busy =
            admin({QStringLiteral("upgrade"), db, QStringLiteral("--formatos-atuais")});
        EXPECT_EQ(busy.code, 1) << busy;
        EXPECT_TRUE(busy.err.contains(QStringLiteral("em uso"))) << busy;
        EXPECT_TRUE(busy.err.contains(QStringLiteral("nada foi alterado"))) << busy;
    }
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_FALSE(chosen(embedded(db)));
    EXPECT_EQ(snapshot(embedded(db)), rows);

    Probe(embedded(db))
        .exec(QStringLiteral("create table RETORNOS (ID_CPF integer references CLIENTE (ID_CPF))"));
    const QStringList tablesBefore = userTables(embedded(db));
    const Rows types = columnTypes(embedded(db));
    const CommandRun failed =
        admin({QStringLiteral("upgrade"), db, QStringLiteral("--formatos-atuais")});
    EXPECT_EQ(failed.code, 1) << failed;
    EXPECT_TRUE(failed.err.contains(QStringLiteral("restaurado da cópia"))) << failed;
    EXPECT_EQ(backups().size(), 1);
    EXPECT_FALSE(chosen(embedded(db)));
    EXPECT_EQ(snapshot(embedded(db)), rows);
    EXPECT_EQ(columnTypes(embedded(db)), types);
    // Restored as the backup had it: without the settings table the failed run had made.
    EXPECT_EQ(userTables(embedded(db)), tablesBefore);

    // Without the option, upgrade leaves the formats alone.
    const CommandRun plain = admin({QStringLiteral("upgrade"), db});
    EXPECT_EQ(plain.code, 0) << plain;
    EXPECT_FALSE(chosen(embedded(db)));
    EXPECT_EQ(columnTypes(embedded(db)), types);
}

// On the server, a database another desk is attached to is refused with the number of its
// connections; once that desk has gone, the upgrade runs.
TEST_F(CurrentFormatsCommand, OnTheServerUpgradeRefusesADatabaseAnotherDeskHasOpen) {
    if (!TestServer::available())
        GTEST_SKIP() << "no test server";
    const QString user = qEnvironmentVariable("AGENDA_TEST_USER");
    const QString password = qEnvironmentVariable("AGENDA_TEST_PASSWORD");
    const QString remote = TestServer::address() + QLatin1Char(':');
    const QString db = file(QStringLiteral("servidor.fdb"));
    const QStringList as{QStringLiteral("--user"), user};
    ASSERT_EQ(admin(QStringList{QStringLiteral("create"), remote + db} + as, password).code, 0);
    fill(TestServer::settingsFor(db));
    const auto rows = snapshot(TestServer::settingsFor(db));
    const QStringList upgrade =
        QStringList{QStringLiteral("upgrade"), remote + db, QStringLiteral("--formatos-atuais")} +
        as;
    {
        TDataModule1 desk(TestServer::settingsFor(db));
        const CommandRun busy = admin(upgrade, password);
        EXPECT_EQ(busy.code, 1) << busy;
        EXPECT_TRUE(busy.err.contains(QStringLiteral("em uso por outro posto (1 conexão"))) << busy;
    }
    const CommandRun u = admin(upgrade, password);
    ASSERT_EQ(u.code, 0) << u;
    EXPECT_TRUE(chosen(TestServer::settingsFor(db)));
    EXPECT_EQ(snapshot(TestServer::settingsFor(db)), rows);
}

} // namespace
