#pragma once

#include "controls/ErrorReporter.h"

#include <QStringList>
#include <gtest/gtest.h>

/// A test whose controls report their errors into `errors` instead of the error box. A fixture
/// built on it calls restoreReporter() in its TearDown, once its controls are gone.
class ErrorsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous =
            ErrorReporter::install([this](const std::exception& e) { errors << e.what(); });
    }
    /// Puts back the reporter SetUp replaced.
    void restoreReporter() { ErrorReporter::install(m_previous); }
    void expectNoErrors() { EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString(); }

    QStringList errors;

private:
    ErrorReporter::Handler m_previous;
};
