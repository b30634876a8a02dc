// The editor view: the Cocoa UI property, the factory found by its class name, and the engine
// view's lifetime as the view moves between fake windows.
#include "au_fixture.h"

namespace au_test {
namespace {

using Calls = std::vector<std::string>;

class ViewTest : public BridgeTest {
protected:
    // Keeps the numbers these tests compare, so other recorded engine calls cannot upset the
    // expected lists or their order.
    Calls viewCalls() { return callsOf({21, 22, 23, 24, 25, 27, 28}); }
};

TEST_F(ViewTest, CocoaPropertyNamesTheBundleFolderAndTheFactory) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    std::string location;
    auto factory = u->cocoaViewFactory(bridge(), &location);
    ASSERT_TRUE(factory);
    // Both paths are resolved first, so symbolic links or a differently written path do not count
    // as a difference.
    EXPECT_EQ(std::filesystem::canonical(location), std::filesystem::canonical(ZV_AU_BUNDLE));
    EXPECT_EQ(factory->interfaceVersion(), 0u);
    EXPECT_EQ(factory->description(), "Brassoon Cocoa View");
}

TEST_F(ViewTest, EnteringLeavingAndReenteringWindows) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    auto factory = u->cocoaViewFactory(bridge());
    ASSERT_TRUE(factory);
    // Opening the unit and getting the factory may record calls too; the expected list starts at
    // the creation of the view.
    clearCalls();
    // The requested 10 by 10 does not decide the size: the frame is 400 by 300.
    std::unique_ptr<aukit::View> view(factory->uiViewForAudioUnit(u->unit(), 10, 10));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame().width, 400);
    EXPECT_EQ(view->frame().height, 300);
    aukit::FakeWindow retina(2.0), plain, other(1.0);
    view->viewWillMoveToWindow(&retina);
    view->viewWillMoveToWindow(nullptr);
    view->viewWillMoveToWindow(&plain);
    // No null window comes in between, so the view itself must detach and destroy the old engine
    // view before it makes the next one.
    view->viewWillMoveToWindow(&other); // straight to another window
    // Released here so that its last calls are in the list compared below, and while the windows
    // still exist; at the end of the scope they would be destroyed before the view.
    view.reset();
    const std::string path = "23 path=" + dataDir + "/VimoSetup.xml i2=1 instance";
    // The first window uses the engine view made by the factory, so no second 23 precedes the
    // first 25. Each later window gets a fresh one, because leaving a window destroys it with 24.
    const Calls golden = {
        path,
        "27", // the factory's view
        "25 i1=1 flags=3 scale=2 host",
        "21 view",
        "28", // into a scale-2 window
        "22 view",
        "24", // out
        path,
        "25 i1=1 flags=1 scale=1 host",
        "21 view",
        "28", // window without the query
        "22 view",
        "24", // moved on: detach, destroy
        path,
        "25 i1=1 flags=1 scale=1 host",
        "21 view",
        "28", // and again
        "22 view",
        "24", // released while shown
    };
    EXPECT_EQ(viewCalls(), golden);
}

// With no window there is no attach (21) and hence no detach (22), but the view made by the
// factory call still has to be destroyed by 24.
TEST_F(ViewTest, ViewNeverShownStillDestroysTheEngineView) {
    installPreferences();
    auto u = openInitialized();
    ASSERT_TRUE(u);
    auto factory = u->cocoaViewFactory(bridge());
    ASSERT_TRUE(factory);
    clearCalls();
    delete factory->uiViewForAudioUnit(u->unit(), 0, 0);
    EXPECT_EQ(viewCalls(),
              (Calls{"23 path=" + dataDir + "/VimoSetup.xml i2=1 instance", "27", "24"}));
}

// With just base_dir set, the unit still initialises and offers a factory; the missing engine
// shows up as a null view.
TEST_F(ViewTest, NoEngineNoView) {
    writePreference(kProductDomain, "base_dir", dataDir);
    auto u = openInitialized();
    ASSERT_TRUE(u);
    auto factory = u->cocoaViewFactory(bridge());
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->uiViewForAudioUnit(u->unit(), 0, 0), nullptr);
}

} // namespace
} // namespace au_test

#include "audiounit/cocoa_view.h"

namespace {

TEST(CocoaView, SetupPathIsCutTo1023Bytes) {
    ZelvarBrassoonVIMOCocoaView view(aukit::Rect{});
    const std::string longPath(1500, 'p');
    view.setViewPath(longPath.c_str());
    // The first 1023 bytes are kept and the result is still terminated; the shorter path set next
    // leaves nothing of the long one behind.
    EXPECT_EQ(std::string(view.viewPath()), longPath.substr(0, 1023));
    view.setViewPath("short");
    EXPECT_STREQ(view.viewPath(), "short");
}

} // namespace
