#pragma once

#include <QStringList>

class IBDataSet;

/// The four record sets of the program: query text, statements, fields, generator and
/// refresh setting of each. The record set must be closed and have no fields yet.
namespace RecordSets {

/// The columns each table's statements write, in field order.
QStringList clienteColumns();
QStringList examesColumns();
QStringList funcionariosColumns();
QStringList horariosColumns();

void setupClientes(IBDataSet& dataSet);
void setupExames(IBDataSet& dataSet);
void setupFuncionarios(IBDataSet& dataSet);
/// The appointments, with the record sets their lookup fields read (any may be null).
void setupHorarios(IBDataSet& dataSet, IBDataSet* funcionarios, IBDataSet* clientes,
                   IBDataSet* exames);

} // namespace RecordSets
