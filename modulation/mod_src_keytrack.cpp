/*
 * Derives a modulation value from the note a voice started with. The curve is applied once, at the
 * note's start, and the result is held per voice; the getters only look up held values. In mono
 * mode both getters follow the last started voice, whichever voice is asked for.
 */
#include "modulation/mod_src_keytrack.h"

#include "params/synth_view.h"
#include "params/voice.h"

namespace tlvn
{

namespace mod_src_keytrack_detail
{
namespace
{
const juce::Identifier curve_property ("LINEAR_CURVE");

// 1/127 in single precision: notes 9, 13, 18, 26, 36, 52, 72 and 104 land one table entry low,
// and stored patches sound that way.
constexpr float note_scale = 0.00787401572f;
} // namespace
} // namespace mod_src_keytrack_detail

IModSrc* ModSrcKeytrack::factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
{
    return new ModSrcKeytrack (std::move (tree), std::move (object_id), environment);
}

ModSrcKeytrack::ModSrcKeytrack (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
    : _tree (std::move (tree))
    , _values ((size_t) juce::jmax (0, environment.num_voices))
{
    _object_id = std::move (object_id);
    _synth = environment.synth;
    _curve = std::make_shared<LinearCurve> (_tree, environment.undo_manager, mod_src_keytrack_detail::curve_property);
    set_mod_src_index (_tree, environment.indices);
}

void ModSrcKeytrack::on_note_started (Voice* voice)
{
    // The table is sized once, at construction, so a voice beyond it is ignored; with a voice
    // count of zero or less no voice gets a value.
    if (voice == nullptr || ! juce::isPositiveAndBelow (voice->_index, (int) _values.size()))
        return;
    // Note 60 enters the curve at about 0.472 and note 127 at 1.
    const float x = float (voice->_initial_note.load()) * mod_src_keytrack_detail::note_scale;
    _values[(size_t) voice->_index].exchange (_curve->map_value (x));
}

float ModSrcKeytrack::get_value (Voice* voice) const
{
    if (_synth != nullptr && _synth->is_mono_mode() && _synth->get_last_started_voice() >= 0)
        return get_held (_synth->get_last_started_voice());
    return get_held (voice != nullptr ? voice->_index : -1);
}

float ModSrcKeytrack::get_agg_value() const
{
    if (_synth == nullptr)
        return 0.0f;
    if (_synth->is_mono_mode() && _synth->get_last_started_voice() >= 0)
        return get_held (_synth->get_last_started_voice());

    // Also reached in mono mode before any voice has started.
    return _synth->largest_over_active_voices ([this] (int index) { return get_held (index); });
}

} // namespace tlvn
