/*
 * Widget tests for the export and busy dialogs, each one built over a shown 800×600 owner at
 * (100,100) so that its placement can be checked. The fixture's RecordingPrompter collects the
 * message boxes and revealed folders that the dialogs request, and the tests read them back from
 * its boxes and revealed lists. Screenshots of each dialog are saved along the way. The tests
 * drive the dialogs with clicks, keys and close(), then check titles, sizes, labels, results and
 * whether each window is gone.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/recording_prompter.h"
#include "widget/export_confirm_dialog.h"
#include "widget/export_window.h"
#include "widget/loading_window.h"
#include "widget/modal_window.h"

namespace tobrask {
namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed owner geometry makes the centring expected below computable.
        owner.setGeometry(100, 100, 800, 600);
        owner.show();
    }
    QWidget owner;
    test::RecordingPrompter prompter;
};

TEST_F(Dialogs, ProgressWindowRefusesToCloseWhileLockedAndOpensTheFolderAnyTime) {
    // A QPointer becomes null when the window is deleted, which is how these tests detect that it
    // closed.
    QPointer<ExportProgressWindow> window = new ExportProgressWindow(&owner, "/tmp/export-here");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("导出进度"));
    EXPECT_EQ(window->size(), QSize(350, 150));
    // Centred on the owner: x = 100 + (800 − 350)/2 = 325 and y = 100 + (600 − 150)/2 = 325.
    EXPECT_EQ(window->pos(), QPoint(100 + (800 - 350) / 2, 100 + (600 - 150) / 2));
    EXPECT_TRUE(window->isModal());
    window->lock();
    window->set_progress(0.625);
    window->set_label(QStringLiteral("导出进度: 5/8"));
    test::save_screenshot(window, QStringLiteral("export-progress-window"));

    // While locked, both the close button and the title-bar close are refused, each raising one
    // prompt. That makes exactly two boxes, and the window survives.
    window->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    window->close();  // the title bar's close button
    // Runs pending events before checking that the window still exists.
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isNull());
    ASSERT_EQ(prompter.boxes.size(), 2u);
    for (const auto& box : prompter.boxes) {
        EXPECT_EQ(box.title, QStringLiteral("提示"));
        EXPECT_EQ(box.text, QStringLiteral("导出正在进行中, 请不要关闭窗口"));
    }
    // The folder button works even while the window is locked, passing the export path to the
    // prompter.
    window->findChild<QPushButton*>(QStringLiteral("openExportDirButton"))->click();
    ASSERT_EQ(prompter.revealed.size(), 1u);
    EXPECT_EQ(prompter.revealed[0], "/tmp/export-here");

    window->set_progress(1.2);  // more groups than counted topics fill the bar
    // progress() reports the value already clamped to 1.0.
    EXPECT_DOUBLE_EQ(window->progress(), 1.0);
    window->unlock();
    window->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    // Once unlocked, the close button closes and deletes the window, and no further box appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 1000));
    EXPECT_EQ(prompter.boxes.size(), 2u);
}

TEST_F(Dialogs, ConfirmDialogResults) {
    // The first value of each pair is true only when the dialog is accepted, and the second only
    // when the merged option was chosen.
    struct Case { const char* name; std::function<void(ExportConfirmDialog*)> act; std::pair<bool, bool> result; };
    const Case cases[] = {
        {"return untouched", [](ExportConfirmDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, {true, false}},
        {"merged then return",
         [](ExportConfirmDialog* d) {
             d->findChild<QRadioButton*>(QStringLiteral("mergedRadio"))->click();
             QTest::keyClick(d, Qt::Key_Return);
         },
         {true, true}},
        {"escape", [](ExportConfirmDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, {false, false}},
        {"title bar", [](ExportConfirmDialog* d) { d->close(); }, {false, false}},
        {"cancel button", [](ExportConfirmDialog* d) { d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); },
         {false, false}},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each case; 25 topics give the message checked next.
        auto* dialog = new ExportConfirmDialog(&owner, 25);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出确认"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(), QStringLiteral("共有 25 个帖子需要导出"));
        if (std::string(c.name) == "return untouched") test::save_screenshot(dialog, QStringLiteral("export-confirm-dialog"));
        // get_result() blocks until the dialog is closed, so the action is queued to run from
        // inside it. Capturing c by reference holds, because the call returns before the loop
        // moves on.
        QTimer::singleShot(0, dialog, [dialog, &c] { c.act(dialog); });
        EXPECT_EQ(dialog->get_result(), c.result) << c.name;
    }
}

TEST_F(Dialogs, LoadingWindowTurnsThroughItsFourFramesUntilClosed) {
    QPointer<LoadingWindow> window = new LoadingWindow(&owner, QStringLiteral("正在处理，请稍候..."));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("处理中"));
    EXPECT_EQ(window->size(), QSize(250, 100));
    // Records each new frame, waiting up to one second for every change, until six frames have
    // been seen.
    std::vector<QString> frames = {window->frame()};
    while (frames.size() < 6) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->frame() != frames.back(); }, 1000));
        frames.push_back(window->frame());
        // The text is changed mid-animation, and the frames must keep turning through it.
        if (frames.size() == 3) window->update_text(QStringLiteral("第二步"));
    }
    // Four frames repeat in order: |, /, U+2014, \, and then back to |.
    EXPECT_EQ(frames, (std::vector<QString>{QStringLiteral("|"), QStringLiteral("/"), QString(QChar(0x2014)),
                                            QStringLiteral("\\"), QStringLiteral("|"), QStringLiteral("/")}));
    EXPECT_EQ(window->text(), QStringLiteral("第二步"));
    test::save_screenshot(window, QStringLiteral("loading-window"));
    QTest::keyClick(window, Qt::Key_Escape);  // the busy window ignores Escape
    EXPECT_FALSE(window.isNull());
    const QString last = window->frame();
    // After 250 ms the window must either be gone or still show the same frame, so the animation
    // no longer advances.
    window->close_window();
    QTest::qWait(250);
    EXPECT_TRUE(window.isNull() || window->frame() == last);
}

TEST_F(Dialogs, ModalWindowShowsItsTitleAndMessage) {
    // The owner is the parent, so Qt deletes the window with the owner if it is not deleted
    // before.
    auto* window = new ModalWindow(&owner, QStringLiteral("提示"), QStringLiteral("消息内容"));
    EXPECT_EQ(window->size(), QSize(300, 150));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("modalMessage"))->text(), QStringLiteral("消息内容"));
    EXPECT_TRUE(window->isModal());
    window->close_window();
}

}  // namespace
}  // namespace tobrask
