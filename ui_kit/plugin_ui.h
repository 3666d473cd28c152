#pragma once

#include "core/the_log.h"
#include "the_plugin/plugin_processor.h"
#include "ui_kit/layoutable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tlvn
{

/** The base of the plug-in's editor window. Every element of the kit holds a pointer to it and
    reads the editor's flags through it. Its log lines carry the processor's instance number.
    Message thread only. */
class PluginUi
    : public juce::AudioProcessorEditor
    , public Layoutable
    , public Logging
{
public:
    explicit PluginUi (PluginProcessor& owner);
    ~PluginUi() override;

    PluginProcessor& _processor;

    /** The setting "DISABLE_OPEN_GL" when the editor was built (true when missing); the master
        layout renders through OpenGL only when it is false. */
    const bool _ogl_disabled;

    /** The high-contrast state the editor shows now; greyed-out elements read it for their
        opacity. */
    bool _high_contrast = false;

    /** Set while a file drag that a drop zone accepts is over the editor. */
    bool _file_drag_active = false;
};

} // namespace tlvn
