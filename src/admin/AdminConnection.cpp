/*
 * Holds an administrator's attachment together with one transaction, begun as soon as the attach
 * succeeds, in which execute() and rows() both run their statements. The free functions turn an
 * error into the text a command prints, and the constructor words its own failure with
 * serverText().
 */
#include "AdminConnection.h"

#include "data/text/Errors.h"
#include "data/sql/FbStatement.h"

QString serverText(const AppError& e) {
    return QString(e.message()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString firebirdSays(const AppError& e) {
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    if (!db || db->ownSentence().isEmpty())
        return QStringLiteral("Mensagem do Firebird:\n") + serverText(e);
    // The full stop is added only when missing: "Feche o programa" becomes "Feche o programa.
    // Mensagem do Firebird:".
    QString own = db->ownSentence();
    if (!own.endsWith(u'.'))
        own += u'.';
    return own + QStringLiteral(" Mensagem do Firebird:\n") +
           QString(db->engineText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString engineSays(const QString& failed, const QString& kept, const AppError& error) {
    // One arg() call with three values fills the places in a single pass, so a "%1" inside the
    // engine's message stays as text.
    return QStringLiteral("%1; %2. %3").arg(failed, kept, firebirdSays(error));
}

AdminConnection::AdminConnection(const DatabaseLocation& where, const QString& user,
                                 const QString& password) {
    try {
        m_database.attach(where.connectionString(), user, password, roleFor(user));
        m_transaction.StartTransaction();
    } catch (const DatabaseError& e) {
        throw AppError(QStringLiteral("não foi possível conectar a %1: %2")
                           .arg(where.connectionString(), serverText(e)));
    }
}

bool AdminConnection::isSysdba(const QString& user) {
    return user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0;
}

QString AdminConnection::roleFor(const QString& user) {
    return isSysdba(user) ? QString() : QStringLiteral("RDB$ADMIN");
}

void AdminConnection::execute(const QString& sql) {
    FbStatement st(m_database, m_transaction);
    st.prepare(sql);
    st.execute();
}

std::vector<std::vector<Value>> AdminConnection::rows(const QString& sql,
                                                      const std::vector<Value>& params) {
    FbStatement st(m_database, m_transaction);
    st.prepare(sql);
    // Parameters count from 0, in the order of the marks in the SQL, and are all set before
    // execute().
    for (std::size_t i = 0; i < params.size(); ++i)
        st.setParam(static_cast<int>(i), params[i]);
    st.execute();
    std::vector<std::vector<Value>> all;
    while (st.fetch()) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(st.columnCount()));
        for (int c = 0; c < st.columnCount(); ++c)
            row.push_back(st.column(c));
        all.push_back(std::move(row));
    }
    return all;
}

// Nothing in this class starts another transaction afterwards, so this belongs after the last
// statement; commitRetaining() serves in between.
void AdminConnection::commit() { m_transaction.Commit(); }

void AdminConnection::commitRetaining() { m_transaction.CommitRetaining(); }
