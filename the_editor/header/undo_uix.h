#pragma once

#include "the_editor/the_uix_base.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The buttons "undo" and "redo" of the editor's header: the only place where the instance's
    history is walked. Both buttons mirror the history (enabled while there is a step, a tooltip
    naming it) after every change the undo manager announces.

    A step runs like the load of a whole state, under the model lock: the model announces a load
    before and after it, the state treats what follows as part of the step for a while (no
    unsaved changes), and a step that swapped the whole sound cuts the sounding notes before and
    after the swap. Each step writes three log lines and one message line. It starts on the
    press of any mouse button. Message thread only. */
class UndoUix : public TheUixBase
{
public:
    explicit UndoUix (TheUi* editor);
    ~UndoUix() override;

    /** The buttons follow every change the undo manager announces. */
    void init_respond_to_pluginstate() override;

    /** A press on "undo" or "redo" takes the step. */
    void init_respond_to_useractions() override;

    /** The buttons show the history at once. */
    void init_the_ui() override;

    /** Enabled states and tooltips of both buttons from the history as it is now. */
    void refresh_buttons();

    /** One step back (`back`) or forward, as a press of its button takes it; with nothing to
        take only the model lock is taken and released. */
    void take_step (bool back);

    /** The name of the step that swapped the whole sound (a preset file or the host's state):
        only a step of exactly this name cuts notes. */
    static constexpr const char* whole_sound_step = "switch sound";

    static juce::String undo_tooltip (bool possible, const juce::String& name);
    static juce::String redo_tooltip (bool possible, const juce::String& name);
};

} // namespace tlvn
