#pragma once

#include "data/ConnectionSettings.h"

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

/// A database made once for the benchmarks and kept between runs (in $AGENDA_BENCH_DIR, by
/// default /tmp/agenda-bench): `fill` runs SQL on a fresh database with the schema.
ConnectionSettings benchDatabase(const QString& name, const QStringList& fillStatements);

/// The best of `runs` timings of `body`, in milliseconds.
inline double bestOf(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return *std::min_element(times.begin(), times.end());
}

/// The median of `runs` timings of `body`, in milliseconds.
inline double medianOf(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

/// Bytes the allocator holds for the program right now.
std::size_t heapInUse();

/// The statement that fills CLIENTE with `count` generated clients, shared by the benchmarks
/// so that they share their databases.
QString fillClientes(int count);

/// The figures of one benchmark program: a table of measures, then the ratios, each also on a
/// line of its own as "ratio: NAME VALUE".
class BenchReport {
public:
    void measure(const QString& name, double value, const QString& unit) {
        m_rows.push_back({name, value, unit});
    }
    void ratio(const QString& name, double value) { m_ratios.push_back({name, value, {}}); }
    void print() const;

private:
    struct Row {
        QString name;
        double value;
        QString unit;
    };
    std::vector<Row> m_rows;
    std::vector<Row> m_ratios;
};

/// The report of the running benchmark program.
BenchReport& bench();
