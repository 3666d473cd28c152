// The mod strip of a whole instance offers no more sources of a kind than a saved state keeps.

#include "core/user_message.h"
#include "modulation/mod_strip_state.h"
#include "state/ids.h"
#include "state/tlvn_undo_manager.h"
#include "support/instance_fixture.h"
#include "the_plugin/gravok_state_reducer.h"

#include <gtest/gtest.h>

namespace tlvn::test_mod_src_limits
{

int count_of (const juce::ValueTree& strip, const juce::Identifier& type)
{
    int count = 0;
    for (const auto& source : strip)
        count += source.hasType (type) ? 1 : 0;
    return count;
}

TEST (ModSrcLimits, AFullKindIsRefusedWithAMessageAndNoUndoStep)
{
    // Instances start from the factory patch, as the product's do.
    test::write_factory_default_patch();
    test::Instance instance;
    auto& model = instance.model();
    auto& strip = *model._mod_strip_state;

    Receiver receiver;
    juce::StringArray errors;
    instance.processor->_user_message->_on_msg.connect (&receiver,
                                                        [&errors] (UserMessage::Msg msg)
                                                        {
                                                            if (msg.is_error)
                                                                errors.add (msg.text);
                                                        });

    const struct
    {
        juce::Identifier kind;
        int limit;
        const char* shown_as;
    } cases[] {
        { ID::CFO_TYPE_ID, 3, "LFO" },
        { ID::ADSR_TYPE_ID, 2, "ADSR" },
        { ID::EXPRESSION_TYPE_ID, 3, "EXP" },
        { ID::KEYTRACK_TYPE_ID, 1, "KEYTRACK" },
        { ID::MAIN_ADSR_TYPE_ID, 1, "MAIN ADSR" },
    };

    for (const auto& c : cases)
    {
        const auto kind = c.kind.toString();
        EXPECT_EQ (GravokStateReducer::max_sources_of_kind (kind), c.limit) << kind;

        // An instance holds every source it can.
        ASSERT_EQ (count_of (strip._tree, c.kind), c.limit) << kind;
        model._undo_manager->clearUndoHistory();
        const int num_sources = strip._tree.getNumChildren();
        errors.clear();

        EXPECT_FALSE (strip.user_action_append_mod_src (kind).isValid()) << kind;
        EXPECT_EQ (strip._tree.getNumChildren(), num_sources) << kind;
        EXPECT_FALSE (model._undo_manager->canUndo()) << kind;
        ASSERT_EQ (errors.size(), 1) << kind;
        EXPECT_TRUE (errors[0].contains (c.shown_as) && errors[0].contains (juce::String (c.limit))) << errors[0];

        // With one of them gone, one may come back, as an undo step.
        const auto last = [&]
        {
            for (int i = strip._tree.getNumChildren(); --i >= 0;)
                if (strip._tree.getChild (i).hasType (c.kind))
                    return i;
            return -1;
        }();
        strip._tree.removeChild (last, nullptr);
        model._undo_manager->clearUndoHistory();
        EXPECT_TRUE (strip.user_action_append_mod_src (kind).isValid()) << kind;
        EXPECT_EQ (count_of (strip._tree, c.kind), c.limit) << kind;
        EXPECT_TRUE (model._undo_manager->canUndo()) << kind;
    }

    // What the reducer keeps of no kind at all, nothing is offered of.
    EXPECT_EQ (GravokStateReducer::max_sources_of_kind ("MACRO"), 0);
}

} // namespace tlvn::test_mod_src_limits
