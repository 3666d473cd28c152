/*
 * Keeps a lookup table in step with one tree property: each change builds a whole new data object
 * and publishes it, and the two map functions read whichever object is current.
 */
#include "modulation/linear_curve.h"

namespace tlvn
{

namespace linear_curve_detail
{
namespace
{
std::shared_ptr<LinearCurveData> data_of (const juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only a missing property gives the identity; one that is present goes to the data's
    // constructor whatever its value.
    if (tree.hasProperty (property))
        return std::make_shared<LinearCurveData> (tree[property]);

    auto identity = std::make_shared<LinearCurveData>();
    identity->_init();
    return identity;
}
} // namespace
} // namespace linear_curve_detail

LinearCurve::LinearCurve (juce::ValueTree tree, juce::UndoManager* undo_manager, juce::Identifier property)
    : _tree (std::move (tree))
    , _signals (_tree)
    , _undo_manager (undo_manager)
    , _property (std::move (property))
{
    _data.init_with (linear_curve_detail::data_of (_tree, _property));

    _signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        if (id != _property || changed != _tree)
            return;
        // Published before the signal, so a listener that calls get_data already gets the new
        // curve.
        _data.set_next (linear_curve_detail::data_of (_tree, _property));
        _on_change.emit();
    });
}

LinearCurve::~LinearCurve()
{
    unlink_from_all();
}

float LinearCurve::map_value (float x) const noexcept
{
    const auto data = _data.get_on_any_thread();
    // Truncates: x = 0.5 gives 63.5, so entry 63.
    const int i = table_index (x);
    return data != nullptr && i < data->lookup.size() ? data->lookup.getUnchecked (i) : 0.0f;
}

float LinearCurve::map_bipolar_value (float x) const noexcept
{
    const auto data = _data.get_on_any_thread();
    // -1 reads entry 0 and +1 entry 127; 0 reads entry 63, just below the middle, so an entry of
    // 63/127 returns about -0.008, not 0.
    const int i = table_index (x * 0.5f + 0.5f);
    return data != nullptr && i < data->lookup.size() ? data->lookup.getUnchecked (i) * 2.0f - 1.0f : -1.0f;
}

} // namespace tlvn
