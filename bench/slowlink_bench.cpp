// Slow-link benchmark: the program on a desk that reaches its server over a slow link. The window
// set is built and each user action driven as the window tests drive them, connected to a Firebird
// server of the benchmark's own through a relay that counts round trips and can hold every
// transfer for a while. Round trips are counted exactly; the start-up is also timed with no delay
// and with 50 ms added to every round trip. Median of 5 rounds each.
#include "BenchDatabase.h"
#include "SlowLink.h"

#include "app/Application.h"
#include "app/agendaU.h"
#include "common/PrivateServer.h"
#include "data/clinic/DataModule.h"
#include "data/sql/FbStatement.h"
#include "data/rows/Field.h"
#include "data/rows/IBDataSet.h"
#include "forms/BitBtn.h"
#include "forms/ErrorBox.h"
#include "registers/cadastro_clienteU.h"
#include "registers/cadastro_exames.h"
#include "scheduling/agenda_diaU.h"
#include "scheduling/agendamentoU.h"
#include "scheduling/historicoU.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

// Five rounds; AGENDA_SLOWLINK_ROUNDS sets fewer for a quick look.
const int rounds = qEnvironmentVariableIntValue("AGENDA_SLOWLINK_ROUNDS") > 0
                       ? qEnvironmentVariableIntValue("AGENDA_SLOWLINK_ROUNDS")
                       : 5;
using std::chrono::milliseconds;

/// Registers of a small clinic, with appointments today for the day's schedule.
ConnectionSettings clinicDatabase(const QString& user) {
    const QString grants = QStringLiteral("GRANT ALL ON %1 TO USER ") + user;
    QStringList fill{
        fillClientes(1000),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < 50) do begin "
                       "insert into FUNCIONARIOS values (:i + 1, 'FUNCIONARIO ' || :i, "
                       "iif(mod(:i, 2) = 0, 'MEDICO', 'ATENDENTE')); i = i + 1; end end"),
        QStringLiteral("execute block as declare i integer = 0; begin while (i < 30) do begin "
                       "insert into EXAMES values (:i + 1, 'EXAME ' || :i, 10 + :i); i = i + 1; "
                       "end end"),
        // Today and the days around it: 20 appointments a day for 10 doctors.
        QStringLiteral("execute block as declare i integer = 0; begin while (i < 600) do begin "
                       "insert into HORARIOS values (:i + 1, current_date + mod(:i, 30) - 15, "
                       "time '08:00' + mod(:i / 30, 20) * 1800, 2 + 2 * mod(:i, 5), "
                       "1 + mod(:i, 100), 1 + 2 * mod(:i, 10), null); i = i + 1; end end"),
        QStringLiteral("SET GENERATOR GEN_EXAMES_ID TO 30"),
        QStringLiteral("SET GENERATOR GEN_FUNCIONARIOS_ID TO 50"),
        QStringLiteral("SET GENERATOR GEN_HORARIOS_ID TO 600"),
    };
    for (const char* table : {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"})
        fill << grants.arg(QLatin1String(table));
    for (const char* gen : {"GEN_EXAMES_ID", "GEN_FUNCIONARIOS_ID", "GEN_HORARIOS_ID"})
        fill << QStringLiteral("GRANT USAGE ON GENERATOR %1 TO USER %2")
                    .arg(QLatin1String(gen), user);
    // Made with today's date: a database of another day would show an empty day.
    return benchDatabase(QStringLiteral("slowlink-") +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
                         fill);
}

/// Lets the event loop run until `done` or two seconds have passed.
void waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~PaintWatch() override {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;
    bool painted = false;
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver == m_widget && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

/// Shows a window modally and runs `body` inside its loop once it has painted, then closes it.
void inWindow(Form* w, const std::function<void()>& body) {
    QTimer::singleShot(0, w, [w, body] {
        PaintWatch watch(w);
        waitFor([&] { return watch.painted; });
        body();
        QCoreApplication::processEvents();
        w->setModalResult(mrCancel);
    });
    w->ShowModal();
}

/// Answers the next question box with its accepting button (the delete question's OK), as
/// soon as it is up.
void acceptNextQuestion() {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        for (QAbstractButton* b : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(b);
            if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
                timer->stop();
                timer->deleteLater();
                b->click();
                return;
            }
        }
    });
    timer->start();
}

/// The round trips of each action of one round, by name, in order.
using Counts = std::vector<std::pair<QString, long>>;

class Desk {
public:
    Desk(SlowLink& link, ConnectionSettings settings)
        : m_link(link), m_settings(std::move(settings)) {}

    /// Builds the window set and shows the main window; returns the milliseconds it took and
    /// counts its round trips.
    double start(long* roundTrips) {
        m_link.resetRoundTrips();
        QElapsedTimer t;
        t.start();
        Application::createWindowSet(m_settings);
        PaintWatch watch(AGENDA);
        AGENDA->show();
        waitFor([&] { return watch.painted; });
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        *roundTrips = m_link.settledRoundTrips();
        return ms;
    }

    void stop() {
        AGENDA->hide();
        Application::destroyWindowSet();
    }

    /// Round trips of `action`, run where `where` puts it.
    long count(const std::function<void(const std::function<void()>&)>& where,
               const std::function<void()>& before, const std::function<void()>& action) {
        long n = 0;
        where([&] {
            before();
            m_link.settledRoundTrips();
            m_link.resetRoundTrips();
            action();
            n = m_link.settledRoundTrips();
        });
        return n;
    }

    /// Every action once, on a window set already built.
    Counts actions(int round) {
        Counts c;
        auto in = [](Form* w) {
            return [w](const std::function<void()>& body) { inWindow(w, body); };
        };
        auto nothing = [] {};

        // Showing the clients window, from the main window's tool bar.
        {
            long n = 0;
            m_link.settledRoundTrips();
            m_link.resetRoundTrips();
            inWindow(CADASTRO_CLIENTES, [&] { n = m_link.settledRoundTrips(); });
            c.emplace_back(QStringLiteral("open the clients window"), n);
        }
        TCADASTRO_CLIENTES* clientes = CADASTRO_CLIENTES;
        c.emplace_back(QStringLiteral("BUSCAR on the clients window (INICIO)"),
                       count(
                           in(clientes),
                           [&] {
                               clientes->PageControl1->setCurrentIndex(1);
                               clientes->Edit1->setText(QStringLiteral("CLIENTE NUMERO 1"));
                               clientes->RBINICIO->setChecked(true);
                           },
                           [&] { clientes->BitBtn3->click(); }));
        // Each saving action twice: the first prepares what it runs, the next reuses it.
        const auto twice = [&](const QString& name, Form* w, const std::function<void(int)>& before,
                               const std::function<void()>& action) {
            for (int n = 0; n < 2; ++n)
                c.emplace_back(
                    name + (n == 0 ? QStringLiteral(" (first)") : QStringLiteral(" (again)")),
                    count(
                        in(w), [&] { before(n); }, action));
        };
        twice(
            QStringLiteral("GRAVAR of a new client"), clientes,
            [&](int n) {
                clientes->PageControl1->setCurrentIndex(0);
                clientes->BitBtn4->click(); // INSERIR
                IBDataSet& ds = *clientes->IBDataSet1;
                ds.FieldByName(QStringLiteral("ID_CPF"))
                    ->setValue(std::int32_t{500000 + 2 * round + n});
                for (const char* f :
                     {"NOME_CLIENTE", "CONVENIO", "RUA", "NUMERO_CASA", "BAIRRO", "CIDADE"})
                    ds.FieldByName(QLatin1String(f))->setValue(QStringLiteral("NOVO"));
                ds.FieldByName(QStringLiteral("CEP"))->setValue(QStringLiteral("01000-000"));
                ds.FieldByName(QStringLiteral("TELEFONE"))
                    ->setValue(QStringLiteral("(11)5555-0000"));
            },
            [&] { clientes->BitBtn1->click(); });

        TCAD_EXAMES* exames = CAD_EXAMES;
        twice(
            QStringLiteral("GRAVAR of a new exam"), exames,
            [&](int) {
                exames->PageControl1->setCurrentIndex(0);
                exames->BitBtn6->click(); // INSERIR
                IBDataSet& ds = *exames->IBDataSet1;
                ds.FieldByName(QStringLiteral("NOME_EXAME"))
                    ->setValue(QStringLiteral("NOVO EXAME"));
                ds.FieldByName(QStringLiteral("VALOR_UNITARIO"))->setValue(12.5);
            },
            [&] { exames->BitBtn1->click(); });
        // The exam just saved, then the one current after it.
        twice(
            QStringLiteral("EXCLUIR of an exam"), exames, [](int) {},
            [&] {
                acceptNextQuestion(); // "Delete record?"
                exames->BitBtn3->click();
            });

        Thorario* h = horario;
        twice(
            QStringLiteral("GRAVAR of a new appointment (double-booking check)"), h,
            [&](int n) {
                h->PageControl1->setCurrentIndex(0);
                h->BitBtn1->click(); // INSERIR
                IBDataSet& ds = *h->IBDataSet1;
                // A time nobody has: no question is asked.
                ds.FieldByName(QStringLiteral("DATA"))
                    ->setValue(QDate::currentDate().addDays(100 + 2 * round + n));
                ds.FieldByName(QStringLiteral("HORA"))->setValue(QTime(7, 0));
                ds.FieldByName(QStringLiteral("ID_ATENDENTE"))->setValue(std::int32_t{2});
                ds.FieldByName(QStringLiteral("ID_CLIENTE"))->setValue(std::int32_t{3});
                ds.FieldByName(QStringLiteral("ID_MEDICO"))->setValue(std::int32_t{1});
            },
            [&] { h->BitBtn2->click(); });
        // A client's history from the clients window (closed once shown), and the next
        // appointment of a client key written in the appointment window.
        c.emplace_back(
            QStringLiteral("HISTÓRICO of a client"),
            count(
                in(clientes), [&] { clientes->PageControl1->setCurrentIndex(0); },
                [&] {
                    QTimer::singleShot(0, [] {
                        waitFor([] { return HISTORICO_CLIENTE && HISTORICO_CLIENTE->isVisible(); });
                        HISTORICO_CLIENTE->setModalResult(mrCancel);
                    });
                    clientes->BitBtn7->click();
                }));
        c.emplace_back(QStringLiteral("a client key typed: its next appointment"),
                       count(
                           in(h),
                           [&] {
                               h->PageControl1->setCurrentIndex(0);
                               h->BitBtn1->click(); // INSERIR
                           },
                           [&] {
                               h->IBDataSet1->FieldByName(QStringLiteral("ID_CLIENTE"))
                                   ->setValue(std::int32_t{3});
                               for (int i = 0; i < 5; ++i)
                                   QCoreApplication::processEvents();
                           }));
        TAGENDA_DIA* dia = AGENDA_DIA;
        {
            long n = 0;
            m_link.settledRoundTrips();
            m_link.resetRoundTrips();
            inWindow(dia, [&] { n = m_link.settledRoundTrips(); });
            c.emplace_back(QStringLiteral("open the day window"), n);
        }
        c.emplace_back(QStringLiteral("the day window for one doctor"),
                       count(in(dia), nothing, [&] { dia->cbMedico->setCurrentIndex(1); }));
        c.emplace_back(QStringLiteral("Atualizar in the day window"),
                       count(in(dia), nothing, [&] { dia->BitBtn6->click(); }));
        return c;
    }

    /// BUSCAR on the appointment window for one day, twice: the first prepares what it runs.
    Counts appointmentSearch(const QDate& day) {
        Counts c;
        Thorario* h = horario;
        for (int n = 0; n < 2; ++n)
            c.emplace_back(
                QStringLiteral("BUSCAR on the appointment window, a deleted client's day") +
                    (n == 0 ? QStringLiteral(" (first)") : QStringLiteral(" (again)")),
                count([h](const std::function<void()>& body) { inWindow(h, body); },
                      [&] {
                          h->PageControl1->setCurrentIndex(1);
                          h->dtini->setDate(day);
                          h->dtfim->setDate(day);
                      },
                      [&] { h->BitBtn6->click(); }));
        return c;
    }

private:
    SlowLink& m_link;
    ConnectionSettings m_settings;
};

/// A copy of the clinic far past its size (a million clients and appointments, the first
/// appointment's client deleted) where the server reaches it, its tables granted to `user`;
/// `day` gets the first appointment's date.
QString clinicCopy(const QString& folder, const QString& user, QDate* day) {
    const ConnectionSettings made =
        clinicBenchDatabase(QStringLiteral("clinica-1m"), 1000000, 1000000);
    const QString file = QDir(folder).filePath(QStringLiteral("clinica-1m.fdb"));
    if (!QFile::copy(made.DatabaseName, file))
        throw std::runtime_error("cannot copy the clinic's benchmark database");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther);
    ConnectionSettings local;
    local.DatabaseName = file;
    TDataModule1 dm(local);
    for (const char* table : {"CLIENTE", "EXAMES", "FUNCIONARIOS", "HORARIOS"}) {
        FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
        st.prepare(QStringLiteral("GRANT ALL ON %1 TO USER %2").arg(QLatin1String(table), user));
        st.execute();
    }
    for (const char* gen : {"GEN_EXAMES_ID", "GEN_FUNCIONARIOS_ID", "GEN_HORARIOS_ID"}) {
        FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
        st.prepare(
            QStringLiteral("GRANT USAGE ON GENERATOR %1 TO USER %2").arg(QLatin1String(gen), user));
        st.execute();
    }
    FbStatement st(dm.IBDatabase1, dm.IBTransaction1);
    st.prepare(QStringLiteral("select DATA from HORARIOS where ID = 1"));
    st.execute();
    if (st.fetch()) {
        const Value v = st.column(0);
        if (const auto* d = std::get_if<QDate>(&v))
            *day = *d;
    }
    st.closeCursor();
    dm.IBTransaction1.Commit();
    return file;
}

} // namespace

namespace {

int run(int argc, char** argv) {
    // The offscreen platform's notes on what it cannot do are no figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    Application::blockEndSignals();
    QApplication app(argc, argv);
    QStringList errors;
    ErrorBox::setHook([&](const QString&, const QString& text) { errors << text; });

    PrivateServer server;
    const ConnectionSettings made = clinicDatabase(server.user());
    // A copy the server can reach, changed by the actions and gone with the server.
    const QString file = QDir(server.folder()).filePath(QStringLiteral("clinic.fdb"));
    if (!QFile::copy(made.DatabaseName, file))
        throw std::runtime_error("cannot copy the benchmark database");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther);
    SlowLink link(server.port());
    ConnectionSettings settings = server.settingsFor(file);
    settings.DatabaseName = QStringLiteral("127.0.0.1/%1:").arg(link.port()) + file;
    Desk desk(link, settings);

    std::vector<double> startupMs[2];
    std::vector<double> startupTrips;
    std::map<QString, std::vector<double>> actionTrips;
    std::vector<QString> actionOrder;
    for (int round = 0; round < rounds; ++round) {
        for (int d = 0; d < 2; ++d) {
            link.setOneWayDelay(milliseconds(d == 0 ? 0 : 25));
            long trips = 0;
            startupMs[d].push_back(desk.start(&trips));
            if (d == 0)
                startupTrips.push_back(static_cast<double>(trips));
            if (d == 1) {
                link.setOneWayDelay(milliseconds(0));
                for (const auto& [name, n] : desk.actions(round)) {
                    if (!actionTrips.count(name))
                        actionOrder.push_back(name);
                    actionTrips[name].push_back(static_cast<double>(n));
                }
            }
            desk.stop();
        }
    }
    // The same start-up and the appointment window's BUSCAR over the clinic far past its size.
    QDate day;
    const QString clinicFile = clinicCopy(server.folder(), server.user(), &day);
    ConnectionSettings clinicSettings = server.settingsFor(clinicFile);
    clinicSettings.DatabaseName = QStringLiteral("127.0.0.1/%1:").arg(link.port()) + clinicFile;
    Desk clinicDesk(link, clinicSettings);
    std::vector<double> clinicStartupTrips;
    std::vector<double> clinicStartupMs;
    for (int round = 0; round < rounds; ++round) {
        link.setOneWayDelay(milliseconds(0));
        long trips = 0;
        clinicStartupMs.push_back(clinicDesk.start(&trips));
        clinicStartupTrips.push_back(static_cast<double>(trips));
        for (const auto& [name, n] : clinicDesk.appointmentSearch(day)) {
            if (!actionTrips.count(name))
                actionOrder.push_back(name);
            actionTrips[name].push_back(static_cast<double>(n));
        }
        clinicDesk.stop();
    }
    if (!errors.isEmpty()) {
        std::fprintf(stderr, "error boxes during the benchmark:\n%s\n",
                     qPrintable(errors.join(u'\n')));
        return 1;
    }
    bench().measure("round trips to the main window", median(startupTrips), "");
    bench().measure("round trips to the main window, 1,000,000 clients and appointments",
                    median(clinicStartupTrips), "");
    bench().measure("start-up to the main window, 1,000,000 clients and appointments, no delay",
                    median(clinicStartupMs), "ms");
    for (const QString& name : actionOrder)
        bench().measure(QStringLiteral("round trips: ") + name, median(actionTrips[name]), "");
    bench().measure("start-up to the main window, no delay", median(startupMs[0]), "ms");
    bench().measure("start-up to the main window, 50 ms round trip", median(startupMs[1]), "ms");
    std::vector<double> ratio;
    ratio.reserve(rounds);
    for (int r = 0; r < rounds; ++r)
        ratio.push_back(startupMs[1][r] / startupMs[0][r]);
    bench().ratio("startup_50ms_over_0ms", median(ratio));
    bench().print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "slowlink_bench: %s\n", e.what());
        return 1;
    }
}
