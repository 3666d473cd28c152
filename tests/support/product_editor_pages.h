#pragma once

// The sound pages of the product editor walked through the window's peer: block panels added to
// an emptied strip through its plus menu, sources selected on the modulation tab, menus opened and
// picked, drags on a control, and the geometry of what a page shows.

#include "modulation/mod_strip_state.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "support/open_menu.h"
#include "support/product_editor_walk.h"
#include "support/test_environment.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_plugin/the_model.h"
#include "ui_kit/caption_report.h"
#include "ui_kit/look_and_feel.h"
#include "ui_kit/slider_cell.h"
#include "ui_kit/std_layouts.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/labeled_slider.h"
#include "widgets/modulation_editors/mod_src_item_widget_base.h"

#include <functional>
#include <vector>

namespace tlvn::test
{

/** A shown control: a widget of a page that is no layout of others, with the innermost framed
    layout it stands in. */
struct PlacedControl
{
    juce::Component* control;
    juce::Component* frame;
};

/** Whether `c` only arranges others: the weighted layouts (and the pages built on them), which
    draw nothing but maybe a frame. A dial is a layout of its knob and caption, yet one control;
    block strips count as layouts: their plus and their panels are what shows. */
inline bool only_arranges (const juce::Component& c)
{
    if (dynamic_cast<const SliderCell*> (&c) != nullptr)
        return false;
    return dynamic_cast<const V_Layout*> (&c) != nullptr || dynamic_cast<const H_Layout*> (&c) != nullptr
           || dynamic_cast<const BlockStripWidget*> (&c) != nullptr;
}

/** The shown controls below `root`, each with its frame (null when none lies between it and the
    root). */
inline std::vector<PlacedControl> shown_controls (juce::Component& root)
{
    std::vector<PlacedControl> found;
    const auto framed = [] (Layoutable& element) {
        return element._frame_type.isNotEmpty() && element._frame_type != "fill";
    };
    std::function<void (juce::Component&, juce::Component*)> walk = [&] (juce::Component& c, juce::Component* frame) {
        for (auto* child : c.getChildren())
        {
            if (! child->isShowing() || child->getBounds().isEmpty())
                continue;
            auto* element = Layoutable::as_element (child);
            if (element == nullptr)
                continue;
            if (only_arranges (*child))
                walk (*child, framed (*element) ? child : frame);
            else
                found.push_back ({ child, frame });
        }
    };
    auto* own = Layoutable::as_element (&root);
    walk (root, own != nullptr && framed (*own) ? &root : nullptr);
    return found;
}

/** What is wrong with the geometry of what the controls below `root` draw, one line a fault: two
    controls whose drawings overlap or touch (no pixel between them), or a control whose drawing
    touches or leaves the frame it stands in. A control that draws a caption draws where its
    caption's ink is (`captions`, as the last paint reported them); any other, a dial above all,
    draws to its bounds. */
inline juce::StringArray crowded_controls (juce::Component& root, const std::vector<ShownCaption>& captions,
                                           const juce::String& where)
{
    struct Drawn
    {
        PlacedControl placed;
        juce::Rectangle<int> area;
    };
    std::vector<Drawn> drawn;
    for (const auto& placed : shown_controls (root))
    {
        auto* c = placed.control;
        juce::Rectangle<float> ink;
        for (const auto& caption : captions)
            if (caption.owner == c && caption.text.trim().isNotEmpty())
                ink = ink.isEmpty() ? caption.ink() : ink.getUnion (caption.ink());
        auto local = ink.isEmpty() ? c->getLocalBounds() : ink.getSmallestIntegerContainer();
        if (auto* dial = dynamic_cast<LabeledSlider*> (c); dial != nullptr && dial->slider != nullptr)
        {
            // A round knob fills the largest square its slider holds; a bar its slider whole.
            auto& knob = *dial->slider;
            auto area = knob.getLocalBounds();
            if (dial->_style_key != "bar")
                area = area.withSizeKeepingCentre (juce::jmin (area.getWidth(), area.getHeight()),
                                                   juce::jmin (area.getWidth(), area.getHeight()));
            area = c->getLocalArea (&knob, area);
            local = ink.isEmpty() ? area : area.getUnion (local);
        }
        drawn.push_back ({ placed, root.getLocalArea (c, local) });
    }

    juce::StringArray faults;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        const auto& a = drawn[i];
        for (size_t j = i + 1; j < drawn.size(); ++j)
            if (a.area.intersects (drawn[j].area.expanded (1)))
                faults.add (where + ": " + path_of (a.placed.control) + " " + a.area.toString() + " touches "
                            + path_of (drawn[j].placed.control) + " " + drawn[j].area.toString());
        if (auto* frame = a.placed.frame)
        {
            const auto line = juce::jmax (1, (int) std::ceil (Layoutable::as_element (frame)->_frame_thick));
            const auto framed = root.getLocalArea (frame, frame->getLocalBounds());
            if (! framed.reduced (line + 1).contains (a.area))
                faults.add (where + ": " + path_of (a.placed.control) + " " + a.area.toString() + " touches its frame "
                            + path_of (frame) + " " + framed.toString());
        }
    }
    return faults;
}

/** Every block panel a component holds, in the order it shows them. */
inline std::vector<BlockWidget*> block_panels_in (juce::Component* in)
{
    std::vector<BlockWidget*> panels;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* panel = dynamic_cast<BlockWidget*> (child))
                panels.push_back (panel);
            else
                walk (*child);
        }
    };
    if (in != nullptr)
        walk (*in);
    return panels;
}

/** The product editor's sound pages, walked through the window's peer. */
class PagesWalk : public ProductEditorWalk
{
protected:
    TheModel& model() { return fixture.instance.model(); }
    ModStripState& strip_state() { return *model()._mod_strip_state; }
    StripWidget* source_strip() const { return dynamic_cast<StripWidget*> (find ("mod_strip")); }
    TabbedLayout* mod_tab() const { return dynamic_cast<TabbedLayout*> (find ("mod_tab")); }

    /** Sends the pointer through the window's peer along `path` (in `target`'s coordinates) with
        `button` held from the first point to the last, released there. */
    void drag_along (juce::Component& target, const std::vector<juce::Point<float>>& path,
                     juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        auto* editor = fixture.editor.get();
        auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
        if (peer == nullptr || path.empty())
            return;
        using Mods = juce::ModifierKeys;
        const auto send = [&] (juce::Point<float> at, Mods mods) {
            _time += 60;
            Mods::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    editor->getLocalPoint (&target, at), mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, _time);
        };
        send (path.front(), {});
        for (const auto& at : path)
            send (at, button);
        send (path.back(), {});
    }

    /** A click of `button` at `at` in `target`'s coordinates, through the window's peer. */
    void click_at (juce::Component& target, juce::Point<float> at,
                   juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        drag_along (target, { at }, button);
    }

    /** A straight drag from `from` to `to` in `target`'s coordinates, in ten steps. */
    void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to)
    {
        std::vector<juce::Point<float>> path;
        for (int step = 0; step <= 10; ++step)
            path.push_back (from + (to - from) * ((float) step / 10.0f));
        drag_along (target, path);
    }

    /** Until no menu is open. */
    static void close_menus()
    {
        run_message_loop_until ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); });
    }

    /** Waits for a menu holding `text` and picks it; false when none shows it. A name the user
        or a file chose is found as the menu shows it too, marked as typed. */
    static bool pick_when_shown (const juce::String& text)
    {
        bool picked = false;
        return run_message_loop_until ([&] {
            return picked || (picked = pick_in_open_menu (text) || pick_in_open_menu (as_typed (text)));
        });
    }

    /** Waits for the name window, types `name` into its field (`field` names it) and answers OK
        with the return key through the window's own peer; false when no such window shows. */
    bool answer_name_window (const juce::String& name, const juce::String& field_name = "preset_name")
    {
        juce::AlertWindow* window = nullptr;
        if (! run_message_loop_until ([&] {
                window = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
                return window != nullptr && window->isShowing();
            }))
            return false;
        auto* field = window->getTextEditor (field_name);
        auto* peer = window->getPeer();
        if (field == nullptr || peer == nullptr)
            return false;
        field->setText (name, true);
        // Return presses OK, as the window's button says; a click on the button would leave the
        // pointer's press in a window that is gone.
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        const juce::Component::SafePointer<juce::AlertWindow> gone (window);
        return run_message_loop_until ([&] { return gone == nullptr || ! gone->isCurrentlyModal(); });
    }

    /** Waits for a menu to open; its items' texts, none when it never does. */
    static juce::StringArray menu_when_shown()
    {
        run_message_loop_until ([] { return ! open_menu_texts().isEmpty(); });
        return open_menu_texts();
    }

    /** Empties the strip of a module tab through its section menu and adds `type` through its
        plus menu; the panel, null when any step fails. */
    BlockWidget* add_only_block (const juce::String& tab_button, const juce::String& page, const juce::String& strip_name,
                                 const juce::String& section_burger, const juce::String& type)
    {
        auto* strip = dynamic_cast<BlockStripWidget*> (find (strip_name));
        auto* burger = find (section_burger);
        if (! show_page (tab_button, page) || strip == nullptr || burger == nullptr)
            return nullptr;
        if (! block_panels_in (strip).empty())
        {
            click (*burger);
            if (! pick_when_shown ("REMOVE ALL MODULES")
                || ! run_message_loop_until ([&] { return block_panels_in (strip).empty(); }))
                return nullptr;
            close_menus();
        }
        auto& plus = strip->_strip.get_plus_button();
        if (! run_message_loop_until ([&] { return plus.isShowing(); }))
            return nullptr;
        click (plus);
        if (! pick_when_shown (type) || ! run_message_loop_until ([&] { return block_panels_in (strip).size() == 1; }))
            return nullptr;
        close_menus();
        return block_panels_in (strip).front();
    }

    /** The strip item of the first source of that kind (state type), or null. */
    ModSrcItemWidgetBase* source_item (const juce::Identifier& kind)
    {
        auto* strip = source_strip();
        const auto tree = strip_state()._tree.getChildWithName (kind);
        if (strip == nullptr || ! tree.isValid())
            return nullptr;
        const auto id = VTHelpers::get_object_id_as_string (tree);
        for (int i = 0; i < strip->num_items(); ++i)
            if (auto* item = strip->get_item (i); item != nullptr && item->getComponentID() == id)
                return dynamic_cast<ModSrcItemWidgetBase*> (item);
        return nullptr;
    }

    /** Shows the modulation tab and, through a click on its strip item, the page of the first
        source of that kind; the page, null when it does not show. */
    juce::Component* show_source_page (const juce::Identifier& kind)
    {
        if (! show_page ("mod_btn", "mod_tab"))
            return nullptr;
        auto* item = source_item (kind);
        auto* svl = item != nullptr ? item->get_selectable_layout() : nullptr;
        auto* tabs = mod_tab();
        if (svl == nullptr || tabs == nullptr)
            return nullptr;
        const auto id = VTHelpers::get_object_id_as_string (strip_state()._tree.getChildWithName (kind));
        click (*svl);
        if (! run_message_loop_until ([&] {
                auto* page = tabs->getCurrentContentComponent();
                return tabs->getCurrentTabName() == id && page != nullptr && page->isShowing();
            }))
            return nullptr;
        return tabs->getCurrentContentComponent();
    }

    /** The component named `name` below `root`, or null. */
    static juce::Component* named_below (juce::Component& root, const juce::String& name)
    {
        for (auto* child : root.getChildren())
        {
            if (child->getName() == name)
                return child;
            if (auto* hit = named_below (*child, name))
                return hit;
        }
        return nullptr;
    }
};

} // namespace tlvn::test
