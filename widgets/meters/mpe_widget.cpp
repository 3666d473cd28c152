/*
 * Draws incoming notes as circles over a keyboard outline. Each poll compares the processor's
 * published change count with the one shown last; when it moved, show_notes matches the child
 * components to the list by note ID, and place positions each of them from pitch, timbre and the
 * display's size. The children paint themselves from their own copy of the note. The processor is
 * held as a plain pointer and is used in the destructor, so it must outlive the widget.
 */
#include "widgets/meters/mpe_widget.h"

#include <cmath>

namespace tlvn
{

NoteComponent::NoteComponent (float scale, const juce::MPENote& note_, juce::Colour colour_, juce::Point<float> centre_)
    : radius_scale (scale)
    , note (note_)
    , colour (colour_)
    , centre (centre_)
{
    // Lets the mouse through to the display underneath, whose tooltip would otherwise be covered
    // by the circles.
    setInterceptsMouseClicks (false, false);
}

// Scales linearly up to 16383, the largest 14-bit value. A height of 206 and a scale of 0.25 give
// a radius of 51.5 at full value and about 25.75 at the middle value 8192.
float NoteComponent::radius (float height, juce::MPEValue value, float scale)
{
    return height * (float) value.as14BitInt() / 16383.0f * scale;
}

void NoteComponent::paint (juce::Graphics& g)
{
    // The centre is in the parent's coordinates while painting uses the component's own, so the
    // position is subtracted. The height below is that of the component, which includes the margin
    // added by note_bounds.
    const auto local = centre - getPosition().toFloat();
    const auto h = (float) getHeight();
    const auto circle = [local] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (local); };

    const auto state = note.keyState;
    if (state == juce::MPENote::keyDown || state == juce::MPENote::keyDownAndSustained)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (circle (radius (h, note.noteOnVelocity, radius_scale)));
        // No pressure, no ring: a stroke around nothing would still leave a dot.
        if (const auto r = radius (h, note.pressure, radius_scale); r > 0.0f)
        {
            g.setColour (colour);
            g.drawEllipse (circle (r), 1.0f);
        }
    }
    else if (state == juce::MPENote::sustained)
    {
        // The dashes become an outline path of their own, 3 on and 3 off and 2 thick, which is why
        // it is filled and not stroked. A note in any other state draws nothing.
        juce::Path ring;
        ring.addEllipse (circle (radius (h, note.noteOffVelocity, radius_scale)));
        juce::Path dashed;
        const float dashes[] = { 3.0f, 3.0f };
        juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, ring, dashes, 2);
        g.setColour (colour);
        g.fillPath (dashed);
    }
}

MPEWidget::MPEWidget (PluginUi* plugin_ui, PluginProcessor* processor)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _processor (processor)
{
    _named_strings.add ("black_key_clr", &_black_key_clr._name);
    _named_strings.add ("oct_line_clr", &_oct_line_clr._name);
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_strings.add ("note_clr", &_note_clr._name);
    _named_floats.add ("c3_size", &_c3_size);
    _named_floats.add ("top_header", &_top_header);
    _named_floats.add ("bot_header", &_bot_header);

    if (_processor != nullptr)
    {
        // Watching is switched on before the count is read. Starting from the current count means
        // that notes published earlier are not drawn; the first change after this point brings the
        // first circles.
        _processor->watch_mpe_display (true);
        _shown_changes = _processor->read_mpe_notes().changes;
        startTimer (poll_ms);
    }
}

MPEWidget::~MPEWidget()
{
    stopTimer();
    if (_processor != nullptr)
        _processor->watch_mpe_display (false);
}

juce::String MPEWidget::getTooltip()
{
    return "This depicts the incoming MIDI / MPE notes. Edit the curve for the keytrack modifier to the left.";
}

void MPEWidget::poll()
{
    if (_processor == nullptr)
        return;
    const auto& published = _processor->read_mpe_notes();
    // Tested for difference, not for a larger value, so a counter that wraps round still registers
    // as a change.
    if (published.changes == _shown_changes)
        return;
    if (_ignoring && published.changes == _ignored_changes)
        return;
    _ignoring = false;
    _shown_changes = published.changes;
    show_notes (published.notes.data(), published.num_notes);
}

void MPEWidget::clear()
{
    _note_components.clear();
    if (_processor == nullptr)
        return;
    // What the audio thread published before the panic stays hidden; the restart releases the
    // instrument's notes, and its next publication shows the truth again.
    _ignored_changes = _processor->read_mpe_notes().changes;
    _shown_changes = _ignored_changes;
    _ignoring = true;
    _processor->watch_mpe_display (false);
    _processor->watch_mpe_display (true);
}

void MPEWidget::show_notes (const juce::MPENote* notes, int num_notes)
{
    const auto find = [notes, num_notes] (juce::uint16 id) -> const juce::MPENote* {
        for (int i = 0; i < num_notes; ++i)
            if (notes[i].noteID == id)
                return notes + i;
        return nullptr;
    };

    // Runs backwards so that an erase does not shift the entries still to be visited. Erasing
    // destroys the component, which also takes it out of its parent.
    for (int i = (int) _note_components.size(); --i >= 0;)
        if (find (_note_components[(size_t) i]->note.noteID) == nullptr)
            _note_components.erase (_note_components.begin() + i);

    for (int i = 0; i < num_notes; ++i)
    {
        const auto& note = notes[i];
        bool shown = false;
        // The search includes components added earlier in this loop, so an ID that occurs twice in
        // the list still gets a single circle.
        for (const auto& c : _note_components)
            shown = shown || c->note.noteID == note.noteID;
        if (shown)
            continue;
        // The centre is only a placeholder, set by place in the next loop. The colour is looked up
        // once here, so a circle keeps it for as long as its note is shown.
        auto component = std::make_unique<NoteComponent> (note_scale, note, _note_clr.get_clr(), juce::Point<float>());
        addAndMakeVisible (*component);
        _note_components.push_back (std::move (component));
    }

    // Old and new circles alike take the current note data first, because place derives the centre
    // from the component's copy.
    for (auto& c : _note_components)
        if (const auto* current = find (c->note.noteID))
        {
            c->note = *current;
            place (*c);
        }
}

// At 1280 × 200 with both headers at 0.3, key 60 without bend lies at x = 600 and a bend of +2
// semitones moves it to 620. Timbre 0 gives y = 140, the maximum gives y = 60.
juce::Point<float> MPEWidget::note_centre (float width, float height, float top_header, float bottom_header,
                                           const juce::MPENote& note)
{
    const auto x = width / 128.0f * (float) (note.initialNote + note.totalPitchbendInSemitones);
    const auto y = height
                   * (top_header
                      + (1.0f - top_header - bottom_header) * (1.0f - (float) note.timbre.as14BitInt() / 16383.0f));
    return { x, y };
}

// A centre of (600, 100) at height 200 gives a square from (500, 0) to (700, 200), returned as x
// 497, y −3 and 206 × 206. At height 0 only the 30 × 50 box remains.
juce::Rectangle<int> MPEWidget::note_bounds (juce::Point<float> centre, float height)
{
    auto box = juce::Rectangle<float> (30.0f, 50.0f).withCentre (centre);
    if (height > 0.0f)
        box = box.getUnion (juce::Rectangle<float> (height, height).withCentre (centre));
    const auto left = (int) std::floor (box.getX()), top = (int) std::floor (box.getY());
    const auto right = (int) std::ceil (box.getRight()), bottom = (int) std::ceil (box.getBottom());
    return { left - 3, top - 3, juce::jmax (0, right - left + 6), juce::jmax (0, bottom - top + 6) };
}

void MPEWidget::place (NoteComponent& component)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    component.centre = note_centre (w, h, _top_header, _bot_header, component.note);
    component.setBounds (note_bounds (component.centre, h));
    // Needed even when the bounds stay the same: a change of pressure or key state alters the
    // drawing without moving the component, and setBounds alone would not redraw it.
    component.repaint();
}

void MPEWidget::resized()
{
    for (auto& c : _note_components)
        place (*c);
}

void MPEWidget::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto key = w / 128.0f;
    // The limits keep the font height positive and finite in size even when the display has no
    // height yet.
    const auto fh = juce::jlimit (0.1f, 10000.0f, _c3_size * h);
    g.setFont (juce::Font (fh));

    // The lines reach a tenth of the height beyond the band between the headers. At height 200 and
    // headers of 0.3 they start at 40; black keys end at 100, the middle of the band, and octave
    // lines at 160.
    const auto y_a = (_top_header - 0.1f) * h;
    const auto y_mid = (_top_header * h + (1.0f - _bot_header) * h) / 2.0f;
    const auto y_b = (1.1f - _bot_header) * h;

    const auto black = _black_key_clr.get_clr(), octave = _oct_line_clr.get_clr(), text = _text_clr.get_clr();
    for (int i = 0; i < 128; ++i)
    {
        const int step = i % 12;
        if (step == 1 || step == 3 || step == 6 || step == 8 || step == 10)
        {
            g.setColour (black);
            g.drawLine ((float) i * key, y_a, (float) i * key, y_mid, 1.0f);
        }
        if (i > 0 && step == 0)
        {
            // Half a key to the left of the C, since notes are centred on i × key: with keys 10
            // wide, the line before key 60 is at 595 and the note at 600. Key 0 gets none, as it
            // would fall outside the display.
            const auto x = ((float) i - 0.5f) * key;
            g.setColour (octave);
            g.drawLine (x, y_a, x, y_b, 1.0f);
            g.setColour (text);
            if (i == 60)
                g.drawText ("C3", (int) x, (int) ((1.0f - _bot_header) * h - fh), (int) (2.0f * fh), (int) (2.0f * fh),
                            juce::Justification::centredBottom, true);
        }
    }
    paint_frame (g);
}

} // namespace tlvn
