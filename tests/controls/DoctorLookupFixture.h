#pragma once

#include "ErrorsFixture.h"
#include "common/TestDatabase.h"
#include "controls/DBLookupComboBox.h"
#include "data/rows/DataSource.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

/// The four employees the lookups name, IDs 1 to 4.
const char* const Names[] = {"ANA SOUZA", "BRUNO LIMA", "BEATRIZ COSTA", "CARLOS DIAS"};

/// Appointments whose doctor (MEDICO) is looked up in the employees record set, over one
/// connection to a fresh database, a data source over the appointments and a plain window for
/// the controls under test; errors the controls report are collected instead of shown.
class DoctorLookupFixture : public ErrorsFixture {
protected:
    void TearDown() override {
        window.reset();
        appointments.reset();
        employees.reset();
        module.reset();
        restoreReporter();
        DBLookupComboBox::setSearchInterval(2000);
    }

    /// Stores the four named employees, `extraEmployees` more from ID 100 ("ZE 100" ...) and
    /// one appointment per doctor (IDs from 1, on 2010-03-05 from 09:00 hourly), then builds
    /// the record sets, still closed, the data source and the empty hidden window.
    void prepare(std::initializer_list<int> doctors, int extraEmployees = 0) {
        Probe probe(db.settings());
        for (int i = 0; i < int(std::size(Names)); ++i)
            probe.exec(QStringLiteral("insert into FUNCIONARIOS values (%1, '%2', 'MEDICO')")
                           .arg(i + 1)
                           .arg(QString::fromLatin1(Names[i])));
        if (extraEmployees > 0)
            probe.exec(QStringLiteral("execute block as declare i int = 0; begin while (i < %1) do "
                                      "begin insert into FUNCIONARIOS values (:i + 100, 'ZE ' || "
                                      "(:i + 100), 'MEDICO'); i = i + 1; end end")
                           .arg(extraEmployees));
        int id = 1;
        for (int doctor : doctors) {
            probe.exec(
                QStringLiteral("insert into HORARIOS (ID, DATA, HORA, ID_MEDICO) values (%1, "
                               "'2010-03-05', '%2:00', %3)")
                    .arg(id)
                    .arg(8 + id, 2, 10, QLatin1Char('0'))
                    .arg(doctor));
            ++id;
        }
        module = db.connect();
        employees = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &module->IBDatabase1,
                                                &module->IBTransaction1);
        RecordSets::setupFuncionarios(*employees);
        appointments = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"),
                                                   &module->IBDatabase1, &module->IBTransaction1);
        RecordSets::setupHorarios(*appointments, employees.get(), nullptr, nullptr);
        source = std::make_unique<DataSource>(appointments.get());
        window = std::make_unique<QWidget>();
    }
    /// Opens the employees, then the appointments, and shows the window.
    void openAndShow() {
        employees->Open();
        appointments->Open();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    Value doctor() const { return appointments->FieldByName(QStringLiteral("ID_MEDICO"))->value(); }

    TestDatabase db;
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<IBDataSet> employees;
    std::unique_ptr<IBDataSet> appointments;
    std::unique_ptr<DataSource> source;
    std::unique_ptr<QWidget> window;
};
