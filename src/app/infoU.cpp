#include "infoU.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

TFormINFO* FormINFO = nullptr;

namespace {
/// The text box: Tab moves the focus, and is never typed, even when no other control
/// could take the focus.
class InfoMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};
} // namespace

TFormINFO::TFormINFO() : Form(QStringLiteral("FormINFO"), QStringLiteral("Informações")) {
    setOuterSize(386, 248);
    Memo1 = new InfoMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    place(Memo1, 8, 8, 361, 193);
    setTabOrder(Memo1, 0);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab is no text here: it moves the focus, which stays on the only control.
    Memo1->setTabChangesFocus(true);
    Memo1->setPlainText(QStringLiteral("Programa de Agendamento Médicos.\n"
                                       "\n"
                                       "Desenvolvido por:\n"
                                       "\n"
                                       "Equipe de atendimento da clínica (análise)\n"
                                       "Equipe de desenvolvimento (programação)\n"
                                       "Equipe de suporte (testes e implantação)\n"
                                       "Administração da clínica (coordenação)\n"
                                       "\n"
                                       "Obrigado a todos que colaboraram."));
}
