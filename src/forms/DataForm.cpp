/*
 * Ties one window to one record set on the shared transaction and builds the bound controls around
 * it. createRecordSet has to run first, because the edits, name boxes and navigator receive its
 * data source as they are built; openRecordSet then attaches the connection, runs the options hook
 * and opens the rows. Posts and deletes reach commitChange through the record set's hooks, and a
 * counter raised by withOwnCommit decides whether it commits there or leaves that to the handler
 * under way.
 */
#include "DataForm.h"

#include "ErrorBox.h"
#include "Label.h"
#include "controls/ErrorReporter.h"
#include "controls/DBEdit.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBNavigator.h"
#include "controls/DeleteConfirmation.h"
#include "controls/IconCache.h"
#include "data/clinic/DataModule.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>

DataForm::DataForm(const QString& name, const QString& caption) : Form(name, caption) {}

void DataForm::installConnectionRecovery() {
    // The hook captures nothing and looks up DataModule1 each time it runs, so it can be installed
    // before the data module exists.
    ErrorReporter::setBeforeAction([] {
        if (!DataModule1 || !DataModule1->needsRecovery())
            return;
        const QStringList lost = DataModule1->reconnect();
        ErrorBox::showInformation(TDataModule1::reconnectedNotice(lost));
    });
}

void DataForm::saveRecord(const std::function<void()>& save) {
    // The wrapping sits inside the callback, so the counter is raised just while `save` runs;
    // otherwise the post hook would commit before `save` reaches its own commit.
    DataModule1->saveRecord(
        *m_dataSet, [&] { withOwnCommit(save); },
        [](const QStringList& lost) {
            ErrorBox::showInformation(TDataModule1::reconnectedNotice(lost));
        });
}

void DataForm::commitChange() {
    if (m_ownCommit == 0 && DataModule1)
        DataModule1->IBTransaction1.CommitRetaining();
}

void DataForm::withOwnCommit(const std::function<void()>& work) {
    // A counter rather than a flag lets calls nest: an inner call goes from 1 to 2 and back to 1,
    // so the hooks stay quiet until the outer call returns it to 0.
    ++m_ownCommit;
    try {
        work();
    } catch (...) {
        // Left raised after an exception, the counter would keep commitChange from committing any
        // later post or delete of this window.
        --m_ownCommit;
        throw;
    }
    --m_ownCommit;
}

void DataForm::createRecordSet(const QString& dataSourceName) {
    m_dataSet = new IBDataSet(QStringLiteral("IBDataSet1"), nullptr, nullptr, this);
    m_dataSet->setObjectName(QStringLiteral("IBDataSet1"));
    m_dataSource = new DataSource(m_dataSet, this);
    m_dataSource->setObjectName(dataSourceName);
    m_dataSet->setAfterPost([this](bool posted) {
        if (posted)
            commitChange();
    });
    m_dataSet->setAfterDelete([this] { commitChange(); });
}

void DataForm::setupRecordSet(const DatabaseOptions&) {}

void DataForm::openRecordSet() {
    // The connection and the options both come from DataModule1, which must exist by now; both
    // steps precede Open, so the set opens already configured.
    m_dataSet->setConnection(&DataModule1->IBDatabase1, &DataModule1->IBTransaction1);
    setupRecordSet(DataModule1->options());
    // Active in the layout: the record set opens while the window is built, before FormCreate.
    m_dataSet->Open();
}

QTabWidget* DataForm::createPageControl(int left, int top, int width, int height) {
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    place(pages, left, top, width, height);
    setTabOrder(pages, 0);
    return pages;
}

QWidget* DataForm::addPage(QTabWidget* pages, const QString& name, const QString& caption) {
    // Created without a parent; addTab hands the page to the tab widget, which then owns it.
    auto* page = new QWidget;
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

Label* DataForm::label(QWidget* page, const QString& name, const QString& caption, int left,
                       int top, int width) {
    auto* l = new Label(page, name, caption);
    place(l, left, top, width, 13);
    return l;
}

DBEdit* DataForm::boundEdit(QWidget* page, const QString& name, const QString& field, int left,
                            int top, int width, int tabOrder) {
    auto* e = new DBEdit(page);
    e->setObjectName(name);
    e->setDataSource(m_dataSource);
    e->setDataField(field);
    place(e, left, top, width, 21);
    setTabOrder(e, tabOrder);
    return e;
}

DBLookupComboBox* DataForm::nameBox(QWidget* page, const QString& name, const QString& field,
                                    IBDataSet* list, int left, int top, int width, int tabOrder) {
    auto* box = new DBLookupComboBox(page, name);
    box->setDataSource(m_dataSource);
    box->setListSource(list);
    box->setDataField(field);
    place(box, left, top, width, 21);
    setTabOrder(box, tabOrder);
    return box;
}

DBNavigator* DataForm::navigator(QWidget* page, int left, int top, int width, int tabOrder) {
    auto* n = new DBNavigator(page, QStringLiteral("DBNavigator1"));
    n->setDataSource(m_dataSource);
    place(n, left, top, width, 25);
    setTabOrder(n, tabOrder);
    return n;
}

BitBtn* DataForm::recordButton(QWidget* page, const QString& name, const QString& caption,
                               TBitBtnKind kind, const QString& themePicture, int left, int top,
                               int width, int tabOrder) {
    auto* b = new BitBtn(page, name, caption, kind);
    b->setBold(true);
    // A bkCancel or bkNo button keeps its kind's picture even when a theme name is passed.
    if (kind == bkCustom && !themePicture.isEmpty()) {
        // "document-save" falls back to the save icon and "document-new" to the file icon; any
        // other name gets the detailed-view icon.
        const QStyle::StandardPixmap fallback =
            themePicture == QLatin1String("document-save")  ? QStyle::SP_DialogSaveButton
            : themePicture == QLatin1String("document-new") ? QStyle::SP_FileIcon
                                                            : QStyle::SP_FileDialogDetailedView;
        // The QPointer turns null if the window's style is destroyed before the fallback runs, and
        // the application's style is used instead.
        b->setIcon(IconCache::themed(
            themePicture, themePicture, [style = QPointer<QStyle>(style()), fallback] {
                return IconCache::standard(style ? style.data() : QApplication::style(), fallback);
            }));
    }
    place(b, left, top, width, 25);
    setTabOrder(b, tabOrder);
    return b;
}

bool DataForm::deleteConfirmed() {
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty())
        return true;
    if (confirmDelete(this))
        return true;
    // Button::handleClick copied the button's result into the window before this handler ran, so a
    // refusal has to undo it here.
    setModalResult(mrNone);
    return false;
}
