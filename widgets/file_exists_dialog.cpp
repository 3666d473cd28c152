/*
 * Lays a dimmed overlay with a centred panel over the editor and passes the user's answer to a
 * callback. show() stores the file and callback, fills the two captions and attaches the dialog to
 * the master component; a button press detaches it again and, unless it was cancel, calls back.
 * The kit's parse signals wrap each reload of the layout script, so a dialog that was up is taken
 * off and then shown again with the stored file and callback.
 */
#include "widgets/file_exists_dialog.h"

#include "core/file_helper.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/text_label.h"

namespace tlvn
{

FileExistsDialog::FileExistsDialog (PluginUi* ui)
    : V_Layout (ui, SizeHints())
{
    _named_floats.add ("center_w", &_center_w);
    _named_floats.add ("center_h", &_center_h);

    // Placed by its own section of the layout script, which names this component first; the
    // dialog owns the kit, not the other way round.
    _kit.add_initial_component ("FileExistsDialog", this, false);

    // The flag has to be taken before close(), since is_showing() is false afterwards.
    _kit._on_before_parse.connect (this, [this] {
        _was_showing = is_showing();
        close();
    });
    // Showing again goes through show(), which also refills the captions. If the file has
    // disappeared meanwhile, show() returns early and the dialog stays closed.
    _kit._on_after_parse.connect (this, [this] {
        update_layout();
        if (_was_showing)
            show (_file, _callback);
    });

    if (ui != nullptr)
        ui->_layout_reader.add (_kit);

    // A button name the kit cannot supply is skipped, which leaves that action without a trigger.
    const auto on_press = [this] (const juce::String& name, void (FileExistsDialog::*action)()) {
        if (auto* button = _kit.get_as<Layoutable> (name))
            button->_observer._on_mouse_down.connect (this, [this, action] { (this->*action)(); });
    };
    on_press ("cancel", &FileExistsDialog::on_cancel);
    on_press ("overwrite", &FileExistsDialog::on_overwrite);
    on_press ("versionize", &FileExistsDialog::on_versionize);
}

FileExistsDialog::~FileExistsDialog()
{
    unlink_from_all();
    close();
}

juce::Component* FileExistsDialog::master() const
{
    return _plugin_ui != nullptr ? _plugin_ui->_uikit._try_get_as_component ("ogl_master") : nullptr;
}

bool FileExistsDialog::is_showing() const
{
    // The first test matters when there is no master: a detached dialog would then compare null
    // with null and count as showing.
    return getParentComponent() != nullptr && getParentComponent() == master();
}

void FileExistsDialog::show (const juce::File& file, Callback callback)
{
    if (! callback || ! file.existsAsFile())
        return;

    if (auto* dir = _kit.get_as<TextLabel> ("dir"))
        dir->set_text (".../" + file.getParentDirectory().getFileName() + "/");
    if (auto* name = _kit.get_as<TextLabel> ("filename"))
        name->set_text (file.getFileName());

    _callback = std::move (callback);
    _file = file;

    auto* parent = master();
    if (parent == nullptr)
        return;
    setVisible (true);
    // Already on it: it keeps its place rather than being added twice.
    if (getParentComponent() != parent)
        parent->addAndMakeVisible (this);
    else
        toFront (false);
    // The bounds are the parent's local ones, because the dialog is now its child and covers it
    // from (0, 0).
    setBounds (parent->getLocalBounds());
    update_layout();
}

void FileExistsDialog::close()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void FileExistsDialog::on_cancel() { close(); }

void FileExistsDialog::on_overwrite()
{
    // Copies: the callback may show this dialog again with another file.
    const auto file = _file;
    const auto callback = _callback;
    // Closing comes before the call. If the callback shows the dialog again, a close() after it
    // would take the new question off the screen.
    close();
    if (callback)
        callback (file);
}

void FileExistsDialog::on_versionize()
{
    const auto file = _file;
    const auto callback = _callback;
    close();
    // The free name is looked up when the button is pressed, not when the dialog was shown, so
    // files created in between are taken into account.
    if (callback)
        callback (FileHelper::get_non_existing_sibeling (file));
}

juce::Rectangle<int> FileExistsDialog::panel_bounds() const
{
    const auto w = juce::roundToInt (_center_w * static_cast<float> (getWidth()));
    const auto h = juce::roundToInt (_center_h * static_cast<float> (getHeight()));
    // In a dialog of 800 by 600, the default shares 0.5 and 0.6 give a panel of 400 by 360 at
    // (200, 120).
    return { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };
}

void FileExistsDialog::paint (juce::Graphics& g)
{
    g.fillAll (_dim_clr.get_clr());
    g.setColour (_panel_clr.get_clr());
    g.fillRect (panel_bounds());
}

void FileExistsDialog::update_layout()
{
    // The editor may have been resized since the dialog last showed.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    // Runs after the bounds are set, so that the panel's content is laid out for the new size.
    V_Layout::update_layout();
}

} // namespace tlvn
