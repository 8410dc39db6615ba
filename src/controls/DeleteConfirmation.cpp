#include "DeleteConfirmation.h"

#include <QMessageBox>

bool confirmDelete(QWidget* parent) {
    return QMessageBox::question(
               parent, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}
