#pragma once

#include "the_plugin/model.h"
#include "the_plugin/plugin_processor.h"
#include "the_plugin/the_params.h"

#include <memory>
#include <vector>

namespace tlvn::test
{

/** The least product model: the generic model with the product's parameter table. Each chunk
    it is asked to render is recorded (its length and its events, within room reserved up front,
    so recording allocates nothing) and rendered as a ramp: the n-th sample since the last
    `clear_record` is n on the left and -n on the right. `use_xml` picks the form of the host
    blob. */
class TestModel : public Model
{
public:
    struct Event
    {
        int chunk;
        int position;
        juce::uint8 bytes[3];
    };

    TestModel (PluginProcessor& processor, bool use_xml)
        : Model (processor)
        , _use_xml (use_xml)
    {
        chunk_sizes.reserve (8192);
        events.reserve (16384);
    }

    void AT_render_next_block (juce::MidiBuffer& chunk_midi, int num_samples) override
    {
        const int chunk = int (chunk_sizes.size());
        if (chunk_sizes.size() < chunk_sizes.capacity())
            chunk_sizes.push_back (num_samples);
        for (const auto e : chunk_midi)
            if (events.size() < events.capacity())
                events.push_back ({ chunk, e.samplePosition,
                                    { e.data[0], e.numBytes > 1 ? e.data[1] : juce::uint8 (0),
                                      e.numBytes > 2 ? e.data[2] : juce::uint8 (0) } });
        for (int i = 0; i < num_samples; ++i)
        {
            _out_buffer.left()[i] = float (rendered + i);
            _out_buffer.right()[i] = -float (rendered + i);
        }
        rendered += num_samples;
    }
    using Model::AT_render_next_block;

    void clear_record()
    {
        chunk_sizes.clear();
        events.clear();
        rendered = 0;
    }

    std::vector<int> chunk_sizes;
    std::vector<Event> events;
    int rendered = 0;

    void prepare_to_play (double sample_rate) override { prepared_rate = sample_rate; }
    void stop_all_sound() override { ++stop_calls; }
    void on_tear_down() override { torn_down = true; }
    bool use_xml_to_store_data_in_host() const override { return _use_xml; }

    double prepared_rate = 0.0;
    int stop_calls = 0;
    bool torn_down = false;

private:
    const bool _use_xml;
};

/** The least product processor: the generic processor with a `TestModel`. */
class TestProcessor : public PluginProcessor
{
public:
    explicit TestProcessor (bool use_xml = false)
    {
        // The catalogue holds the product's table before any host parameter is made from it.
        TheParams::add_all();
        _model = std::make_shared<TestModel> (*this, use_xml);
    }

    ~TestProcessor() override
    {
        _model->on_tear_down();
        _model.reset();
    }

    /** A bare editor, so the host's editor calls can be followed. */
    juce::AudioProcessorEditor* create_plugin_ui() override
    {
        ++editors_created;
        return new PlainEditor (*this);
    }

    struct PlainEditor : juce::AudioProcessorEditor
    {
        explicit PlainEditor (juce::AudioProcessor& owner)
            : juce::AudioProcessorEditor (owner)
        {
            setSize (100, 100);
        }
        void paint (juce::Graphics&) override {}
    };

    std::shared_ptr<Model> get_model() const override { return _model; }
    Model* AT_get_model() const noexcept override { return _model.get(); }
    TestModel& model() const { return *_model; }
    int editors_created = 0;

    juce::AudioProcessorParameter* getBypassParameter() const override { return _bypass_param.get(); }

    int timer_calls = 0;
    void on_timer_callback() override { ++timer_calls; }

private:
    std::shared_ptr<TestModel> _model;
};

} // namespace tlvn::test
