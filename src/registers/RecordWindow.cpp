#include "RecordWindow.h"

#include "controls/DBGrid.h"
#include "controls/ErrorReporter.h"
#include "controls/SingleLineValidator.h"
#include "data/DataModule.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/IBDataSet.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>

namespace {

/// Arrow keys among the filter options move the focus and, while none is chosen yet, choose
/// the option they reach; Qt's own moves the choice only once there is one, so BUSCAR would
/// otherwise list every row with the option the desk thought it chose.
class ArrowChoosesOption : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            m_arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                      key == Qt::Key_Right;
        } else if (event->type() == QEvent::FocusIn && m_arrow) {
            m_arrow = false;
            auto* option = qobject_cast<QRadioButton*>(watched);
            if (option && option->parentWidget() && noneChosen(option->parentWidget()))
                option->setChecked(true);
        } else if (event->type() == QEvent::KeyRelease) {
            m_arrow = false;
        }
        return false;
    }

private:
    static bool noneChosen(const QWidget* group) {
        const auto options = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        return std::none_of(options.begin(), options.end(),
                            [](const QRadioButton* o) { return o->isChecked(); });
    }

    bool m_arrow = false;
};

} // namespace

RecordWindow::RecordWindow(const QString& name, const QString& caption, QString nameColumn)
    : DataForm(name, caption), m_searchColumn(std::move(nameColumn)) {}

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
    case FilterOption::None: break;
    }
    return {};
}

QString RecordWindow::orderingClause(const QString& column) {
    return QStringLiteral("Order by ") + column;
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
    // The window is built hidden at start: its list reads its first rows when it is first shown.
    p.grid->setFirstBlockAtFirstShow(true);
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
    p.grid->setEscapeFocus(p.edit);
    p.groupBox = new GroupBox(QStringLiteral("FILTRO"), p.sheet);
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
    auto* arrows = new ArrowChoosesOption(p.groupBox);
    for (QRadioButton* option : options)
        option->installEventFilter(arrows);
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
        ErrorReporter::runAction([&] { handler(name); });
    });
}

void RecordWindow::FormCreate() { insertRecord(); }

void RecordWindow::insertRecord() { m_dataSet->Insert(); }

void RecordWindow::postAndCommit() {
    saveRecord([this] {
        m_dataSet->Post();
        DataModule1->IBTransaction1.CommitRetaining();
    });
}

void RecordWindow::editRecord() { m_dataSet->Edit(); }

void RecordWindow::cancelRecord() { m_dataSet->Cancel(); }

void RecordWindow::deleteAndCommit() {
    // One key must never delete a record (the E of a name typed while a button has the
    // focus presses "&EXCLUIR"): the record set's question comes first. Cancel leaves the
    // record and the window as they were. A closed or empty list gives its own error.
    if (!deleteConfirmed())
        return;
    withOwnCommit([this] { m_dataSet->Delete(); });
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
