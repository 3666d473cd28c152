#pragma once

#include "core/binary_image.h"
#include "support/front_window.h"
#include "support/instance_fixture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/the_ui.h"
#include "ui_kit/ogl_layout.h"
#include "ui_kit/plugin_ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

namespace tlvn::test
{

/** The layout script and colour table an editor of the kit tests is built from, in place of the
    product's; every other resource (fonts, images) as the product has it. The lookup is the
    fixture's while this lives. */
class EditorFixtureResources
{
public:
    /** Serves `layout_script` and `colour_table` in place of the product's; a null one leaves the
        product's own. */
    explicit EditorFixtureResources (const char* layout_script = script, const char* colour_table = colours)
        : _previous (BinaryResources::get_lookup())
    {
        previous() = _previous;
        served_script() = layout_script;
        served_colours() = colour_table;
        BinaryResources::set_lookup (&lookup);
    }

    ~EditorFixtureResources() { BinaryResources::set_lookup (_previous); }

    EditorFixtureResources (const EditorFixtureResources&) = delete;
    EditorFixtureResources& operator= (const EditorFixtureResources&) = delete;

    /** The main window: the code-built master layout over two rows. */
    static constexpr const char* script = "NL=plugin_ui\n"
                                          "ASPECT_RATIO 1.6\n"
                                          "    NL=ogl_master\n"
                                          "        VL = rows\n"
                                          "            HL = top_row H=0.5\n"
                                          "            HL = bottom_row H=0.5\n";

    static constexpr const char* colours = "panel_back_clr = ff202020\n"
                                           "resize_grab_light = ff909090\n"
                                           "resize_grab_dark = ff2d2d2d\n"
                                           "shade5 = ff909090\n";

    static const char* lookup (const char* name, int& size)
    {
        const auto serve = [&size] (const char* text) {
            size = (int) std::strlen (text);
            return text;
        };
        if (std::strcmp (name, "editor_layout_txt") == 0 && served_script() != nullptr)
            return serve (served_script());
        if (std::strcmp (name, ColourRegistry::embedded_table_name) == 0 && served_colours() != nullptr)
            return serve (served_colours());
        return previous() != nullptr ? previous() (name, size) : (size = 0, nullptr);
    }

private:
    static BinaryResources::Lookup& previous()
    {
        static BinaryResources::Lookup lookup = nullptr;
        return lookup;
    }

    static const char*& served_script()
    {
        static const char* text = script;
        return text;
    }

    static const char*& served_colours()
    {
        static const char* text = colours;
        return text;
    }

    BinaryResources::Lookup _previous;
};

/** The editor of the kit tests: the kit's own editor, with the master layout "ogl_master" that
    the product builds in code, its section of the layout script parsed, sized and updating, as
    the product editor does it. */
class KitTestEditor : public PluginUi
{
public:
    explicit KitTestEditor (PluginProcessor& processor)
        : PluginUi (processor)
    {
        _uikit.add_initial_component ("plugin_ui", this, false);
        _uikit.add_initial_component ("ogl_master", master, true);
        _layout_reader.add (_uikit);
        set_plugin_dimensions();
        start_uikit_updater();
    }

    ~KitTestEditor() override { _is_closing = true; }

    void on_layout_has_been_updated() override { ++layout_updates; }

    OGL_Layout* master = new OGL_Layout (this, SizeHints());
    int layout_updates = 0;
};

/** The editor a fixture opens: the product's (the default), or the kit's test editor built from
    the fixture's own script and colours. */
enum class EditorKind
{
    product,
    kit
};

/** An editor opened on a real instance, on the display the tests run on (scripts/test.sh starts a
    virtual one; tests skip without `has_display()`), and closed again, pumping the test main's
    message loop in between. The product editor comes from the processor, as a host asks for
    it, with the product's own layout script and colours. */
class EditorFixture
{
public:
    explicit EditorFixture (EditorKind kind = EditorKind::product)
        : _kind (kind)
    {
        if (kind == EditorKind::kit)
            resources.emplace();
    }

    ~EditorFixture() { close(); }

    EditorFixture (const EditorFixture&) = delete;
    EditorFixture& operator= (const EditorFixture&) = delete;

    /** Opens the editor on the desktop and waits until it shows; null when it does not. */
    juce::AudioProcessorEditor* open()
    {
        close();
        auto& processor = *instance.processor;
        if (_kind == EditorKind::product)
            editor.reset (processor.createEditorIfNeeded());
        else
            editor = std::make_unique<KitTestEditor> (processor);
        if (editor == nullptr)
            return nullptr;

        editor->addToDesktop (0);
        editor->setVisible (true);
        if (! run_message_loop_until ([this] { return editor->isShowing(); }))
            return nullptr;
        if (take_focus)
            bring_to_front (*editor);
        return editor.get();
    }

    /** Whether `open` gives the editor's window the display's input focus, as a user's click
        would. A host embeds the editor in a window of its own that keeps the focus. */
    bool take_focus = true;

    /** Closes the editor, as a host does, and lets the messages it left run. */
    void close()
    {
        if (editor == nullptr)
            return;
        editor.reset();
        run_message_loop_for (5);
    }

    /** The editor as the kit's editor base; null when none is open. */
    PluginUi* ui() const { return dynamic_cast<PluginUi*> (editor.get()); }

    /** The open product editor, or null. */
    TheUi* product() const { return dynamic_cast<TheUi*> (editor.get()); }

    /** Opens the product editor with one more page of class P after its own, made as they are;
        that page, or null when the editor did not open. */
    template <typename P>
    P* open_with_page()
    {
        P* made = nullptr;
        TheUi::_tested_page_pieces = [&made] (TheUi& ui) {
            auto pieces = make_page_pieces (ui);
            auto page = std::make_unique<P> (&ui);
            made = page.get();
            pieces.push_back (std::move (page));
            return pieces;
        };
        const bool opened = open() != nullptr;
        TheUi::_tested_page_pieces = nullptr;
        return opened ? made : nullptr;
    }

    /** The product editor opens on this layout script in place of the product's, with the
        product's colours; before `open`. */
    void use_layout_script (const char* layout_script) { resources.emplace (layout_script, nullptr); }

    /** The first page of the open editor's set that is a T, or null; nothing is logged. */
    template <typename T>
    T* page() const
    {
        if (auto* base = ui(); base != nullptr && base->_uixset != nullptr)
            for (const auto& uix : base->_uixset->_uixes)
                if (auto* found = dynamic_cast<T*> (uix.get()))
                    return found;
        return nullptr;
    }

    /** The open editor's main kit, or null. */
    UiKit* kit() const
    {
        auto* base = ui();
        return base != nullptr ? &base->_uikit : nullptr;
    }

    /** The master layout of the open editor, or null. */
    OGL_Layout* master() const
    {
        auto* base = ui();
        return base != nullptr ? component_as<OGL_Layout> (base->_uikit._try_get_as_component ("ogl_master")) : nullptr;
    }

    std::optional<EditorFixtureResources> resources;
    Instance instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    /** Every message the instance's message line was given since the fixture began, in order; an
        empty text clears the line. */
    juce::Array<UserMessage::Msg> messages;

    /** The texts of the error messages among them, in order. */
    juce::StringArray errors_shown() const
    {
        juce::StringArray texts;
        for (const auto& msg : messages)
            if (msg.is_error)
                texts.add (msg.text);
        return texts;
    }

private:
    struct MessageRecorder : Receiver
    {
        MessageRecorder (Instance& instance, juce::Array<UserMessage::Msg>& into)
        {
            if (auto& line = instance.processor->_user_message)
                line->_on_msg.connect (this, [&into] (UserMessage::Msg msg) { into.add (msg); });
        }
        ~MessageRecorder() override { unlink_from_all(); }
    };
    MessageRecorder _message_recorder { instance, messages };

    EditorKind _kind;
};

} // namespace tlvn::test
