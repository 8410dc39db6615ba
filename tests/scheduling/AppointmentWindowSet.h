#pragma once

#include "data/clinic/DataModule.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"
#include "scheduling/agendamentoU.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

/// The appointment window over a connection of its own, with the registers' record sets it
/// looks its names up in, built as the window set builds them and destroyed in reverse order.
struct AppointmentWindowSet {
    explicit AppointmentWindowSet(std::unique_ptr<TDataModule1> connection)
        : module(std::move(connection)), employees(open(RecordSets::setupFuncionarios)),
          // By the database's own formats, as the clients window sets its record set up.
          clients(
              open([this](IBDataSet& ds) { RecordSets::setupClientesFor(ds, module->options()); })),
          exams(open(RecordSets::setupExames)),
          window(std::make_unique<Thorario>(employees.get(), clients.get(), exams.get())) {
        window->runCreateHandler();
    }

    /// Moves the calendar to the day without a click, then clicks that day's cell.
    void clickCalendar(const QDate& day) const {
        window->MonthCalendar1->setSelectedDate(day);
        auto* view = window->MonthCalendar1->findChild<QTableView*>();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->currentIndex()).center());
    }

    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<IBDataSet> employees, clients, exams;
    std::unique_ptr<Thorario> window;

private:
    std::unique_ptr<IBDataSet> open(const std::function<void(IBDataSet&)>& setup) const {
        auto set = std::make_unique<IBDataSet>(QStringLiteral("IBDataSet1"), &module->IBDatabase1,
                                               &module->IBTransaction1, nullptr);
        setup(*set);
        set->Open();
        return set;
    }
};
