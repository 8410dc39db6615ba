#pragma once

class IBDatabase;

/// Today's Brazilian formats chosen in an attached database: the settings table made when it
/// is missing, then, in one transaction, CLIENTE.ID_CPF and HORARIOS.ID_CLIENTE widened to
/// BIGINT (their keys and indexes kept) and the choice recorded. Throws the server's error with
/// that transaction rolled back. Returns false when the database had chosen them already and
/// nothing was done.
bool chooseCurrentFormats(IBDatabase& database);
