// The plug-in's editor as a host shows it: created through the VST3 view, put in a window on the
// screen, painted there and closed again, many times per instance, also while the host's own
// thread automates parameters. What the plug-in painted is read back from the screen.

#include "host/host_fixture.h"

#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <atomic>
#include <dlfcn.h>
#include <malloc.h>
#include <thread>

namespace tlvn::host
{
namespace host_editor_test
{

/** The screen's pixels through Xlib, loaded at run time as the framework loads it (its headers
    stay out: their macros would reach the test files batched with this one). */
class ScreenReader
{
public:
    ScreenReader()
    {
        _lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (_lib == nullptr)
            return;
        _open = (decltype (_open)) dlsym (_lib, "XOpenDisplay");
        _close = (decltype (_close)) dlsym (_lib, "XCloseDisplay");
        _get_image = (decltype (_get_image)) dlsym (_lib, "XGetImage");
        _get_pixel = (decltype (_get_pixel)) dlsym (_lib, "XGetPixel");
        _destroy_image = (decltype (_destroy_image)) dlsym (_lib, "XDestroyImage");
        if (_open != nullptr && _close != nullptr && _get_image != nullptr && _get_pixel != nullptr
            && _destroy_image != nullptr)
            _display = _open (nullptr);
    }

    ~ScreenReader()
    {
        if (_display != nullptr)
            _close (_display);
        if (_lib != nullptr)
            dlclose (_lib);
    }

    bool ok() const { return _display != nullptr; }

    /** The pixel (RGB) of the window at x, y, showing what its child windows show there; -1
        when it cannot be read. */
    long pixel (void* window, int x, int y) const
    {
        if (_display == nullptr || window == nullptr)
            return -1;
        constexpr unsigned long all_planes = ~0ul;
        constexpr int z_pixmap = 2;
        auto* image = _get_image (_display, (unsigned long) (juce::pointer_sized_uint) window, x, y, 1, 1, all_planes, z_pixmap);
        if (image == nullptr)
            return -1;
        const auto value = (long) (_get_pixel (image, 0, 0) & 0xFFFFFF);
        _destroy_image (image);
        return value;
    }

private:
    void* _lib = nullptr;
    void* (*_open) (const char*) = nullptr;
    int (*_close) (void*) = nullptr;
    void* (*_get_image) (void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    unsigned long (*_get_pixel) (void*, int, int) = nullptr;
    int (*_destroy_image) (void*) = nullptr;
    void* _display = nullptr;
};

/** Bytes the heap has handed out and not had back, whichever thread asked. */
size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

int count_lines (const juce::String& log, const juce::String& text)
{
    int n = 0;
    for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + 1, text))
        ++n;
    return n;
}

class HostEditorWindow : public BundleHost
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        BundleHost::SetUp();
    }

    /** Opens the instance's editor in a window of its own and waits until the plug-in has
        painted its background there: the top edge's middle shows the editor's gradient colour
        (its named colour "gradient_top", 0x26262C). */
    std::unique_ptr<juce::AudioProcessorEditor> show_editor (juce::AudioPluginInstance& instance, bool check_paint)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        if (editor == nullptr)
            return editor;
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (test::run_message_loop_until ([&] { return editor->isShowing(); }));
        if (check_paint)
        {
            auto* window = editor->getWindowHandle();
            const auto x = editor->getWidth() / 2;
            const auto near_gradient_top = [] (long rgb) {
                for (int shift : { 0, 8, 16 })
                    if (rgb < 0 || std::abs (((rgb >> shift) & 0xFF) - ((0x26262CL >> shift) & 0xFF)) > 2)
                        return false;
                return true;
            };
            // On a screen other tests share, another test's window may have opened over this one,
            // and the pixel read back would be that window's: the editor's is raised first.
            EXPECT_TRUE (test::run_message_loop_until (
                [&]
                {
                    test::raise_window ((unsigned long) (juce::pointer_sized_uint) window);
                    return near_gradient_top (screen.pixel (window, x, 1));
                }))
                << "the plug-in did not paint its editor; the pixel reads " << screen.pixel (window, x, 1);
        }
        return editor;
    }

    ScreenReader screen;
};

TEST_F (HostEditorWindow, TheEditorOpensPaintsAndClosesAHundredTimesLeavingNothingBehind)
{
    ASSERT_TRUE (screen.ok());
    auto instance = open();
    ASSERT_NE (instance, nullptr);
    // The host asks by making a view of its own (and so an editor) and letting it go again.
    ASSERT_TRUE (instance->hasEditor());

    const auto log_start = product_log().getSize();
    size_t heap_after_warm_up = 0;
    for (int i = 0; i < 100; ++i)
    {
        // Every tenth editor is checked on the screen; reading it back costs a round trip.
        auto editor = show_editor (*instance, i % 10 == 0);
        ASSERT_NE (editor, nullptr) << i;
        editor.reset();
        test::run_message_loop_for (5);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        if (i == 9)
            heap_after_warm_up = heap_in_use();
    }
    // Caches of both frameworks fill during the first openings; after them an editor that went
    // leaves at most scraps (far less than one editor holds).
    const auto growth = (long long) heap_in_use() - (long long) heap_after_warm_up;
    EXPECT_LT (growth, 1024 * 1024) << growth << " bytes";

    // Every editor the plug-in built it also took down again: its count of open editors is back
    // at 0.
    const auto log = log_since (log_start);
    EXPECT_EQ (count_lines (log, "TheUi ctor"), 100);
    EXPECT_EQ (count_lines (log, "TheUi dtor ..."), 100);
}

TEST_F (HostEditorWindow, AutomationFromTheHostsThreadWhileTheEditorComesAndGoesKeepsEveryLastValue)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);
    auto parameters = product_parameters (*instance);
    ASSERT_FALSE (parameters.empty());
    if (parameters.size() > 24)
        parameters.resize (24);

    // Gestures the plug-in opens and closes reach the host's listeners.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { open += starting ? 1 : -1; }
        std::atomic<int> open { 0 };
    } gestures;
    for (auto* p : parameters)
        p->addListener (&gestures);

    std::atomic<bool> done { false };
    const auto last_value = [] (size_t k) { return 0.1f + 0.03f * (float) k; };
    std::thread host ([&] {
        juce::Random random (23);
        for (int step = 0; step < 400; ++step)
            for (auto* p : parameters)
                p->setValue (random.nextFloat());
        for (size_t k = 0; k < parameters.size(); ++k)
            parameters[k]->setValue (last_value (k));
        done = true;
    });

    const auto log_start = product_log().getSize();
    int openings = 0;
    while (! done || openings < 10)
    {
        auto editor = show_editor (*instance, false);
        ASSERT_NE (editor, nullptr);
        test::run_message_loop_for (10);
        editor.reset();
        test::run_message_loop_for (5);
        ++openings;
    }
    host.join();

    // The plug-in announces changes from other threads by timer, and takes queued ones with the
    // next blocks it plays; let them land, then read the values back through its saved state.
    Player player (*instance, 512);
    player.play_blocks (8 * 512, 512);
    test::run_message_loop_for (300);
    for (size_t k = 0; k < parameters.size(); ++k)
        EXPECT_FLOAT_EQ (parameters[k]->getValue(), last_value (k)) << parameters[k]->getName (64);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    auto fresh = open();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto restored = parameter_values (*fresh);
    for (size_t k = 0; k < parameters.size(); ++k)
        EXPECT_NEAR (restored[k], last_value (k), 1.0e-6f) << parameters[k]->getName (64);

    EXPECT_EQ (gestures.open, 0) << "no gesture is left open";
    const auto log = log_since (log_start);
    EXPECT_EQ (count_lines (log, "TheUi ctor"), openings);
    EXPECT_EQ (count_lines (log, "TheUi dtor ..."), openings);
    for (auto* p : parameters)
        p->removeListener (&gestures);
}

} // namespace host_editor_test
} // namespace tlvn::host
