#pragma once

#include "core/the_log.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/plugin_ui.h"
#include "ui_kit/std_layouts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tlvn
{

/** What the drop layouts ask of the world outside the editor: the host, and where the mouse is
    on the desktop. Tests, which run in no host and move no real mouse, replace both. */
struct DropEnvironment
{
    /** The framework's description of the host, with the tested host type when one is set. */
    static juce::PluginHostType host();

    /** The mouse on the desktop, or the tested position when one is set. */
    static juce::Point<float> mouse_position();

    static std::optional<juce::PluginHostType::HostType> _tested_host;
    static std::optional<juce::Point<float>> _tested_mouse_position;
};

/** The file name a host puts into the text it drags onto the editor. Only the two Steinberg host
    families send one. The text is outside data: it must be plain XML text of a bounded size and
    element count before the framework's XML reader sees it. */
struct HostDragText
{
    /** Larger texts are not read. */
    static constexpr int max_bytes = 64 * 1024;

    /** The framework's reader recurses per nested element and builds a node per element: texts
        nested deeper or holding more elements are not read. */
    static constexpr int max_depth = 64;
    static constexpr int max_elements = 2048;

    /** Log lines quote at most this many characters of a drag text. */
    static constexpr int max_logged_chars = 1000;

    /** Cubase or Nuendo, in every version the framework tells apart. */
    static bool host_sends_file_names (juce::PluginHostType::HostType type);

    /** The whole text below the first "filename" element of the first "region" element of a
        "vst-xml" document (names in any case, direct children only), untrimmed; empty when the
        text is no such document. With `log_xml` the document read and the name found are
        written to the log. */
    static juce::String file_name (const juce::String& text, bool log_xml);

    /** `text` cut to `max_logged_chars`, marked when cut. */
    static juce::String for_log (const juce::String& text);
};

/** The steps the drop layouts share. */
struct DropZone
{
    /** Hides every child and shows the drop zone. */
    static void open (juce::Component& layout, bool& drag_is_over);

    /** Shows every child again, also one hidden before the drag, and hides the drop zone. */
    static void close (juce::Component& layout, bool& drag_is_over);

    /** The prompt's font height: a fraction of the layout's height, at least two pixels. */
    static float font_height (int layout_h, float text_h);

    /** The prompt's box in a span `span_w` wide starting at `x0`: narrowed by `sides` (0 uses the
        whole width, 1 leaves 60 %) and centred. */
    static juce::Rectangle<int> text_box (int x0, int span_w, int h, float sides);

    /** The prompt's largest line count. */
    static int max_lines (float n_lines);

    /** Truncation towards zero kept inside the range of int: the script may set any number. */
    static int truncated (float v);

    static void set_file_drag_flag (PluginUi* plugin_ui, bool active);
};

/** Told about item drags that enter or leave another drop layout, so two zones light up
    together. */
class FileDropPartner
{
public:
    virtual void partner_item_drag_entered (const juce::DragAndDropTarget::SourceDetails& item) = 0;
    virtual void partner_item_drag_exit (const juce::DragAndDropTarget::SourceDetails& item) = 0;
    virtual ~FileDropPartner() = default;
};

/** A standard layout that is also a drop target for file lists, items dragged inside the editor
    and host text naming a file. While something its owner accepts is over it, it hides its
    children and paints a drop zone with a prompt. It decides nothing itself: the owner installs
    the callbacks, and an empty one means not interested, no handler, no text, default painting.
    Message thread only. */
template <typename BaseLayout>
class FileDropLayout
    : public BaseLayout
    , public juce::FileDragAndDropTarget
    , public juce::DragAndDropTarget
    , public juce::TextDragAndDropTarget
    , public FileDropPartner
{
public:
    using SourceDetails = juce::DragAndDropTarget::SourceDetails;

    FileDropLayout (PluginUi* plugin_ui, const SizeHints& hints)
        : BaseLayout (plugin_ui, hints)
    {
        this->_named_strings.add ("drop_zone_clr", &_drop_zone_clr._name);
        this->_named_strings.add ("text_clr", &_text_clr._name);
        this->_named_strings.add ("text", &_text);
        this->_named_floats.add ("text_h", &_text_h);
        this->_named_floats.add ("n_lines", &_n_lines);
        this->_named_floats.add ("sides", &_sides);
    }

    ~FileDropLayout() override { this->unlink_from_all(); }

    void paint (juce::Graphics& g) override
    {
        if (! _drag_is_over)
        {
            BaseLayout::paint (g);
            return;
        }

        g.fillAll (_drop_zone_clr.get_clr());
        g.setColour (_text_clr.get_clr());

        if (paint_drop_zone)
        {
            paint_drop_zone (g, this);
            return;
        }

        const int h = this->getHeight();
        g.setFont (_font.withHeight (DropZone::font_height (h, _text_h)));
        g.drawFittedText (_drag_text.isNotEmpty() ? _drag_text : _text, DropZone::text_box (0, this->getWidth(), h, _sides),
                          juce::Justification::centred, DropZone::max_lines (_n_lines));
    }

    // File lists. The owner's test is asked again at every step with the list the framework
    // passes. Its answer may change while the drag is over the layout (the owner may stop taking
    // files), and the framework still ends the drag with an exit or a drop: either closes a zone
    // this layout opened, whatever the owner answers now, and a drop goes to the owner only when
    // it still takes the list.

    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        return is_interested_in_files && is_interested_in_files (files);
    }

    void fileDragEnter (const juce::StringArray& files, int, int) override
    {
        if (! isInterestedInFileDrag (files))
            return;
        DropZone::set_file_drag_flag (this->_plugin_ui, true);
        DropZone::open (*this, _drag_is_over);
        _file_drag_opened = true;
        _drag_text = get_drag_text ? get_drag_text (files) : juce::String();
    }

    void fileDragExit (const juce::StringArray&) override { end_file_drag(); }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        if (isInterestedInFileDrag (files) && on_files_dropped)
            on_files_dropped (files);
        end_file_drag();
    }

    // Items dragged inside the editor; they never touch the editor's file-drag flag.

    bool isInterestedInDragSource (const SourceDetails& item) override
    {
        return is_interested_in_item && is_interested_in_item (item);
    }

    void perform_item_drag_enter (const SourceDetails& item)
    {
        if (! isInterestedInDragSource (item))
            return;
        DropZone::open (*this, _drag_is_over);
        _drag_text = get_item_drag_text ? get_item_drag_text (item) : juce::String();
    }

    void perform_item_drag_exit (const SourceDetails& item)
    {
        if (! isInterestedInDragSource (item))
            return;
        DropZone::close (*this, _drag_is_over);
        _drag_text = {};
    }

    void itemDragEnter (const SourceDetails& item) override
    {
        perform_item_drag_enter (item);
        if (partner != nullptr)
            partner->partner_item_drag_entered (item);
    }

    void itemDragExit (const SourceDetails& item) override
    {
        perform_item_drag_exit (item);
        if (partner != nullptr)
            partner->partner_item_drag_exit (item);
    }

    void itemDropped (const SourceDetails& item) override
    {
        if (! isInterestedInDragSource (item) || ! on_item_dropped)
            return;
        on_item_dropped (item);
        itemDragExit (item);
    }

    // A partner only mirrors the look and never tells back, so two layouts may be each other's.
    void partner_item_drag_entered (const SourceDetails& item) override { perform_item_drag_enter (item); }
    void partner_item_drag_exit (const SourceDetails& item) override { perform_item_drag_exit (item); }

    // Host text: the file name it carries goes the way of a file list. It is read anew at every
    // call.

    bool isInterestedInTextDrag (const juce::String& text) override
    {
        return isInterestedInFileDrag (extract_filenames (text));
    }

    void textDragEnter (const juce::String& text, int x, int y) override
    {
        const auto files = extract_filenames (text);
        if (isInterestedInFileDrag (files))
            fileDragEnter (files, x, y);
    }

    void textDragExit (const juce::String&) override { end_file_drag(); }

    void textDropped (const juce::String& text, int x, int y) override { filesDropped (extract_filenames (text), x, y); }

    /** The file names a host's drag text carries: one entry (empty when the text names none)
        from the two Steinberg host families, none from any other host, which is logged. */
    static juce::StringArray extract_filenames (const juce::String& text)
    {
        const auto host = DropEnvironment::host();
        if (! HostDragText::host_sends_file_names (host.type))
        {
            TheLog::log_static_msg ("Unknown DnD: " + HostDragText::for_log (text) + " " + host.getHostDescription());
            return {};
        }
        return juce::StringArray (HostDragText::file_name (text, false));
    }

    std::function<bool (const juce::StringArray&)> is_interested_in_files;
    std::function<void (const juce::StringArray&)> on_files_dropped;
    std::function<juce::String (const juce::StringArray&)> get_drag_text;
    std::function<bool (const SourceDetails&)> is_interested_in_item;
    std::function<void (const SourceDetails&)> on_item_dropped;
    std::function<juce::String (const SourceDetails&)> get_item_drag_text;
    std::function<void (juce::Graphics&, FileDropLayout*)> paint_drop_zone;
    FileDropPartner* partner = nullptr;
    bool _drag_is_over = false;
    NamedColour _drop_zone_clr { "green" };
    NamedColour _text_clr { "shade9" };
    float _text_h = 0.8f;
    juce::String _text;
    /** Replaces `_text` while a drag is over the layout, when not empty. */
    juce::String _drag_text;
    juce::Font _font;
    float _n_lines = 1.0f;
    float _sides = 0.0f;

private:
    /** Closes the zone a file list or host text opened; nothing else is touched. */
    void end_file_drag()
    {
        if (! _file_drag_opened)
            return;
        _file_drag_opened = false;
        DropZone::close (*this, _drag_is_over);
        DropZone::set_file_drag_flag (this->_plugin_ui, false);
        _drag_text = {};
    }

    /** Set while a file list or host text this layout took is over it. */
    bool _file_drag_opened = false;
};

extern template class FileDropLayout<V_Layout>;
extern template class FileDropLayout<H_Layout>;

/** A horizontal layout with two drop targets side by side, the left and the right half, for
    file lists and host text. The half under the mouse is highlighted while a drag is over it;
    its own timer repaints, since such drags bring no mouse moves. An exit or a drop closes the
    zone it opened, whatever the owner answers by then. Message thread only. */
class File2DropLayout
    : public H_Layout
    , public juce::FileDragAndDropTarget
    , public juce::TextDragAndDropTarget
    , public juce::Timer
{
public:
    File2DropLayout (PluginUi* plugin_ui, const SizeHints& hints);
    ~File2DropLayout() override;

    void paint (juce::Graphics& g) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    /** Goes to the right half when the mouse on the desktop is right of the middle column. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInTextDrag (const juce::String& text) override;
    void textDragEnter (const juce::String& text, int x, int y) override;
    void textDragExit (const juce::String& text) override;
    void textDropped (const juce::String& text, int x, int y) override;

    void timerCallback() override;

    /** As the single layout's, but silent for other hosts and logging what it read. */
    static juce::StringArray extract_filenames (const juce::String& text);

    /** The desktop mouse's x in this layout, to the nearest pixel. */
    int mouse_x() const;

    std::function<bool (const juce::StringArray&)> is_interested_in_files;
    std::function<void (const juce::StringArray&, bool second_half)> on_files_dropped;
    std::function<juce::String (const juce::StringArray&)> get_drag_text;
    bool _drag_is_over = false;
    NamedColour _drop_zone_clr { "green" };
    NamedColour _text_clr_1 { "shade9" };
    NamedColour _text_clr_2 { "shade9" };
    NamedColour _text_clr { "shade6" };
    float _text_h = 0.8f;
    juce::String _text_1;
    juce::String _text_2;
    juce::String _drag_text;
    juce::Font _font;
    float _n_lines = 1.0f;
    float _sides = 0.0f;
    bool _two_halves = true;

    static constexpr int timer_period_ms = 200;

private:
    /** As the single layout's: an exit or a drop closes the zone this layout opened. */
    void end_file_drag();

    bool _file_drag_opened = false;
};

} // namespace tlvn
