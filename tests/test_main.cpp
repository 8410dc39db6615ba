#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with a real application object on Qt's offscreen platform, so that
// window tests drive real widgets and data tests can use the event loop.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
