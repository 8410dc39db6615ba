// Grid benchmarks: showing the search page's grid over a million clients against a hundred, and
// going to the last row through the grid (Ctrl+End) against the record set's own Last. Prints a
// table and one "ratio: NAME VALUE" line per ratio.
#include "BenchDatabase.h"

#include "controls/DBGrid.h"
#include "controls/ErrorReporter.h"
#include "data/clinic/DataModule.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"
#include "data/clinic/RecordSets.h"

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>
#include <memory>

namespace {

/// The search page as far as the grid goes: a window of the clients window's size holding
/// the grid over the clients record set.
struct SearchPage {
    explicit SearchPage(TDataModule1& dm)
        : dataSet(QStringLiteral("IBDataSet1"), &dm.IBDatabase1, &dm.IBTransaction1),
          source(&dataSet) {
        RecordSets::setupClientes(dataSet);
        window.resize(813, 458);
        grid = new DBGrid(&window, QStringLiteral("DBGrid1"));
        grid->setGeometry(0, 112, 761, 233);
        grid->setDataSource(&source);
    }
    /// Opens the record set and shows the page until its first lines are painted.
    void show() {
        dataSet.Open();
        window.show();
        grid->setFocus();
        QApplication::processEvents();
        grid->viewport()->repaint();
    }

    IBDataSet dataSet;
    DataSource source;
    QWidget window;
    DBGrid* grid;
};

void showSearchPage(const ConnectionSettings& big, const ConnectionSettings& block,
                    const ConnectionSettings& small) {
    TDataModule1 bigDm(big), blockDm(block), smallDm(small);
    auto show = [](TDataModule1& dm) {
        return [&dm] {
            SearchPage page(dm);
            page.show();
            if (page.dataSet.rowCount() == 0)
                std::fprintf(stderr, "no rows shown\n");
        };
    };
    const Rounds r(7, {show(bigDm), show(blockDm), show(smallDm)});
    const double million = r.median(0);
    const double thousand = r.median(1);
    const double hundred = r.median(2);
    bench().measure(QStringLiteral("search page grid shown, 1,000,000 clients"), million,
                    QStringLiteral("ms"));
    bench().measure(QStringLiteral("search page grid shown, 1,000 clients"), thousand,
                    QStringLiteral("ms"));
    bench().measure(QStringLiteral("search page grid shown, 100 clients"), hundred,
                    QStringLiteral("ms"));
    bench().ratio(QStringLiteral("grid_show_1m_over_100"), r.ratio(0, 2));
    // The first block is fetched whatever the size: past 1000 rows the cost stays flat.
    bench().ratio(QStringLiteral("grid_show_1m_over_1k"), r.ratio(0, 1));
}

void lastOnAMillion(const ConnectionSettings& big) {
    TDataModule1 dm(big);
    long rows = 0;
    long gridRows = 0;
    const Rounds r(5, {[&] {
                           IBDataSet ds(QStringLiteral("IBDataSet1"), &dm.IBDatabase1,
                                        &dm.IBTransaction1);
                           RecordSets::setupClientes(ds);
                           ds.Open();
                           ds.Last();
                           rows = ds.rowCount();
                       },
                       [&] {
                           SearchPage page(dm);
                           page.show();
                           // Ctrl+End as the user presses it; the progress dialog shows while the
                           // rows come.
                           QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                           QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
                           QApplication::sendEvent(page.grid, &press);
                           QApplication::sendEvent(page.grid, &release);
                           QApplication::processEvents();
                           page.grid->viewport()->repaint();
                           gridRows = page.grid->currentIndex().row() + 1;
                       }});
    const double ownLast = r.median(0);
    const double gridLast = r.median(1);
    if (rows != 1000000 || gridRows != 1000000)
        std::fprintf(stderr, "unexpected row counts: %ld, %ld\n", rows, gridRows);
    bench().measure(QStringLiteral("Last on 1,000,000 clients, record set alone"), ownLast,
                    QStringLiteral("ms"));
    bench().measure(
        QStringLiteral("Last on 1,000,000 clients, Ctrl+End in the grid (with progress dialog)"),
        gridLast, QStringLiteral("ms"));
    bench().ratio(QStringLiteral("grid_last_over_recordset_last"), r.ratio(1, 0));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ErrorReporter::install(
        [](const std::exception& e) { std::fprintf(stderr, "error: %s\n", e.what()); });
    std::fprintf(stderr,
                 "Preparing the benchmark databases (once; kept in /tmp/agenda-bench)...\n");
    const ConnectionSettings big =
        benchDatabase(QStringLiteral("clientes-1m"), {fillClientes(1000000)});
    const ConnectionSettings block =
        benchDatabase(QStringLiteral("clientes-1k"), {fillClientes(1000)});
    const ConnectionSettings small =
        benchDatabase(QStringLiteral("clientes-100"), {fillClientes(100)});

    showSearchPage(big, block, small);
    lastOnAMillion(big);

    bench().print();
    return 0;
}
