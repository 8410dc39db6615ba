#pragma once

#include "common/TestDatabase.h"
#include "common/WindowTestSupport.h"
#include "controls/DBEdit.h"
#include "controls/DBNavigator.h"
#include "forms/BitBtn.h"
#include "registers/cadastro_exames.h"

#include <QLineEdit>
#include <QToolButton>

/// The exams window of a desk that loses its connection or its transaction under it, with the
/// desk's recovery installed.
class ExamsRecoveryFixture : public RecoveringWindowTest<TCAD_EXAMES> {
public:
    /// What the desk says once its work was started over, the exams window's posted work lost.
    static inline const QString RenewedNotice =
        QStringLiteral("A conexão com o servidor foi restabelecida. Alterações não gravadas "
                       "antes da queda foram perdidas: CADASTRO DE EXAMES.");

    /// In a session: saves the exam SALVO (10), then posts POSTADO (11) by moving off it,
    /// without its commit.
    void saveOneAndPostAnother() {
        typeInto(w->DBEdit2, QStringLiteral("SALVO"));
        typeInto(w->DBEdit3, QStringLiteral("10"));
        click(w->BitBtn1); // GRAVAR: posted and committed
        click(w->BitBtn6); // INSERIR
        typeInto(w->DBEdit2, QStringLiteral("POSTADO"));
        typeInto(w->DBEdit3, QStringLiteral("11"));
        // Posted, not committed: every post of the window commits at once, so the commit is
        // left out here, as when it failed, for the old transaction to hold the exam's work.
        const auto commitAfterPost = w->IBDataSet1->afterPost();
        w->IBDataSet1->setAfterPost({});
        click(w->DBNavigator1->button(DBNavigator::nbNext));
        w->IBDataSet1->setAfterPost(commitAfterPost);
    }
    /// In a session: types the new exam DIGITADO (12), left pending.
    void typeAThird() {
        click(w->BitBtn6);
        typeInto(w->DBEdit2, QStringLiteral("DIGITADO"));
        typeInto(w->DBEdit3, QStringLiteral("12"));
    }
    /// How many stored exams match `where`, read over `settings`.
    static long storedExams(const ConnectionSettings& settings, const char* where) {
        return Probe(settings).count(QStringLiteral("EXAMES where ") + QLatin1String(where));
    }
};
