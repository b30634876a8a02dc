// The reporter's progress window through a recording dialog backend.
#include "tools/reporter/progress_dialog.h"

#include <gtest/gtest.h>

namespace zelvar::testing {
namespace {

TEST(PxProgressDialog, StepsFillTheBarAndStayFull) {
    dialogs::ScriptedBackend recorder;
    dialogs::setBackend(&recorder);
    {
        PxProgressDialog window("Vimo Reporter", nullptr, 6, 0);
        for (int i = 1; i <= 8; ++i)
            window.step("step " + std::to_string(i));
        window.setprogress(2);
        EXPECT_EQ(window.value(), 2);
    }
    // The inner block has already destroyed the window, so its closing went to the recorder. The
    // recorder is a local, so the pointer to it is dropped before it dies.
    dialogs::setBackend(nullptr);
    // One record at construction, eight for the steps and one for setprogress; shown[0] is the
    // empty bar, so the bar values below start at index 1.
    ASSERT_EQ(recorder.shown.size(), 10u);
    EXPECT_EQ(recorder.shown[0].title, "Vimo Reporter");
    EXPECT_EQ(recorder.shown[0].mainValue, 0);
    EXPECT_EQ(recorder.shown[0].content.width, 400);
    EXPECT_EQ(recorder.shown[0].content.height, 70);
    const double bar[] = {1, 2, 3, 4, 5, 6, 6, 6, 2};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(recorder.shown[i + 1].mainValue, bar[i]) << i;
        EXPECT_EQ(recorder.shown[i + 1].mainMaximum, 6);
    }
    EXPECT_EQ(recorder.shown[6].text, "step 6");
    EXPECT_EQ(recorder.closed, 1);
}

} // namespace
} // namespace zelvar::testing
