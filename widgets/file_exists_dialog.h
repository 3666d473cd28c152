#pragma once

#include "ui_kit/named_colour.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/ui_kit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

class PluginUi;

/** Asks what to do when a file about to be written already exists: overwrite it, write a new
    version beside it, or give up. An overlay over the editor's "ogl_master" rather than a window:
    it darkens the editor and shows a centred panel built from the layout section
    "FileExistsDialog". One dialog serves an editor; closing only takes it off the screen, and it
    keeps its last file and callback. Message thread only. */
class FileExistsDialog : public V_Layout
{
public:
    using Callback = std::function<void (const juce::File& target)>;

    explicit FileExistsDialog (PluginUi* ui);
    ~FileExistsDialog() override;

    /** Shows the dialog for the existing `file`; the buttons hand `callback` the file to write.
        Nothing happens for an empty callback or when `file` is not an existing file. A second
        call while it shows replaces file, callback and texts. */
    void show (const juce::File& file, Callback callback);

    /** "CLOSE": leaves without calling back. */
    void on_cancel();

    /** "OVERWRITE": calls back with the existing file, then leaves. */
    void on_overwrite();

    /** "VERSIONIZE": calls back with a new numbered file beside it, then leaves. */
    void on_versionize();

    /** Whether it is on the editor now. */
    bool is_showing() const;

    /** The panel's area within the dialog: "center_w" and "center_h" of its size, centred. */
    juce::Rectangle<int> panel_bounds() const;

    void paint (juce::Graphics& g) override;
    void update_layout() override;

    UiKit _kit { "FileExistsDialog" };

private:
    juce::Component* master() const;
    void close();

    NamedColour _dim_clr { "trans_dark" };
    NamedColour _panel_clr { "panel_back_clr" };
    float _center_w = 0.5f;
    float _center_h = 0.6f;
    juce::File _file;
    Callback _callback;
    bool _was_showing = false;
};

} // namespace tlvn
