#pragma once

#include <QStringList>

class IBDataSet;
struct DatabaseOptions;

/// The four record sets of the program: query text, statements, fields, generator and
/// refresh setting of each. The record set must be closed and have no fields yet.
namespace RecordSets {

/// The columns each table's statements write, in field order.
QStringList clienteColumns();
QStringList examesColumns();
QStringList funcionariosColumns();
QStringList horariosColumns();

/// With the database's option of today's formats, the CPF is a 64-bit number shown as
/// 000.000.000-00 and checked at post, the telephone takes 10 or 11 digits and the birth date
/// a four-digit year; otherwise the fields are as they always were.
void setupClientesFor(IBDataSet& dataSet, const DatabaseOptions& options);
/// The clients as a database without options has them.
void setupClientes(IBDataSet& dataSet);
void setupExames(IBDataSet& dataSet);
void setupFuncionarios(IBDataSet& dataSet);
/// The appointments, with the record sets their lookup fields read (any may be null).
/// With today's formats, ID_CLIENTE holds the client's CPF as the clients' ID_CPF does.
void setupHorariosFor(IBDataSet& dataSet, IBDataSet* funcionarios, IBDataSet* clientes,
                      IBDataSet* exames, const DatabaseOptions& options);
void setupHorarios(IBDataSet& dataSet, IBDataSet* funcionarios, IBDataSet* clientes,
                   IBDataSet* exames);

} // namespace RecordSets
