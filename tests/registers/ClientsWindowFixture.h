#pragma once

#include "common/WindowTestSupport.h"
#include "data/text/FieldText.h"
#include "registers/cadastro_clienteU.h"

#include <QDate>

/// The clients window over a fresh database, on a desk whose today is 2024-06-15: two-digit
/// years fall in the hundred years from 1974, 75 is 1975.
class ClientsWindowFixture : public RegisterWindowTest<TCADASTRO_CLIENTES> {
public:
    void SetUp() override {
        RegisterWindowTest::SetUp();
        FieldText::setToday(QDate(2024, 6, 15));
    }
    void TearDown() override {
        RegisterWindowTest::TearDown();
        FieldText::setToday(QDate());
    }
};
