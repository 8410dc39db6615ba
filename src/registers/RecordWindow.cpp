#include "RecordWindow.h"

#include "app/Label.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "controls/ErrorReporter.h"
#include "controls/SingleLineValidator.h"
#include "data/DataModule.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/IBDataSet.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>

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

QString RecordWindow::filterClause(const QString& column, FilterOption option,
                                   const QString& text) {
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

QTabWidget* RecordWindow::createPageControl(int left, int top, int width, int height) {
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    place(pages, left, top, width, height);
    setTabOrder(pages, 0);
    return pages;
}

QWidget* RecordWindow::addPage(QTabWidget* pages, const QString& name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

Label* RecordWindow::label(QWidget* page, const QString& name, const QString& caption, int left,
                           int top, int width) {
    auto* l = new Label(page, name, caption);
    place(l, left, top, width, 13);
    return l;
}

DBEdit* RecordWindow::boundEdit(QWidget* page, const QString& name, const QString& field, int left,
                                int top, int width, int tabOrder) {
    auto* e = new DBEdit(page);
    e->setObjectName(name);
    e->setDataSource(m_dataSource);
    e->setDataField(field);
    place(e, left, top, width, 21);
    setTabOrder(e, tabOrder);
    return e;
}

DBNavigator* RecordWindow::navigator(QWidget* page, int left, int top, int width, int tabOrder) {
    auto* n = new DBNavigator(page, QStringLiteral("DBNavigator1"));
    n->setDataSource(m_dataSource);
    place(n, left, top, width, 25);
    setTabOrder(n, tabOrder);
    return n;
}

BitBtn* RecordWindow::recordButton(QWidget* page, const QString& name, const QString& caption,
                                   TBitBtnKind kind, const QString& themePicture, int left, int top,
                                   int width, int tabOrder) {
    auto* b = new BitBtn(page, name, caption, kind);
    b->setBold(true);
    if (kind == bkCustom) {
        const QStyle::StandardPixmap fallback =
            themePicture == QLatin1String("document-save")  ? QStyle::SP_DialogSaveButton
            : themePicture == QLatin1String("document-new") ? QStyle::SP_FileIcon
                                                            : QStyle::SP_FileDialogDetailedView;
        b->setIcon(QIcon::fromTheme(themePicture, style()->standardIcon(fallback)));
    }
    place(b, left, top, width, 25);
    setTabOrder(b, tabOrder);
    return b;
}

void RecordWindow::addSearchPage(QTabWidget* pages, const SearchPageLayout& layout,
                                 const SearchPage& p) {
    const auto placeRect = [this](QWidget* control, const QRect& r) {
        place(control, r.x(), r.y(), r.width(), r.height());
    };
    p.sheet = addPage(pages, QStringLiteral("TabSheet2"), QStringLiteral("BUSCAR/FILTRAR"));
    p.label = new Label(p.sheet, layout.labelName, QStringLiteral("Buscar por:"));
    placeRect(p.label, layout.label);
    int tab = 0;
    p.grid = new DBGrid(p.sheet, QStringLiteral("DBGrid1"));
    p.grid->setDataSource(m_dataSource);
    placeRect(p.grid, layout.grid);
    setTabOrder(p.grid, tab++);
    const auto addEdit = [&] {
        p.edit = new QLineEdit(p.sheet);
        p.edit->setObjectName(QStringLiteral("Edit1"));
        // A pasted line break or NUL would otherwise reach the statement text.
        SingleLineValidator::install(p.edit);
        placeRect(p.edit, layout.edit);
        setTabOrder(p.edit, tab++);
    };
    const auto addButton = [&] {
        p.button = new BitBtn(p.sheet, layout.buttonName, QStringLiteral("BUSCAR"));
        placeRect(p.button, layout.button);
        setTabOrder(p.button, tab++);
    };
    if (layout.buttonBeforeEdit) {
        addButton();
        addEdit();
    } else {
        addEdit();
        addButton();
    }
    p.groupBox = new QGroupBox(QStringLiteral("FILTRO"), p.sheet);
    p.groupBox->setObjectName(QStringLiteral("GroupBox1"));
    placeRect(p.groupBox, layout.groupBox);
    setTabOrder(p.groupBox, tab++);
    const QString captions[] = {QStringLiteral("INICIO"), QStringLiteral("QUALQUER"),
                                QStringLiteral("FIM")};
    QRadioButton* options[3];
    for (int i = 0; i < 3; ++i) {
        options[i] = new QRadioButton(captions[i], p.groupBox);
        options[i]->setObjectName(layout.optionNames[i]);
        place(options[i], 8, layout.optionTops[i], 113, 17);
        setTabOrder(options[i], i);
    }
    p.inicio = options[0];
    p.qualquer = options[1];
    p.fim = options[2];
}

RecordWindow::FilterOption RecordWindow::checkedOption(const QRadioButton* inicio,
                                                       const QRadioButton* qualquer,
                                                       const QRadioButton* fim) {
    return inicio->isChecked()     ? FilterOption::Inicio
           : qualquer->isChecked() ? FilterOption::Qualquer
           : fim->isChecked()      ? FilterOption::Fim
                                   : FilterOption::None;
}

void RecordWindow::connectTitleClick(DBGrid* grid, std::function<void(const QString&)> handler) {
    connect(grid, &DBGrid::titleClick, this, [handler = std::move(handler)](const QString& name) {
        ErrorReporter::run([&] { handler(name); });
    });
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
