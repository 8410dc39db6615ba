/*
 * Follows CPF numbers, some wider than 32 bits, through their check digits and display form, the
 * index that finds rows by key, and the clients and appointments record sets. Both record sets
 * share one module's connection and transaction, while a probe on its own connection checks what
 * was stored, so changes must be committed before the probe can see them.
 */
#include "common/TestDatabase.h"
#include "data/text/Cpf.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/rows/LookupIndex.h"
#include "data/clinic/RecordSets.h"

#include <gtest/gtest.h>

namespace {

// For 529.982.247-25, the first nine digits weighted 10 down to 2 sum to 295, which leaves 9
// modulo 11, and 11 - 9 gives the check digit 2. With that digit added and weights 11 down to 2
// the sum is 347, which leaves 6 and gives 5. Repeated digits such as 111.111.111-11 satisfy this
// arithmetic too, so they need a rule of their own.
TEST(Cpf, CheckDigitsByModulo11AndTheRepeatedDigitsRefused) {
    const struct {
        std::int64_t number;
        bool valid;
        const char* shown;
    } cases[] = {
        {52998224725LL, true, "529.982.247-25"},  {1234567890LL, true, "012.345.678-90"},
        {191LL, true, "000.000.001-91"},          {12345678909LL, true, "123.456.789-09"},
        {12345678900LL, false, "123.456.789-00"}, {52998224726LL, false, "529.982.247-26"},
        {52998224715LL, false, "529.982.247-15"}, {0LL, false, "000.000.000-00"},
        {11111111111LL, false, "111.111.111-11"}, {99999999999LL, false, "999.999.999-99"},
        {100000000000LL, false, "100000000000"},  {-52998224725LL, false, "-52998224725"},
    };
    // Formatting does not depend on validity: shorter numbers are padded to eleven digits, so 191
    // shows as 000.000.001-91, while a negative number or one of twelve digits is shown plain.
    for (const auto& c : cases) {
        EXPECT_EQ(Cpf::isValid(c.number), c.valid) << c.number;
        EXPECT_EQ(Cpf::format(c.number), QString::fromLatin1(c.shown));
    }
}

// 64-bit keys are found as the 32-bit ones are: small ones by their place, the others (a CPF
// past the 32-bit range) through the hash; a key of either width finds the same row.
TEST(LookupIndexTable, SixtyFourBitKeysAreFoundAndEitherWidthFindsTheSameRow) {
    LookupIndex index;
    index.sync(1);
    // A key's position here is the row that find returns. The 7 stands at 1 in 32 bits and at 2 in
    // 64, and the first one wins. Cut to 32 bits, 52998224725 becomes 1458617173, a key not in the
    // list, hence the -1 expected at the end.
    const std::vector<Value> keys{std::int64_t{52998224725LL}, std::int32_t{7}, std::int64_t{7},
                                  std::int64_t{-3000000000LL}, std::int64_t{12345678909LL}};
    for (const Value& k : keys)
        index.add(k);
    EXPECT_EQ(index.find(52998224725LL), 0);
    EXPECT_EQ(index.find(7), 1);
    EXPECT_EQ(index.find(-3000000000LL), 3);
    EXPECT_EQ(index.find(12345678909LL), 4);
    // The low 32 bits of a CPF are another key.
    EXPECT_EQ(index.find(static_cast<std::int32_t>(52998224725LL)), -1);
}

/// The clients and appointments record sets over a database made with today's formats.
class CurrentFormatsRecordSets : public ::testing::Test {
protected:
    // The order of these members matters: the module needs the database, and the record sets point
    // into the module, so they are built last and destroyed first.
    TestDatabase db{TestDatabase::Formats::Atuais};
    std::unique_ptr<TDataModule1> dm = db.connect();
    IBDataSet clientes{QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1};
    IBDataSet horarios{QStringLiteral("IBDataSet1"), &dm->IBDatabase1, &dm->IBTransaction1};

    void SetUp() override {
        // The options choose the setup of both record sets, so a module without today's formats
        // ends the setup here, before any test body runs.
        ASSERT_TRUE(dm->options().formatosAtuais);
        RecordSets::setupClientesFor(clientes, dm->options());
        RecordSets::setupHorariosFor(horarios, nullptr, &clientes, nullptr, dm->options());
    }
    Field* f(IBDataSet& ds, const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }
    // Leaves the new row unposted, so that a test can post it or watch the post being refused. The
    // values go in as text, through the same conversion as typed input.
    void typeClient(const QString& cpf, const QString& name) {
        clientes.Insert();
        f(clientes, "ID_CPF")->setText(cpf);
        for (const auto& [field, text] : {std::pair{"NOME_CLIENTE", name},
                                          {"CONVENIO", QStringLiteral("SUS")},
                                          {"RUA", QStringLiteral("R")},
                                          {"NUMERO_CASA", QStringLiteral("1")},
                                          {"BAIRRO", QStringLiteral("B")},
                                          {"CIDADE", QStringLiteral("C")},
                                          {"CEP", QStringLiteral("50000-000")},
                                          {"TELEFONE", QStringLiteral("(81)98765-4321")}})
            f(clientes, field)->setText(text);
    }
};

// A CPF past the 32-bit range goes through insert, refresh, update and delete as the number it
// is, and the appointments' client name is found by it.
TEST_F(CurrentFormatsRecordSets, ACpfPastThirtyTwoBitsIsStoredChangedFoundAndDeleted) {
    clientes.Open();
    typeClient(QStringLiteral("529.982.247-25"), QStringLiteral("MARIA"));
    clientes.Post();
    // Typed without punctuation and with a leading zero, this is stored as 1234567890; the zero
    // comes back only in the display text checked further down.
    typeClient(QStringLiteral("01234567890"), QStringLiteral("JOSE"));
    clientes.Post();
    // Without this commit the probe's connection would not see the two rows; retaining keeps the
    // transaction going for the edits that follow.
    dm->IBTransaction1.CommitRetaining();
    Probe probe(db.settings());
    EXPECT_EQ(probe.scalar(QStringLiteral("select NOME_CLIENTE from CLIENTE where ID_CPF = "
                                          "52998224725")),
              Value(QStringLiteral("MARIA")));

    clientes.First();
    EXPECT_EQ(f(clientes, "ID_CPF")->value(), Value(std::int64_t{52998224725LL}));
    EXPECT_EQ(f(clientes, "ID_CPF")->displayText(), QStringLiteral("529.982.247-25"));
    clientes.Edit();
    f(clientes, "NOME_CLIENTE")->setText(QStringLiteral("MARIA SILVA"));
    clientes.Post();
    clientes.Next();
    EXPECT_EQ(f(clientes, "ID_CPF")->displayText(), QStringLiteral("012.345.678-90"));
    clientes.Delete();
    dm->IBTransaction1.CommitRetaining();
    // Comparing the whole table shows both that the new name reached the right row and that the
    // deleted client is gone.
    EXPECT_EQ(probe.rows(QStringLiteral("select ID_CPF, NOME_CLIENTE from CLIENTE")),
              (std::vector<std::vector<Value>>{
                  {Value(std::int64_t{52998224725LL}), Value(QStringLiteral("MARIA SILVA"))}}));

    // The appointment is stored from the probe's connection before the record set is first opened,
    // so the opening query finds it.
    probe.exec(QStringLiteral("insert into HORARIOS values (1, '2024-06-12', '10:00', null, "
                              "52998224725, null, null)"));
    horarios.Open();
    EXPECT_EQ(f(horarios, "ID_CLIENTE")->value(), Value(std::int64_t{52998224725LL}));
    EXPECT_EQ(f(horarios, "ID_CLIENTE")->displayText(), QStringLiteral("529.982.247-25"));
    // The appointment row holds only the client's number; the name comes from the clients record
    // set, and is the edited one.
    EXPECT_EQ(f(horarios, "CLIENTE")->value(), Value(QStringLiteral("MARIA SILVA")));
}

// A number past 64 bits is refused with the integer message; a wrong check digit at post.
TEST_F(CurrentFormatsRecordSets, TooLongANumberAndAWrongCheckDigitAreRefused) {
    clientes.Open();
    clientes.Insert();
    try {
        // Twenty digits exceed the largest 64-bit integer, 9223372036854775807, so the conversion
        // fails as the text is set, before any post.
        f(clientes, "ID_CPF")->setText(QStringLiteral("99999999999999999999"));
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'99999999999999999999' is not a valid integer "
                                              "value for field 'ID_CPF'"));
    }
    // Drops the half-typed row, so that typeClient starts from a new one.
    clientes.Cancel();
    // The digits 123456789 call for 09, so 00 has a wrong last digit. It is still a valid integer,
    // so setting the text succeeds and only the post refuses it.
    typeClient(QStringLiteral("12345678900"), QStringLiteral("ANA"));
    try {
        clientes.Post();
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CPF inválido: 123.456.789-00"));
    }
    // A refused post leaves the row in insertion, so the number can be corrected without typing
    // the rest again.
    EXPECT_EQ(clientes.state(), IBDataSet::State::Insert);
    EXPECT_EQ(Probe(db.settings()).count(QStringLiteral("CLIENTE")), 0);
}

} // namespace
