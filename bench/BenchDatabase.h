#pragma once

#include "data/clinic/ConnectionSettings.h"

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

/// A database made once for the benchmarks and kept between runs (in $AGENDA_BENCH_DIR, by
/// default /tmp/agenda-bench): `fill` runs SQL on a fresh database with the schema.
ConnectionSettings benchDatabase(const QString& name, const QStringList& fillStatements);

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// Bodies timed in turns: each of `runs` rounds runs every body once, so that a machine getting
/// busier or quieter moves them alike. Times in milliseconds, per body and round.
class Rounds {
public:
    Rounds(int runs, const std::vector<std::function<void()>>& bodies) {
        m_times.resize(bodies.size());
        for (int r = 0; r < runs; ++r)
            for (size_t b = 0; b < bodies.size(); ++b) {
                QElapsedTimer t;
                t.start();
                bodies[b]();
                m_times[b].push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            }
    }
    /// The median time of body `b`.
    double median(size_t b) const { return ::median(m_times[b]); }
    /// Body `a`'s time against body `b`'s in round `round` alone.
    double ratioIn(size_t round, size_t a, size_t b) const {
        return m_times[a][round] / m_times[b][round];
    }
    /// The median over the rounds of body `a`'s time against body `b`'s in the same round.
    double ratio(size_t a, size_t b) const {
        std::vector<double> r;
        for (size_t i = 0; i < m_times[a].size(); ++i)
            r.push_back(m_times[a][i] / m_times[b][i]);
        return ::median(r);
    }

private:
    std::vector<std::vector<double>> m_times;
};

/// The median of `runs` timings of `body`, in milliseconds.
inline double medianOf(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return median(std::move(times));
}

/// Bytes the allocator holds for the program right now.
std::size_t heapInUse();

/// A clinic's rows made once by the shared clinic-data tool (accented names, CPFs spread as real
/// ones are, appointments naming clients all over the register), `clients` and `appointments`
/// of them, and one more thing: the client of the first appointment deleted.
ConnectionSettings clinicBenchDatabase(const QString& name, int clients, int appointments);

/// The statement that fills CLIENTE with `count` generated clients, shared by the benchmarks
/// so that they share their databases.
QString fillClientes(int count);

/// The statement that fills HORARIOS with 100,000 appointments over a year (about 274 a day),
/// for 1,000 doctors and attendants and clients from 100,000.
QString fillHorarios();

/// Runs one DDL statement on a connection of its own and commits it.
void ddl(const ConnectionSettings& s, const QString& sql);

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
