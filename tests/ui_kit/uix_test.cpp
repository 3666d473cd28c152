/*
 * Checks a set of controllers: the order in which its walks call them, lookup by type, destruction
 * order, and what a lookup logs when it fails. A Recorder appends a line from each override and
 * from its destructor, so a single vector shows which calls came and in what order. That vector
 * has to outlive the set, which destroys the controllers it was given.
 */
#include "ui_kit/std_layouts.h"
#include "ui_kit/uix.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tlvn
{
namespace uix_test
{

/** A controller that writes every call into a shared list as "name what". */
struct Recorder : Uix
{
    Recorder (std::string name_, std::vector<std::string>& calls_, UiKit* kit_ = nullptr)
        : name (std::move (name_))
        , calls (calls_)
        , kit (kit_)
    {
    }

    ~Recorder() override { calls.push_back (name + " dtor"); }

    void timer_callback() override { calls.push_back (name + " timer"); }
    void init_respond_to_pluginstate() override { calls.push_back (name + " pluginstate"); }
    void init_respond_to_ui_state() override { calls.push_back (name + " ui_state"); }
    void init_respond_to_useractions() override { calls.push_back (name + " useractions"); }
    void init_the_ui() override { calls.push_back (name + " the_ui"); }
    void layout_update() override { calls.push_back (name + " layout"); }
    UiKit* get_uikit() override
    {
        // Asking for the kit leaves a line too, so a walk that did so would break the expected
        // list below.
        calls.push_back (name + " kit");
        return kit;
    }

    std::string name;
    std::vector<std::string>& calls;
    UiKit* kit;
};

struct OtherRecorder : Recorder
{
    using Recorder::Recorder;
};

/** A controller that keeps every default. */
struct Plain : Uix
{
    UiKit* get_uikit() override { return nullptr; }
};

void separate_log_lines()
{
    TheLog::log_static_msg ("test " + juce::Uuid().toString());
}

TEST (UixSet, TheEditorsWalksCallEachControllerInInsertionOrder)
{
    std::vector<std::string> calls;
    {
        UixSet set;
        auto* a = new Recorder ("a", calls);
        auto* b = new OtherRecorder ("b", calls);
        set.add_uix (a);
        set.add_uix (b);
        // Writes nothing, so the list below holds only a and b, while the walks still run the
        // default methods on it.
        set.add_uix (new Plain());

        // Adding calls nothing on the controller.
        EXPECT_TRUE (calls.empty());
        EXPECT_EQ (a->_uix_set, &set);
        EXPECT_EQ (b->_uix_set, &set);

        // Init goes controller by controller: a gets its four calls before b gets its first, so a
        // cannot count on b being initialised.
        set.init_all();
        set.timer_callback_all();
        set.layout_update_all();

        EXPECT_EQ (calls, (std::vector<std::string> { "a pluginstate", "a ui_state", "a useractions", "a the_ui",
                                                      "b pluginstate", "b ui_state", "b useractions", "b the_ui",
                                                      "a timer", "b timer", "a layout", "b layout" }));
        // Leaves only the destructor lines for the check after the scope.
        calls.clear();

        // b is a Recorder as well, and the one added first is found.
        EXPECT_EQ (set.get_uix<Recorder>(), a);
        EXPECT_EQ (set.get_uix<OtherRecorder>(), b);
        EXPECT_NE (set.get_uix<Plain>(), nullptr);
    }
    // First added, first destroyed.
    EXPECT_EQ (calls, (std::vector<std::string> { "a dtor", "b dtor" }));
}

TEST (UixSet, FailedLookupsWriteUixSetFailed)
{
    std::vector<std::string> calls;
    UiKit kit ("page");
    auto* box = new V_Layout (nullptr, SizeHints());
    kit._add_dynamic_layout ("box", box, false);

    UixSet set;
    auto* uix = new Recorder ("a", calls, &kit);
    set.add_uix (uix);

    test::LogCapture capture;
    separate_log_lines();
    EXPECT_EQ (uix->get_as<V_Layout> ("box"), box);
    EXPECT_EQ (uix->get_as<juce::Component> ("box"), box);
    EXPECT_TRUE (capture.static_errors().isEmpty());

    // Each failure writes the same line, without the name; the log would fold two in a row.
    EXPECT_EQ (uix->get_as<V_Layout> ("missing"), nullptr);
    separate_log_lines();
    EXPECT_EQ (uix->get_as<H_Layout> ("box"), nullptr);
    separate_log_lines();
    // The set holds a Recorder, which is only the base of the type asked for, so it does not
    // match.
    EXPECT_EQ (set.get_uix<OtherRecorder>(), nullptr);
    EXPECT_EQ (capture.static_errors(), juce::StringArray ({ "UixSet failed", "UixSet failed", "UixSet failed" }));

    // A controller without a kit finds nothing, and says so.
    Plain plain;
    separate_log_lines();
    EXPECT_EQ (plain.get_as<juce::Component> ("box"), nullptr);
    EXPECT_EQ (capture.static_errors().size(), 4);
}

} // namespace uix_test
} // namespace tlvn
