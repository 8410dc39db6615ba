#include "app/Application.h"
#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBLookupComboBox.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_clienteU.h"
#include "scheduling/agendamentoU.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFontMetrics>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

/// The program's window set over a database made with today's formats, each window shown
/// modally and driven as a user drives it.
class CurrentFormatsWindowSet : public WindowTestSupport {
public:
    Form* window() const override { return m_window; }
    void SetUp() override {
        WindowTestSupport::SetUp();
        m_activeWindowOptional = true;
        Probe(db.settings())
            .exec(QStringLiteral("insert into FUNCIONARIOS values (1, 'ANA MEDICA', 'MEDICO')"));
        Application::createWindowSet(db.settings());
    }
    void TearDown() override {
        m_window = nullptr;
        Application::destroyWindowSet();
        WindowTestSupport::TearDown();
    }
    /// Runs the actions in a session of the window.
    void in(Form* form, const std::function<void()>& actions) {
        m_window = form;
        session(actions);
        m_window = nullptr;
    }
    void clickCalendar(const QDate& day) {
        horario->MonthCalendar1->setSelectedDate(day);
        auto* view = horario->MonthCalendar1->findChild<QTableView*>();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->currentIndex()).center());
    }
    /// The clients window saves a client with the CPF typed.
    void registerClient(const QString& cpfKeys) {
        in(CADASTRO_CLIENTES, [&] {
            TCADASTRO_CLIENTES* c = CADASTRO_CLIENTES;
            showPage(0);
            click(c->BitBtn4);
            typeFromStart(c->DBEdit1, cpfKeys);
            typeFromStart(c->DBEdit2, QStringLiteral("MARIA SILVA"));
            c->DBComboBox1->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(c->DBComboBox1, Qt::Key_Down, Qt::AltModifier);
            QTest::keyClick(c->DBComboBox1->view(), Qt::Key_Home);
            QTest::keyClick(c->DBComboBox1->view(), Qt::Key_Return);
            typeFromStart(c->DBEdit6, QStringLiteral("RUA A"));
            typeFromStart(c->DBEdit7, QStringLiteral("12"));
            typeFromStart(c->DBEdit8, QStringLiteral("CENTRO"));
            typeFromStart(c->DBEdit9, QStringLiteral("RECIFE"));
            typeFromStart(c->DBEdit10, QStringLiteral("520110200"));
            typeFromStart(c->DBEdit3, QStringLiteral("81987654321"));
            click(c->BitBtn1);
        });
    }
    /// The client key stored for the appointment, as a 64-bit number.
    std::int64_t storedClient(int id) {
        std::int64_t n = -1;
        wholeNumber(
            Probe(db.settings())
                .scalar(QStringLiteral("select ID_CLIENTE from HORARIOS where ID = %1").arg(id)),
            &n);
        return n;
    }

    TestDatabase db{TestDatabase::Formats::Atuais};

private:
    Form* m_window = nullptr;
};

// A real CPF saved in the clients window is found again by the appointment window: typed into
// the client key edit as the same eleven digits it shows the name, chosen by name it shows the
// CPF, and the appointment stores the whole number.
TEST_F(CurrentFormatsWindowSet, ACpfSavedInTheClientsWindowIsFoundByTheAppointmentWindow) {
    registerClient(QStringLiteral("52998224725"));
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    const QDate day(2024, 6, 12);
    int typedId = 0, pickedId = 0;
    in(horario, [&] {
        Thorario* h = horario;
        showPage(0);
        // Typed: the key edit takes the eleven digits and the name box names the client.
        click(h->BitBtn1);
        typedId = h->DBEdit1->text().toInt();
        clickCalendar(day);
        typeFromStart(h->DBEdit3, QStringLiteral("1430"));
        typeFromStart(h->DBEdit5, QStringLiteral("52998224725"));
        QTest::keyClick(h->DBEdit5, Qt::Key_Tab);
        EXPECT_EQ(h->DBEdit5->text(), QStringLiteral("529.982.247-25"));
        // The whole CPF fits the edit.
        EXPECT_LE(QFontMetrics(h->DBEdit5->font()).horizontalAdvance(h->DBEdit5->text()),
                  h->DBEdit5->contentsRect().width() - 4);
        EXPECT_EQ(h->DBLookupComboBox2->text(), QStringLiteral("MARIA SILVA"));
        click(h->BitBtn2);
        // Chosen by name: the key edit shows the CPF.
        pickedId = h->DBEdit1->text().toInt();
        clickCalendar(day);
        typeFromStart(h->DBEdit3, QStringLiteral("1500"));
        pickByClick(h->DBLookupComboBox2, QStringLiteral("MARIA SILVA"));
        EXPECT_EQ(h->DBEdit5->text(), QStringLiteral("529.982.247-25"));
        click(h->BitBtn2);
        // The list's client column names her on both.
        showPage(1);
        h->dtini->setDate(day);
        h->dtfim->setDate(day);
        click(h->BitBtn6);
        const QAbstractItemModel* grid = h->DBGrid1->model();
        ASSERT_EQ(grid->rowCount(), 2);
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(grid->index(r, 3).data().toString(), QStringLiteral("MARIA SILVA"));
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(storedClient(typedId), 52998224725LL);
    EXPECT_EQ(storedClient(pickedId), 52998224725LL);
}

} // namespace
