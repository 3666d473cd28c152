/*
 * Turns a file list or host text dragged over a layout into a painted drop zone, and hands a
 * dropped list to the owner's callback. Host text first passes a host check and then size,
 * plain-text and element-bound checks before it is parsed; the name found in it joins the
 * file-list path as a list of one. Entering hides the children and raises the editor's file-drag
 * flag, and an exit or a drop undoes both. The zone's open state is a flag that painting, the
 * timer and the drag handlers share. Host and mouse come from one place that can be overridden.
 */
#include "ui_kit/file_drop_layout.h"

#include "core/plain_xml_file.h"
#include "core/xml_shape.h"

#include <algorithm>

namespace tlvn
{

std::optional<juce::PluginHostType::HostType> DropEnvironment::_tested_host;
std::optional<juce::Point<float>> DropEnvironment::_tested_mouse_position;

juce::PluginHostType DropEnvironment::host()
{
    juce::PluginHostType host;
    // Only the type is replaced, so family tests such as isCubase() follow the override.
    if (_tested_host.has_value())
        host.type = *_tested_host;
    return host;
}

juce::Point<float> DropEnvironment::mouse_position()
{
    if (_tested_mouse_position.has_value())
        return *_tested_mouse_position;
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
}

bool HostDragText::host_sends_file_names (juce::PluginHostType::HostType type)
{
    juce::PluginHostType host;
    // The framework's family tests are members that look at the object's type, so a host object is
    // made and given the type in question, whatever host is really running.
    host.type = type;
    return host.isCubase() || host.isNuendo();
}

namespace file_drop_layout_detail
{
namespace
{
bool named (const juce::XmlElement& element, const char* name)
{
    // The framework's own test would stop a debug build on a name in other letter case.
    return element.getTagName().equalsIgnoreCase (name);
}

const juce::XmlElement* first_child_named (const juce::XmlElement& parent, const char* name)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement() && named (*child, name))
            return child;
    return nullptr;
}

/** The document element of a text that passed the size and plain-text gate, or null. */
std::unique_ptr<juce::XmlElement> read_document (const juce::String& text)
{
    // The limit counts UTF-8 bytes, not characters, and this cheapest check comes first. A text of
    // exactly 65536 bytes still passes.
    const auto num_bytes = text.getNumBytesAsUTF8();
    if (num_bytes > size_t (HostDragText::max_bytes))
        return nullptr;

    const char* utf8 = text.toRawUTF8();
    if (! PlainXmlFile::is_plain_text (utf8, num_bytes))
        return nullptr;

    juce::String why;
    if (! XmlShape::is_within (utf8, num_bytes, { HostDragText::max_depth, HostDragText::max_elements }, why))
    {
        TheLog::log_static_error ("Drag text: ignored, its elements are out of bounds (" + why + ")");
        return nullptr;
    }

    juce::XmlDocument document (text);
    // With false the whole document is parsed, not just its outer element. Malformed XML gives
    // null, which callers treat like a refused text.
    return document.getDocumentElement (false);
}
} // namespace
} // namespace file_drop_layout_detail

juce::String HostDragText::file_name (const juce::String& text, bool log_xml)
{
    const auto xml = file_drop_layout_detail::read_document (text);
    if (xml == nullptr)
        return {};

    if (log_xml)
        TheLog::log_static_msg ("xml->toString()=" + for_log (xml->toString()));

    if (! file_drop_layout_detail::named (*xml, "vst-xml"))
        return {};

    const auto* region = file_drop_layout_detail::first_child_named (*xml, "region");
    // A missing region leaves this null too, so the one test below covers both absent elements.
    const auto* file = region != nullptr ? file_drop_layout_detail::first_child_named (*region, "filename") : nullptr;
    if (file == nullptr)
        return {};

    const auto name = file->getAllSubText();
    if (log_xml)
        TheLog::log_static_msg ("fn->getAllSubText()=" + for_log (name));
    return name;
}

juce::String HostDragText::for_log (const juce::String& text)
{
    if (text.length() <= max_logged_chars)
        return text;
    // The limit applies to the quoted part only: a text of 1500 characters gives its first 1000,
    // followed by "... (1500 characters)".
    return text.substring (0, max_logged_chars) + "... (" + juce::String (text.length()) + " characters)";
}

void DropZone::open (juce::Component& layout, bool& drag_is_over)
{
    // Children paint over their parent, so they would cover the zone if they stayed visible.
    for (auto* child : layout.getChildren())
        child->setVisible (false);
    drag_is_over = true;
    layout.repaint();
}

void DropZone::close (juce::Component& layout, bool& drag_is_over)
{
    for (auto* child : layout.getChildren())
        child->setVisible (true);
    drag_is_over = false;
    layout.repaint();
}

float DropZone::font_height (int layout_h, float text_h)
{
    return std::max (float (layout_h) * text_h, 2.0f);
}

juce::Rectangle<int> DropZone::text_box (int x0, int span_w, int h, float sides)
{
    // With a span of 200 and sides of 1 the box is 120 wide and starts 40 from x0. Above 2.5 the
    // factor turns negative, and the maximum with 0 keeps the width from following it.
    const int tw = std::max (0, truncated (float (span_w) * (1.0f - 0.4f * sides)));
    return { x0 + (span_w - tw) / 2, 0, tw, h };
}

int DropZone::max_lines (float n_lines)
{
    return std::max (0, truncated (n_lines));
}

int DropZone::truncated (float v)
{
    // Only NaN differs from itself. It would pass through the clamp unchanged, and converting it
    // to int is undefined.
    if (! (v == v))
        return 0;
    // The bounds are floats that lie inside the range of int, so the conversion cannot overflow.
    return int (std::clamp (v, -2.0e9f, 2.0e9f));
}

void DropZone::set_file_drag_flag (PluginUi* plugin_ui, bool active)
{
    if (plugin_ui != nullptr)
        plugin_ui->_file_drag_active = active;
}

// These are the instantiations the header's extern template declarations rely on; a new base
// layout needs a line in both places.
template class FileDropLayout<V_Layout>;
template class FileDropLayout<H_Layout>;

File2DropLayout::File2DropLayout (PluginUi* plugin_ui, const SizeHints& hints)
    : H_Layout (plugin_ui, hints)
{
    // The tables hold pointers to this object's members, so script parameters write straight into
    // them. _two_halves is not registered and can only be set from code.
    _named_strings.add ("drop_zone_clr", &_drop_zone_clr._name);
    _named_strings.add ("text_clr_1", &_text_clr_1._name);
    _named_strings.add ("text_clr_2", &_text_clr_2._name);
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_strings.add ("text_1", &_text_1);
    _named_strings.add ("text_2", &_text_2);
    _named_floats.add ("text_h", &_text_h);
    _named_floats.add ("n_lines", &_n_lines);
    _named_floats.add ("sides", &_sides);

    startTimer (timer_period_ms);
}

File2DropLayout::~File2DropLayout()
{
    unlink_from_all();
    stopTimer();
}

int File2DropLayout::mouse_x() const
{
    // A null source means the point is in screen coordinates. The result can be negative or beyond
    // the width when the mouse is outside the layout.
    return juce::roundToInt (getLocalPoint (nullptr, DropEnvironment::mouse_position()).x);
}

void File2DropLayout::paint (juce::Graphics& g)
{
    if (! _drag_is_over)
    {
        H_Layout::paint (g);
        return;
    }

    g.fillAll (_drop_zone_clr.get_clr());

    const int w = getWidth();
    const int h = getHeight();
    g.setFont (_font.withHeight (DropZone::font_height (h, _text_h)));
    const int lines = DropZone::max_lines (_n_lines);

    // As a single target the zone shows a fixed prompt across the full width and ignores both
    // _drag_text and the mouse.
    if (! _two_halves)
    {
        g.setColour (_text_clr_1.get_clr());
        g.drawFittedText ("DROP TO RE-SYNTHESIZE AUDIO", DropZone::text_box (0, w, h, _sides), juce::Justification::centred, lines);
        return;
    }

    const int hl = w / 2;
    // The right half takes the odd pixel: a width of 101 gives 50 and 51. Both boxes use the wider
    // size, and the right one is the left one moved by hl.
    const int hr = std::max (0, w - hl);
    const auto box = DropZone::text_box (0, hr, h, _sides);
    const int d = hl - 2;
    const juce::Rectangle<float> circle (float ((hr - d) / 2), float ((h - d) / 2), float (d), float (d));

    // The mouse is read anew for every step: it may move while this paints.
    const auto over_left = [this, hl] { const int mx = mouse_x(); return 0 <= mx && mx < hl; };
    // The middle column belongs to neither half: at width 100, columns 0 to 49 light the left, 51
    // to 99 the right, and 50 none. A drop on column 50 still counts as the first half.
    const auto over_right = [this, hl, w] { const int mx = mouse_x(); return hl < mx && mx < w; };

    g.setColour (over_left() ? _text_clr_1.get_clr() : _text_clr.get_clr());
    g.drawFittedText (_drag_text.isNotEmpty() ? _drag_text : _text_1, box, juce::Justification::centred, lines);
    if (over_left() && d > 0)
        g.drawEllipse (circle, 2.0f);

    g.setColour (over_right() ? _text_clr_2.get_clr() : _text_clr.get_clr());
    g.drawFittedText (_drag_text.isNotEmpty() ? _drag_text : _text_2, box.translated (hl, 0), juce::Justification::centred, lines);
    if (over_right() && d > 0)
        g.drawEllipse (circle.translated (float (hl), 0.0f), 2.0f);
}

bool File2DropLayout::isInterestedInFileDrag (const juce::StringArray& files)
{
    return is_interested_in_files && is_interested_in_files (files);
}

void File2DropLayout::fileDragEnter (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files))
        return;
    DropZone::set_file_drag_flag (_plugin_ui, true);
    DropZone::open (*this, _drag_is_over);
    // Set only for an accepted drag, so the exit of a refused one leaves the children's visibility
    // and the editor's flag alone.
    _file_drag_opened = true;
    _drag_text = get_drag_text ? get_drag_text (files) : juce::String();
}

void File2DropLayout::fileDragExit (const juce::StringArray&) { end_file_drag(); }

void File2DropLayout::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files) && on_files_dropped)
    {
        // The drop event's position is not used: the desktop's mouse is where the user let go.
        const int w = getWidth();
        const int mx = mouse_x();
        // The callback runs while the zone is still open and the editor's flag still set; both are
        // reset afterwards, also when the owner refuses the list.
        on_files_dropped (files, _two_halves && w / 2 < mx && mx < w);
    }
    end_file_drag();
}

void File2DropLayout::end_file_drag()
{
    // Closing shows every child, so doing it without a zone of our own would reveal children
    // hidden for other reasons.
    if (! _file_drag_opened)
        return;
    _file_drag_opened = false;
    DropZone::close (*this, _drag_is_over);
    DropZone::set_file_drag_flag (_plugin_ui, false);
    _drag_text = {};
}

bool File2DropLayout::isInterestedInTextDrag (const juce::String& text)
{
    // The owner's test can be given an empty list, from other hosts, or a list holding one empty
    // name, from text that yields none.
    return isInterestedInFileDrag (extract_filenames (text));
}

void File2DropLayout::textDragEnter (const juce::String& text, int x, int y)
{
    const auto files = extract_filenames (text);
    if (isInterestedInFileDrag (files))
        fileDragEnter (files, x, y);
}

void File2DropLayout::textDragExit (const juce::String&) { end_file_drag(); }

void File2DropLayout::textDropped (const juce::String& text, int x, int y) { filesDropped (extract_filenames (text), x, y); }

void File2DropLayout::timerCallback()
{
    // Each tick reads nothing and costs no repaint while no zone is open; otherwise the highlight
    // follows the mouse within about 200 ms.
    if (_drag_is_over)
        repaint();
}

juce::StringArray File2DropLayout::extract_filenames (const juce::String& text)
{
    if (! HostDragText::host_sends_file_names (DropEnvironment::host().type))
        return {};
    // Interest, enter and drop each come through here, so one drag parses and logs its text
    // several times.
    return juce::StringArray (HostDragText::file_name (text, true));
}

} // namespace tlvn
