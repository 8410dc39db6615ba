#pragma once

class QWidget;

/// The record set's own question before a record is deleted, "Delete record?" with OK and
/// Cancel, Cancel the default button and the one Esc presses: the grid's Ctrl+Delete and
/// every EXCLUIR ask it. True when the user answered OK.
bool confirmDelete(QWidget* parent);
