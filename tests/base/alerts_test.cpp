/*
 * Runs the modal alerts and the progress dialog against a scripted backend that supplies the
 * button presses and records what would have appeared. The fixture installs the script before each
 * test and puts the global settings back afterwards. A test queues answers or schedules a press of
 * Cancel, makes its calls and then compares results with the recorded alerts and windows. Progress
 * dialogs redraw and notice a cancel at their refresh interval, so many expected counts follow
 * from that interval.
 */
#include "base/alerts.h"
#include "base/progress_dialog.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelvar {
namespace {

using dialogs::ScriptedBackend;

// Scripted answers in place of a user for one test.
class Dialogs : public ::testing::Test {
protected:
    // The backend is installed by address, so the script has to stay where it is until TearDown()
    // takes it out.
    void SetUp() override { dialogs::setBackend(&script); }
    // Both settings are global. The mode is reset for every test, since one of them switches
    // alerts off.
    void TearDown() override {
        dialogs::setBackend(nullptr);
        QTK::sPopupModalCocoaMode = 1;
    }
    // Rebuilds the script in the same storage, so the installed address stays good. This also
    // empties the records and schedules, so call it before the dialogs whose output a test
    // examines.
    void answers(std::vector<std::string> a) {
        script.~ScriptedBackend();
        new (&script) ScriptedBackend(std::move(a));
    }
    ScriptedBackend script;
};

TEST_F(Dialogs, AlertResults) {
    // Four answers serve the first four alerts in order; the plain message has one button and its
    // result is not looked at. The last argument of the yes/no calls differs but does not override
    // the answer.
    answers({"Ok", "Cancel", "Yes", "No"});
    EXPECT_TRUE(popupModalOkCancelWindow(nullptr, "Title", "Go on?"));
    EXPECT_FALSE(popupModalOkCancelWindow(nullptr, "Title", "Go on?"));
    EXPECT_TRUE(popupModalYesNoWindow(nullptr, "Delete", "Really?", false));
    EXPECT_FALSE(popupModalYesNoWindow(nullptr, "Delete", "Really?", true));
    popupModalMessageWindow(nullptr, "Done", "All files were copied.");
    ASSERT_EQ(script.alerts.size(), 5u);
    EXPECT_EQ(script.alerts[0].buttons, (std::vector<std::string>{"Ok", "Cancel"}));
    EXPECT_EQ(script.alerts[2].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(script.alerts[4].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(script.alerts[4].message, "Done") << "the title is the alert's message";
    EXPECT_EQ(script.alerts[4].informative, "All files were copied.");
}

// Each text is judged by itself: the broken title becomes empty while the valid text beside it is
// kept. Null texts and a null parent are accepted as well.
TEST_F(Dialogs, TextsThatAreNotUTF8ShowEmpty) {
    popupModalMessageWindow(nullptr, "\xff\xfe", "ok \xc3\xa9");
    ASSERT_EQ(script.alerts.size(), 1u);
    EXPECT_EQ(script.alerts[0].message, "");
    EXPECT_EQ(script.alerts[0].informative, "ok \xc3\xa9");
    EXPECT_TRUE(popupModalOkCancelWindowCocoa(nullptr, nullptr, nullptr));
}

TEST_F(Dialogs, ModeFlagTurnsAlertsOff) {
    QTK::sPopupModalCocoaMode = 0;
    // Answers are waiting that would give true, so the false results show that the script is never
    // asked.
    answers({"Ok", "Yes"});
    EXPECT_FALSE(popupModalOkCancelWindow(nullptr, "t", "x"));
    EXPECT_FALSE(popupModalYesNoWindow(nullptr, "t", "x", false));
    popupModalMessageWindow(nullptr, "t", "x");
    EXPECT_TRUE(script.alerts.empty());
}

// The interval is 5 for maxima of 11 to 99 and 10 for 101 to 999. The exact values 10, 100 and
// 1000, like 0 and 5, get 100.
TEST_F(Dialogs, RefreshIntervals) {
    const struct {
        unsigned long maximum, interval;
    } cases[] = {{50, 5},    {11, 5},  {99, 5},   {500, 10},   {101, 10}, {999, 10},
                 {100, 100}, {5, 100}, {10, 100}, {1000, 100}, {0, 100}};
    for (const auto& c : cases) {
        PxProgressDialogCocoa dialog("t", nullptr, c.maximum, false, false, false);
        EXPECT_EQ(dialog.refreshInterval(), c.interval) << c.maximum;
    }
    // Redraws follow the interval: the first showing, then every 5th step.
    script.shown.clear();
    {
        PxProgressDialogCocoa dialog("Copying", nullptr, 50, false, false, false);
        // With a maximum of 50 the interval is 5, so 22 steps redraw at 5, 10, 15 and 20. Together
        // with the first showing that makes five records.
        for (int i = 1; i <= 22; ++i)
            EXPECT_TRUE(dialog.step("file " + std::to_string(i)));
    }
    ASSERT_EQ(script.shown.size(), 5u);
    EXPECT_EQ(script.shown[0].text, "Copying");
    EXPECT_EQ(script.shown[4].text, "file 20");
    EXPECT_EQ(script.shown[4].mainValue, 20);
    EXPECT_EQ(script.shown[4].mainMaximum, 50);
    // Eleven windows come from the table and one from the copying dialog; clearing the shown list
    // does not reset this count.
    EXPECT_EQ(script.closed, 12) << "every window made in this test is closed";
}

// The layout grows from the bottom: a Cancel button and a second bar each add 30 to the height of
// 70 and lift the main bar and text by 30. A 0 for an absent element is not compared.
TEST_F(Dialogs, Geometry) {
    const struct {
        bool cancel, twoBars;
        double height, mainBarY, textY, secondBarY, buttonY;
    } cases[] = {
        {true, true, 130, 66, 90, 46, 20},
        {false, true, 100, 36, 60, 16, 0},
        {true, false, 100, 36, 60, 0, 10},
        {false, false, 70, 6, 30, 0, 0},
    };
    for (const auto& c : cases) {
        script.shown.clear();
        PxProgressDialogCocoa dialog("t", nullptr, 10, c.cancel, false, c.twoBars);
        ASSERT_EQ(script.shown.size(), 1u);
        const dialogs::ProgressView& v = script.shown[0];
        EXPECT_EQ(v.content.height, c.height);
        EXPECT_EQ(v.content.width, 400);
        EXPECT_EQ(v.mainBar.y, c.mainBarY);
        EXPECT_EQ(v.textField.y, c.textY);
        EXPECT_EQ(v.hasSecondBar, c.twoBars);
        EXPECT_EQ(v.hasCancelButton, c.cancel);
        if (c.twoBars) {
            EXPECT_EQ(v.secondBar.y, c.secondBarY);
        }
        if (c.cancel) {
            EXPECT_EQ(v.cancelButton.y, c.buttonY);
            EXPECT_EQ(v.cancelButton.x, 170);
        }
    }
}

TEST_F(Dialogs, CancelWithConfirmation) {
    answers({"No", "Yes"});
    PxProgressDialogCocoa dialog("Compiling", nullptr, 50, true, true, false);
    // Passes are counted from this call. At interval 5 the first pass comes with step 5, where the
    // answer No clears the request and the step still returns true.
    script.pressCancelAtPass(1); // during the session pass of step 5
    for (int i = 1; i <= 9; ++i)
        EXPECT_TRUE(dialog.step("x")) << "answering No keeps the work going";
    ASSERT_EQ(script.alerts.size(), 1u);
    EXPECT_EQ(script.alerts[0].message, "Do you really want to cancel?");
    EXPECT_EQ(script.alerts[0].buttons, (std::vector<std::string>{"No", "Yes"}));
    script.pressCancelAtPass(1); // step 10
    EXPECT_FALSE(dialog.step("x")) << "step 10 reports the cancel its own pass saw";
    EXPECT_EQ(script.alerts.size(), 2u);
    // 3 is no multiple of the interval, so no new pass is involved: the stored cancel alone
    // decides the result.
    EXPECT_FALSE(dialog.setprogress(3)) << "canceled stays canceled";
}

TEST_F(Dialogs, CancelAtOnceAndTwoBars) {
    int context = 0;
    // A maximum of 500 gives interval 10. Without confirmation a cancel takes effect in the pass
    // that sees it, with no alert.
    PxProgressDialogCocoa dialog("Two", &context, 500, true, false, true);
    EXPECT_EQ(dialog.getContext(), &context);
    EXPECT_EQ(dialog.getTitle(), "Two");
    EXPECT_FALSE(dialog.isConfirmCancel());
    EXPECT_NE(dialog.getHandle(), nullptr);
    EXPECT_TRUE(dialog.setprogress(7));
    EXPECT_EQ(script.shown.size(), 1u) << "7 is no multiple of 10: no redraw";
    script.pressCancelAtPass(1);
    EXPECT_FALSE(dialog.setprogress(20));
    EXPECT_EQ(script.shown.back().secondValue, 20) << "the second bar shows setprogress";
    // The main bar counts step() calls, and none were made.
    EXPECT_EQ(script.shown.back().mainValue, 0);
    EXPECT_TRUE(script.alerts.empty());
}

// Away from the main thread the dialog makes no window, so its handle is null and there is nothing
// to redraw or close, although 20 steps at interval 5 would redraw four times. The join comes
// first so the script is read after the worker has finished.
TEST_F(Dialogs, OffTheMainThreadOnlyCounts) {
    std::thread worker([] {
        PxProgressDialogCocoa dialog("t", nullptr, 50, true, true, true);
        EXPECT_EQ(dialog.getHandle(), nullptr);
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(dialog.step("x"));
        EXPECT_TRUE(dialog.setprogress(10));
    });
    worker.join();
    EXPECT_TRUE(script.shown.empty());
    EXPECT_EQ(script.closed, 0);
}

} // namespace
} // namespace zelvar
