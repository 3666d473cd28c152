#pragma once

#include "widgets/simple_list_box.h"

namespace tlvn
{

/** A simple list box whose rows are components of type T, made, reused and dropped by the
    framework's list as rows scroll into and out of view. The derived list says how a row item
    is made and how it takes a new row. Message thread only. */
template <typename T>
class SemiSimpleListBox : public SimpleListBox
{
public:
    using SimpleListBox::SimpleListBox;

    /** A row outside the rows deletes `existing` and gives none; an existing item of type T
        takes the row and is given back; otherwise a new item is made for the row. */
    juce::Component* refreshComponentForRow (int row, bool, juce::Component* existing) override
    {
        if (row < 0 || row >= getNumRows())
        {
            delete existing;
            return nullptr;
        }

        if (auto* item = dynamic_cast<T*> (existing))
        {
            update_row_item (*item, row);
            return item;
        }

        // Some other component (never one of ours): not ours to keep.
        delete existing;
        return make_row_item (row);
    }

protected:
    /** A new item showing `row`. */
    virtual T* make_row_item (int row) = 0;

    /** Points a reused item at `row`. */
    virtual void update_row_item (T& item, int row) = 0;
};

/** The mouse handling every row item shares: presses, drags and releases go on, unchanged, to
    the framework's row holder behind the item, so that the list box selects and reports clicks
    as for rows without a component. */
template <typename Base>
class ForwardsMouseToRow : public Base
{
public:
    using Base::Base;

    void mouseDown (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseDown); }
    void mouseDrag (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseDrag); }
    void mouseUp (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseUp); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { forward (e, &juce::Component::mouseDoubleClick); }

private:
    void forward (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&))
    {
        if (auto* parent = this->getParentComponent())
            (parent->*handler) (e.getEventRelativeTo (parent));
    }
};

} // namespace tlvn
