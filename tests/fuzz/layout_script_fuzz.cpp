// A layout script as the editor's reader builds kits from it: whatever the text holds, building
// every section it names, twice, ends, places no component inside itself, and leaves each kit's
// root outside every element it holds. (A script that gives two elements one name may place a
// different tree the second time: the kit keeps the first registration of a name.)

#include "fuzz/own_data_home.h"
#include "ui_kit/layout_reader.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/ui_kit.h"

#include <cstdint>
#include <cstdlib>

namespace tlvn
{
namespace layout_script_fuzz
{

struct Element
    : juce::Component
    , Layoutable
{
    explicit Element (PluginUi* ui)
        : Layoutable (ui, *this, SizeHints())
    {
        _named_strings.add ("text", &text);
        _named_floats.add ("level", &level);
    }

    juce::String text;
    float level = 0.0f;
};

/** The tree below `c` by name; a loop in it would never end. */
juce::String tree (juce::Component& c, int depth = 0)
{
    if (depth > 1000)
        __builtin_trap();

    juce::String text = c.getName() + "[";
    for (auto* child : c.getChildren())
        if (Layoutable::as_element (child) != nullptr)
            text << tree (*child, depth + 1) << " ";
    return text + "]";
}

} // namespace layout_script_fuzz
} // namespace tlvn

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tlvn;
    using namespace tlvn::layout_script_fuzz;

    static fuzz::OwnDataHome home ("layout_script_fuzz");
    static const bool log_in_home = [] {
        // The error reports go to the log, which lives under the state folder.
        setenv ("XDG_STATE_HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    (void) log_in_home;
    // Signals check that they are emitted on the message thread.
    static auto* const message_manager = juce::MessageManager::getInstance();
    (void) message_manager;

    // The embedded script is about 120 KB; far bigger texts only make runs slow.
    if (size > 256 * 1024)
        return 0;

    LayoutReader reader (0);
    reader.add_widget_keyword ("W", [] (PluginUi* ui) -> juce::Component* { return new Element (ui); });
    reader.add_factory ("F", [] { return new Element (nullptr); });
    reader.add_factory ("Null", []() -> juce::Component* { return nullptr; });
    reader.add_factory ("Plain", [] { return new juce::Component(); });

    juce::MemoryInputStream in (data, size, false);
    reader._preprocess (in);

    // Macros can multiply the lines; building that many elements tells nothing new.
    if (reader._lines.size() > 4000)
        return 0;

    juce::StringArray sections;
    for (const auto& line : reader._lines)
        if (line.tokens[0] == "_" && line.tokens[1] == "NL" && sections.size() < 8)
            sections.addIfNotAlreadyThere (line.tokens[3]);
    sections.add ("absent");

    for (const auto& name : sections)
    {
        UiKit kit (name);
        auto* root = new Element (nullptr);
        kit.add_initial_component (name, root, true);
        kit.add_initial_component ("code", new Element (nullptr), true);
        kit.add_initial_component ("Null", new Element (nullptr), true);
        kit.add_initial_component ("not_an_element", new juce::Component(), true);

        for (int build = 0; build < 2; ++build)
        {
            reader.add (kit);
            (void) tree (*root);
            if (root->getParentComponent() != nullptr)
                __builtin_trap();
        }
    }

    if (! reader._kits.isEmpty())
        __builtin_trap();
    return 0;
}
