#include "RecordWindow.h"

#include "data/DataModule.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/IBDataSet.h"

#include <QStyle>

RecordWindow::RecordWindow(const QString& name, const QString& caption, const QString& nameColumn)
    : Form(name, caption), m_searchColumn(nameColumn) {}

QString RecordWindow::trimmedSearchText(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString RecordWindow::quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

QString RecordWindow::filterClause(const QString& column, FilterOption option, const QString& text) {
    switch (option) {
    case FilterOption::Inicio:
        return QStringLiteral("Where ") + column + QStringLiteral(" LIKE ") + quoted(text + u'%');
    case FilterOption::Qualquer:
        return QStringLiteral("Where (") + column + QStringLiteral(" LIKE ") +
               quoted(u'%' + text + u'%') + u')';
    case FilterOption::Fim:
        return QStringLiteral("Where (") + column + QStringLiteral(" LIKE ") + quoted(u'%' + text) +
               u')';
    case FilterOption::None:
        break;
    }
    return {};
}

QString RecordWindow::orderingClause(const QString& column) {
    return QStringLiteral("Order by ") + column;
}

void RecordWindow::createRecordSet(const QString& dataSourceName) {
    m_dataSet = new IBDataSet(QStringLiteral("IBDataSet1"), &DataModule1->IBDatabase1,
                              &DataModule1->IBTransaction1, this);
    m_dataSet->setObjectName(QStringLiteral("IBDataSet1"));
    m_dataSource = new DataSource(m_dataSet, this);
    m_dataSource->setObjectName(dataSourceName);
}

BitBtn* RecordWindow::recordButton(QWidget* page, const QString& name, const QString& caption,
                                   TBitBtnKind kind, const QString& themePicture) {
    auto* b = new BitBtn(page, name, caption, kind);
    b->setBold(true);
    if (kind == bkCustom) {
        const QStyle::StandardPixmap fallback =
            themePicture == QLatin1String("document-save") ? QStyle::SP_DialogSaveButton
            : themePicture == QLatin1String("document-new") ? QStyle::SP_FileIcon
                                                             : QStyle::SP_FileDialogDetailedView;
        b->setIcon(QIcon::fromTheme(themePicture, style()->standardIcon(fallback)));
    }
    return b;
}

void RecordWindow::FormCreate() { insertRecord(); }

void RecordWindow::insertRecord() { m_dataSet->Insert(); }

void RecordWindow::postAndCommit() {
    m_dataSet->Post();
    DataModule1->IBTransaction1.CommitRetaining();
}

void RecordWindow::editRecord() { m_dataSet->Edit(); }

void RecordWindow::cancelRecord() { m_dataSet->Cancel(); }

void RecordWindow::deleteAndCommit() {
    m_dataSet->Delete();
    // A rollback here would bring the row back and undo every uncommitted post of every window.
    DataModule1->IBTransaction1.CommitRetaining();
}

void RecordWindow::search(const QString& text, FilterOption option) {
    const QString clause = filterClause(m_searchColumn, option, trimmedSearchText(text));
    reopenWith(clause, option != FilterOption::None);
}

void RecordWindow::orderBy(const QString& fieldName) {
    // An unknown name (the closed grid's untitled column) fails here, before anything changes.
    m_searchColumn = m_dataSet->FieldByName(fieldName)->Origin();
    reopenWith(orderingClause(m_searchColumn), true);
}

void RecordWindow::reopenWith(const QString& clause, bool replaceLine) {
    m_dataSet->Close();
    if (replaceLine)
        m_dataSet->setSelectLine(ClauseLine, clause);
    m_dataSet->Open();
}
