#include "CurrentFormats.h"

#include "data/DatabaseOptions.h"
#include "data/FbStatement.h"
#include "data/IBDatabase.h"
#include "data/IBTransaction.h"

bool chooseCurrentFormats(IBDatabase& database) {
    IBTransaction transaction(&database);
    transaction.StartTransaction();
    try {
        if (!DatabaseOptions::hasSettingsTable(database, transaction))
            DatabaseOptions::createSettingsTable(database, transaction);
        if (DatabaseOptions::read(database, transaction).formatosAtuais &&
            DatabaseOptions::cpfColumnsWide(database, transaction)) {
            transaction.Commit();
            return false;
        }
        for (const QString& sql :
             DatabaseOptions::formatosAtuaisStatements(database, transaction)) {
            FbStatement st(database, transaction);
            st.prepare(sql);
            st.execute();
        }
        // The server makes the changed columns' keys and indexes again as it commits: an error
        // there undoes the whole change.
        transaction.Commit();
    } catch (...) {
        if (transaction.InTransaction())
            transaction.Rollback();
        throw;
    }
    return true;
}
